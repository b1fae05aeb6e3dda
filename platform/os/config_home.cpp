/*
 * Works purely on the strings it is given: tests them, trims trailing separators and returns a
 * path by value.
 */
#include "platform/os/config_home.h"

namespace {

std::string WithoutEndSeparators(std::string folder, char separator) {
  while (!folder.empty() && folder.back() == separator) folder.pop_back();
  return folder;
}

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

}  // namespace

std::string XdgConfigHome(const char* xdg_config_home, const char* home) {
  if (IsAbsolute(xdg_config_home)) return WithoutEndSeparators(xdg_config_home, '/');
  // Trimming before appending turns a home of "/" into "/.config", not "//.config".
  if (IsAbsolute(home)) return WithoutEndSeparators(home, '/') + "/.config";
  return std::string();
}

std::string AppDataConfigHome(const char* appdata) {
  // Constructing a std::string from null is undefined, so this must come before the call below.
  if (appdata == nullptr) return std::string();
  return WithoutEndSeparators(appdata, '\\');
}
