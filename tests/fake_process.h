// EndProcess for tests: instead of ending the test program it throws, so a
// test can watch the program end and read the status it ended with. The
// terminal keeps each line shown on it, as it was handed over.
#pragma once
#include <string>
#include <vector>

struct ProcessEnded {
  int status;
};

extern std::vector<std::string> terminal_lines;
