// The executable's path from GetModuleFileNameA, read into a buffer that
// grows until the whole path fits; the user's configuration folder from
// %APPDATA%.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/os/config_home.h"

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

std::string UserConfigHome() { return AppDataConfigHome(std::getenv("APPDATA")); }

bool IsThere(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A folder's access list says more than its attributes (Program Files is not
// read-only, yet an ordinary user may not write there): a file is made, and
// goes again when it is closed.
bool MayWriteIn(const std::string& folder) {
  std::string probe = folder + "\\hoverlink-" + std::to_string(GetCurrentProcessId()) + ".tmp";
  HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}
