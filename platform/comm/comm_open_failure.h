// The last CommOpen that failed, as its backend saw it, kept for the line
// that tells the user why (port_failure_*.cpp).
#pragma once
#include <string>

struct CommOpenFailure {
  std::string path;
  // errno, or GetLastError on Windows; POSIX gives ENOTTY for a path that is
  // no serial line and EWOULDBLOCK when another open holds its lock, Windows
  // ERROR_BAD_DEVICE for a device that is no serial port. 0 until an open
  // fails.
  int error = 0;
};

// POSIX: the line is the controlling terminal of another session (a shell's,
// a getty's); no errno says so.
constexpr int COMM_IN_USE_AS_TERMINAL = -1;

extern CommOpenFailure comm_open_failure;
