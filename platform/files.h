// The running executable's path, the platform's directory separator and the
// places where the configuration file may lie.
#pragma once
#include <string>

// The platform's directory separator: '\\' on Windows, '/' elsewhere.
extern const char DIRECTORY_SEPARATOR;
// The full path of the running executable, however long; empty if unknown.
std::string ExecutablePath();
// The folder that holds the user's own configuration folders, read from the
// environment by the system's rule (~/.config or $XDG_CONFIG_HOME; %APPDATA%
// on Windows), without a separator at its end; empty when none is named.
std::string UserConfigHome();
// Whether anything by that name is there (a file the user may not read included).
bool IsThere(const std::string& path);
// Whether the user may make a file in that folder.
bool MayWriteIn(const std::string& folder);
