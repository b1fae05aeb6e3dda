// Turning SDL keyboard events into the window's key entries, and telling a
// window manager's Alt+F4 from the other close requests. Pure: no SDL or X
// calls, so it can be fed made-up events.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

// What the key events seen so far leave behind; a fresh one has seen none.
struct KeyReader {
  bool text_allowed = true;  // the last key down may be followed by its text
  bool alt_down = false;  // as SDL's modifier state has it
  // How the window system saw Alt at the key press that the next SDL key
  // down stands for: -1 unknown (use SDL's state), 0 up, 1 held. On X the
  // right-hand AltGr is no Alt, though SDL reports it as the right Alt.
  int next_key_alt = -1;
};

// Reads one SDL_KEYDOWN, SDL_KEYUP or SDL_TEXTINPUT event and appends the key
// entries it gives (each a text of one byte, or "\xFF" and a code). True when
// the event is Alt+Enter, which asks for the full-screen switch.
bool ReadKeyEvent(KeyReader& reader, const SDL_Event& event, std::vector<std::string>& entries);

// Without word from the window system: a close request while Alt is down is
// Alt+F4 and is to be ignored.
bool CloseFromAltF4(const KeyReader& reader);

// What the X server showed of its Alt keys (not AltGr), in server time
// (ms). A window manager acting on Alt+F4 or on its window menu takes the
// keyboard while it does: the window then sees no keys, only the grab's start
// and end, unless the server reports every key to it whoever holds the
// keyboard (XInput 2.1 raw events).
struct AltWatch {
  bool sees_every_key = false;  // the raw events: no Alt release goes unseen
  bool pressed = false;  // Alt went down in this window
  uint32_t pressed_at = 0;
  bool released = false;  // and the window saw it come up again
  uint32_t released_at = 0;
  bool grabbed = false;  // the keyboard is taken, and was taken while Alt was down
};

void NoteAltPress(AltWatch& watch, uint32_t time);
void NoteAltRelease(AltWatch& watch, uint32_t time);
// The keyboard taken from the window, or given back.
void NoteKeyboardGrab(AltWatch& watch, bool taken);
// The focus went to another window: from now on this one sees no keys.
void NoteFocusLeft(AltWatch& watch);

// True when a close request made at server time close_time (0: not known)
// comes from Alt+F4: Alt was down at that time. alt_down_now is the X
// server's key state when the request arrives, counting Alt releases still
// queued behind the request as not yet done.
bool CloseIsAltF4(const AltWatch& watch, uint32_t close_time, bool alt_down_now);
