// The picture, key buffer, pointer, boxes and pauses of the window, shared by
// every backend. All state lives in window_core under its lock, which is held
// only for short work and never across a sleep.
#include "platform/window/window_core.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/window.h"

WindowCore window_core{.lock = {},
                       .pixels = {},
                       .changed_first_row = -1,
                       .changed_last_row = -1,
                       .cursor_row = 1,
                       .cursor_column = 1,
                       .keys = {},
                       .key_head = 0,
                       .key_tail = 0,
                       .key_hit = false,
                       .pointer_reportable = false,
                       .pointer_x = -1,
                       .pointer_y = -1};

namespace {
constexpr int PIXEL_COUNT = WINDOW_WIDTH * WINDOW_HEIGHT;
constexpr int32_t PAUSE_STEP_MS = 50;
constexpr int32_t PAUSE_UNTIL_KEY = -1;
constexpr int32_t PAUSE_TESTED_FROM_MS = 100;
constexpr uint16_t SOLID_PATTERN = 0xFFFF;
constexpr int FILL_BLOCK = 16;  // pixels a solid fill compares at a time
// Corners far outside the window are pulled in to this distance first, so a
// huge or infinite float never overflows the conversion to a whole pixel.
constexpr float CORNER_LIMIT = 1 << 20;

// The picture as last handed to the backend. Drawing that ends where it began
// (the monitor loop fills its square, painting over the outline, and then draws
// the outline back) touches rows without changing them; the count of pixels
// that differ from this copy tells, at the end of each drawing call and at no
// cost, whether the screen needs anything at all.
uint32_t presented[PIXEL_COUNT];
int differing_pixels = 0;
// Set when the screen must be given every row whatever the copy says.
bool present_all = true;
bool present_asked = false;  // SchedulePresent called, no take or cancel since
// The last drawing call left the picture unlike the screen, and nobody has
// been asked yet: the next call may still undo it.
bool present_pending = false;

// Called with the lock held by every call that is not a drawing call: the
// drawing before it is over, so a difference it left stands.
void AskForPendingPresent() {
  if (!present_pending) return;
  present_pending = false;
  present_asked = true;
  SchedulePresent();
}

// What the last solid fill left in each row: a run of one colour, and the
// pixels of it written since. The monitor loop fills its 181 by 181 square ten
// times a second, nearly always with the colour already there, and its outline
// has changed two pixels of each row since: only those need a look.
constexpr int NOTED_WRITES = 4;  // more writes to a run and it is forgotten
struct SolidRun {
  bool known;
  uint32_t color;
  int from;  // inclusive x range
  int to;
  int writes;  // count of noted x below
  int written_x[NOTED_WRITES];
};
SolidRun solid_runs[WINDOW_HEIGHT];

void ForgetSolidRuns(int first_row, int last_row) {
  for (int y = first_row; y <= last_row; ++y) solid_runs[y].known = false;
}

// A pixel of row y at x changed colour other than by a solid fill.
void NoteWrite(int x, int y) {
  SolidRun& run = solid_runs[y];
  if (!run.known || x < run.from || x > run.to) return;
  if (run.writes == NOTED_WRITES)
    run.known = false;
  else
    run.written_x[run.writes++] = x;
}

void MarkRowChanged(int y) {
  if (window_core.changed_first_row < 0 || y < window_core.changed_first_row)
    window_core.changed_first_row = y;
  if (y > window_core.changed_last_row) window_core.changed_last_row = y;
}

// Before pixel i goes from old_color to a different new_color.
void CountChange(int i, uint32_t old_color, uint32_t new_color) {
  if (present_all) return;  // the copy means nothing until every row is taken
  if (old_color == presented[i])
    ++differing_pixels;
  else if (new_color == presented[i])
    --differing_pixels;
}

bool RowsDiffer(const uint32_t* a, const uint32_t* b, int row) {
  return std::memcmp(a + row * WINDOW_WIDTH, b + row * WINDOW_WIDTH,
                     WINDOW_WIDTH * sizeof(uint32_t)) != 0;
}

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

void StoreFillPixel(int i, uint32_t color, bool* changed) {
  uint32_t& pixel = window_core.pixels[i];
  if (pixel == color) return;
  CountChange(i, pixel, color);
  pixel = color;
  *changed = true;
}

// Pixels first to last of row y (clipped, first <= last) in one colour.
void FillRun(int y, int first, int last, uint32_t color) {
  uint32_t* row = window_core.pixels + y * WINDOW_WIDTH;
  SolidRun& run = solid_runs[y];
  bool changed = false;
  if (run.known && run.color == color && run.from <= first && last <= run.to) {
    for (int k = 0; k < run.writes; ++k) {
      int x = run.written_x[k];
      if (x >= first && x <= last) StoreFillPixel(y * WINDOW_WIDTH + x, color, &changed);
    }
  } else {
    // In blocks: a block without a pixel to change costs one pass of compares.
    for (int block = first; block <= last; block += FILL_BLOCK) {
      const int end = std::min(block + FILL_BLOCK - 1, last);
      uint32_t differs = 0;
      for (int x = block; x <= end; ++x) differs |= row[x] ^ color;
      if (differs == 0) continue;
      for (int x = block; x <= end; ++x) StoreFillPixel(y * WINDOW_WIDTH + x, color, &changed);
    }
  }
  run = SolidRun{.known = true, .color = color, .from = first, .to = last, .writes = 0,
                 .written_x = {}};
  if (changed) MarkRowChanged(y);
}

void DrawRow(int y, int x_from, int x_to, uint32_t color, uint16_t pattern) {
  if (y < 0 || y >= WINDOW_HEIGHT) return;
  int first = std::max(x_from, 0);
  int last = std::min(x_to, WINDOW_WIDTH - 1);
  if (pattern == SOLID_PATTERN && first <= last) {
    FillRun(y, first, last, color);
    return;
  }
  for (int x = first; x <= last; ++x)
    if (PatternDraws(pattern, x - x_from)) CoreStorePixel(x, y, color);
}

void DrawColumn(int x, int y_from, int y_to, uint32_t color, uint16_t pattern) {
  if (x < 0 || x >= WINDOW_WIDTH) return;
  for (int y = std::max(y_from, 0); y <= std::min(y_to, WINDOW_HEIGHT - 1); ++y)
    if (PatternDraws(pattern, y - y_from)) CoreStorePixel(x, y, color);
}

// Sleeps until due_ms after start, rounded up to a whole millisecond (with a
// microsecond's grace for the clock's rounding); not at all once that is past.
void SleepUntil(double start, int32_t due_ms) {
  double left_ms = due_ms - (MonotonicSeconds() - start) * 1000.0;
  if (left_ms > 0.001) SleepMs(static_cast<uint32_t>(std::ceil(left_ms - 0.001)));
}

bool TestAndClearKeyHit() {
  std::lock_guard<std::mutex> hold(window_core.lock);
  AskForPendingPresent();
  bool was_hit = window_core.key_hit;
  window_core.key_hit = false;
  return was_hit;
}
}  // namespace

