// The X events behind SDL's key and close events, which SDL passes on as
// SDL_SYSWMEVENT: whether Alt or AltGr was held at a key press, and whether
// a close request comes from Alt+F4.
#pragma once
#include <X11/Xlib.h>

#include "platform/window/window_sdl_keys.h"

// What the window thread keeps of them between events.
struct XKeyState {
  int raw_opcode = -1;  // the XInput extension's, once raw key events come
  AltWatch alt;
  bool close_is_alt_f4 = false;  // the verdict on the last close request
};

// Asks the server for every key press and release, whoever holds the
// keyboard (XInput 2.1 raw events, where there are); they reach
// ReadRawKeyEvent. Call once SDL has the display.
void WatchRawKeys(Display* display, XKeyState& state);
// Reads one X event the server sent the window (which display and window it
// has); a close request is judged as it arrives, asking the server for the
// key state at that moment where the raw events cannot tell it.
void ReadXEvent(Display* display, ::Window window, const XEvent& event, KeyReader& reader,
                XKeyState& state);
// Reads a raw key event; it must be read while SDL dispatches it, before its
// data is freed (an SDL event watch, not the queue); other events are let be.
void ReadRawKeyEvent(Display* display, const XEvent& event, XKeyState& state);
