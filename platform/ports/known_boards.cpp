/*
 * Names a USB device by scanning one constant table from the top, and lends out that same table as
 * a span; the first matching row wins.
 */
#include "platform/ports/known_boards.h"

namespace {

// Row order matters: 0x2341 with 0x0043 stops at "Arduino Uno", while 0x2341 with 0x9999 passes
// the exact rows and ends at "Arduino".
constexpr KnownBoard KNOWN_BOARDS[] = {
    {0x2341, 0x0043, "Arduino Uno"},
    {0x2341, 0x0001, "Arduino Uno"},
    {0x2A03, 0x0043, "Arduino Uno"},
    {0x2341, 0x0042, "Arduino Mega 2560"},
    {0x2341, 0x0010, "Arduino Mega 2560"},
    {0x2341, 0x8036, "Arduino Leonardo"},
    {0x2341, 0x0036, "Arduino Leonardo (bootloader)"},
    {0x2341, 0x8037, "Arduino Micro"},
    {0x2341, 0x0037, "Arduino Micro (bootloader)"},
    {0x2341, 0x0058, "Arduino Nano Every"},
    {0x2341, 0x0069, "Arduino Uno R4 Minima"},
    {0x2341, 0x1002, "Arduino Uno R4 WiFi"},
    {0x1A86, 0x7523, "CH340 (Nano clone?)"},
    {0x1A86, 0x5523, "CH341 (Nano clone?)"},
    {0x0403, 0x6001, "FTDI FT232R"},
    {0x10C4, 0xEA60, "Silicon Labs CP210x"},
    {0x2341, ANY_PRODUCT, "Arduino"},
    {0x303A, ANY_PRODUCT, "Espressif USB"},
    {0x2E8A, ANY_PRODUCT, "Raspberry Pi Pico"},
};

}  // namespace

std::span<const KnownBoard> KnownBoards() { return KNOWN_BOARDS; }

const char* KnownBoardName(uint16_t vendor, uint16_t product) {
  for (const KnownBoard& board : KNOWN_BOARDS) {
    // The 16-bit product is widened as unsigned, so 0xFFFF compares as 65535 and cannot equal
    // ANY_PRODUCT, which is -1.
    if (board.vendor == vendor && (board.product == ANY_PRODUCT || board.product == product)) {
      return board.name;
    }
  }
  return nullptr;
}
