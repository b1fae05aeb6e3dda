// The window core's own state and drawing internals, for the core's files
// (and the tests that look inside it); a backend needs only window_backend.h.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/window.h"
#include "platform/window/window_backend.h"

constexpr int CELL_SIZE = 8;
constexpr int KEY_SLOTS = 16;  // a ring of 16 slots holds 15 keys
constexpr uint32_t TEXT_FOREGROUND = 0xFFFFFFFF;
constexpr uint32_t TEXT_BACKGROUND = 0xFF000000;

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
  // SetPointerZone's corners, inclusive; kept across CoreReset.
  int32_t zone_left;
  int32_t zone_top;
  int32_t zone_right;
  int32_t zone_bottom;
};

extern WindowCore window_core;

// The 8 by 8 glyph of each byte value; bit 7 of a row byte is the left pixel.
extern const uint8_t FONT_8X8[256][8];

// For the tests that look at the picture itself, taking the lock: the pixels,
// with a fill held back (see CoreSettleDrawing) put in first.
const uint32_t* CoreSettledPixels();
// For Pause, taking the lock itself: the key-hit flag, cleared; asks for a
// pending present like every other window call.
bool CoreTakeKeyHit();

// The rest is called with the lock held.

// A fill of the square drawn as it stands (its colour inside, its outline
// round it, nothing drawn over it since) is held back rather than drawn: when
// the outline that follows puts back what the fill would have painted over,
// the pair leaves the picture as it was and neither touches a pixel. Every
// call that reads the picture or ends the drawing (any call but that outline)
// settles first, drawing a held fill for real.
void CoreSettleDrawing();
// Counts the changes to the picture's pixels; a drawing known to stand holds
// only while the count has not moved.
uint64_t CorePictureChanges();

// Stores one pixel (already clipped), keeping count of how far the picture
// is from the screen.
void CoreStorePixel(int x, int y, uint32_t color);
// A solid fill of a box with inclusive corners, clipped to the picture. The
// fill cache keeps what each row's last solid fill left and the pixels
// written over it since, so that a fill over its own colour looks at almost
// nothing.
void CoreFillBox(int left, int top, int right, int bottom, uint32_t color);
// Holds such a fill back, for CoreSettleDrawing to draw; whether one is held;
// and the held fill dropped, when what follows puts back all it would paint.
void CoreHoldFill(int left, int top, int right, int bottom, uint32_t color);
bool CoreFillHeld();
void CoreDropHeldFill();
// After rows first to last were rewritten wholesale (a scroll): the next take
// gives every row, and a present is wanted until then. Their fill cache, a
// held fill and every drawing known to stand are forgotten.
void CoreRowsRewritten(int first_row, int last_row);
// At the end of each drawing call. A difference from the screen that one
// drawing call leaves is handed on only once the next call, a drawing or any
// other window call, has not undone it: a fill and then an outline over it
// that puts back what the fill painted over leave nothing to present. So
// drawing that ends where it began asks the backend for nothing, and a real
// change is asked for as soon as the next call comes.
void CoreDrawingDone();
// By every call that is not a drawing call: the drawing before it is over,
// so a difference it left stands and the backend is asked to present it.
void CoreAskForPendingPresent();
// Part of CoreReset: nothing presented yet, nothing asked for.
void CoreResetPresents();
