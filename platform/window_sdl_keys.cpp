// The key list on SDL2: a typed character gives one byte, an extended key
// "\xFF" and the core's code for it, and nothing comes for F10, modifiers alone or
// anything with Alt held. Printable characters come from SDL_TEXTINPUT; the
// few that SDL sends no text for (Enter, Esc, Backspace, Tab, Ctrl+letter)
// come from SDL_KEYDOWN, which then shuts out any text of its own.
#include "platform/window_sdl_keys.h"

#include <optional>

#include "platform/window_keys.h"

namespace {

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
    return static_cast<ExtendedKey>(static_cast<int>(ExtendedKey::F1) + (scancode - SDL_SCANCODE_F1));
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
  if ((key.mod & KMOD_CTRL) && key.sym >= SDLK_a && key.sym <= SDLK_z)
    return std::string(1, static_cast<char>(key.sym & 0x1F));
  if (auto extended = ExtendedKeyOf(key.scancode, key.mod)) return ExtendedKeyEntry(*extended);
  return std::string();
}

// Appends one entry for each character of UTF-8 text that has a byte value
// (code points below 256); other characters and broken sequences are dropped.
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
    if (i == length && code >= 0x80 && code < 0x100)
      entries.emplace_back(1, static_cast<char>(code));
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
  bool alt = (key.mod & KMOD_ALT) != 0;
  if (reader.alt_down && !alt) {
    reader.alt_released = true;
    reader.alt_released_at = event.key.timestamp;
  }
  reader.alt_down = alt;
  if (event.type == SDL_KEYUP) return false;

  if (alt) {
    reader.text_allowed = false;
    return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && event.key.repeat == 0;
  }
  std::string entry = KeyDownEntry(key);
  // Ctrl with anything but the keys above types nothing.
  reader.text_allowed = entry.empty() && !(key.mod & KMOD_CTRL);
  if (!entry.empty()) entries.push_back(entry);
  return false;
}

bool CloseFromAltF4(const KeyReader& reader, uint32_t now) {
  if (reader.alt_down) return true;
  return reader.alt_released && now - reader.alt_released_at < ALT_F4_GRACE_MS;
}
