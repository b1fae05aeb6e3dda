// The user's terminal on Windows, found by one rule for every stream: the
// handle the program was handed for the stream (for the board's text only a
// console, as POSIX shows it only on a terminal), or, when none was handed
// over, as to a GUI program started from cmd or PowerShell, the console of
// the program that started it; from Explorer there is none. Blocking writes
// on the core's writer thread, LF written as CR LF.
//   [x] found at start      [x] a stopped terminal (a console paused with
//   [-] a background job        Ctrl+S, a selection or Pause blocks WriteFile)
//   [x] gone
#include <windows.h>

#include <string>

#include "platform/terminal/terminal_backend.h"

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
  Place stream[3];  // by TerminalStream
};

// Both handles are read before the parent's console is looked for: attaching
// to it may fill in the standard handles that were not handed over.
Places FindPlaces() {
  HANDLE given[3] = {GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE),
                     GetStdHandle(STD_OUTPUT_HANDLE)};
  bool missing[3], any_missing = false;
  for (int i = 0; i < 3; ++i) {
    missing[i] = given[i] == nullptr || given[i] == INVALID_HANDLE_VALUE;
    any_missing = any_missing || missing[i];
  }
  bool parent_console = any_missing && ParentConsoleThere();
  Places places{};
  for (int i = 0; i < 3; ++i) {
    bool usable =
        !missing[i] && (i != TERMINAL_BOARD_TEXT || GetFileType(given[i]) == FILE_TYPE_CHAR);
    places.stream[i] = {usable ? given[i] : nullptr, missing[i] && parent_console};
  }
  return places;
}

// Before main, from what the program was started with.
const Places places = FindPlaces();

bool WriteAll(HANDLE handle, const std::string& text) {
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
    return WriteAll(place.handed, text) ? TERMINAL_WRITTEN : TERMINAL_GONE;
  bool attached = false;
  if (!AttachParentConsole(&attached)) return TERMINAL_GONE;
  HANDLE console = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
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
    written = WriteAll(console, text);
    CloseHandle(console);
  }
  if (attached) FreeConsole();
  return written ? TERMINAL_WRITTEN : TERMINAL_GONE;
}
