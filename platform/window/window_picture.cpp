// The picture's changes and the presents they ask for: which rows changed,
// how far the picture is from what the screen shows, and when the backend
// is asked (SchedulePresent) or told it need not (CancelPresent).
#include <cstring>

#include "platform/window/window_core_state.h"

namespace {
constexpr int PIXEL_COUNT = WINDOW_WIDTH * WINDOW_HEIGHT;

// The picture as last handed to the backend. Drawing that ends where it began
// (a fill, then an outline over it that puts back what the fill painted over)
// touches rows without changing them; the count of pixels that differ from
// this copy tells, at the end of each drawing call and at no cost, whether
// the screen needs anything at all.
uint32_t presented[PIXEL_COUNT];
int differing_pixels = 0;
// Set when the screen must be given every row whatever the copy says.
bool present_all = true;
bool present_asked = false;  // SchedulePresent called, no take or cancel since
// The last drawing call left the picture unlike the screen, and nobody has
// been asked yet: the next call may still undo it.
bool present_pending = false;
uint64_t picture_changes = 0;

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
}  // namespace

uint64_t CorePictureChanges() { return picture_changes; }

const uint32_t* CoreSettledPixels() {
  std::lock_guard<std::mutex> hold(window_core.lock);
  CoreSettleDrawing();
  return window_core.pixels;
}

void CoreAskForPendingPresent() {
  CoreSettleDrawing();
  if (!present_pending) return;
  present_pending = false;
  present_asked = true;
  SchedulePresent();
}

void CoreResetPresents() {
  present_all = true;
  present_asked = false;
  present_pending = false;
  differing_pixels = 0;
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
  CoreAskForPendingPresent();
}

bool CoreStoreFillPixel(int x, int y, uint32_t color) {
  int i = y * WINDOW_WIDTH + x;
  uint32_t& pixel = window_core.pixels[i];
  if (pixel == color) return false;
  CountChange(i, pixel, color);
  pixel = color;
  ++picture_changes;
  MarkRowChanged(y);
  return true;
}

void CoreStorePixel(int x, int y, uint32_t color) {
  if (CoreStoreFillPixel(x, y, color)) CoreNoteWrite(x, y);
}

void CoreRowsRewritten(int first_row, int last_row) {
  CoreForgetSolidRuns(first_row, last_row);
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
    CoreAskForPendingPresent();
  else
    present_pending = true;
}
