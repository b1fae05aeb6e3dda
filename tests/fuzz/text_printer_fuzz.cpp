// Feeds random bytes to the window's text printer, in pieces of 0 to 63 bytes
// (each piece's length is the low six bits of the byte before it), so that
// the cursor carries over from one print to the next as it does on the error
// screen. A length byte of 0xFF marks a long piece: the first such piece of an
// input is printed over and over in one text just long enough to fill the
// screen. (Rare and once only: each such check scrolls the picture some 80
// times, which costs more than a thousand short pieces.)
//
// After every piece the cursor must lie on the 40 by 40 grid, the changed
// rows on the picture and each BEL must ring once; a piece of one byte must
// move the cursor and draw exactly as a single byte does; a long piece must
// leave the picture and cursor that printing it byte by byte leaves; and at
// the end every pixel is still the text's foreground or background, and the
// rows marked as changed have brought the backend's copy up to the picture.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/window.h"
#include "platform/window/window_core_state.h"
#include "tests/fake_bell.h"

namespace {

constexpr unsigned char BEL = 7, BS = 8, TAB = 9, LF = 10, CR = 13;
constexpr size_t PIXEL_COUNT = WINDOW_WIDTH * WINDOW_HEIGHT;

constexpr size_t ROW_PIXELS = CELL_SIZE * WINDOW_WIDTH;  // one text row

constexpr uint8_t REPEATED = 0xFF;  // a piece's length byte
constexpr size_t LONG_TEXT = (TEXT_ROWS + 3) * TEXT_COLUMNS;  // a screenful and then some

// The picture as a backend last took it: before each one-byte piece it is
// brought up to date, so it also serves as the picture before that print.
uint32_t frame[PIXEL_COUNT];
uint32_t before_long[PIXEL_COUNT];
uint32_t after_long[PIXEL_COUNT];

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "text_printer_fuzz: %s\n", what);
    std::abort();
  }
}

struct Cursor {
  int row;
  int column;
  bool operator==(const Cursor&) const = default;
};

// The fuzzer runs on one thread and the core's lock is free between prints,
// so the fields are read without it.
Cursor Now() { return {window_core.cursor_row, window_core.cursor_column}; }

bool CellShows(Cursor cell, unsigned char byte) {
  for (int dy = 0; dy < CELL_SIZE; ++dy) {
    for (int dx = 0; dx < CELL_SIZE; ++dx) {
      bool dot = (FONT_8X8[byte][dy] & (0x80 >> dx)) != 0;
      int x = (cell.column - 1) * CELL_SIZE + dx;
      int y = (cell.row - 1) * CELL_SIZE + dy;
      if (window_core.pixels[y * WINDOW_WIDTH + x] != (dot ? TEXT_FOREGROUND : TEXT_BACKGROUND))
        return false;
    }
  }
  return true;
}

Cursor NextRow(Cursor at) { return {at.row < TEXT_ROWS ? at.row + 1 : TEXT_ROWS, 1}; }

Cursor AfterGlyph(Cursor at) {
  return at.column < TEXT_COLUMNS ? Cursor{at.row, at.column + 1} : NextRow(at);
}

bool IsControl(unsigned char byte) {
  return byte == BEL || byte == BS || byte == TAB || byte == LF || byte == CR;
}

// Whether one byte printed at the cursor makes the text area scroll.
bool Scrolls(unsigned char byte, Cursor at) {
  if (at.row != TEXT_ROWS) return false;
  if (byte == LF) return true;
  if (byte == TAB) return at.column > TEXT_COLUMNS - 8;
  return !IsControl(byte) && at.column == TEXT_COLUMNS;
}

void TakeChangedRows() {
  int first = 0, last = 0;
  CoreTakeChangedRows(frame, &first, &last);
}

// Nothing drawn: no row marked, and the cursor's text row as it was.
bool Unchanged(Cursor at) {
  size_t row = static_cast<size_t>(at.row - 1) * ROW_PIXELS;
  return window_core.changed_first_row == -1 &&
         std::memcmp(frame + row, window_core.pixels + row, ROW_PIXELS * sizeof(uint32_t)) == 0;
}

// The picture before the print, moved up one text row over a blank bottom row.
bool ScrolledOnce() {
  constexpr size_t KEPT = PIXEL_COUNT - ROW_PIXELS;
  if (std::memcmp(window_core.pixels, frame + ROW_PIXELS, KEPT * sizeof(uint32_t)) != 0)
    return false;
  return std::all_of(window_core.pixels + KEPT, window_core.pixels + PIXEL_COUNT,
                     [](uint32_t pixel) { return pixel == TEXT_BACKGROUND; });
}

