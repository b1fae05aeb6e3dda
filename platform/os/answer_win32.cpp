// The answers to the command line's questions on Windows: the standard
// output handed over (a pipe, a file), or else the console of the program
// that started it (cmd, PowerShell), borrowed once for every line and kept
// until the program ends; started from Explorer there is neither.
// Needs: kernel32 (AttachConsole).
#include <windows.h>

#include "platform/terminal.h"
#include "platform/terminal/terminal_text.h"

namespace {

void WriteAll(HANDLE handle, const std::string& text) {
  DWORD written = 0;
  WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

HANDLE AnswerHandle() {
  HANDLE given = GetStdHandle(STD_OUTPUT_HANDLE);
  if (given != nullptr && given != INVALID_HANDLE_VALUE) return given;
  // One that is attached already (Wine passes a console program's on) is
  // refused with ERROR_ACCESS_DENIED and writes to it as it is.
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
    return INVALID_HANDLE_VALUE;
  HANDLE console = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  // On a new line: the shell, which does not wait for a GUI program, may
  // already have printed its prompt.
  if (console != INVALID_HANDLE_VALUE) WriteAll(console, "\r\n");
  return console;
}

}  // namespace

void AnswerUser(const std::string& line) {
  static const HANDLE answers = AnswerHandle();
  if (answers != INVALID_HANDLE_VALUE) WriteAll(answers, TerminalSafe(line) + "\r\n");
}
