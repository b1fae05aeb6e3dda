// What the POSIX serial backend offers beyond comm.h, for its own tests.
#pragma once
#include <sys/types.h>

#include "platform/comm.h"

// The descriptor behind an open port; -1 for none.
int PosixCommFd(const CommPort* port);

#ifdef __linux__
// A process's controlling terminal's device number, from the tty_nr field of
// its stat file in /proc (stat_path); false when it has none or the file
// cannot be read.
bool ProcessTerminal(const char* stat_path, dev_t* device);
#endif
