// Writes the udev rule of the Debian package to standard output: every
// board of KnownBoards() gets ID_MM_DEVICE_IGNORE, so that ModemManager
// leaves a freshly plugged board alone and hoverlink can open it at once,
// and its tty the uaccess tag, so that systemd-logind gives the user at the
// seat an ACL on it and a desktop user needs no dialout. The port's mode and
// group stay the system's, for the users who are not at the seat.
// Runs before 73-seat-late.rules, which turns the tag into the ACL.
// With --metainfo, the package's AppStream file instead, whose modaliases
// name the same boards: software centres, and lintian, look there for what
// a package hands to the user at the seat.
// Run while the package is packed; not part of the program.
#include <cstdio>
#include <cstring>

#include "platform/ports/known_boards.h"

namespace {

void WriteRule() {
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
}

void WriteMetainfo() {
  std::printf(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<component type=\"desktop-application\">\n"
      "  <id>hoverlink</id>\n"
      "  <metadata_license>MIT</metadata_license>\n"
      "  <project_license>MIT</project_license>\n"
      "  <name>hoverlink</name>\n"
      "  <summary>Mouse pointer over a square, sent to a serial board as High and Low</summary>\n"
      "  <description>\n"
      "    <p>A small window with one square: while the pointer is inside it, the board on\n"
      "    the serial line has been sent \"High\", and \"Low\" once it leaves.</p>\n"
      "  </description>\n"
      "  <launchable type=\"desktop-id\">hoverlink.desktop</launchable>\n"
      "  <provides>\n");
  // The modalias form: upper-case hexadecimal, a glob for the rest.
  for (const KnownBoard& board : KnownBoards()) {
    if (board.product == ANY_PRODUCT)
      std::printf("    <modalias>usb:v%04Xp*</modalias>\n", board.vendor);
    else
      std::printf("    <modalias>usb:v%04Xp%04Xd*</modalias>\n", board.vendor,
                  static_cast<unsigned>(board.product));
  }
  std::printf(
      "  </provides>\n"
      "</component>\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--metainfo") == 0)
    WriteMetainfo();
  else
    WriteRule();
  return std::ferror(stdout) ? 1 : 0;
}
