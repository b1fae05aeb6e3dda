// Turning SDL keyboard events into the window's key entries. Pure: no SDL
// calls, so it can be fed made-up events.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

// How long after Alt is let go a close request still counts as Alt+F4: the
// window manager may act on the F4 only after the Alt release has reached us.
constexpr uint32_t ALT_F4_GRACE_MS = 300;

// What the key events seen so far leave behind; a fresh one has seen none.
struct KeyReader {
  bool text_allowed = true;  // the last key down may be followed by its text
  bool alt_down = false;
  bool alt_released = false;
  uint32_t alt_released_at = 0;  // SDL event time stamp, ms
};

// Reads one SDL_KEYDOWN, SDL_KEYUP or SDL_TEXTINPUT event and appends the key
// entries it gives (each a text of one byte, or "\xFF" and a code). True when
// the event is Alt+Enter, which asks for the full-screen switch.
bool ReadKeyEvent(KeyReader& reader, const SDL_Event& event, std::vector<std::string>& entries);

// True when a close request at time now (ms) comes from Alt+F4 and is to be
// ignored.
bool CloseFromAltF4(const KeyReader& reader, uint32_t now);
