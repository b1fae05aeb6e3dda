// Ending the process: exit() flushes the C streams, runs the static
// destructors and atexit handlers, then calls ExitProcess. The window thread
// is joined by then (CloseWindow), so nothing it owns is torn down under it.
// The terminal is the standard output handed over when it is a character
// device (a console); a program started from Explorer has none.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/comm/comm_open_failure.h"
#include "platform/process.h"

namespace {

HANDLE TerminalHandle() {
  HANDLE given = GetStdHandle(STD_OUTPUT_HANDLE);
  if (given == nullptr || given == INVALID_HANDLE_VALUE) return nullptr;
  return GetFileType(given) == FILE_TYPE_CHAR ? given : nullptr;
}

const HANDLE stdout_terminal = TerminalHandle();

}  // namespace

void EndProcess(int status) {
  std::fflush(nullptr);
  std::exit(status);
}

void ShowOnTerminal(const std::string& line) {
  if (stdout_terminal == nullptr) return;
  std::string text = TerminalSafe(line) + "\r\n";
  DWORD written = 0;
  WriteFile(stdout_terminal, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}
