// Writes the udev rule of the Debian package to standard output: every
// board of KnownBoards() gets ID_MM_DEVICE_IGNORE, so that ModemManager
// leaves a freshly plugged board alone and hoverlink can open it at once.
// It sets nothing else: the port's mode and group stay the system's.
// Run while the package is packed; not part of the program.
#include <cstdio>

#include "platform/ports/known_boards.h"

int main() {
  std::printf(
      "# hoverlink: ModemManager leaves alone the boards that makers plug in,\n"
      "# by USB vendor and product id. Made from hoverlink's table of boards.\n"
      "ACTION!=\"add|change|move|bind\", GOTO=\"hoverlink_end\"\n");
  for (const KnownBoard& board : KnownBoards()) {
    // sysfs gives the ids in lower-case hexadecimal, and udev compares text.
    std::printf("# %s\nATTRS{idVendor}==\"%04x\", ", board.name, board.vendor);
    if (board.product != ANY_PRODUCT) std::printf("ATTRS{idProduct}==\"%04x\", ", board.product);
    std::printf("ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n");
  }
  std::printf("LABEL=\"hoverlink_end\"\n");
  return std::ferror(stdout) ? 1 : 0;
}
