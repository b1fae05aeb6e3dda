// What reaches a terminal, made safe for it: no byte from a file or a board
// can move the cursor, recolour or retitle the user's terminal.
#pragma once
#include <cstddef>
#include <string>

// The length of the well-formed UTF-8 sequence of two to four bytes that
// starts at text[at], or 1 when none does there (ASCII, or a stray byte).
size_t Utf8SequenceLength(const std::string& text, size_t at);

// The line as a terminal should get it: a control byte (from a name in
// hoverlink.ini, say) is shown as \xNN. That holds for the C1 controls too,
// which many terminals obey: the bytes 0x80 to 0x9F, and the characters
// U+0080 to U+009F in UTF-8 (C2 80 to C2 9F, shown as \xC2\x9B). The rest of
// a well-formed UTF-8 sequence is kept as it is, so a name in any script
// still reads; a byte 0x80 to 0x9F that belongs to no such sequence is
// escaped.
std::string TerminalSafe(const std::string& line);

// The same for a board's text, but LF, CR and TAB pass as they are: they
// only move the cursor.
std::string TerminalSafeText(const std::string& text);
