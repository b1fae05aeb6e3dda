// The device-path rules of both backends, as plain text functions so that
// either can be checked on any machine.
#pragma once
#include <cstdint>
#include <string>

// Win32: port 1 to 9 opens the name cut at its first colon; 10 and above
// "\\.\" followed by that name. Of the names with port 0, COM and COM0 (any
// case) open "COM1:"; any other name is the device of that name, "\\.\NAME"
// (written with or without the prefix). A name that is empty or holds a "\"
// or "/" gives the empty path, which no open finds.
std::string WindowsCommPath(uint32_t port_number, const std::string& device_name);
// POSIX: port n >= 1 opens /dev/ttyS(n-1); of the names with port 0, one
// beginning with "/" is the path as written, COM and COM0 (any case) are the
// first port, /dev/ttyS0, and any other name is a path below /dev, case kept
// (ttyACM0, serial/by-id/usb-...-if00). A name that is empty or has a ".."
// part gives the empty path, which no open finds: a name meant for one device
// never opens another.
std::string PosixCommPath(uint32_t port_number, const std::string& device_name);
