// Text on the window's 40 by 40 grid of 8 by 8 cells: glyphs at the cursor,
// the control bytes, wrapping after column 40 and scrolling below row 40.
#include <algorithm>
#include <cstring>

#include "platform/window.h"
#include "platform/window/window_core_state.h"

namespace {
constexpr char BEL = 7;
constexpr char BS = 8;
constexpr char TAB = 9;
constexpr char LF = 10;
constexpr char CR = 13;
constexpr int TAB_WIDTH = 8;
constexpr int ROW_PIXELS = CELL_SIZE * WINDOW_WIDTH;  // one text row of the picture

// The whole picture moves up one text row; the new bottom row is background.
void ScrollUpOneRow() {
  uint32_t* pixels = window_core.pixels;
  int kept = WINDOW_WIDTH * WINDOW_HEIGHT - ROW_PIXELS;
  std::memmove(pixels, pixels + ROW_PIXELS, kept * sizeof(uint32_t));
  std::fill_n(pixels + kept, ROW_PIXELS, TEXT_BACKGROUND);
  CoreRowsRewritten(0, WINDOW_HEIGHT - 1);
}

void NewLine() {
  window_core.cursor_column = 1;
  if (window_core.cursor_row < TEXT_ROWS)
    ++window_core.cursor_row;
  else
    ScrollUpOneRow();
}

// Draws the whole cell at the cursor, background included, and moves on; the
// 40th column's glyph sends the cursor straight to the next row.
void PutGlyph(unsigned char byte) {
  int left = (window_core.cursor_column - 1) * CELL_SIZE;
  int top = (window_core.cursor_row - 1) * CELL_SIZE;
  for (int dy = 0; dy < CELL_SIZE; ++dy) {
    uint8_t bits = FONT_8X8[byte][dy];
    for (int dx = 0; dx < CELL_SIZE; ++dx)
      CoreStorePixel(left + dx, top + dy,
                     (bits & (0x80 >> dx)) ? TEXT_FOREGROUND : TEXT_BACKGROUND);
  }
  if (window_core.cursor_column < TEXT_COLUMNS)
    ++window_core.cursor_column;
  else
    NewLine();
}

// Of a run of n glyphs, how many at its start need not be drawn: a run that
// fills the whole grid leaves none of what came before it on the screen, so
// all but its last screenful and a row are skipped, in whole rows. So a run
// of any length (a port head of megabytes) draws at most that many glyphs
// while it holds the lock, and scrolls at most once for each of their rows.
size_t GlyphsNotDrawn(size_t n) {
  constexpr size_t KEPT = (TEXT_ROWS + 1) * TEXT_COLUMNS;
  return n > KEPT + TEXT_COLUMNS ? (n - KEPT) / TEXT_COLUMNS * TEXT_COLUMNS : 0;
}
}  // namespace

void PrintText(const std::string& text) {
  static constexpr char CONTROL_BYTES[] = {BEL, BS, TAB, LF, CR};
  constexpr size_t CONTROL_COUNT = sizeof CONTROL_BYTES;
  std::unique_lock<std::mutex> hold(window_core.lock);
  CoreSettleDrawing();
  size_t run_end = 0;  // the end of the run of glyphs being printed
  for (size_t i = 0; i < text.size(); ++i) {
    char byte = text[i];
    if (i >= run_end && std::memchr(CONTROL_BYTES, byte, CONTROL_COUNT) == nullptr) {
      run_end = std::min(text.find_first_of(CONTROL_BYTES, i, CONTROL_COUNT), text.size());
      // Forty glyphs move the cursor one row down, to the same column.
      size_t skipped = GlyphsNotDrawn(run_end - i);
      int rows = static_cast<int>(std::min<size_t>(skipped / TEXT_COLUMNS, TEXT_ROWS));
      window_core.cursor_row = std::min(window_core.cursor_row + rows, TEXT_ROWS);
      i += skipped;
      byte = text[i];
    }
    switch (byte) {
      case BEL:
        // The backend's tone may take its own locks; never call it holding ours.
        hold.unlock();
        PlayBell();
        hold.lock();
        break;
      case BS:
        if (window_core.cursor_column > 1) --window_core.cursor_column;
        break;
      case TAB:
        do PutGlyph(' ');
        while ((window_core.cursor_column - 1) % TAB_WIDTH != 0);
        break;
      case LF: NewLine(); break;
      case CR: window_core.cursor_column = 1; break;
      default: PutGlyph(static_cast<unsigned char>(byte));
    }
  }
  CoreDrawingDone();
}

int TextCursorRow() {
  std::lock_guard<std::mutex> hold(window_core.lock);
  return window_core.cursor_row;
}
