// The extended keys and the code each gives in its key entry, for every
// backend: a backend names the key, the core gives its entry.
#pragma once
#include <string>

enum class ExtendedKey {
  UP,
  DOWN,
  LEFT,
  RIGHT,
  HOME,
  END,
  PAGE_UP,
  PAGE_DOWN,
  INSERT,
  DEL,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F11,
  F12,
};

// "\xFF" and the key's PC scan code (set 1), the same on every platform.
std::string ExtendedKeyEntry(ExtendedKey key);
