// The picture's place on the screen and the pointer's way back into it, and
// the window's place on the desk.
#include "platform/window/window_layout.h"

#include <algorithm>

#include "platform/window/window_backend.h"

// A dpi below 96 divides to 0; the floor of 1 keeps the scale usable as AreaToPicture's divisor.
int DpiScale(int dpi) { return std::max(1, dpi / BASE_DPI); }

PictureLayout WindowedLayout(int scale) { return PictureLayout{std::max(1, scale), 0, 0}; }

PictureLayout FullScreenLayout(int width, int height) {
  int scale = std::max(1, std::min(width / WINDOW_WIDTH, height / WINDOW_HEIGHT));
  // An area smaller than the picture gives negative offsets: 100 pixels too narrow at scale 1 puts
  // left at -50, cutting both sides alike.
  return PictureLayout{scale, (width - WINDOW_WIDTH * scale) / 2,
                       (height - WINDOW_HEIGHT * scale) / 2};
}

bool AreaToPicture(const PictureLayout& layout, int x, int y, int* picture_x, int* picture_y) {
  int dx = x - layout.left;
  int dy = y - layout.top;
  // Tested before dividing: a division rounds -1 up to the picture's pixel 0.
  if (dx < 0 || dy < 0 || dx >= WINDOW_WIDTH * layout.scale || dy >= WINDOW_HEIGHT * layout.scale)
    return false;
  *picture_x = dx / layout.scale;
  *picture_y = dy / layout.scale;
  return true;
}

// Adding half the scale keeps the round trip exact: at scale 3 with left 0, pixel 10 gives 31, and
// AreaToPicture turns 31 back into 10.
void PictureToArea(const PictureLayout& layout, int picture_x, int picture_y, int* x, int* y) {
  *x = layout.left + picture_x * layout.scale + layout.scale / 2;
  *y = layout.top + picture_y * layout.scale + layout.scale / 2;
}

AreaRect RowsInArea(const PictureLayout& layout, int first, int last, int width, int height) {
  int left = std::max(0, layout.left);
  int top = std::max(0, layout.top + first * layout.scale);
  int right = std::min(width, layout.left + WINDOW_WIDTH * layout.scale);
  // last is inclusive, hence the + 1: row 3 alone at scale 2 and top 0 spans 6 up to, not
  // including, 8.
  int bottom = std::min(height, layout.top + (last + 1) * layout.scale);
  if (right <= left || bottom <= top) return AreaRect{0, 0, 0, 0};
  return AreaRect{left, top, right - left, bottom - top};
}

AreaPoint CentredOn(const AreaRect& area, int width, int height) {
  // A window 1000 wide on an 800 wide area would start 100 to its left; max holds it at area.x.
  return AreaPoint{std::max(area.x, area.x + (area.width - width) / 2),
                   std::max(area.y, area.y + (area.height - height) / 2)};
}

namespace {

// How far a point lies from a span's nearest pixel, 0 inside it.
long long Distance(int start, int length, int at) {
  // Widened before subtracting, since two far-apart ints can differ by more than an int holds.
  if (at < start) return static_cast<long long>(start) - at;
  long long last = static_cast<long long>(start) + length - 1;
  return at > last ? at - last : 0;
}

}  // namespace

int MonitorAt(const AreaRect* monitors, int count, int x, int y) {
  int nearest = -1;
  long long nearest_distance = 0;
  for (int i = 0; i < count; ++i) {
    long long dx = Distance(monitors[i].x, monitors[i].width, x);
    long long dy = Distance(monitors[i].y, monitors[i].height, y);
    long long distance = dx * dx + dy * dy;
    // Strictly less, so on a tie, as with overlapping monitors that both hold the point at
    // distance 0, the earlier index stays.
    if (nearest < 0 || distance < nearest_distance) {
      nearest = i;
      nearest_distance = distance;
    }
  }
  return nearest;
}
