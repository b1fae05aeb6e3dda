// Where the picture lies on the screen, the same for every backend: whole
// screen pixels per picture pixel, so that nothing is blurred, and the pointer
// read back in picture pixels exactly. No OS calls.
#pragma once

constexpr int BASE_DPI = 96;  // 100 % display scaling

struct PictureLayout {
  int scale;  // screen pixels per picture pixel, 1 or more
  int left;  // position of the picture's top-left pixel in the area
  int top;
};

// How many screen pixels a picture pixel takes at a display's dots per inch:
// the largest whole number the scaling allows, 1 up to 199 % (191 dpi), 2
// from 200 % (192 dpi), and so on.
int DpiScale(int dpi);
// A window's picture: at the origin, scale as given.
PictureLayout WindowedLayout(int scale);
// A full-screen picture in an area of width by height: the largest whole
// scale that fits (1 when none does), centred.
PictureLayout FullScreenLayout(int width, int height);
// The picture pixel under position (x, y) of the area; false off the picture.
bool AreaToPicture(const PictureLayout& layout, int x, int y, int* picture_x, int* picture_y);
// The position of the area at the middle of a picture pixel.
void PictureToArea(const PictureLayout& layout, int picture_x, int picture_y, int* x, int* y);

struct AreaRect {
  int x, y;
  int width, height;  // both 0 when nothing of it lies in the area
};
struct AreaPoint {
  int x, y;
};
// What picture rows first to last cover of an area of width by height, cut
// to the area: a picture larger than the screen shows its middle, and the
// screen's own calls refuse a rectangle that reaches outside it.
AreaRect RowsInArea(const PictureLayout& layout, int first, int last, int width, int height);

// Where a window of width by height opens on a monitor whose area is given:
// centred, but never with its top or left edge off the area, so that a window
// larger than the monitor keeps its title bar on it.
AreaPoint CentredOn(const AreaRect& area, int width, int height);
// Which of count monitors holds the point (x, y): the first whose area holds
// it, else the nearest one (for a point in a gap between monitors); -1 when
// count is 0.
int MonitorAt(const AreaRect* monitors, int count, int x, int y);
