// The SDL key list: made-up SDL events in, key entries out.
#include "platform/window/window_sdl_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>

namespace {

// The event carries its type, but key.state is left unset, so the type alone says whether a key
// went down or up. A repeat of 1 stands for the auto-repeat of a held key, and 0 for a first
// press.
SDL_Event Key(Uint32 type, SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod, Uint32 timestamp = 0,
              Uint8 repeat = 0) {
  SDL_Event event{};
  event.type = type;
  event.key.timestamp = timestamp;
  event.key.repeat = repeat;
  event.key.keysym.sym = sym;
  event.key.keysym.scancode = scancode;
  event.key.keysym.mod = mod;
  return event;
}

// A first press at time 0. The modifier state is whatever the caller passes and is not derived
// from the key, so a case for a modifier by itself passes both, as Shift alone does with
// SDLK_LSHIFT and KMOD_LSHIFT.
SDL_Event Down(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod = KMOD_NONE) {
  return Key(SDL_KEYDOWN, sym, scancode, mod);
}

// A text event names no key. What ties it to a key down is its place in the sequence: the text
// belongs to the key event read just before it.
SDL_Event Text(const char* utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  // strncpy fills what is left of its span with zeros, so a short text ends in a null: "\xC3\xA9"
  // becomes two bytes and then zeros. A text longer than the span would be cut, perhaps in the
  // middle of a character.
  std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
  return event;
}

// Feeds the events to a fresh reader; the entries they gave, in order.
std::vector<std::string> Entries(std::initializer_list<SDL_Event> events) {
  // The reader remembers things from one event to the next, such as whether the last key shuts out
  // its text. One reader therefore serves the whole list, and a new one for each call keeps cases
  // from affecting each other.
  KeyReader reader;
  std::vector<std::string> entries;
  // The result, which tells of a full-screen request, is dropped here; the Alt+Enter test checks
  // it.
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
      // The three punctuation keys with a control code of their own on Windows.
      {"Ctrl+Space and its text",
       {Down(SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_LCTRL), Text(" ")},
       {std::string(1, '\0')}},
      {"Ctrl+[", {Down(SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, KMOD_LCTRL)}, {"\x1b"}},
      {"Ctrl+\\", {Down(SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, KMOD_RCTRL)}, {"\x1c"}},
      {"Up", {Down(SDLK_UP, SDL_SCANCODE_UP)}, {"\xFF\x48"}},
      {"Ctrl+Delete", {Down(SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_LCTRL)}, {"\xFF\x53"}},
      {"F1", {Down(SDLK_F1, SDL_SCANCODE_F1)}, {"\xFF\x3B"}},
      {"F9", {Down(SDLK_F9, SDL_SCANCODE_F9)}, {"\xFF\x43"}},
      {"F12", {Down(SDLK_F12, SDL_SCANCODE_F12)}, {"\xFF\x58"}},
      {"keypad 7 without Num Lock is Home", {Down(SDLK_KP_7, SDL_SCANCODE_KP_7)}, {"\xFF\x47"}},
      {"keypad 7 with Num Lock types 7",
       {Down(SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM), Text("7")},
       {"7"}},
      {"a Latin-1 letter", {Down(SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN), Text("\xC3\xA9")}, {"\xE9"}},
      {"text of several characters", {Text("ab")}, {"a", "b"}},
      // Characters without a byte value still count, each as one '?'.
      {"Cyrillic a", {Down(0x430, SDL_SCANCODE_F), Text("\xD0\xB0")}, {"?"}},
      {"Greek alpha", {Down(0x3B1, SDL_SCANCODE_A), Text("\xCE\xB1")}, {"?"}},
      {"Hebrew shin", {Down(0x5E9, SDL_SCANCODE_A), Text("\xD7\xA9")}, {"?"}},
      {"Arabic sheen", {Down(0x634, SDL_SCANCODE_A), Text("\xD8\xB4")}, {"?"}},
      {"the euro sign", {Down(SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN), Text("\xE2\x82\xAC")}, {"?"}},
      {"a character of three bytes led by 0xE0",
       {Down(SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN), Text("\xE0\xA4\x85")},
       {"?"}},
      {"a character beyond 16 bits", {Text("\xF0\x9F\x98\x80")}, {"?"}},
      {"an input method's committed text, no key down",
       {Text("\xE6\x97\xA5\xE6\x9C\xAC")},
       {"?", "?"}},
      {"a dead key's composition", {Down(SDLK_e, SDL_SCANCODE_E), Text("\xCE\xAC")}, {"?"}},
      {"Ctrl with a Cyrillic letter: the Latin letter's code",
       {Down(0x441, SDL_SCANCODE_C, KMOD_LCTRL), Text("\xD1\x81")},
       {"\x03"}},
      {"Ctrl with the Cyrillic letter on the A key: Ctrl+A's code",
       {Down(0x444, SDL_SCANCODE_A, KMOD_LCTRL), Text("\xD1\x84")},
       {"\x01"}},
      {"... and on the Z key: Ctrl+Z's",
       {Down(0x44F, SDL_SCANCODE_Z, KMOD_LCTRL), Text("\xD1\x8F")},
       {"\x1a"}},
      {"Ctrl with a Cyrillic letter on a key without a Latin one",
       {Down(0x436, SDL_SCANCODE_SEMICOLON, KMOD_RCTRL), Text("\xD0\xB6")},
       {"?"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Entries(c.events), c.expected) << c.what;
}

// Giving nothing covers the text as well: Alt+a and Ctrl+1 are each followed by the text they
// might produce, and that must vanish too. The lone byte C3 starts a two-byte sequence that never
// ends, so it is dropped, unlike a whole character without a byte value, which counts as '?'.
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
      {"a broken UTF-8 sequence", {Text("\xC3")}},
      {"a key release", {Key(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A, KMOD_NONE)}},
  };
  // Comparing with an empty list also catches an empty string added as an entry, which would make
  // the list one long.
  for (const Case& c : cases) EXPECT_EQ(Entries(c.events), EntryList{}) << c.what;
}

