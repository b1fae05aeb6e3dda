// The seam between the portable window core and a window backend (SDL in
// window_sdl.cpp, Win32 in window_win32.cpp). A backend owns the OS window and
// its thread; the core owns the picture, text grid, key buffer and pointer.
// Everything a backend provides and everything it may call is here.
#pragma once
#include <cstdint>
#include <string>

constexpr int WINDOW_WIDTH = 320;
constexpr int WINDOW_HEIGHT = 320;
constexpr char CLOSE_KEY[] = "\xFFk";  // the window's close command

// A backend implements ----------------------------------------------------------
// SetWindowIcon, OpenWindow and CloseWindow of platform/window.h, and these four.

// A 1000 Hz tone of 250 ms. It may be silent where there is no sound device,
// and it never blocks for long or fails.
void PlayBell();
// Called by PollMouse on the program's thread, without the core's lock, before
// it reads the pointer: a backend that is not told of every leave of the
// window may look for one here, cheaply. It never blocks for long.
void LookAtPointer();
// Called with the core's lock held, so these two only signal: they never block
// for long and never call back into the core.
// The picture differs from the screen: call CoreTakeChangedRows and present.
void SchedulePresent();
// The picture is what the screen shows again: the present is not needed.
void CancelPresent();

// A backend calls ---------------------------------------------------------------
// Each takes the core's lock itself. A backend may take its own lock and then
// the core's, never the other way round.

// A black picture with every row changed, the cursor at row 1, column 1, no
// keys, the key-hit flag clear and no pointer.
void CoreReset();
// Adds a key entry, discarding the oldest when 15 are held, and sets the flag.
void CorePushKey(const std::string& entry);
// reportable: active, not minimised and the pointer over the client area.
void CoreSetPointer(bool reportable, int32_t x, int32_t y);
// True when picture pixel (x, y) lies in the caller's pointer zone
// (SetPointerZone): a backend need learn that the pointer left the window only
// while its last position lies there.
bool CorePointerInZone(int32_t x, int32_t y);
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
