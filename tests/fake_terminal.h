// The user's terminal for tests: it keeps each piece shown on it and each
// line told to the user, as they were handed over, and counts the ends.
#pragma once
#include <string>
#include <vector>

extern std::vector<std::string> terminal_lines;
extern std::vector<std::string> told_lines;
extern int terminal_ends;