// Without Num Lock each keypad key is the key printed under its digit, with
// that key's entry; with Num Lock it types the digit.
TEST(SdlKeys, TheKeypadWithoutNumLockGivesTheKeysPrintedOnIt) {
  struct Case {
    SDL_Keycode sym;
    SDL_Scancode scancode;
    // Serves as the text SDL sends, the expected entry and the label in a failure's trace.
    const char* digit;
    const char* extended;  // the entry of the key printed on it
  } cases[] = {
      {SDLK_KP_7, SDL_SCANCODE_KP_7, "7", "\xFF\x47"},  // Home
      {SDLK_KP_8, SDL_SCANCODE_KP_8, "8", "\xFF\x48"},  // Up
      {SDLK_KP_9, SDL_SCANCODE_KP_9, "9", "\xFF\x49"},  // Page Up
      {SDLK_KP_4, SDL_SCANCODE_KP_4, "4", "\xFF\x4B"},  // Left
      {SDLK_KP_6, SDL_SCANCODE_KP_6, "6", "\xFF\x4D"},  // Right
      {SDLK_KP_1, SDL_SCANCODE_KP_1, "1", "\xFF\x4F"},  // End
      {SDLK_KP_2, SDL_SCANCODE_KP_2, "2", "\xFF\x50"},  // Down
      {SDLK_KP_3, SDL_SCANCODE_KP_3, "3", "\xFF\x51"},  // Page Down
      {SDLK_KP_0, SDL_SCANCODE_KP_0, "0", "\xFF\x52"},  // Insert
      {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, ".", "\xFF\x53"},  // Delete
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digit);
    // No text follows here, so the entry has to come from the key down itself.
    EXPECT_EQ(Entries({Down(c.sym, c.scancode)}), EntryList{c.extended});
    // With Num Lock the key down must stay silent and leave the entry to the text. If both gave
    // one, 7 would arrive as Home and then "7".
    EXPECT_EQ(Entries({Down(c.sym, c.scancode, KMOD_NUM), Text(c.digit)}), EntryList{c.digit});
  }
}

