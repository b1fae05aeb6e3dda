// The serial ports here that may hold a board, each named as hoverlink.ini
// takes it and told by what it is. One backend per system:
// ports/port_list_posix.cpp (sysfs and /dev), ports/port_list_win32.cpp
// (SetupAPI's Ports class, the registry's SERIALCOMM list behind it).
#pragma once
#include <string>
#include <vector>

struct FoundPort {
  std::string name;  // as hoverlink.ini takes it: ttyACM0, COM3
  // The name to recommend, which stays the same whichever socket the board
  // is plugged into (serial/by-id/usb-...-if00); empty when there is none.
  std::string stable_name;
  // What it is: a known board's name (platform/ports/known_boards.h), else
  // the device's own product and manufacturer strings, else its driver,
  // else "serial port". Bytes from the device, unescaped.
  std::string what;
  std::string usb_id;  // "2341:0043", lower-case hex; empty for no USB device
};

// The ports, USB ones by kind and number first; the built-in ttyS ports,
// which exist whether or not anything is behind them, stay out. Never
// opens a port.
std::vector<FoundPort> FindSerialPorts();
