// The executable's path from /proc/self/exe, read into a buffer that grows;
// the user's configuration folder from the freedesktop variables.
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/files.h"
#include "platform/os/config_home.h"

const char DIRECTORY_SEPARATOR = '/';

std::string ExecutablePath() {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return std::string();
    // A full buffer may hold a cut path: grow it and read again.
    if (static_cast<size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

std::string UserConfigHome() {
  return XdgConfigHome(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

bool IsThere(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool MayWriteIn(const std::string& folder) { return access(folder.c_str(), W_OK) == 0; }
