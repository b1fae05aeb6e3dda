// The square the window shows, in window pixels and 0xAARRGGBB colours: the
// monitor loop draws it, and the program's icon is its picture.
#pragma once
#include <cstdint>

constexpr int32_t PICTURE_SIDE = 320;  // the window's width and height
constexpr int32_t BOX_MIN = 70;  // low corner of the square on both axes
constexpr int32_t BOX_MAX = 250;  // high corner of the square on both axes
constexpr uint32_t COLOR_INSIDE = 0xFF008000;  // green, while High
constexpr uint32_t COLOR_OUTSIDE = 0xFF404040;  // dark grey, while Low
constexpr uint32_t COLOR_OUTLINE = 0xFFFFFFFF;  // white, every pass
constexpr uint32_t COLOR_BACKGROUND = 0xFF000000;  // black, around the square
