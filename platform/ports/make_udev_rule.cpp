// Writes the udev rule of the Debian package to standard output: every
// board of KnownBoards() gets ID_MM_DEVICE_IGNORE, so that ModemManager
// leaves a freshly plugged board alone and hoverlink can open it at once,
// and its tty the uaccess tag, so that systemd-logind gives the user at the
// seat an ACL on it and a desktop user needs no dialout. The port's mode and
// group stay the system's, for the users who are not at the seat.
// Runs before 73-seat-late.rules, which turns the tag into the ACL.
// Run while the package is packed; not part of the program.
#include <cstdio>

#include "platform/ports/known_boards.h"

int main() {
  std::printf(
      "# hoverlink: ModemManager leaves alone the boards that makers plug in,\n"
      "# by USB vendor and product id, and the user at the seat may open their\n"
      "# ports. Made from hoverlink's table of boards.\n"
      "ACTION!=\"add|change|move|bind\", GOTO=\"hoverlink_end\"\n");
  for (const KnownBoard& board : KnownBoards()) {
    // sysfs gives the ids in lower-case hexadecimal, and udev compares text.
    char ids[64];
    int size = std::snprintf(ids, sizeof ids, "ATTRS{idVendor}==\"%04x\", ", board.vendor);
    if (board.product != ANY_PRODUCT)
      std::snprintf(ids + size, sizeof ids - static_cast<size_t>(size),
                    "ATTRS{idProduct}==\"%04x\", ", static_cast<unsigned>(board.product));
    std::printf("# %s\n%sENV{ID_MM_DEVICE_IGNORE}=\"1\"\n", board.name, ids);
    // The tty alone: the board's raw USB device stays the system's.
    std::printf("SUBSYSTEM==\"tty\", %sTAG+=\"uaccess\"\n", ids);
  }
  std::printf("LABEL=\"hoverlink_end\"\n");
  return std::ferror(stdout) ? 1 : 0;
}
