// The key list on SDL2: a typed character gives one byte, an extended key
// "\xFF" and the core's code for it, and nothing comes for F10, modifiers
// alone or anything with Alt held. Printable characters come from
// SDL_TEXTINPUT, on every layout and from input methods too; the few that
// SDL sends no text for (Enter, Esc, Backspace, Tab, Ctrl+letter) come from
// SDL_KEYDOWN, which then shuts out any text of its own.
#include "platform/window/window_sdl_keys.h"

#include <optional>

#include "platform/window/window_keys.h"

namespace {

// The entry of a character that has no byte value, as a Windows window that
// reads bytes gets it for a character outside its code page.
constexpr char NO_BYTE_VALUE = '?';

// SDL's key code is the key's character where it has one: above Latin-1 it
// is a letter of a non-Latin layout (Cyrillic, Greek, Hebrew, Arabic...).
bool IsNonLatinCharacterKey(SDL_Keycode sym) { return sym >= 0x100 && !(sym & SDLK_SCANCODE_MASK); }

// Ctrl with a letter: the control code of the Latin letter, the one on the
// same key for a letter of a non-Latin layout (as on Windows); Ctrl with
// Space, [ and \ the codes Windows gives them too (0, 27, 28); "" for a key
// without a letter.
std::string ControlEntry(const SDL_Keysym& key) {
  if (key.sym >= SDLK_a && key.sym <= SDLK_z)
    return std::string(1, static_cast<char>(key.sym & 0x1F));
  switch (key.sym) {
    case SDLK_SPACE: return std::string(1, '\0');
    case SDLK_LEFTBRACKET: return "\x1b";
    case SDLK_BACKSLASH: return "\x1c";
    default: break;
  }
  if (!IsNonLatinCharacterKey(key.sym)) return std::string();
  if (key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z)
    return std::string(1, static_cast<char>(key.scancode - SDL_SCANCODE_A + 1));
  return std::string(1, NO_BYTE_VALUE);
}

// The extended key of an SDL key, if it is one.
std::optional<ExtendedKey> ExtendedKeyOf(SDL_Scancode scancode, uint16_t mod) {
  switch (scancode) {
    case SDL_SCANCODE_UP: return ExtendedKey::UP;
    case SDL_SCANCODE_DOWN: return ExtendedKey::DOWN;
    case SDL_SCANCODE_LEFT: return ExtendedKey::LEFT;
    case SDL_SCANCODE_RIGHT: return ExtendedKey::RIGHT;
    case SDL_SCANCODE_HOME: return ExtendedKey::HOME;
    case SDL_SCANCODE_END: return ExtendedKey::END;
    case SDL_SCANCODE_PAGEUP: return ExtendedKey::PAGE_UP;
    case SDL_SCANCODE_PAGEDOWN: return ExtendedKey::PAGE_DOWN;
    case SDL_SCANCODE_INSERT: return ExtendedKey::INSERT;
    case SDL_SCANCODE_DELETE: return ExtendedKey::DEL;
    case SDL_SCANCODE_F11: return ExtendedKey::F11;
    case SDL_SCANCODE_F12: return ExtendedKey::F12;
    default: break;
  }
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F9)
    return static_cast<ExtendedKey>(static_cast<int>(ExtendedKey::F1) +
                                    (scancode - SDL_SCANCODE_F1));
  // With Num Lock on the keypad types digits, which arrive as text.
  if (mod & KMOD_NUM) return std::nullopt;
  switch (scancode) {
    case SDL_SCANCODE_KP_8: return ExtendedKey::UP;
    case SDL_SCANCODE_KP_2: return ExtendedKey::DOWN;
    case SDL_SCANCODE_KP_4: return ExtendedKey::LEFT;
    case SDL_SCANCODE_KP_6: return ExtendedKey::RIGHT;
    case SDL_SCANCODE_KP_7: return ExtendedKey::HOME;
    case SDL_SCANCODE_KP_1: return ExtendedKey::END;
    case SDL_SCANCODE_KP_9: return ExtendedKey::PAGE_UP;
    case SDL_SCANCODE_KP_3: return ExtendedKey::PAGE_DOWN;
    case SDL_SCANCODE_KP_0: return ExtendedKey::INSERT;
    case SDL_SCANCODE_KP_PERIOD: return ExtendedKey::DEL;
    default: return std::nullopt;
  }
}

