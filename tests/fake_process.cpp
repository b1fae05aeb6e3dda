#include "tests/fake_process.h"

#include "platform/process.h"
#include "platform/terminal.h"

std::vector<std::string> terminal_lines;

void EndProcess(int status) { throw ProcessEnded{status}; }

void ShowOnTerminal(const std::string& line) { terminal_lines.push_back(line); }
