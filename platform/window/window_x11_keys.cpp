// Key state from the X server itself. SDL reports AltGr as the right Alt and
// makes up an Alt release when the keyboard comes back from a window
// manager's grab, so both are read here from the server's own events: the
// modifier state of each key press, the Alt presses and releases (raw ones,
// seen even while the window manager holds the keyboard, or else those the
// window saw and its grabs), and the WM_DELETE_WINDOW request with its time.
#include "platform/window/window_x11_keys.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <vector>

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

void WatchRawKeys(Display* display, XKeyState& state) {
  int opcode = 0;
  int first_event = 0;
  int first_error = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &first_event, &first_error)) return;
  int major = 2;
  int minor = 2;  // what SDL asks for: asking less after it would be refused
  if (XIQueryVersion(display, &major, &minor) != Success || (major == 2 && minor < 1)) return;
  // Added to what SDL may have asked for on the root window, not in its place.
  ::Window root = DefaultRootWindow(display);
  std::vector<unsigned char> bits(XIMaskLen(XI_LASTEVENT), 0);
  int count = 0;
  XIEventMask* selected = XIGetSelectedEvents(display, root, &count);
  for (int i = 0; i < count; ++i) {
    if (selected[i].deviceid != XIAllMasterDevices) continue;
    for (int b = 0; b < selected[i].mask_len && b < static_cast<int>(bits.size()); ++b)
      bits[b] |= selected[i].mask[b];
  }
  if (selected != nullptr) XFree(selected);
  XISetMask(bits.data(), XI_RawKeyPress);
  XISetMask(bits.data(), XI_RawKeyRelease);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(bits.size()), bits.data()};
  if (XISelectEvents(display, root, &mask, 1) != Success) return;
  state.raw_opcode = opcode;
  state.alt.sees_every_key = true;
}

void ReadRawKeyEvent(Display* display, const XEvent& event, XKeyState& state) {
  const XGenericEventCookie& cookie = event.xcookie;
  if (event.type != GenericEvent || cookie.extension != state.raw_opcode ||
      (cookie.evtype != XI_RawKeyPress && cookie.evtype != XI_RawKeyRelease))
    return;
  const XIRawEvent* raw = static_cast<const XIRawEvent*>(cookie.data);
  if (raw == nullptr || !IsAltKey(display, static_cast<unsigned int>(raw->detail))) return;
  uint32_t time = static_cast<uint32_t>(raw->time);
  if (cookie.evtype == XI_RawKeyPress)
    NoteAltPress(state.alt, time);
  else
    NoteAltRelease(state.alt, time);
}

void ReadXEvent(Display* display, ::Window window, const XEvent& event, KeyReader& reader,
                XKeyState& state) {
  if (event.xany.window != window) return;
  bool by_window = !state.alt.sees_every_key;  // else the raw events tell Alt's story
  switch (event.type) {
    case KeyPress:
      // The state is the modifiers before this key: Mod1 is Alt, AltGr is another.
      reader.next_key_alt = (event.xkey.state & Mod1Mask) ? 1 : 0;
      if (by_window && !event.xkey.send_event && IsAltKey(display, event.xkey.keycode))
        NoteAltPress(state.alt, static_cast<uint32_t>(event.xkey.time));
      break;
    case KeyRelease:
      if (by_window && AltReleaseFor(display, window, event))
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
        bool alt_down_now = !state.alt.sees_every_key && AltDownNow(display, window);
        state.close_is_alt_f4 = CloseIsAltF4(state.alt, time, alt_down_now);
      }
      break;
    default: break;
  }
}
