// Ending the process: exit() flushes the C streams, runs the static
// destructors and atexit handlers, then calls ExitProcess. The window thread
// is joined by then (CloseWindow), so nothing it owns is torn down under it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/process.h"

void EndProcess(int status) {
  std::fflush(nullptr);
  std::exit(status);
}
