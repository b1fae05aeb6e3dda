// What the POSIX serial backend offers beyond comm.h, for its own tests.
#pragma once
#include "platform/comm.h"

// The descriptor behind an open handle; -1 for COMM_INVALID_HANDLE.
int PosixCommFd(CommHandle handle);
