// The executable's path from /proc/self/exe, read into a buffer that grows.
#include <unistd.h>

#include <vector>

#include "platform/files.h"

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
