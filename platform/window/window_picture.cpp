// The picture's changes and the presents they ask for: which rows changed,
// how far the picture is from what the screen shows, and when the backend
// is asked (SchedulePresent) or told it need not (CancelPresent); the fill
// cache and a fill held back.
#include <algorithm>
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

constexpr int FILL_BLOCK = 16;  // pixels a solid fill compares at a time
// What the last solid fill left in each row: a run of one colour, and the
// pixels of it written since. A square filled ten times a second, nearly
// always with the colour already there, and outlined in between, has had two
// pixels of each row changed since its last fill: only those need a look.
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

// A fill not drawn yet (CoreHoldFill), with its corners as given.
struct HeldFill {
  bool held;
  int left, top, right, bottom;
  uint32_t color;
};
HeldFill held_fill{};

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

// Stores one pixel of a solid fill; true when it changed.
bool StoreFillPixel(int x, int y, uint32_t color) {
  int i = y * WINDOW_WIDTH + x;
  uint32_t& pixel = window_core.pixels[i];
  if (pixel == color) return false;
  CountChange(i, pixel, color);
  pixel = color;
  ++picture_changes;
  MarkRowChanged(y);
  return true;
}

// A pixel written other than by a solid fill, for the fill cache.
void NoteWrite(int x, int y) {
  SolidRun& run = solid_runs[y];
  if (!run.known || x < run.from || x > run.to) return;
  if (run.writes == NOTED_WRITES)
    run.known = false;
  else
    run.written_x[run.writes++] = x;
}

// Pixels first to last of row y (clipped, first <= last) in one colour.
void FillRun(int y, int first, int last, uint32_t color) {
  const uint32_t* row = window_core.pixels + y * WINDOW_WIDTH;
  SolidRun& run = solid_runs[y];
  if (run.known && run.color == color && run.from <= first && last <= run.to) {
    for (int k = 0; k < run.writes; ++k) {
      int x = run.written_x[k];
      if (x >= first && x <= last) StoreFillPixel(x, y, color);
    }
  } else {
    // In blocks: a block without a pixel to change costs one pass of compares.
    for (int block = first; block <= last; block += FILL_BLOCK) {
      const int end = std::min(block + FILL_BLOCK - 1, last);
      uint32_t differs = 0;
      for (int x = block; x <= end; ++x) differs |= row[x] ^ color;
      if (differs == 0) continue;
      for (int x = block; x <= end; ++x) StoreFillPixel(x, y, color);
    }
  }
  run = SolidRun{
      .known = true, .color = color, .from = first, .to = last, .writes = 0, .written_x = {}};
}
}  // namespace

void CoreFillBox(int left, int top, int right, int bottom, uint32_t color) {
  int first = std::max(left, 0);
  int last = std::min(right, WINDOW_WIDTH - 1);
  if (first > last) return;
  for (int y = std::max(top, 0); y <= std::min(bottom, WINDOW_HEIGHT - 1); ++y)
    FillRun(y, first, last, color);
}

void CoreHoldFill(int left, int top, int right, int bottom, uint32_t color) {
  held_fill = HeldFill{
      .held = true, .left = left, .top = top, .right = right, .bottom = bottom, .color = color};
}

bool CoreFillHeld() { return held_fill.held; }

void CoreDropHeldFill() { held_fill.held = false; }

void CoreSettleDrawing() {
  if (!held_fill.held) return;
  held_fill.held = false;
  CoreFillBox(held_fill.left, held_fill.top, held_fill.right, held_fill.bottom, held_fill.color);
  CoreDrawingDone();
}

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

void CoreStorePixel(int x, int y, uint32_t color) {
  if (StoreFillPixel(x, y, color)) NoteWrite(x, y);
}

void CoreRowsRewritten(int first_row, int last_row) {
  for (int y = first_row; y <= last_row; ++y) {
    solid_runs[y].known = false;
    MarkRowChanged(y);
  }
  held_fill.held = false;
  // The rewrite moves the change count, so that a drawing known to stand (a
  // last fill, the square as it stands) is known no longer.
  ++picture_changes;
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
