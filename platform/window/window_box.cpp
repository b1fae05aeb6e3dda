// DrawBox: corners to pixels, clipping, the outline's pattern, and the square
// redrawn as it stands, which touches no pixel at all. Solid fills go to the
// picture, whose fill cache lets one over its own colour look at almost
// nothing.
#include <algorithm>
#include <cmath>

#include "platform/window.h"
#include "platform/window/window_core_state.h"

namespace {
// Corners far outside the window are pulled in to this distance first, so a
// huge or infinite float never overflows the conversion to a whole pixel.
constexpr float CORNER_LIMIT = 1 << 20;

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

void DrawRow(int y, int x_from, int x_to, uint32_t color, uint16_t pattern) {
  if (pattern == SOLID_PATTERN) {
    CoreFillBox(x_from, y, x_to, y, color);
    return;
  }
  if (y < 0 || y >= WINDOW_HEIGHT) return;
  for (int x = std::max(x_from, 0); x <= std::min(x_to, WINDOW_WIDTH - 1); ++x)
    if (PatternDraws(pattern, x - x_from)) CoreStorePixel(x, y, color);
}

void DrawColumn(int x, int y_from, int y_to, uint32_t color, uint16_t pattern) {
  if (x < 0 || x >= WINDOW_WIDTH) return;
  for (int y = std::max(y_from, 0); y <= std::min(y_to, WINDOW_HEIGHT - 1); ++y)
    if (PatternDraws(pattern, y - y_from)) CoreStorePixel(x, y, color);
}
}  // namespace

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
  if (filled && box_stands && !CoreFillHeld() && color == standing_box.fill) {
    CoreHoldFill(left, top, right, bottom, color);
    return;
  }
  if (!filled && CoreFillHeld() && pattern == SOLID_PATTERN && color == standing_box.outline &&
      box_stands) {
    CoreDropHeldFill();  // the outline puts back all that the fill would paint over
    return;
  }
  CoreSettleDrawing();
  const uint64_t changes_before = CorePictureChanges();
  if (filled) {
    CoreFillBox(left, top, right, bottom, color);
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
