// DrawBox: corners to pixels, clipping, the outline's pattern, the fill cache
// that lets a solid fill over its own colour look at almost nothing, and the
// square redrawn as it stands, which touches no pixel at all.
#include <algorithm>
#include <cmath>

#include "platform/window.h"
#include "platform/window/window_core_state.h"

namespace {
constexpr int FILL_BLOCK = 16;  // pixels a solid fill compares at a time
// Corners far outside the window are pulled in to this distance first, so a
// huge or infinite float never overflows the conversion to a whole pixel.
constexpr float CORNER_LIMIT = 1 << 20;

// What the last solid fill left in each row: a run of one colour, and the
// pixels of it written since. A square filled ten times a second, nearly
// always with the colour already there, and outlined in between, has had two
// pixels of each row changed since its last fill: only those need a look.
constexpr int NOTED_WRITES = 4;  // more writes to a run and it is forgotten
struct SolidRun {
  bool known;
  uint32_t color;
  int from;  // inclusive x range
  int to;
  int writes;  // count of noted x below
  int written_x[NOTED_WRITES];
};
SolidRun solid_runs[WINDOW_HEIGHT];

struct Corners {
  int left, top, right, bottom;
  bool operator==(const Corners&) const = default;
};
// The last fill, and the picture's change count just after it.
struct LastFill {
  bool known;
  Corners corners;
  uint32_t color;
  uint64_t changes;
};
LastFill last_fill{};
// A fill and then a solid outline over the same corners, with nothing drawn
// since: the picture holds exactly the fill's colour inside the outline's.
struct StandingBox {
  bool known;
  Corners corners;
  uint32_t fill;
  uint32_t outline;
  uint64_t changes;
};
StandingBox standing_box{};
// A fill over the standing box, not drawn yet (CoreSettleDrawing).
bool fill_held = false;

// false for a corner that is not a number at all.
bool CornerToPixel(float corner, int* pixel) {
  if (std::isnan(corner)) return false;
  *pixel = static_cast<int>(std::lround(std::clamp(corner, -CORNER_LIMIT, CORNER_LIMIT)));
  return true;
}

// A pattern bit for each pixel along a line, starting with bit 15 at the
// line's first pixel; a clipped line keeps the phase it would have had whole.
bool PatternDraws(uint16_t pattern, int offset_along_line) {
  return (pattern >> (15 - offset_along_line % 16)) & 1;
}

// Pixels first to last of row y (clipped, first <= last) in one colour.
void FillRun(int y, int first, int last, uint32_t color) {
  const uint32_t* row = window_core.pixels + y * WINDOW_WIDTH;
  SolidRun& run = solid_runs[y];
  if (run.known && run.color == color && run.from <= first && last <= run.to) {
    for (int k = 0; k < run.writes; ++k) {
      int x = run.written_x[k];
      if (x >= first && x <= last) CoreStoreFillPixel(x, y, color);
    }
  } else {
    // In blocks: a block without a pixel to change costs one pass of compares.
    for (int block = first; block <= last; block += FILL_BLOCK) {
      const int end = std::min(block + FILL_BLOCK - 1, last);
      uint32_t differs = 0;
      for (int x = block; x <= end; ++x) differs |= row[x] ^ color;
      if (differs == 0) continue;
      for (int x = block; x <= end; ++x) CoreStoreFillPixel(x, y, color);
    }
  }
  run = SolidRun{
      .known = true, .color = color, .from = first, .to = last, .writes = 0, .written_x = {}};
}

void DrawRow(int y, int x_from, int x_to, uint32_t color, uint16_t pattern) {
  if (y < 0 || y >= WINDOW_HEIGHT) return;
  int first = std::max(x_from, 0);
  int last = std::min(x_to, WINDOW_WIDTH - 1);
  if (pattern == SOLID_PATTERN && first <= last) {
    FillRun(y, first, last, color);
    return;
  }
  for (int x = first; x <= last; ++x)
    if (PatternDraws(pattern, x - x_from)) CoreStorePixel(x, y, color);
}

void DrawColumn(int x, int y_from, int y_to, uint32_t color, uint16_t pattern) {
  if (x < 0 || x >= WINDOW_WIDTH) return;
  for (int y = std::max(y_from, 0); y <= std::min(y_to, WINDOW_HEIGHT - 1); ++y)
    if (PatternDraws(pattern, y - y_from)) CoreStorePixel(x, y, color);
}

void DrawFilled(const Corners& at, uint32_t color) {
  for (int y = std::max(at.top, 0); y <= std::min(at.bottom, WINDOW_HEIGHT - 1); ++y)
    DrawRow(y, at.left, at.right, color, SOLID_PATTERN);
}
}  // namespace

void CoreSettleDrawing() {
  if (!fill_held) return;
  fill_held = false;
  DrawFilled(standing_box.corners, standing_box.fill);
  CoreDrawingDone();
}

void CoreForgetSolidRuns(int first_row, int last_row) {
  for (int y = first_row; y <= last_row; ++y) solid_runs[y].known = false;
  // Rows rewritten wholesale move no change count, so the last fill goes as
  // well: an outline after them must not take the fill as still lying there.
  last_fill.known = false;
  standing_box.known = false;
  fill_held = false;
}

void CoreNoteWrite(int x, int y) {
  SolidRun& run = solid_runs[y];
  if (!run.known || x < run.from || x > run.to) return;
  if (run.writes == NOTED_WRITES)
    run.known = false;
  else
    run.written_x[run.writes++] = x;
}

void DrawBox(float x1, float y1, float x2, float y2, uint32_t color, bool filled,
             uint16_t pattern) {
  int left, top, right, bottom;
  if (!CornerToPixel(x1, &left) || !CornerToPixel(y1, &top) || !CornerToPixel(x2, &right) ||
      !CornerToPixel(y2, &bottom))
    return;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);

  const Corners at{left, top, right, bottom};

  std::lock_guard<std::mutex> hold(window_core.lock);
  const bool box_stands = standing_box.known && standing_box.corners == at &&
                          standing_box.changes == CorePictureChanges();
  if (filled && box_stands && !fill_held && color == standing_box.fill) {
    fill_held = true;
    return;
  }
  if (!filled && fill_held && pattern == SOLID_PATTERN && color == standing_box.outline &&
      box_stands) {
    fill_held = false;  // the outline puts back all that the fill would paint over
    return;
  }
  CoreSettleDrawing();
  const uint64_t changes_before = CorePictureChanges();
  if (filled) {
    DrawFilled(at, color);
  } else {
    DrawRow(top, left, right, color, pattern);
    DrawRow(bottom, left, right, color, pattern);
    DrawColumn(left, top, bottom, color, pattern);
    DrawColumn(right, top, bottom, color, pattern);
  }
  if (filled) {
    last_fill =
        LastFill{.known = true, .corners = at, .color = color, .changes = CorePictureChanges()};
  } else if (pattern == SOLID_PATTERN && last_fill.known && last_fill.corners == at &&
             last_fill.changes == changes_before) {
    standing_box = StandingBox{.known = true,
                               .corners = at,
                               .fill = last_fill.color,
                               .outline = color,
                               .changes = CorePictureChanges()};
  }
  CoreDrawingDone();
}
