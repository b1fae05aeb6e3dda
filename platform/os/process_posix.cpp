// Ending the process: exit() runs the C++ clean-up on the way out. The
// standard streams a launcher left closed are filled with /dev/null first of
// all.
// Needs: a compiler that runs a constructor by priority (g++, clang).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/process.h"

namespace {

// Priority 101, the first a program may use: before the initialisers of
// every other file (one of which opens the window's wake-up descriptor) and
// of this one.
__attribute__((constructor(101))) void OpenMissingStandardStreams() {
  for (int stream = 0; stream <= 2; ++stream) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor, which is this stream's: those below it are open.
    int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != stream) {
      dup2(null, stream);
      close(null);
    }
  }
}

}  // namespace

void EndProcess(int status) {
  std::fflush(nullptr);
  std::exit(status);
}
