// The boards and USB-serial chips that makers plug in, by USB vendor and
// product id: what a port is called when the system says only "USB2.0-Serial",
// or nothing. One table for the port list and the packages' udev rule.
#pragma once
#include <cstdint>
#include <span>

// A product id that stands for every product of the vendor (a vendor whose
// ids are all boards, each sketch's USB stack picking one).
constexpr int32_t ANY_PRODUCT = -1;

struct KnownBoard {
  uint16_t vendor;
  int32_t product;  // 0 to 0xFFFF, or ANY_PRODUCT
  const char* name;  // short enough for the error screen beside a port name
};

// The whole table, the exact ids first, so a lookup finds a product before
// its vendor's catch-all.
std::span<const KnownBoard> KnownBoards();

// The name of the board with these ids, or null when the table has none.
const char* KnownBoardName(uint16_t vendor, uint16_t product);
