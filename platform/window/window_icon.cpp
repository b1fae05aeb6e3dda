// The square at the window's proportions (70 to 250 of 320), its outline at
// least one pixel wide and one in every 32 of the side.
#include "platform/window/window_icon.h"

#include <algorithm>

namespace {
constexpr uint32_t ICON_BACKGROUND = 0xFF000000;
constexpr uint32_t ICON_OUTLINE = 0xFFFFFFFF;
constexpr uint32_t ICON_FILL = 0xFF008000;  // the square while the pointer is inside
constexpr int PICTURE_SIDE = 320;
constexpr int SQUARE_LOW = 70;
constexpr int SQUARE_HIGH = 250;

// A picture coordinate at the icon's size, to the nearest pixel.
int Scaled(int coordinate, int side) {
  return (coordinate * side + PICTURE_SIDE / 2) / PICTURE_SIDE;
}
}  // namespace

void DrawIcon(int side, uint32_t* pixels) {
  const int low = Scaled(SQUARE_LOW, side);
  const int high = std::max(low + 2, Scaled(SQUARE_HIGH, side));
  const int width = std::max(1, side / 32);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      uint32_t color = ICON_BACKGROUND;
      if (x >= low && x <= high && y >= low && y <= high) {
        bool edge = x < low + width || x > high - width || y < low + width || y > high - width;
        color = edge ? ICON_OUTLINE : ICON_FILL;
      }
      pixels[y * side + x] = color;
    }
  }
}
