// The last CommOpen that failed, as its backend saw it, kept for the line
// that tells the user why (port_failure_*.cpp).
#pragma once
#include <string>

struct CommOpenFailure {
  std::string path;
  // errno, or GetLastError on Windows; POSIX gives ENOTTY for a path that is
  // no terminal and EWOULDBLOCK when another open holds its lock. 0 until an
  // open fails.
  int error = 0;
};

extern CommOpenFailure comm_open_failure;
