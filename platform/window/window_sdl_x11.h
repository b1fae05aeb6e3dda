// What the SDL window asks of X itself when SDL runs on X: where the window
// opens, the connection behind the window, whether a window manager will make
// it full screen, where the pointer is, a wait on the server's socket, and the
// server's loss.
#pragma once
#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdint>

struct XScreen {
  Display* display = nullptr;  // SDL's X connection; nullptr when not on X
  ::Window window = 0;
  int connection = -1;  // its socket
  bool fills_screen = true;  // someone will carry out a full-screen request
  // Xwayland learns where the pointer is only while it is over one of its
  // windows, and greets a window mapped where the pointer last was with an
  // enter at that old place: there an enter tells nothing until a motion.
  bool enters_can_be_stale = false;
  int input_opcode = -1;  // the XInput extension's
  bool pointer_known =
      true;  // no stale enter since the last motion, or a server that is never stale
  // Off all of its windows, Xwayland puts its pointer over the root window,
  // and its place there is the last one it heard of: the window's next
  // enter is stale. From another X window the pointer comes at its real
  // place. A new window's first enter is always stale.
  bool next_enter_stale = true;
};

// Where the window opens, asked of X on a connection of its own before SDL
// starts, since how SDL lists the screens follows from it.
struct XPlace {
  bool known = false;  // false off X: SDL centres the window on its first display
  int x = 0;  // the window's top-left corner on its screen
  int y = 0;
  // The server has more than one screen. SDL would list the monitors of
  // every screen, screen 0's first, and make the window on the screen of
  // the first one that holds its place; kept to its plain list, which knows
  // DISPLAY's screen alone, it makes the window there.
  bool several_screens = false;
};
// A window of width by height centred (CentredOn) on the monitor of
// DISPLAY's screen that holds the pointer, or on the primary monitor when the
// pointer is on another screen. The monitors are RandR's (1.5); a server
// without them is one monitor, its screen.
XPlace PlaceXWindow(int width, int height);
// How SDL reaches the screen for window. Off X, display stays nullptr and a
// full-screen request is taken as done.
XScreen LearnXScreen(SDL_Window* window);
// Reads one X event the server sent the window for what it says of the
// pointer: whether the position SDL took from it can be believed.
void ReadXPointerEvent(XScreen& x, const XEvent& event);
// The pointer in window pixels, and in screen pixels where asked, asked of
// the server; false when it cannot say (Xwayland's answer after an enter is
// as stale as the enter).
bool QueryXPointer(const XScreen& x, int* pointer_x, int* pointer_y, int* screen_x = nullptr,
                   int* screen_y = nullptr);
// Waits up to ms, in one poll, for X events or a write to wake_fd, which it
// empties; true when X has events.
bool WaitForXOrWake(const XScreen& x, int wake_fd, uint32_t ms);
// From now on a lost server calls lost, inside whichever Xlib call found it;
// lost must never return, or Xlib ends the process with status 1. Call it
// before SDL opens the display.
void OnXServerLost(void (*lost)());
// From now on a request the server refuses costs only that request: Xlib's
// own handler, which SDL's passes refusals on to, ends the process with
// status 1. Call it once SDL has opened the display.
void SurviveXRefusals();
// Waits for the server's answers to every request sent: SDL puts Xlib's own
// handler back before it closes the display, and a refusal still to come
// would reach that one.
void AwaitXAnswers(const XScreen& x);
// Whether event says that another client has destroyed the window, which SDL
// does not notice by itself.
bool XWindowDestroyed(const XScreen& x, const XEvent& event);
// The depth of window's visual in bits; 0 off X or when the server cannot say.
int XWindowDepth(SDL_Window* window);
