// Key state from the X server itself. SDL reports AltGr as the right Alt and
// makes up an Alt release when the keyboard comes back from a window
// manager's grab, so both are read here from the server's own events: the
// modifier state of each key press, the Alt presses and releases the window
// really saw, the grabs, and the WM_DELETE_WINDOW request with its time.
#include "platform/window_x11_keys.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace {

// Alt, either hand; not AltGr (ISO_Level3_Shift), which types characters.
bool IsAltKey(Display* display, unsigned int keycode) {
  KeySym sym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), 0, 0);
  return sym == XK_Alt_L || sym == XK_Alt_R || sym == XK_Meta_L || sym == XK_Meta_R;
}

bool AltReleaseFor(Display* display, ::Window window, const XEvent& event) {
  return event.type == KeyRelease && event.xkey.window == window && !event.xkey.send_event &&
         IsAltKey(display, event.xkey.keycode);
}

struct QueueSearch {
  ::Window window;
  bool found;
};

Bool FindAltRelease(Display* display, XEvent* event, XPointer arg) {
  QueueSearch* search = reinterpret_cast<QueueSearch*>(arg);
  if (AltReleaseFor(display, search->window, *event)) search->found = true;
  return False;  // look at every event, take none
}

// Whether Alt is down as the close request arrives. The server answers for
// now; an Alt release it made before answering, but after the request, may
// still wait in SDL's queue or in Xlib's, and then Alt was down for the request.
bool AltDownNow(Display* display, ::Window window) {
  char keys[32];
  XQueryKeymap(display, keys);  // a round trip: every event sent before it is in Xlib's queue now
  for (unsigned int keycode = 8; keycode < 256; ++keycode) {
    if ((keys[keycode / 8] >> (keycode % 8) & 1) && IsAltKey(display, keycode)) return true;
  }
  SDL_Event queued[64];
  int count = SDL_PeepEvents(queued, 64, SDL_PEEKEVENT, SDL_SYSWMEVENT, SDL_SYSWMEVENT);
  for (int i = 0; i < count; ++i) {
    const SDL_SysWMmsg* message = queued[i].syswm.msg;
    if (message != nullptr && message->subsystem == SDL_SYSWM_X11 &&
        AltReleaseFor(display, window, message->msg.x11.event))
      return true;
  }
  QueueSearch search{window, false};
  XEvent unused;
  XCheckIfEvent(display, &unused, FindAltRelease, reinterpret_cast<XPointer>(&search));
  return search.found;
}

bool IsCloseRequest(Display* display, const XClientMessageEvent& message) {
  return message.format == 32 &&
         message.message_type == XInternAtom(display, "WM_PROTOCOLS", False) &&
         static_cast<Atom>(message.data.l[0]) == XInternAtom(display, "WM_DELETE_WINDOW", False);
}

}  // namespace

void ReadXEvent(Display* display, ::Window window, const XEvent& event, KeyReader& reader,
                XKeyState& state) {
  if (event.xany.window != window) return;
  switch (event.type) {
    case KeyPress:
      // The state is the modifiers before this key: Mod1 is Alt, AltGr is another.
      reader.next_key_alt = (event.xkey.state & Mod1Mask) ? 1 : 0;
      if (!event.xkey.send_event && IsAltKey(display, event.xkey.keycode))
        NoteAltPress(state.alt, static_cast<uint32_t>(event.xkey.time));
      break;
    case KeyRelease:
      if (AltReleaseFor(display, window, event))
        NoteAltRelease(state.alt, static_cast<uint32_t>(event.xkey.time));
      break;
    case FocusIn:
    case FocusOut:
      if (event.xfocus.mode == NotifyGrab) {
        NoteKeyboardGrab(state.alt, true);
      } else if (event.xfocus.mode == NotifyUngrab) {
        NoteKeyboardGrab(state.alt, false);
      } else if (event.type == FocusOut && event.xfocus.detail != NotifyInferior &&
                 event.xfocus.detail != NotifyPointer) {
        NoteFocusLeft(state.alt);
      }
      break;
    case ClientMessage:
      if (IsCloseRequest(display, event.xclient)) {
        uint32_t time = static_cast<uint32_t>(event.xclient.data.l[1]);
        state.close_is_alt_f4 = CloseIsAltF4(state.alt, time, AltDownNow(display, window));
      }
      break;
    default:
      break;
  }
}