// The first key down gives its entry and closes the way for the text after it; a later key down
// decides afresh. Without that, Ctrl+q would give "\x11" and then a stray "q".
TEST(SdlKeys, AKeyThatGaveAnEntryShutsOutItsOwnText) {
  // An input method may send text for Ctrl+letter or Enter too: still one entry.
  EXPECT_EQ(Entries({Down(SDLK_q, SDL_SCANCODE_Q, KMOD_LCTRL), Text("q")}), EntryList{"\x11"});
  EXPECT_EQ(Entries({Down(SDLK_RETURN, SDL_SCANCODE_RETURN), Text("\r")}), EntryList{"\r"});
  // The next key opens the way again.
  EXPECT_EQ(
      Entries({Down(SDLK_RETURN, SDL_SCANCODE_RETURN), Down(SDLK_b, SDL_SCANCODE_B), Text("b")}),
      (EntryList{"\r", "b"}));
}

// A key down that the X server saw with or without Alt (Mod1).
std::vector<std::string> EntriesWithAlt(int x_alt, SDL_Event down, const char* text) {
  KeyReader reader;
  std::vector<std::string> entries;
  // Must be set before the key down is read, because that read uses it up. 1 means the server saw
  // Alt, 0 that it saw none, and -1 that it said nothing.
  reader.next_key_alt = x_alt;
  ReadKeyEvent(reader, down, entries);
  // Keys that type nothing pass an empty text here, which adds no entry: plain Up still ends with
  // its single FF 48.
  ReadKeyEvent(reader, Text(text), entries);
  return entries;
}

// Two sources are combined: SDL's modifier state says that an Alt is down, and the server's word
// says whether it is a real one. Right Alt with word 0 is AltGr and its text passes; any Alt with
// word 1 swallows both key and text.
TEST(SdlKeys, AltGrTypesWhileAltSwallows) {
  // SDL reports AltGr as the right Alt; the X server's state tells them apart.
  EXPECT_EQ(EntriesWithAlt(0, Down(SDLK_q, SDL_SCANCODE_Q, KMOD_RALT), "@"), EntryList{"@"});
  // AltGr's text goes through the same narrowing to one byte as other text, so the euro sign
  // arrives as '?' instead of being swallowed.
  EXPECT_EQ(EntriesWithAlt(0, Down(SDLK_e, SDL_SCANCODE_E, KMOD_RALT), "\xE2\x82\xAC"),
            EntryList{"?"});
  EXPECT_EQ(EntriesWithAlt(1, Down(SDLK_q, SDL_SCANCODE_Q, KMOD_LALT), "q"), EntryList{});
  EXPECT_EQ(EntriesWithAlt(1, Down(SDLK_q, SDL_SCANCODE_Q, KMOD_RALT), "q"), EntryList{})
      << "the right Alt of a layout without AltGr";
  EXPECT_EQ(EntriesWithAlt(1, Down(SDLK_UP, SDL_SCANCODE_UP, KMOD_RALT), ""), EntryList{});
  // AltGr lets only its characters through, as on Windows.
  EXPECT_EQ(EntriesWithAlt(0, Down(SDLK_UP, SDL_SCANCODE_UP, KMOD_RALT), ""), EntryList{});
  // Enter without a modifier gives "\r", so the empty list shows that AltGr holds back the key's
  // own entry.
  EXPECT_EQ(EntriesWithAlt(0, Down(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_RALT), ""), EntryList{});
  // Word 0 alone changes nothing. It takes SDL's right Alt as well to make a key count as typed
  // with AltGr.
  EXPECT_EQ(EntriesWithAlt(0, Down(SDLK_UP, SDL_SCANCODE_UP), ""), EntryList{"\xFF\x48"})
      << "a key without AltGr";
  // Without word from the server, SDL's Alt holds.
  EXPECT_EQ(EntriesWithAlt(-1, Down(SDLK_q, SDL_SCANCODE_Q, KMOD_RALT), "@"), EntryList{});
  // The word is for one key only.
  KeyReader reader;
  std::vector<std::string> entries;
  // The word 0 is spent on q. The key e then comes with no word, so SDL's right Alt counts as Alt
  // and the text "e" is swallowed. Had the word lasted, "e" would be in the list.
  reader.next_key_alt = 0;
  ReadKeyEvent(reader, Down(SDLK_q, SDL_SCANCODE_Q, KMOD_RALT), entries);
  ReadKeyEvent(reader, Down(SDLK_e, SDL_SCANCODE_E, KMOD_RALT), entries);
  ReadKeyEvent(reader, Text("e"), entries);
  EXPECT_EQ(entries, EntryList{});
}

