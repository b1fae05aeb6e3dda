// The answers to the command line's questions on POSIX: standard output.
#include <cstdio>

#include "platform/terminal.h"
#include "platform/terminal/terminal_text.h"

void AnswerUser(const std::string& line) {
  std::string text = TerminalSafe(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}
