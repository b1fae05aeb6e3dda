// Ending the process: exit() runs the C++ clean-up on the way out.
#include <cstdio>
#include <cstdlib>

#include "platform/process.h"

void EndProcess(int status) {
  std::fflush(nullptr);
  std::exit(status);
}