// One byte printed alone, checked against what that byte means.
void CheckSingleByte(unsigned char byte, Cursor at) {
  bool unchanged = Unchanged(at);
  bool scrolls = Scrolls(byte, at);
  switch (byte) {
    case BEL: Require(Now() == at && unchanged, "a BEL moved the cursor or drew"); break;
    case BS:
      Require(Now() == Cursor{at.row, at.column > 1 ? at.column - 1 : 1} && unchanged,
              "a BS did not step one column left, or drew");
      break;
    case CR:
      Require(Now() == Cursor{at.row, 1} && unchanged, "a CR did not go to column 1, or drew");
      break;
    case LF:
      Require(Now() == NextRow(at), "an LF did not start the next row");
      Require(scrolls ? ScrolledOnce() : unchanged,
              "an LF changed the picture other than by a scroll");
      break;
    case TAB: {
      int stop = ((at.column - 1) / 8 + 1) * 8 + 1;  // tab stops at columns 9, 17, ...
      Cursor expected = stop <= TEXT_COLUMNS ? Cursor{at.row, stop} : NextRow(at);
      Require(Now() == expected, "a TAB did not reach the next tab stop");
      break;
    }
    default: {
      // The last cell of row 40 scrolls its glyph up one row at once.
      Cursor drawn_at = scrolls ? Cursor{at.row - 1, at.column} : at;
      Require(CellShows(drawn_at, byte), "a glyph not drawn whole at the cursor");
      Require(Now() == AfterGlyph(at), "the cursor did not move on past a glyph");
    }
  }
}

// Prints a long text whole, then again byte by byte from the same start;
// both must end in the same picture and cursor.
void CheckLongPrint(const std::string& text) {
  Cursor at = Now();
  std::memcpy(before_long, window_core.pixels, sizeof before_long);
  PrintText(text);
  Cursor whole = Now();
  std::memcpy(after_long, window_core.pixels, sizeof after_long);

  std::memcpy(window_core.pixels, before_long, sizeof before_long);
  window_core.cursor_row = at.row;
  window_core.cursor_column = at.column;
  for (char byte : text) PrintText(std::string(1, byte));
  Require(Now() == whole, "a long text left the cursor elsewhere than its bytes one by one");
  Require(std::memcmp(window_core.pixels, after_long, sizeof after_long) == 0,
          "a long text drew otherwise than its bytes one by one");
}

// Left out of the coverage feedback: a comparison for each of the picture's
// pixels would cost more than the prints themselves and guide nothing.
__attribute__((no_sanitize("coverage"), noinline)) bool OnlyTextColours() {
  for (uint32_t pixel : window_core.pixels)
    if (pixel != TEXT_FOREGROUND && pixel != TEXT_BACKGROUND) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CoreReset();
  ResetFakeBell();
  size_t next = 0;
  bool long_print_done = false;
  while (next < size) {
    bool repeated = data[next] == REPEATED && !long_print_done;
    long_print_done = long_print_done || repeated;
    size_t length = std::min<size_t>(data[next] & 0x3F, size - next - 1);
    std::string piece(reinterpret_cast<const char*>(data + next + 1), length);
    next += 1 + length;
    if (repeated && length > 0) {
      std::string text;
      while (text.size() < LONG_TEXT) text += piece;
      piece = text;
    }

    Cursor at = Now();
    int rings = fake_bell_rings;
    if (repeated) {
      CheckLongPrint(piece);
    } else {
      if (length == 1) TakeChangedRows();
      PrintText(piece);
    }

    Cursor now = Now();
    Require(now.row >= 1 && now.row <= TEXT_ROWS, "cursor row off the grid");
    Require(now.column >= 1 && now.column <= TEXT_COLUMNS, "cursor column off the grid");
    int first = window_core.changed_first_row;
    int last = window_core.changed_last_row;
    Require((first == -1 && last == -1) || (0 <= first && first <= last && last < WINDOW_HEIGHT),
            "changed rows off the picture");
    int bells = static_cast<int>(std::count(piece.begin(), piece.end(), BEL));
    Require(fake_bell_rings - rings == (repeated ? 2 : 1) * bells, "a BEL that did not ring once");
    if (length == 1 && !repeated) CheckSingleByte(static_cast<unsigned char>(piece[0]), at);
  }

  Require(OnlyTextColours(), "a pixel that text cannot draw");
  TakeChangedRows();
  Require(std::memcmp(frame, window_core.pixels, sizeof frame) == 0,
          "a row drawn without being marked as changed");
  return 0;
}
