#include "app/error_screen.h"

#include "platform/window.h"

namespace {
void PrintLine(const std::string& text) { PrintText(text + "\r\n"); }
}  // namespace

void PrintErrorScreen(const std::string& port_head) {
  PrintLine(" Error opening " + port_head);
  PrintLine(" Check hoverlink.ini");
  PrintLine(" for COM port number and speed");
  PrintLine(" Check Arduino connection");
}
