// The X events behind SDL's key and close events, which SDL passes on as
// SDL_SYSWMEVENT: whether Alt or AltGr was held at a key press, and whether
// a close request comes from Alt+F4.
#pragma once
#include <X11/Xlib.h>

#include "platform/window_sdl_keys.h"

// What the window thread keeps of them between events.
struct XKeyState {
  AltWatch alt;
  bool close_is_alt_f4 = false;  // the verdict on the last close request
};

// Reads one X event the server sent the window (which display and window it
// has); a close request is judged as it arrives, asking the server for the
// key state at that moment.
void ReadXEvent(Display* display, ::Window window, const XEvent& event, KeyReader& reader,
                XKeyState& state);
