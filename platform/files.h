// The running executable's path and the platform's directory separator.
#pragma once
#include <string>

// The platform's directory separator: '\\' on Windows, '/' elsewhere.
extern const char DIRECTORY_SEPARATOR;
// The full path of the running executable, however long; empty if unknown.
std::string ExecutablePath();
