#include "app/command_line.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/port_failure.h"
#include "platform/ports.h"
#include "platform/terminal.h"

namespace {

std::string Padded(const std::string& text, size_t width) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// A line a port: its name, what it is, its USB id and its stable name, "-"
// for one unknown, set off by two blanks or more (no field holds two in a
// row), so that a script can split them.
void AnswerList() {
  std::vector<FoundPort> ports = FindSerialPorts();
  if (ports.empty()) {
    TellUser("hoverlink: no serial ports found; is the board plugged in?");
    return;
  }
  size_t name_width = 0, what_width = 0;
  for (const FoundPort& port : ports) {
    name_width = std::max(name_width, port.name.size());
    what_width = std::max(what_width, port.what.size());
  }
  for (const FoundPort& port : ports) {
    AnswerUser(Padded(port.name, name_width) + "  " + Padded(port.what, what_width) + "  " +
               Padded(port.usb_id.empty() ? "-" : port.usb_id, 9) + "  " +
               (port.stable_name.empty() ? "-" : port.stable_name));
  }
}

void AnswerHelp() {
  for (const std::string& line : {
           std::string("Usage: hoverlink [--list | --help | --version]"),
           std::string("The mouse pointer over a square, as High and Low on a serial line."),
           std::string("The port and its speed are the first line of hoverlink.ini beside the"),
           std::string("program, such as ") + PORT_LINE_EXAMPLE + ".",
           std::string("  --list     the serial ports here: name, what it is, USB id, and the"),
           std::string("             name that stays when the board moves to another socket"),
           std::string("  --help     this text"),
           std::string("  --version  the version"),
       }) {
    AnswerUser(line);
  }
}

}  // namespace

bool AnswerCommandLine(int argc, const char* const* argv) {
  if (argc < 2) return false;
  std::string question = argv[1];
  if (question == "--list") {
    AnswerList();
  } else if (question == "--help" || question == "-h") {
    AnswerHelp();
  } else if (question == "--version") {
    AnswerUser(std::string("hoverlink ") + HOVERLINK_VERSION);
  } else {
    return false;
  }
  return true;
}
