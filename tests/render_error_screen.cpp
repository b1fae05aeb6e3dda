// Prints the error screen for a port head into the window core and writes the
// picture to stdout as 320x320 RGB bytes, for comparing with a screenshot.
#include <cstdio>
#include <string>

#include "app/error_screen.h"
#include "platform/window/window_core_state.h"

int main(int argc, char** argv) {
  CoreReset();
  PrintErrorScreen(argc > 1 ? std::string(argv[1]) : std::string());
  for (uint32_t pixel : window_core.pixels) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16),
                                  static_cast<unsigned char>(pixel >> 8),
                                  static_cast<unsigned char>(pixel)};
    std::fwrite(rgb, 1, 3, stdout);
  }
  return 0;
}
