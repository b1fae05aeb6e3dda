// The portable heart of the window: picture, text grid, key buffer, key-hit
// flag and pointer, all under one lock. It knows nothing of SDL or Win32; a
// backend creates the window, feeds events in here and presents changed rows.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

constexpr int WINDOW_WIDTH = 320;
constexpr int WINDOW_HEIGHT = 320;
constexpr int CELL_SIZE = 8;
constexpr int TEXT_COLUMNS = 40;
constexpr int TEXT_ROWS = 40;
constexpr int KEY_SLOTS = 16;  // a ring of 16 slots holds 15 keys
constexpr uint32_t TEXT_FOREGROUND = 0xFFFFFFFF;
constexpr uint32_t TEXT_BACKGROUND = 0xFF000000;
constexpr char CLOSE_KEY[] = "\xFFk";  // the window's close command

struct WindowCore {
  // Taken last: a backend may take its own session lock and then this one,
  // never the other way round, and nothing here calls out while holding it.
  std::mutex lock;
  uint32_t pixels[WINDOW_WIDTH * WINDOW_HEIGHT];
  int changed_first_row;  // rows changed since the last present; -1 for none
  int changed_last_row;
  int cursor_row;  // 1 to TEXT_ROWS
  int cursor_column;  // 1 to TEXT_COLUMNS
  std::string keys[KEY_SLOTS];
  int key_head;  // oldest entry
  int key_tail;  // next free slot
  bool key_hit;
  bool pointer_reportable;  // active, not minimised, pointer over the client area
  int32_t pointer_x;
  int32_t pointer_y;
};

extern WindowCore window_core;

// For backends; each takes the lock itself.
// A black picture with every row changed, the cursor at row 1, column 1, no
// keys, the flag clear and no pointer.
void CoreReset();
// Adds a key entry, discarding the oldest when 15 are held, and sets the flag.
void CorePushKey(const std::string& entry);
void CoreSetPointer(bool reportable, int32_t x, int32_t y);
// Copies the rows changed since the last call into frame (a whole picture)
// and gives their range; false when the picture is what was taken last time.
// Ends any present asked for with SchedulePresent.
bool CoreTakeChangedRows(uint32_t* frame, int* first_row, int* last_row);
// After the screen lost its contents: the next take copies every row.
void CoreMarkAllChanged();

// For a backend that cannot give the program its window: the one stderr line
// of the program, "<program>: no window: <reason>", and the close key, so
// that the program ends through its usual path.
void CoreReportNoWindow(const std::string& program, const std::string& reason);

// The window title for an executable path: its file name without directory
// (after the last '/' or '\\') and without the last "." and what follows.
std::string WindowTitle(const std::string& executable_path);

// The 8 by 8 glyph of each byte value; bit 7 of a row byte is the left pixel.
extern const uint8_t FONT_8X8[256][8];

// Provided by each backend: a 1000 Hz tone of 250 ms. It may be silent where
// there is no sound device, and it never blocks for long or fails.
void PlayBell();
// For the core's drawing code, with the lock held and the pixel clipped:
// stores one pixel, keeping count of how far the picture is from the screen.
void CoreStorePixel(int x, int y, uint32_t color);
// After rows first to last were rewritten wholesale (a scroll): the next take
// gives every row, and a present is wanted until then.
void CoreRowsRewritten(int first_row, int last_row);
// At the end of each drawing call, with the lock held. The monitor loop's
// fill paints over the outline and its outline puts it back: a difference
// from the screen that one drawing call leaves is handed on only once the
// next call, a drawing or any other window call, has not undone it. So a
// pass at rest asks the window thread for nothing, and a real change is
// asked for microseconds later, when the loop polls its keys.
void CoreDrawingDone();

// Provided by each backend, called with the lock held, so they only signal:
// they never block for long and never call back into the core.
// The picture differs from the screen: call CoreTakeChangedRows and present.
void SchedulePresent();
// The picture is what the screen shows again: the present is not needed.
void CancelPresent();
