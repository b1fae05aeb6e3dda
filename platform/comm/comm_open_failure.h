// The last CommOpen that failed, as its backend saw it, kept for the line
// that tells the user why (port_failure_*.cpp).
#pragma once
#include <cstdio>
#include <string>

struct CommOpenFailure {
  std::string path;
  // errno, or GetLastError on Windows; POSIX gives ENOTTY for a path that is
  // no serial line and EWOULDBLOCK when another open holds its lock, Windows
  // ERROR_BAD_DEVICE for a device that is no serial port. 0 until an open
  // fails.
  int error = 0;
};

extern CommOpenFailure comm_open_failure;

// The length of the well-formed UTF-8 sequence of two to four bytes that
// starts at text[at], or 1 when none does there (ASCII, or a stray byte).
inline size_t Utf8SequenceLength(const std::string& text, size_t at) {
  auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 1;
  if (length == 1 || at + length > text.size()) return 1;
  // The second byte's range rules out overlong forms, surrogates and code
  // points past U+10FFFF.
  unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (byte(at + 1) < low || byte(at + 1) > high) return 1;
  for (size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 1;
  }
  return length;
}

// The line as a terminal should get it: a control byte (from a name in
// hoverlink.ini, say) is shown as \xNN, so no text of the file can move the
// cursor, recolour or retitle the user's terminal. That holds for the C1
// controls too, which many terminals obey: the bytes 0x80 to 0x9F, and the
// characters U+0080 to U+009F in UTF-8 (C2 80 to C2 9F, shown as \xC2\x9B).
// The rest of a well-formed UTF-8 sequence is kept as it is, so a name in
// any script still reads; a byte 0x80 to 0x9F that belongs to no such
// sequence is escaped.
inline std::string TerminalSafe(const std::string& line) {
  std::string safe;
  for (size_t i = 0; i < line.size();) {
    size_t length = Utf8SequenceLength(line, i);
    unsigned char byte = static_cast<unsigned char>(line[i]);
    bool control = length == 1 ? byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F)
                               : byte == 0xC2 && static_cast<unsigned char>(line[i + 1]) < 0xA0;
    if (!control) {
      safe.append(line, i, length);
    } else {
      for (size_t k = i; k < i + length; ++k) {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(line[k]));
        safe += escaped;
      }
    }
    i += length;
  }
  return safe;
}
