// The user's terminal on Windows: the standard output handed over, when it
// is a character device (a console), for the board's text; a program
// started from Explorer has none. The lines that say what went wrong go to
// the stderr handed over, or else to the console of the program that
// started it (cmd, PowerShell).
#include <windows.h>

#include "platform/terminal.h"
#include "platform/terminal/terminal_text.h"

namespace {

HANDLE TerminalHandle() {
  HANDLE given = GetStdHandle(STD_OUTPUT_HANDLE);
  if (given == nullptr || given == INVALID_HANDLE_VALUE) return nullptr;
  return GetFileType(given) == FILE_TYPE_CHAR ? given : nullptr;
}

const HANDLE stdout_terminal = TerminalHandle();

void WriteAll(HANDLE handle, const std::string& text) {
  DWORD written = 0;
  WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// A console takes LF as a line feed alone; the line end is CR LF.
std::string WithLineEnds(const std::string& text) {
  std::string ended;
  for (char byte : text) {
    if (byte == '\n') ended += '\r';
    ended += byte;
  }
  return ended;
}

}  // namespace

void ShowOnTerminal(const std::string& text) {
  if (stdout_terminal == nullptr || text.empty()) return;
  WriteAll(stdout_terminal, WithLineEnds(TerminalSafeText(text)));
}

void TellUser(const std::string& line) {
  if (line.empty()) return;
  std::string text = TerminalSafe(line) + "\r\n";
  HANDLE given = GetStdHandle(STD_ERROR_HANDLE);
  if (given != nullptr && given != INVALID_HANDLE_VALUE) {
    WriteAll(given, text);
    return;
  }
  // A GUI program has no console of its own; the parent's is borrowed. One
  // that is already attached to a console (Wine passes a console program's
  // on to the GUI programs it starts) is refused with ERROR_ACCESS_DENIED
  // and writes to it as it is. Started from Explorer there is no console.
  bool attached = AttachConsole(ATTACH_PARENT_PROCESS) != FALSE;
  if (!attached && GetLastError() != ERROR_ACCESS_DENIED) return;
  HANDLE console = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  if (console != INVALID_HANDLE_VALUE) {
    // On a new line: the shell, which does not wait for a GUI program, may
    // already have printed its prompt.
    WriteAll(console, "\r\n" + text);
    CloseHandle(console);
  }
  if (attached) FreeConsole();
}
