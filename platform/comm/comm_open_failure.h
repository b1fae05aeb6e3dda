// The last CommOpen that failed, as its backend saw it, kept for the line
// that tells the user why (port_failure_*.cpp).
#pragma once
#include <cstdio>
#include <string>

struct CommOpenFailure {
  std::string path;
  // errno, or GetLastError on Windows; POSIX gives ENOTTY for a path that is
  // no terminal and EWOULDBLOCK when another open holds its lock. 0 until an
  // open fails.
  int error = 0;
};

extern CommOpenFailure comm_open_failure;

// The line as a terminal should get it: a control byte (from a name in
// hoverlink.ini, say) is shown as \xNN, so no text of the file can move the
// cursor, recolour or retitle the user's terminal.
inline std::string TerminalSafe(const std::string& line) {
  std::string safe;
  for (unsigned char byte : line) {
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      safe += escaped;
    } else {
      safe += static_cast<char>(byte);
    }
  }
  return safe;
}
