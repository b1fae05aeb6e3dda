// The device-path rules of both backends, as plain text functions so that
// either can be checked on any machine.
#pragma once
#include <cstdint>
#include <string>

// Win32: port 0 opens "COM1:"; 1 to 9 the name cut at its first colon;
// 10 and above "\\.\" followed by that name.
std::string WindowsCommPath(uint32_t port_number, const std::string& device_name);
// POSIX: port n >= 1 opens /dev/ttyS(n-1); port 0 opens a name beginning with
// "/" exactly as written, and any other name the first port, /dev/ttyS0.
std::string PosixCommPath(uint32_t port_number, const std::string& device_name);
