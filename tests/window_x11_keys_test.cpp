// X's own key state over a stand-in X server: the few Xlib and XInput calls
// the key state makes are this file's own (link-time substitutes; the test
// links no X library), answered as each case sets. A real server cannot be
// made to lack XInput 2 or to offer only 2.1, nor to hold Alt down on cue.
// GoogleTest first: Xlib's macros (None, Bool, Status) would break it.
#include <gtest/gtest.h>

#include "platform/window/window_x11_keys.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace {

constexpr unsigned int ALT_KEYCODE = 64;
constexpr unsigned int LETTER_KEYCODE = 38;
constexpr ::Window WINDOW = 0x400001;
constexpr ::Window ROOT = 0x100;
constexpr Atom WM_PROTOCOLS = 301;
constexpr Atom WM_DELETE_WINDOW = 302;
constexpr int XI_OPCODE = 131;

struct FakeServer {
  bool has_xinput = true;
  Status version_status = Success;  // BadRequest: a server without XInput 2
  int major = 2, minor = 4;  // the server's own XInput version
  bool raw_keys_selected = false;
  char keymap[32] = {};  // the keys down now
  KeySym alt_sym = XK_Alt_L;  // what ALT_KEYCODE's key is
  std::vector<XEvent> queued;  // in Xlib's queue, not read yet
};
FakeServer server;

std::remove_pointer_t<_XPrivDisplay> display_record{};
Screen screen_record{};

Display* FakeDisplay() {
  screen_record.root = ROOT;
  display_record.screens = &screen_record;
  display_record.nscreens = 1;
  display_record.default_screen = 0;
  return reinterpret_cast<Display*>(&display_record);
}

XEvent CloseRequest(uint32_t time) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = WINDOW;
  event.xclient.format = 32;
  event.xclient.message_type = WM_PROTOCOLS;
  event.xclient.data.l[0] = static_cast<long>(WM_DELETE_WINDOW);
  event.xclient.data.l[1] = static_cast<long>(time);
  return event;
}

XEvent KeyEvent(int type, unsigned int keycode, uint32_t time) {
  XEvent event{};
  event.xkey.type = type;
  event.xkey.window = WINDOW;
  event.xkey.keycode = keycode;
  event.xkey.time = time;
  return event;
}

