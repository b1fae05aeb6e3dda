/*
 * Turns text into what a terminal is to be sent, in one left-to-right scan that takes a whole
 * colour sequence, a whole UTF-8 sequence or a single byte at each step. The measuring functions
 * only read the string and answer in bytes; the scan copies or escapes that many bytes and moves
 * past them. Both escaping entry points share this scan and differ in one flag.
 */
#include "platform/terminal/terminal_text.h"

#include <algorithm>
#include <cstdio>

namespace {

// Where the run of digits and semicolons that starts at text[at] ends, looked
// at no further than limit.
size_t ParametersEnd(const std::string& text, size_t at, size_t limit) {
  while (at < limit && ((text[at] >= '0' && text[at] <= '9') || text[at] == ';')) ++at;
  return at;
}

std::string Escaped(const std::string& text, bool keep_motion) {
  std::string safe;
  for (size_t i = 0; i < text.size();) {
    size_t length = Utf8SequenceLength(text, i);
    unsigned char byte = static_cast<unsigned char>(text[i]);
    // A clear-screen ESC [2J measures 0 as a colour, so its ESC falls through and comes out as
    // \x1B, followed by [2J as plain text.
    if (keep_motion && byte == 0x1B) {
      size_t colour = ColourSequenceLength(text, i);
      if (colour > 0) {
        safe.append(text, i, colour);
        i += colour;
        continue;
      }
    }
    bool motion = byte == '\n' || byte == '\r' || byte == '\t' || byte == '\b';
    bool control = length == 1 ? byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F)
                               : byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (!control || (keep_motion && motion)) {
      safe.append(text, i, length);
    } else {
      for (size_t k = i; k < i + length; ++k) {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[k]));
        safe += escaped;
      }
    }
    i += length;
  }
  return safe;
}

}  // namespace

size_t Utf8LengthFromLead(unsigned char lead) {
  return lead >= 0xC2 && lead <= 0xDF   ? 2
         : lead >= 0xE0 && lead <= 0xEF ? 3
         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                        : 1;
}

size_t Utf8SequenceLength(const std::string& text, size_t at) {
  auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  size_t length = Utf8LengthFromLead(lead);
  if (length == 1 || at + length > text.size()) return 1;
  // The second byte's range rules out overlong forms, surrogates and code
  // points past U+10FFFF.
  unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  // The surrogate ED A0 80 stops here, A0 being above 9F, and the caller then judges its three
  // bytes one by one.
  if (byte(at + 1) < low || byte(at + 1) > high) return 1;
  for (size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 1;
  }
  return length;
}

size_t ColourSequenceLength(const std::string& text, size_t at) {
  if (at + 2 >= text.size() || text[at] != '\x1b' || text[at + 1] != '[') return 0;
  size_t limit = std::min(text.size(), at + COLOUR_SEQUENCE_MAX);
  size_t end = ParametersEnd(text, at + 2, limit);
  // For ESC [1;31m at 0 the parameters end at 6, where the m stands, giving 7.
  return end < limit && text[end] == 'm' ? end + 1 - at : 0;
}

bool ColourSequenceBegun(const std::string& text, size_t at, size_t end) {
  // 63 bytes can still be completed by an m as the 64th; 64 without one cannot.
  if (at >= end || end - at >= COLOUR_SEQUENCE_MAX || text[at] != '\x1b') return false;
  if (end - at == 1) return true;
  return text[at + 1] == '[' && ParametersEnd(text, at + 2, end) == end;
}

std::string WithoutColour(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    size_t colour = text[i] == '\x1b' ? ColourSequenceLength(text, i) : 0;
    if (colour > 0) {
      // The loop's own ++i steps over the sequence's last byte.
      i += colour - 1;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

std::string TerminalSafe(const std::string& line) { return Escaped(line, false); }

std::string TerminalSafeText(const std::string& text) { return Escaped(text, true); }
