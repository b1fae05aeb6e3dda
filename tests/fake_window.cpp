/*
 * Answers the window calls from the global fake_window and records them there, so a test sets the
 * pointer and keys, runs the code, then reads back the order of calls and their arguments. No call
 * waits or draws.
 */
#include "tests/fake_window.h"

#include "platform/window.h"

FakeWindow fake_window;

void ResetFakeWindow() { fake_window = FakeWindow{}; }

void SetWindowIcon(const uint32_t*, int, int) { fake_window.calls.push_back("SetWindowIcon"); }

bool OpenWindow(int, int, int, int, uint32_t, int) {
  fake_window.calls.push_back("OpenWindow");
  fake_window.open = true;
  return true;
}

void SetPointerZone(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  fake_window.zone = {x1, y1, x2, y2};
}

void CloseWindow() {
  fake_window.calls.push_back("CloseWindow");
  // The hook runs after the call is recorded but while open is still true, so it sees the state at
  // the moment of closing.
  if (fake_window.on_close) fake_window.on_close();
  fake_window.open = false;
}

void PrintText(const std::string& text) {
  fake_window.calls.push_back("PrintText");
  fake_window.printed += text;
}

int TextCursorRow() { return fake_window.cursor_row; }

int32_t PollMouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons, int32_t* clip) {
  fake_window.calls.push_back("PollMouse");
  // The reading is not used up: each poll repeats it until the test sets another.
  const PointerReading reading = fake_window.pointer;
  if (!reading.reported) {
    *x = *y = *wheel = *buttons = *clip = -1;
    return 1;
  }
  *x = reading.x;
  *y = reading.y;
  *wheel = *buttons = *clip = 0;
  return 0;
}

std::string PollKey() {
  fake_window.calls.push_back("PollKey");
  // An empty string means no key is waiting; front() on an empty deque would be undefined.
  if (fake_window.keys.empty()) return "";
  std::string key = fake_window.keys.front();
  fake_window.keys.pop_front();
  return key;
}

void DrawBox(float x1, float y1, float x2, float y2, uint32_t color, bool filled,
             uint16_t pattern) {
  fake_window.calls.push_back("DrawBox");
  fake_window.boxes.push_back({x1, y1, x2, y2, color, filled, pattern});
}

// Returns at once and moves no clock; a test that needs time to pass advances it itself.
void Pause(int32_t ms) {
  fake_window.calls.push_back("Pause");
  fake_window.pauses.push_back(ms);
}
