// The executable's path from GetModuleFileNameA, read into a buffer that
// grows until the whole path fits.
#include <windows.h>

#include <vector>

#include "platform/files.h"

const char DIRECTORY_SEPARATOR = '\\';

std::string ExecutablePath() {
  // Long paths ("\\?\" form) stop at 32767 characters; past that, give up.
  constexpr DWORD MAX_PATH_BYTES = 65536;
  std::vector<char> buffer(MAX_PATH);
  while (buffer.size() <= MAX_PATH_BYTES) {
    DWORD size = static_cast<DWORD>(buffer.size());
    DWORD length = GetModuleFileNameA(nullptr, buffer.data(), size);
    if (length == 0) return std::string();
    // A result that fills the buffer was cut (XP even leaves it unterminated).
    if (length < size) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
  return std::string();
}
