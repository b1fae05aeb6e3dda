// The SDL key list: made-up SDL events in, key entries out.
#include "platform/window_sdl_keys.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

SDL_Event Key(Uint32 type, SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod,
              Uint32 timestamp = 0, Uint8 repeat = 0) {
  SDL_Event event{};
  event.type = type;
  event.key.timestamp = timestamp;
  event.key.repeat = repeat;
  event.key.keysym.sym = sym;
  event.key.keysym.scancode = scancode;
  event.key.keysym.mod = mod;
  return event;
}

SDL_Event Down(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod = KMOD_NONE) {
  return Key(SDL_KEYDOWN, sym, scancode, mod);
}

SDL_Event Text(const char* utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
  return event;
}

// Feeds the events to a fresh reader; the entries they gave, in order.
std::vector<std::string> Entries(std::initializer_list<SDL_Event> events) {
  KeyReader reader;
  std::vector<std::string> entries;
  for (const SDL_Event& event : events) ReadKeyEvent(reader, event, entries);
  return entries;
}

using EntryList = std::vector<std::string>;

TEST(SdlKeys, EachKeyOfTheListGivesItsOneEntry) {
  struct Case {
    const char* what;
    std::initializer_list<SDL_Event> events;
    EntryList expected;
  };
  const Case cases[] = {
      {"a letter, down then its text", {Down(SDLK_a, SDL_SCANCODE_A), Text("a")}, {"a"}},
      {"Shift+a", {Down(SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT), Text("A")}, {"A"}},
      {"Space", {Down(SDLK_SPACE, SDL_SCANCODE_SPACE), Text(" ")}, {" "}},
      {"Enter", {Down(SDLK_RETURN, SDL_SCANCODE_RETURN)}, {"\r"}},
      {"keypad Enter", {Down(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER)}, {"\r"}},
      {"Esc", {Down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE)}, {"\x1b"}},
      {"Backspace", {Down(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE)}, {"\b"}},
      {"Tab", {Down(SDLK_TAB, SDL_SCANCODE_TAB)}, {"\t"}},
      {"Ctrl+c", {Down(SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL)}, {"\x03"}},
      {"Ctrl+Shift+z", {Down(SDLK_z, SDL_SCANCODE_Z, KMOD_RCTRL | KMOD_LSHIFT)}, {"\x1a"}},
      {"Up", {Down(SDLK_UP, SDL_SCANCODE_UP)}, {"\xFF\x48"}},
      {"Ctrl+Delete", {Down(SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_LCTRL)}, {"\xFF\x53"}},
      {"F1", {Down(SDLK_F1, SDL_SCANCODE_F1)}, {"\xFF\x3B"}},
      {"F9", {Down(SDLK_F9, SDL_SCANCODE_F9)}, {"\xFF\x43"}},
      {"F12", {Down(SDLK_F12, SDL_SCANCODE_F12)}, {"\xFF\x58"}},
      {"keypad 7 without Num Lock is Home", {Down(SDLK_KP_7, SDL_SCANCODE_KP_7)}, {"\xFF\x47"}},
      {"keypad 7 with Num Lock types 7",
       {Down(SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM), Text("7")}, {"7"}},
      {"a Latin-1 letter", {Down(SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN), Text("\xC3\xA9")}, {"\xE9"}},
      {"text of several characters", {Text("ab")}, {"a", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Entries(c.events), c.expected) << c.what;
}

TEST(SdlKeys, KeysOutsideTheListGiveNothing) {
  struct Case {
    const char* what;
    std::initializer_list<SDL_Event> events;
  };
  const Case cases[] = {
      {"F10", {Down(SDLK_F10, SDL_SCANCODE_F10)}},
      {"Shift alone", {Down(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT)}},
      {"Ctrl alone", {Down(SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_RCTRL)}},
      {"Alt alone", {Down(SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT)}},
      {"Caps Lock", {Down(SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, KMOD_CAPS)}},
      {"Num Lock", {Down(SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, KMOD_NUM)}},
      {"Scroll Lock", {Down(SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK)}},
      {"the Windows key", {Down(SDLK_LGUI, SDL_SCANCODE_LGUI, KMOD_LGUI)}},
      {"keypad 5 without Num Lock", {Down(SDLK_KP_5, SDL_SCANCODE_KP_5)}},
      {"Alt+a and its text", {Down(SDLK_a, SDL_SCANCODE_A, KMOD_LALT), Text("a")}},
      {"right Alt+Up", {Down(SDLK_UP, SDL_SCANCODE_UP, KMOD_RALT)}},
      {"Alt+F4", {Down(SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT)}},
      {"Alt+Enter", {Down(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT)}},
      {"Ctrl+1 and its text", {Down(SDLK_1, SDL_SCANCODE_1, KMOD_LCTRL), Text("1")}},
      {"a character beyond one byte", {Down(SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN), Text("\xE2\x82\xAC")}},
      {"a broken UTF-8 sequence", {Text("\xC3")}},
      {"a key release", {Key(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A, KMOD_NONE)}},
  };
  for (const Case& c : cases) EXPECT_EQ(Entries(c.events), EntryList{}) << c.what;
}

TEST(SdlKeys, AKeyThatGaveAnEntryShutsOutItsOwnText) {
  // An input method may send text for Ctrl+letter or Enter too: still one entry.
  EXPECT_EQ(Entries({Down(SDLK_q, SDL_SCANCODE_Q, KMOD_LCTRL), Text("q")}), EntryList{"\x11"});
  EXPECT_EQ(Entries({Down(SDLK_RETURN, SDL_SCANCODE_RETURN), Text("\r")}), EntryList{"\r"});
  // The next key opens the way again.
  EXPECT_EQ(Entries({Down(SDLK_RETURN, SDL_SCANCODE_RETURN), Down(SDLK_b, SDL_SCANCODE_B),
                     Text("b")}),
            (EntryList{"\r", "b"}));
}

TEST(SdlKeys, OnlyAltEnterAsksForFullScreenAndNotOnRepeat) {
  KeyReader reader;
  std::vector<std::string> entries;
  EXPECT_TRUE(ReadKeyEvent(reader, Down(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT), entries));
  EXPECT_TRUE(ReadKeyEvent(reader, Down(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_RALT), entries));
  EXPECT_FALSE(ReadKeyEvent(
      reader, Key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, 0, 1), entries));
  EXPECT_FALSE(ReadKeyEvent(reader, Down(SDLK_RETURN, SDL_SCANCODE_RETURN), entries));
  EXPECT_EQ(entries, EntryList{"\r"});
}

TEST(SdlKeys, ACloseRequestCountsAsAltF4WhileAltIsDownAndJustAfter) {
  KeyReader reader;
  std::vector<std::string> entries;
  EXPECT_FALSE(CloseFromAltF4(reader, 1000)) << "no Alt seen at all";
  ReadKeyEvent(reader, Key(SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT, 1000), entries);
  EXPECT_TRUE(CloseFromAltF4(reader, 5000)) << "Alt held, however long";
  ReadKeyEvent(reader, Key(SDL_KEYUP, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_NONE, 6000), entries);
  EXPECT_TRUE(CloseFromAltF4(reader, 6000 + ALT_F4_GRACE_MS - 1)) << "the window manager was late";
  EXPECT_FALSE(CloseFromAltF4(reader, 6000 + ALT_F4_GRACE_MS)) << "a close long after Alt";
  EXPECT_EQ(entries, EntryList{});
}

}  // namespace
