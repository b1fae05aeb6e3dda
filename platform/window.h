// The graphics window: the only place where app/ meets a window.
// A 320 by 320 picture of 0xAARRGGBB pixels with one page, a 40 by 40 text
// grid of 8 by 8 cells, and a key buffer fed by the window's own thread.
#pragma once
#include <cstdint>
#include <string>

// The text grid that PrintText fills, in 8 by 8 cells.
constexpr int TEXT_COLUMNS = 40;
constexpr int TEXT_ROWS = 40;

// The window's icon: width * height pixels, 0xAARRGGBB, row by row from the
// top, copied. Given before OpenWindow, the window shows it from the start.
void SetWindowIcon(const uint32_t* pixels, int width, int height);

// Opens the window and returns true once it is visible, in front and black.
// When no window can be made, one line on stderr says why, the close entry
// goes into the key buffer, and the result is false.
bool OpenWindow(int width, int height, int bits_per_pixel, int pages, uint32_t flags,
                int refresh_rate);
// Closes the window, leaving full screen and restoring the screen saver.
// Does nothing when no window is open.
void CloseWindow();

// Prints bytes at the text cursor: glyphs, with CR, LF, TAB, BS and BEL acting
// as controls, wrapping after column 40 and scrolling below row 40.
void PrintText(const std::string& text);
// The text cursor's row, 1 (the top) to 40.
int TextCursorRow();

// 0 and the pointer's latest pixel while the window is active, not minimised
// and the pointer is over its client area; otherwise 1 and all five at -1.
int32_t PollMouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons, int32_t* clip);

// The part of the picture, inclusive pixel corners, where the caller tells one
// pointer position from another: a position anywhere else means to it what no
// position means. So once the pointer has left the window from outside this
// part, a poll may go on reporting its last position there where learning of
// the leave costs the backend. The whole picture until this is called.
void SetPointerZone(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Takes the oldest key entry, or "" when there is none; never waits. Clears
// the key-hit flag either way. Extended keys are "\xFF" and a code; the close
// command is "\xFFk".
std::string PollKey();

// A box with inclusive corners, clipped to the window; filled, or a one-pixel
// outline drawn where the 16-bit pattern has set bits.
constexpr uint16_t SOLID_PATTERN = 0xFFFF;  // every bit set: an unbroken outline
void DrawBox(float x1, float y1, float x2, float y2, uint32_t color, bool filled, uint16_t pattern);

// Waits ms milliseconds; from 100 on, a key hit ends it early (the key stays
// in the buffer). -1 waits for a key.
void Pause(int32_t ms);
