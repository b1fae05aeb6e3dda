// The square at the window's proportions, its outline at least one pixel
// wide and one in every 32 of the side.
#include "app/icon.h"

#include <algorithm>

#include "app/square.h"

namespace {
// A picture coordinate at the icon's size, to the nearest pixel.
int Scaled(int coordinate, int side) {
  return (coordinate * side + PICTURE_SIDE / 2) / PICTURE_SIDE;
}
}  // namespace

void DrawIcon(int side, uint32_t* pixels) {
  const int low = Scaled(BOX_MIN, side);
  const int high = std::max(low + 2, Scaled(BOX_MAX, side));
  const int width = std::max(1, side / 32);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      uint32_t color = COLOR_BACKGROUND;
      if (x >= low && x <= high && y >= low && y <= high) {
        bool edge = x < low + width || x > high - width || y < low + width || y > high - width;
        color = edge ? COLOR_OUTLINE : COLOR_INSIDE;
      }
      pixels[y * side + x] = color;
    }
  }
}