// A true result is the request for full screen, and it comes apart from the entries: the keys that
// ask for it add none.
TEST(SdlKeys, OnlyAltEnterAsksForFullScreenAndNotOnRepeat) {
  KeyReader reader;
  std::vector<std::string> entries;
  EXPECT_TRUE(ReadKeyEvent(reader, Down(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT), entries));
  EXPECT_TRUE(ReadKeyEvent(reader, Down(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_RALT), entries));
  // The final 1 marks an auto-repeat. If repeats counted, holding Alt+Enter would ask again and
  // again.
  EXPECT_FALSE(ReadKeyEvent(
      reader, Key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, 0, 1), entries));
  EXPECT_FALSE(ReadKeyEvent(reader, Down(SDLK_RETURN, SDL_SCANCODE_RETURN), entries));
  // The one entry comes from the plain Enter. Both Alt+Enter presses and the repeat went through
  // the same list and left nothing.
  EXPECT_EQ(entries, EntryList{"\r"});
}

// ReadKeyEvent keeps track of Alt in the reader and CloseFromAltF4 asks for it, so the steps build
// on each other and their order matters.
TEST(SdlKeys, WithoutTheXServerACloseWhileAltIsDownIsAltF4) {
  KeyReader reader;
  std::vector<std::string> entries;
  EXPECT_FALSE(CloseFromAltF4(reader)) << "no Alt seen at all";
  ReadKeyEvent(reader, Key(SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT), entries);
  EXPECT_TRUE(CloseFromAltF4(reader));
  ReadKeyEvent(reader, Key(SDL_KEYUP, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_NONE), entries);
  EXPECT_FALSE(CloseFromAltF4(reader));
  EXPECT_EQ(entries, EntryList{});
}

// One step of what the X server shows the window before a close request.
struct Step {
  enum { PRESS, RELEASE, GRAB, UNGRAB, FOCUS_LEFT } what;
  // Server time in milliseconds, used for PRESS and RELEASE. The other steps carry no time of
  // their own, and their 0 is never read.
  uint32_t time;
};

