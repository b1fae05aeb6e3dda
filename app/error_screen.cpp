#include "app/error_screen.h"

#include "platform/window.h"

namespace {
void PrintLine(const std::string& text) {
  PrintText(text);
  PrintText("\r\n");
}
}  // namespace

void PrintErrorScreen(const std::string& port_head) {
  PrintText(" Error opening ");  // printed apart from the head, which may be megabytes
  PrintLine(port_head);
  PrintLine(" Check hoverlink.ini");
  PrintLine(" for COM port number and speed");
  PrintLine(" Check Arduino connection");
}
