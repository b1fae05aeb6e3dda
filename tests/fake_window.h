// A scripted stand-in for platform/window.h, linked instead of the window core
// and a backend: PollMouse and PollKey hand out what the test queued, and the
// drawing, printing and pausing calls are recorded.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// What one PollMouse reports: a pixel of the client area, or no position
// (window inactive or minimised, pointer elsewhere).
struct PointerReading {
  bool reported;
  int32_t x, y;
};
constexpr PointerReading NO_POSITION = {false, -1, -1};
constexpr PointerReading At(int32_t x, int32_t y) { return {true, x, y}; }

struct DrawnBox {
  float x1, y1, x2, y2;
  uint32_t color;
  bool filled;
  uint16_t pattern;
};

struct FakeWindow {
  PointerReading pointer = NO_POSITION;  // what every PollMouse reports
  std::deque<std::string> keys;  // the key buffer, oldest first

  // What the code under test did, in order: "OpenWindow", "PollMouse",
  // "DrawBox", "PollKey", "Pause", "PrintText", "CloseWindow".
  std::vector<std::string> calls;
  std::string printed;  // every byte handed to PrintText
  // What TextCursorRow answers: the row a fresh window's cursor is on after
  // the error screen's four rows, unless a test sets another.
  int cursor_row = 5;
  std::vector<DrawnBox> boxes;
  std::vector<int32_t> pauses;
  std::vector<int32_t> zone;  // SetPointerZone's corners as last given; empty before
  bool open = false;
  std::function<void()> on_close;  // called inside CloseWindow, if set
};

extern FakeWindow fake_window;

// Closed, nothing queued, nothing recorded, no hook.
void ResetFakeWindow();
