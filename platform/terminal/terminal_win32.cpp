// The user's terminal on Windows, found by one rule for every stream: the
// handle the program was handed for the stream (for the board's text only a
// console, as POSIX shows it only on a terminal), or, when none was handed
// over, as to a GUI program started from cmd or PowerShell, the console of
// the program that started it; from Explorer there is none. Blocking writes
// on the core's writer thread, LF written as CR LF.
// The backend checklist of terminal_backend.h:
//   [x] found at start
//   [x] a stopped terminal: a console paused with Ctrl+S, a selection or
//       Pause blocks WriteFile
//   [-] a background job
//   [x] gone
//   [x] colour: where the console takes ENABLE_VIRTUAL_TERMINAL_PROCESSING
//   [x] console control
#include <windows.h>

#include <string>

#include "platform/terminal/terminal_backend.h"
#include "platform/terminal/terminal_text.h"
#include "platform/terminal/terminal_win32_console.h"
#include "platform/window/window_backend.h"

namespace {

// A GUI program has no console of its own; the parent's is borrowed for each
// write and given back, so that its Ctrl+C and its closing never reach this
// program. One that is already attached to a console (Wine passes a console
// program's on to the GUI programs it starts) is refused with
// ERROR_ACCESS_DENIED and writes to it as it is.
bool AttachParentConsole(bool* attached) {
  *attached = AttachConsole(ATTACH_PARENT_PROCESS) != FALSE;
  return *attached || GetLastError() == ERROR_ACCESS_DENIED;
}

bool ParentConsoleThere() {
  bool attached = false;
  bool there = AttachParentConsole(&attached);
  if (attached) FreeConsole();
  return there;
}

struct Place {
  HANDLE handed;  // the handle handed over, or nullptr
  bool parent_console;  // else the parent's console, when there is one
};

struct Places {
  Place stream[TERMINAL_STREAMS];
};

// How long the console's closing may take before Windows ends the program
// itself: about 5 s.
constexpr DWORD CONSOLE_CLOSE_WAIT_MS = 4000;

// Both handles are read before the parent's console is looked for: attaching
// to it may fill in the standard handles that were not handed over.
Places FindPlaces() {
  SetConsoleCtrlHandler(ConsoleControl, TRUE);
  HANDLE given[TERMINAL_STREAMS] = {GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE),
                                    GetStdHandle(STD_OUTPUT_HANDLE)};
  bool missing[TERMINAL_STREAMS], any_missing = false;
  for (int i = 0; i < TERMINAL_STREAMS; ++i) {
    missing[i] = given[i] == nullptr || given[i] == INVALID_HANDLE_VALUE;
    any_missing = any_missing || missing[i];
  }
  bool parent_console = any_missing && ParentConsoleThere();
  Places places{};
  for (int i = 0; i < TERMINAL_STREAMS; ++i) {
    bool usable =
        !missing[i] && (i != TERMINAL_BOARD_TEXT || GetFileType(given[i]) == FILE_TYPE_CHAR);
    places.stream[i] = {usable ? given[i] : nullptr, missing[i] && parent_console};
  }
  return places;
}

// Before main, from what the program was started with.
const Places places = FindPlaces();

// A console that shows colour sequences as colour, once asked to; one that
// cannot (before Windows 10) gets the board's text without them.
bool ShowsColour(HANDLE console) {
  DWORD mode = 0;
  return GetConsoleMode(console, &mode) &&
         ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
          SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING));
}

bool WriteAll(HANDLE handle, TerminalStream stream, std::string text) {
  if (stream == TERMINAL_BOARD_TEXT && !ShowsColour(handle)) text = WithoutColour(text);
  size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    if (!WriteFile(handle, text.data() + done, static_cast<DWORD>(text.size() - done), &written,
                   nullptr) ||
        written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

}  // namespace

BOOL WINAPI ConsoleControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  if (event != CTRL_CLOSE_EVENT) return FALSE;
  CorePushKey(CLOSE_KEY);
  Sleep(CONSOLE_CLOSE_WAIT_MS);
  return TRUE;
}

bool TerminalFound(TerminalStream stream) {
  return places.stream[stream].handed != nullptr || places.stream[stream].parent_console;
}

void TerminalWriterStarts() {}

TerminalWrite TerminalWriteBytes(TerminalStream stream, const char* bytes, size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] == '\n') text += '\r';
    text += bytes[i];
  }
  const Place& place = places.stream[stream];
  if (place.handed != nullptr)
    return WriteAll(place.handed, stream, text) ? TERMINAL_WRITTEN : TERMINAL_GONE;
  bool attached = false;
  if (!AttachParentConsole(&attached)) return TERMINAL_GONE;
  // Read access too: the console's mode, for its colour, is read and set with it.
  HANDLE console =
      CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  bool written = false;
  if (console != INVALID_HANDLE_VALUE) {
    // A line of the program's own starts on a new line: the shell, which does
    // not wait for a GUI program, may already have printed its prompt. The
    // answers, written one after another, need that only before the first.
    static bool answered = false;
    if (stream == TERMINAL_USER_LINES || (stream == TERMINAL_ANSWERS && !answered)) {
      text.insert(0, "\r\n");
    }
    if (stream == TERMINAL_ANSWERS) answered = true;
    written = WriteAll(console, stream, text);
    CloseHandle(console);
  }
  if (attached) FreeConsole();
  return written ? TERMINAL_WRITTEN : TERMINAL_GONE;
}
