// The program's icon: the square as the window shows it, green, outlined
// white, on black. One drawing for every place the icon is shown: the window's,
// handed over by StartUp, and the icon file built into the Windows executable.
#pragma once
#include <cstdint>

// The icon sizes of the Windows icon file, smallest first; 64 is also the window's.
constexpr int ICON_SIDES[] = {16, 24, 32, 48, 64, 128};
constexpr int WINDOW_ICON_SIDE = 64;

// Fills side * side pixels, 0xAARRGGBB, row by row from the top.
void DrawIcon(int side, uint32_t* pixels);
