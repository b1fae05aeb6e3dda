// The one table of extended-key codes: the PC's set-1 scan codes, which do not
// depend on the keyboard's layout or on what the platform's driver sends.
#include "platform/window/window_keys.h"

namespace {

char ScanCode(ExtendedKey key) {
  switch (key) {
    case ExtendedKey::HOME: return 0x47;
    case ExtendedKey::UP: return 0x48;
    case ExtendedKey::PAGE_UP: return 0x49;
    case ExtendedKey::LEFT: return 0x4B;
    case ExtendedKey::RIGHT: return 0x4D;
    case ExtendedKey::END: return 0x4F;
    case ExtendedKey::DOWN: return 0x50;
    case ExtendedKey::PAGE_DOWN: return 0x51;
    case ExtendedKey::INSERT: return 0x52;
    case ExtendedKey::DEL: return 0x53;
    case ExtendedKey::F11: return 0x57;
    case ExtendedKey::F12: return 0x58;
    default:  // F1 to F9 run on from 0x3B
      return static_cast<char>(0x3B + (static_cast<int>(key) - static_cast<int>(ExtendedKey::F1)));
  }
}

}  // namespace

std::string ExtendedKeyEntry(ExtendedKey key) { return std::string{'\xFF', ScanCode(key)}; }
