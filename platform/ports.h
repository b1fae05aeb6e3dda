// The serial ports here that may hold a board, each named as hoverlink.ini
// takes it and told by what it is. One backend per system:
// ports/port_list_posix.cpp (sysfs and /dev), ports/port_list_win32.cpp
// (SetupAPI's Ports class, the registry's SERIALCOMM list behind it); the
// rules both share in ports/port_what.cpp.
#pragma once
#include <string>
#include <vector>

struct FoundPort {
  std::string name;  // as hoverlink.ini takes it: ttyACM0, COM3, serial0
  // The name to recommend, which stays the same whichever socket the board
  // is plugged into (serial/by-id/usb-...-if00); empty when there is none
  // that hoverlink.ini can hold.
  std::string stable_name;
  // What it is: a known board's name (platform/ports/known_boards.h), else
  // the device's own product and manufacturer strings, else its driver,
  // else "serial port"; a Pi's serial0 and serial1 by their use and their
  // kernel name. Bytes from the device, unescaped.
  std::string what;
  std::string usb_id;  // "2341:0043", lower-case hex; empty for no USB device
  // The port has a stable name that hoverlink.ini cannot hold (it has a
  // colon, where the file's port ends), so name is offered, which may change
  // when the board is plugged in again.
  bool name_may_change = false;
};

// The ports, USB ones by kind and number first; the built-in ttyS ports
// that no UART stands behind stay out. Never opens a port.
std::vector<FoundPort> FindSerialPorts();

// The ports for a line to the user: "serial ports here: Arduino Uno on
// ttyACM0 (serial/by-id/...-if00), ..." or NO_PORTS_FOUND.
std::string PortsHere(const std::vector<FoundPort>& ports);
extern const char NO_PORTS_FOUND[];

// POSIX: the names in a folder but "." and its kin, sorted; empty when it
// cannot be read. The port list's walk of /sys and /dev, shared with the
// look at /proc for the program that holds a port.
std::vector<std::string> FolderNames(const std::string& folder);
