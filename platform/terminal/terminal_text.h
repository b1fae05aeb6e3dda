// What reaches a terminal, made safe for it: no byte from a file or a board
// can move the cursor past its line, clear the screen or retitle the user's
// terminal. The board's colour may pass, as a log viewer passes it.
#pragma once
#include <cstddef>
#include <string>

// How many bytes a UTF-8 character that starts with this byte takes: 2 to 4,
// or 1 for every byte that starts none.
size_t Utf8LengthFromLead(unsigned char lead);

// The length of the well-formed UTF-8 sequence of two to four bytes that
// starts at text[at], or 1 when none does there (ASCII, or a stray byte).
size_t Utf8SequenceLength(const std::string& text, size_t at);

// A colour sequence (SGR): ESC [, digits and semicolons, then m, at most this
// long; anything longer is no colour of a board's.
constexpr size_t COLOUR_SEQUENCE_MAX = 64;
// The length of the colour sequence that starts at text[at], or 0.
size_t ColourSequenceLength(const std::string& text, size_t at);
// True when text[at, end) is the start of a colour sequence, not yet ended.
bool ColourSequenceBegun(const std::string& text, size_t at, size_t end);

// The line as a terminal should get it: a control byte (from a name in
// hoverlink.ini, say) is shown as \xNN. That holds for the C1 controls too,
// which many terminals obey: the bytes 0x80 to 0x9F, and the characters
// U+0080 to U+009F in UTF-8 (C2 80 to C2 9F, shown as \xC2\x9B). The rest of
// a well-formed UTF-8 sequence is kept as it is, so a name in any script
// still reads; a byte 0x80 to 0x9F that belongs to no such sequence is
// escaped.
std::string TerminalSafe(const std::string& line);

// The same for a board's text, but LF, CR, TAB and BS pass as they are, as on
// a serial terminal (they move the cursor within the board's lines), and so
// do whole colour sequences. Any other ESC, BEL and NUL are escaped.
std::string TerminalSafeText(const std::string& text);

// The text without its raw colour sequences, for a terminal that would show
// them as text: after TerminalSafeText they are its only raw ESC bytes.
std::string WithoutColour(const std::string& text);
