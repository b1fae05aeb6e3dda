// The seam between the portable window core and a window backend (SDL in
// window_sdl.cpp, Win32 in window_win32.cpp). A backend owns the OS window and
// its thread; the core owns the picture, text grid, key buffer and pointer.
// Everything a backend provides and everything it may call is here, and the
// checklist of what it does with them.
#pragma once
#include <cstdint>
#include <string>

constexpr int WINDOW_WIDTH = 320;
constexpr int WINDOW_HEIGHT = 320;
constexpr char CLOSE_KEY[] = "\xFFk";  // the window's close command

// A backend's checklist ---------------------------------------------------------
// What every backend does. Each backend's header comment lists these rows by
// name, marked [x] done, [ ] not yet or [-] no such thing on its system.
//   window thread: OpenWindow calls CoreReset first, then runs the window on
//     a thread of its own and returns once it is shown, black and in front,
//     or once CoreReportNoWindow has been called; CloseWindow ends the thread.
//   sleeps at rest: the thread waits for a message, a SchedulePresent or a
//     PlayBell; no timer runs while nothing changes.
//   presents changed rows: after SchedulePresent, CoreTakeChangedRows and
//     those rows to the screen; CoreMarkAllChanged when the screen lost them.
//   pointer and activation: CoreSetPointer in picture pixels (window_layout.h)
//     at every move, activation and change of the window's size or place; a
//     window inactive or minimised, or a pointer off the picture, reads as
//     outside.
//   typed characters: an entry for each on every layout ("?" for one with no
//     byte value), AltGr as typing, nothing while Alt is held.
//   extended keys: "\xFF" and the code of window_keys.h's one table.
//   close key: the close button and the window menu's Close push CLOSE_KEY;
//     Alt+F4 is swallowed.
//   full screen: Alt+Enter switches to the largest whole-number scale that
//     fits, centred (window_layout.h), and back. The switch hold
//     (window_switch.h) keeps the pointer across it, so the switch alone
//     never sends a word. On a screen smaller than the picture it shows the
//     middle, every update cut to the screen (RowsInArea).
//   Maximize: the system's Maximize is the full-screen switch.
//   display mode: full screen in a display mode of its own; the display's
//     mode as it was once the window is closed.
//   DPI: the picture at DpiScale of the display's DPI.
//   icon: the picture SetWindowIcon hands over, or the same picture from the
//     executable, as the window's icon.
//   screen saver: off while the window is open, as it was once it is closed,
//     also when the program ends through exit().
//   bell: PlayBell as a 1000 Hz, 250 ms tone.
//   end signals: CatchEndSignals when the window opens; each TakeEndSignal
//     that answers true pushes CLOSE_KEY, so the program ends the usual way.
//   no window: no display, one too shallow (its depth named), or a window
//     never mapped: CoreReportNoWindow and OpenWindow false, so that the
//     program ends with its one stderr line and status 0, its port unopened.
//   placement: the window opens centred (CentredOn) on the monitor that
//     holds the pointer (MonitorAt, where the system does not say which),
//     clear of the taskbar where the system says where that is, and on the
//     screen the user named where the system has several.

// A backend implements ----------------------------------------------------------
// SetWindowIcon, OpenWindow and CloseWindow of platform/window.h, and these four.

// A 1000 Hz tone of 250 ms. It may be silent where there is no sound device,
// and it never blocks for long or fails.
void PlayBell();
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