TEST(SdlKeys, ACloseIsAltF4ExactlyWhenAltWasDownAtItsTime) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    uint32_t close_time;  // 0: the request names no time
    bool alt_down_now;
    bool alt_f4;
  };
  const Case cases[] = {
      {"no Alt at all, the close button", {}, 5000, false, false},
      {"a pager's request naming no time", {}, 0, false, false},
      {"Alt+F4 held: the window manager acts inside its grab",
       {{Step::PRESS, 1000}, {Step::GRAB, 0}},
       1200,
       true,
       true},
      {"Alt+F4 at once: Alt came up unseen before the request arrived",
       {{Step::PRESS, 1000}, {Step::GRAB, 0}},
       1006,
       false,
       true},
      {"Alt+F4, the grab over and Alt up after the request's time",
       {{Step::PRESS, 1000}, {Step::GRAB, 0}, {Step::UNGRAB, 0}, {Step::RELEASE, 1010}},
       1006,
       false,
       true},
      {"Alt+F4, the grab over, Alt still down",
       {{Step::PRESS, 1000}, {Step::GRAB, 0}, {Step::UNGRAB, 0}},
       1300,
       true,
       true},
      {"Alt+F4 with no grab seen, Alt down", {{Step::PRESS, 1000}}, 1100, true, true},
      {"the window menu: Alt let go inside its grab, then C",
       {{Step::PRESS, 1000}, {Step::GRAB, 0}, {Step::UNGRAB, 0}},
       1900,
       false,
       false},
      {"the close button after an Alt+F4 that was let go",
       {{Step::PRESS, 1000}, {Step::GRAB, 0}, {Step::UNGRAB, 0}, {Step::RELEASE, 1010}},
       4000,
       false,
       false},
      {"Alt+F4 held, the request naming no time",
       {{Step::PRESS, 1000}, {Step::GRAB, 0}},
       0,
       true,
       true},
      {"a request naming no time after Alt+F4",
       {{Step::PRESS, 1000}, {Step::GRAB, 0}, {Step::UNGRAB, 0}, {Step::RELEASE, 1010}},
       0,
       false,
       false},
      {"a request made before Alt went down",
       {{Step::PRESS, 1000}, {Step::GRAB, 0}},
       900,
       true,
       false},
      {"Alt pressed, then the focus went elsewhere and came back",
       {{Step::PRESS, 1000}, {Step::FOCUS_LEFT, 0}},
       3000,
       false,
       false},
      {"a grab taken without Alt, Alt pressed after it",
       {{Step::GRAB, 0}, {Step::UNGRAB, 0}, {Step::PRESS, 1000}, {Step::RELEASE, 1050}},
       2000,
       false,
       false},
      {"server time wrapped between Alt and the request",
       {{Step::PRESS, 0xFFFFFF00u}, {Step::GRAB, 0}},
       0x10,
       false,
       true},
  };
  // With the raw events every Alt release is seen, whoever held the keyboard.
  const Case every_key_cases[] = {
      {"Alt+F4 at once, Alt up in the millisecond of F4",
       {{Step::PRESS, 1000}, {Step::GRAB, 0}, {Step::RELEASE, 1001}, {Step::UNGRAB, 0}},
       1001,
       false,
       true},
      {"Alt+F4 held, the request after the grab",
       {{Step::PRESS, 1000}, {Step::GRAB, 0}, {Step::UNGRAB, 0}},
       1200,
       false,
       true},
      {"the window menu: Alt let go inside its grab, then C",
       {{Step::PRESS, 1000}, {Step::GRAB, 0}, {Step::RELEASE, 1300}, {Step::UNGRAB, 0}},
       1900,
       false,
       false},
      {"the window menu with Alt held through it, let go before C's request",
       {{Step::PRESS, 1000}, {Step::GRAB, 0}, {Step::UNGRAB, 0}, {Step::RELEASE, 1500}},
       1900,
       false,
       false},
      {"Alt pressed elsewhere, the focus gone and back: still seen",
       {{Step::PRESS, 1000}, {Step::FOCUS_LEFT, 0}},
       1100,
       false,
       true},
  };
  for (bool every_key : {false, true}) {
    for (const Case& c :
         every_key ? std::span<const Case>(every_key_cases) : std::span<const Case>(cases)) {
      AltWatch watch;
      watch.sees_every_key = every_key;
      for (const Step& step : c.steps) {
        switch (step.what) {
          case Step::PRESS: NoteAltPress(watch, step.time); break;
          case Step::RELEASE: NoteAltRelease(watch, step.time); break;
          case Step::GRAB: NoteKeyboardGrab(watch, true); break;
          case Step::UNGRAB: NoteKeyboardGrab(watch, false); break;
          case Step::FOCUS_LEFT: NoteFocusLeft(watch); break;
        }
      }
      EXPECT_EQ(CloseIsAltF4(watch, c.close_time, c.alt_down_now), c.alt_f4) << c.what;
    }
  }
}

}  // namespace