void CoreReset() {
  std::lock_guard<std::mutex> hold(window_core.lock);
  std::fill_n(window_core.pixels, PIXEL_COUNT, TEXT_BACKGROUND);
  window_core.changed_first_row = 0;
  window_core.changed_last_row = WINDOW_HEIGHT - 1;
  present_all = true;
  present_asked = false;
  present_pending = false;
  differing_pixels = 0;
  ForgetSolidRuns(0, WINDOW_HEIGHT - 1);
  window_core.cursor_row = 1;
  window_core.cursor_column = 1;
  for (std::string& key : window_core.keys) key.clear();
  window_core.key_head = 0;
  window_core.key_tail = 0;
  window_core.key_hit = false;
  window_core.pointer_reportable = false;
  window_core.pointer_x = -1;
  window_core.pointer_y = -1;
}

void CorePushKey(const std::string& entry) {
  std::lock_guard<std::mutex> hold(window_core.lock);
  int next_tail = (window_core.key_tail + 1) % KEY_SLOTS;
  if (next_tail == window_core.key_head) {
    window_core.keys[window_core.key_head].clear();
    window_core.key_head = (window_core.key_head + 1) % KEY_SLOTS;
  }
  window_core.keys[window_core.key_tail] = entry;
  window_core.key_tail = next_tail;
  window_core.key_hit = true;
}

void CoreSetPointer(bool reportable, int32_t x, int32_t y) {
  std::lock_guard<std::mutex> hold(window_core.lock);
  window_core.pointer_reportable = reportable;
  window_core.pointer_x = x;
  window_core.pointer_y = y;
}

bool CoreTakeChangedRows(uint32_t* frame, int* first_row, int* last_row) {
  std::lock_guard<std::mutex> hold(window_core.lock);
  int first = window_core.changed_first_row;
  int last = window_core.changed_last_row;
  window_core.changed_first_row = -1;
  window_core.changed_last_row = -1;
  present_asked = false;
  present_pending = false;
  if (first < 0 || (!present_all && differing_pixels == 0)) return false;
  if (!present_all) {
    while (first <= last && !RowsDiffer(window_core.pixels, presented, first)) ++first;
    while (last >= first && !RowsDiffer(window_core.pixels, presented, last)) --last;
    if (first > last) return false;
  }
  present_all = false;
  differing_pixels = 0;  // every pixel that differed lies in the rows taken
  size_t offset = static_cast<size_t>(first) * WINDOW_WIDTH;
  size_t count = static_cast<size_t>(last - first + 1) * WINDOW_WIDTH;
  std::memcpy(frame + offset, window_core.pixels + offset, count * sizeof(uint32_t));
  std::memcpy(presented + offset, window_core.pixels + offset, count * sizeof(uint32_t));
  *first_row = first;
  *last_row = last;
  return true;
}

