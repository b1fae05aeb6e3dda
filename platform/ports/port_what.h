// What both port lists know of a port, and the rules that make an entry of
// it: its description and the order of the list.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/ports.h"

struct PortFacts {
  bool usb = false;
  uint16_t vendor = 0;
  uint16_t product = 0;
  std::string product_text;  // the device's own strings, as it gave them
  std::string manufacturer;
  std::string driver;
};

// The known board's name for its USB id, else "product (manufacturer)" or
// whichever of the two it gave, else the driver, else "serial port".
std::string PortWhat(const PortFacts& facts);
// "2341:0043" for a USB device, else "".
std::string UsbId(const PortFacts& facts);
// The families of port names that are serial ports whatever their driver,
// in the list's order.
std::span<const char* const> SerialFamilies();
// USB ports first (ttyACM, ttyUSB), then the built-in UARTs and Bluetooth
// (ttyAMA, rfcomm), then the rest; each kind by its number, so COM3 comes
// before COM10.
void SortPorts(std::vector<FoundPort>& ports);
