// What the POSIX serial backend offers beyond comm.h, for its own tests.
#pragma once
#include "platform/comm.h"

// The descriptor behind an open port; -1 for none.
int PosixCommFd(const CommPort* port);
