/*
 * Appends each call's text to global lists that nothing here clears, so a test empties them itself
 * between cases.
 */
#include "tests/fake_terminal.h"

#include "platform/terminal.h"

std::vector<std::string> terminal_lines;
std::vector<std::string> told_lines;
int terminal_ends = 0;

void ShowOnTerminal(const std::string& text) { terminal_lines.push_back(text); }

void TellUser(const std::string& line) { told_lines.push_back(line); }

void EndTerminal() { ++terminal_ends; }