// The entry of a key down without Alt, or "" when the key gives none here.
std::string KeyDownEntry(const SDL_Keysym& key) {
  switch (key.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return "\r";
    case SDLK_ESCAPE: return "\x1b";
    case SDLK_BACKSPACE: return "\b";
    case SDLK_TAB: return "\t";
    default: break;
  }
  if (key.mod & KMOD_CTRL) {
    std::string entry = ControlEntry(key);
    if (!entry.empty()) return entry;
  }
  if (auto extended = ExtendedKeyOf(key.scancode, key.mod)) return ExtendedKeyEntry(*extended);
  return std::string();
}

// Appends one entry for each character of UTF-8 text: its byte value for code
// points below 256, NO_BYTE_VALUE above. Broken sequences are dropped.
void AppendTextEntries(const char* text, std::vector<std::string>& entries) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    if (*p < 0x80) {
      entries.emplace_back(1, static_cast<char>(*p));
      ++p;
      continue;
    }
    int length = (*p >= 0xF0) ? 4 : (*p >= 0xE0) ? 3 : (*p >= 0xC0) ? 2 : 0;
    if (length == 0) {  // a stray continuation byte
      ++p;
      continue;
    }
    uint32_t code = *p & (0x7F >> length);
    int i = 1;
    for (; i < length && (p[i] & 0xC0) == 0x80; ++i) code = (code << 6) | (p[i] & 0x3F);
    if (i == length && code >= 0x80)
      entries.emplace_back(1, code < 0x100 ? static_cast<char>(code) : NO_BYTE_VALUE);
    p += i;
  }
}

}  // namespace

bool ReadKeyEvent(KeyReader& reader, const SDL_Event& event, std::vector<std::string>& entries) {
  if (event.type == SDL_TEXTINPUT) {
    if (reader.text_allowed) AppendTextEntries(event.text.text, entries);
    return false;
  }
  if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return false;

  const SDL_Keysym& key = event.key.keysym;
  // The event's mod is the state after this key, so an Alt release reads as up.
  reader.alt_down = (key.mod & KMOD_ALT) != 0;
  int told = reader.next_key_alt;
  reader.next_key_alt = -1;
  if (event.type == SDL_KEYUP) return false;
  bool alt = told >= 0 ? told == 1 : reader.alt_down;

  if (alt) {
    reader.text_allowed = false;
    return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && event.key.repeat == 0;
  }
  // AltGr, which SDL reports as the right Alt, lets only its characters
  // through, as on Windows: AltGr with Enter or an arrow key gives nothing.
  bool altgr = told == 0 && reader.alt_down;
  std::string entry = altgr ? std::string() : KeyDownEntry(key);
  // Ctrl with anything but the keys above types nothing.
  reader.text_allowed = entry.empty() && !(key.mod & KMOD_CTRL);
  if (!entry.empty()) entries.push_back(entry);
  return false;
}

bool CloseFromAltF4(const KeyReader& reader) { return reader.alt_down; }

namespace {
// Server times wrap after 49 days: compared by their difference.
bool NotAfter(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) <= 0; }
}  // namespace

void NoteAltPress(AltWatch& watch, uint32_t time) {
  watch.pressed = true;
  watch.pressed_at = time;
  watch.released = false;
}

void NoteAltRelease(AltWatch& watch, uint32_t time) {
  if (!watch.pressed) return;
  watch.released = true;
  watch.released_at = time;
}

void NoteKeyboardGrab(AltWatch& watch, bool taken) {
  watch.grabbed = taken && watch.pressed && !watch.released;
}

void NoteFocusLeft(AltWatch& watch) {
  if (!watch.sees_every_key) watch = AltWatch{};
}

bool CloseIsAltF4(const AltWatch& watch, uint32_t close_time, bool alt_down_now) {
  if (!watch.pressed) return false;
  bool timed = close_time != 0;
  if (timed && !NotAfter(watch.pressed_at, close_time)) return false;  // asked before Alt went down
  // Released in the same millisecond as the request's key went down: after
  // it, as keys held together come up only after the last one went down.
  if (watch.released) return timed && NotAfter(close_time, watch.released_at);
  if (watch.sees_every_key) return true;  // still down
  // Alt came up unseen, while the window manager held the keyboard (its menu
  // had it while the user let go of Alt), or it is still down. A request the
  // manager makes while it still holds the keyboard it took under Alt comes
  // from the key pressed with Alt.
  return watch.grabbed || alt_down_now;
}