void CoreMarkAllChanged() {
  std::lock_guard<std::mutex> hold(window_core.lock);
  window_core.changed_first_row = 0;
  window_core.changed_last_row = WINDOW_HEIGHT - 1;
  present_all = true;
  present_pending = true;
  AskForPendingPresent();
}

void CoreStorePixel(int x, int y, uint32_t color) {
  int i = y * WINDOW_WIDTH + x;
  uint32_t& pixel = window_core.pixels[i];
  if (pixel == color) return;
  CountChange(i, pixel, color);
  pixel = color;
  NoteWrite(x, y);
  MarkRowChanged(y);
}

void CoreRowsRewritten(int first_row, int last_row) {
  ForgetSolidRuns(first_row, last_row);
  for (int y = first_row; y <= last_row; ++y) MarkRowChanged(y);
  // Counting the picture again would cost a look at every pixel for each
  // scroll; the next take compares the rows instead.
  present_all = true;
}

void CoreDrawingDone() {
  if (!present_all && differing_pixels == 0) {
    present_pending = false;
    if (present_asked) {
      present_asked = false;
      CancelPresent();
    }
    return;
  }
  if (present_asked) return;
  // Two drawing calls in a row that leave a difference: the second did not
  // undo the first, so the change is real. A single one waits for the next call.
  if (present_pending)
    AskForPendingPresent();
  else
    present_pending = true;
}

void CoreReportNoWindow(const std::string& program, const std::string& reason) {
  // A window system may fail without saying why; the line still gives one.
  const char* why = reason.empty() ? "the window system gave no reason" : reason.c_str();
  std::fprintf(stderr, "%s: no window: %s\n", program.c_str(), why);
  CorePushKey(CLOSE_KEY);
}

std::string WindowTitle(const std::string& executable_path) {
  size_t separator = executable_path.find_last_of("/\\");
  std::string name =
      separator == std::string::npos ? executable_path : executable_path.substr(separator + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

int32_t PollMouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons, int32_t* clip) {
  std::lock_guard<std::mutex> hold(window_core.lock);
  AskForPendingPresent();
  if (!window_core.pointer_reportable) {
    *x = *y = *wheel = *buttons = *clip = -1;
    return 1;
  }
  *x = window_core.pointer_x;
  *y = window_core.pointer_y;
  *wheel = *buttons = *clip = 0;
  return 0;
}

std::string PollKey() {
  std::lock_guard<std::mutex> hold(window_core.lock);
  AskForPendingPresent();
  window_core.key_hit = false;
  if (window_core.key_head == window_core.key_tail) return "";
  std::string entry = std::move(window_core.keys[window_core.key_head]);
  window_core.keys[window_core.key_head].clear();
  window_core.key_head = (window_core.key_head + 1) % KEY_SLOTS;
  return entry;
}

void DrawBox(float x1, float y1, float x2, float y2, uint32_t color, bool filled,
             uint16_t pattern) {
  int left, top, right, bottom;
  if (!CornerToPixel(x1, &left) || !CornerToPixel(y1, &top) || !CornerToPixel(x2, &right) ||
      !CornerToPixel(y2, &bottom))
    return;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);

  std::lock_guard<std::mutex> hold(window_core.lock);
  if (filled) {
    for (int y = std::max(top, 0); y <= std::min(bottom, WINDOW_HEIGHT - 1); ++y)
      DrawRow(y, left, right, color, SOLID_PATTERN);
  } else {
    DrawRow(top, left, right, color, pattern);
    DrawRow(bottom, left, right, color, pattern);
    DrawColumn(left, top, bottom, color, pattern);
    DrawColumn(right, top, bottom, color, pattern);
  }
  CoreDrawingDone();
}

void Pause(int32_t ms) {
  if (ms == PAUSE_UNTIL_KEY) {
    while (!TestAndClearKeyHit()) SleepMs(PAUSE_STEP_MS);
    return;
  }
  if (ms <= 0) return;
  if (ms < PAUSE_TESTED_FROM_MS) {
    {
      std::lock_guard<std::mutex> hold(window_core.lock);
      AskForPendingPresent();
    }
    SleepMs(static_cast<uint32_t>(ms));
    return;
  }
  // Each step sleeps to its own deadline, counted from the pause's start: a
  // sleep overruns by a fraction of a millisecond (a whole one on some
  // systems), and the 200 steps of a long pause would add those up.
  const double start = MonotonicSeconds();
  int32_t due_ms = 0;
  do {
    if (TestAndClearKeyHit()) return;
    due_ms += PAUSE_STEP_MS;
    SleepUntil(start, due_ms);
  } while (ms - due_ms > PAUSE_STEP_MS);
  SleepUntil(start, ms);
}