TEST(XKeys, RawKeysAreWatchedWhereTheServerOffersXInput21OrLater) {
  struct Case {
    const char* what;
    bool has_xinput;
    Status status;
    int major, minor;
    bool watched;
  } cases[] = {
      {"XInput 2.4: 2.2, as asked", true, Success, 2, 4, true},
      {"XInput 2.2", true, Success, 2, 2, true},
      {"XInput 2.1, the first with raw events whoever holds the keyboard", true, Success, 2, 1,
       true},
      {"XInput 2.0", true, Success, 2, 0, false},
      {"XInput 1 only: the version query is refused", true, BadRequest, 1, 5, false},
      {"no XInput at all", false, Success, 2, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server = FakeServer{};
    server.has_xinput = c.has_xinput;
    server.version_status = c.status;
    server.major = c.major;
    server.minor = c.minor;
    XKeyState state;
    WatchRawKeys(FakeDisplay(), state);
    EXPECT_EQ(state.alt.sees_every_key, c.watched);
    EXPECT_EQ(server.raw_keys_selected, c.watched);
    EXPECT_EQ(state.raw_opcode, c.watched ? XI_OPCODE : -1);
  }
}

// Alt pressed in the window, then the window manager's close request: whether
// the reader takes the close for Alt+F4, with the server as the test set it.
bool CloseIsAltF4AfterAnAltPress() {
  Display* display = FakeDisplay();
  XKeyState state;
  KeyReader reader;
  ReadXEvent(display, WINDOW, KeyEvent(KeyPress, ALT_KEYCODE, 1000), reader, state);
  ReadXEvent(display, WINDOW, CloseRequest(1100), reader, state);
  return state.close_is_alt_f4;
}

// Without raw events a close request after an Alt press the window saw is
// Alt+F4 only while Alt is still down: in the server's key map, or with its
// release still waiting in Xlib's queue.
TEST(XKeys, WithoutRawKeysACloseIsAltF4WhileTheServerStillHoldsAlt) {
  struct Case {
    const char* what;
    bool alt_in_keymap;
    bool release_queued;
    bool alt_f4;
  } cases[] = {
      {"Alt down in the key map", true, false, true},
      {"Alt up, its release not read yet", false, true, true},
      {"Alt up unseen, and no grab held", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server = FakeServer{};
    if (c.alt_in_keymap) server.keymap[ALT_KEYCODE / 8] = static_cast<char>(1 << (ALT_KEYCODE % 8));
    server.keymap[LETTER_KEYCODE / 8] |= static_cast<char>(1 << (LETTER_KEYCODE % 8));
    if (c.release_queued) server.queued.push_back(KeyEvent(KeyRelease, ALT_KEYCODE, 1500));
    EXPECT_EQ(CloseIsAltF4AfterAnAltPress(), c.alt_f4);
  }
}

// Alt is either Alt key, or a Meta key where the keyboard map gives one for
// it; AltGr types characters and is no Alt.
TEST(XKeys, EitherAltOrMetaHeldMakesTheCloseAltF4ButAltGrDoesNot) {
  struct Case {
    const char* what;
    KeySym sym;
    bool alt_f4;
  } cases[] = {
      {"left Alt", XK_Alt_L, true},          {"right Alt", XK_Alt_R, true},
      {"left Meta", XK_Meta_L, true},        {"right Meta", XK_Meta_R, true},
      {"AltGr", XK_ISO_Level3_Shift, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server = FakeServer{};
    server.alt_sym = c.sym;
    server.keymap[ALT_KEYCODE / 8] = static_cast<char>(1 << (ALT_KEYCODE % 8));
    EXPECT_EQ(CloseIsAltF4AfterAnAltPress(), c.alt_f4);
  }
}

}  // namespace

// The X server as the key state reaches it.
extern "C" {

Bool XQueryExtension(Display*, _Xconst char* name, int* opcode, int* first_event,
                     int* first_error) {
  if (!server.has_xinput || std::strcmp(name, "XInputExtension") != 0) return False;
  *opcode = XI_OPCODE;
  *first_event = 0;
  *first_error = 0;
  return True;
}

Status XIQueryVersion(Display*, int* major, int* minor) {
  if (server.version_status != Success) return server.version_status;
  // The lower of the version asked and the server's own.
  if (server.major * 100 + server.minor < *major * 100 + *minor) {
    *major = server.major;
    *minor = server.minor;
  }
  return Success;
}

XIEventMask* XIGetSelectedEvents(Display*, ::Window, int* count) {
  *count = 0;
  return nullptr;
}

int XISelectEvents(Display*, ::Window window, XIEventMask* masks, int count) {
  for (int i = 0; i < count; ++i) {
    if (window == ROOT && masks[i].deviceid == XIAllMasterDevices &&
        XIMaskIsSet(masks[i].mask, XI_RawKeyPress) && XIMaskIsSet(masks[i].mask, XI_RawKeyRelease))
      server.raw_keys_selected = true;
  }
  return Success;
}

int XFree(void*) { return 1; }

KeySym XkbKeycodeToKeysym(Display*, KeyCode keycode, int, int) {
  return keycode == ALT_KEYCODE ? server.alt_sym : keycode == LETTER_KEYCODE ? XK_a : NoSymbol;
}

int XQueryKeymap(Display*, char keys[32]) {
  std::memcpy(keys, server.keymap, 32);
  return 1;
}

Atom XInternAtom(Display*, _Xconst char* name, Bool) {
  if (std::strcmp(name, "WM_PROTOCOLS") == 0) return WM_PROTOCOLS;
  if (std::strcmp(name, "WM_DELETE_WINDOW") == 0) return WM_DELETE_WINDOW;
  return None;
}

Bool XCheckIfEvent(Display* display, XEvent* event, Bool (*predicate)(Display*, XEvent*, XPointer),
                   XPointer arg) {
  for (XEvent& queued : server.queued) {
    if (predicate(display, &queued, arg)) {
      *event = queued;
      return True;
    }
  }
  return False;
}

}  // extern "C"
