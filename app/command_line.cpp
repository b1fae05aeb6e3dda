#include "app/command_line.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/config.h"
#include "platform/files.h"
#include "platform/port_failure.h"
#include "platform/ports.h"
#include "platform/terminal.h"

namespace {

// The widest the name and what-it-is columns grow: a device's product string
// may be thousands of bytes, and would widen every row.
constexpr size_t NAME_COLUMN = 16;
constexpr size_t WHAT_COLUMN = 40;
const std::string ELLIPSIS = "...";

// Columns of a text: its UTF-8 characters, each lead byte counting one.
size_t Columns(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  }));
}

// The text in at most width columns, cut between characters and ended with
// the ellipsis when it was longer.
std::string Capped(const std::string& text, size_t width) {
  if (Columns(text) <= width) return text;
  size_t keep = width - ELLIPSIS.size(), end = 0;
  for (size_t columns = 0; end < text.size(); ++end) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && columns++ == keep) break;
  }
  return text.substr(0, end) + ELLIPSIS;
}

std::string Padded(const std::string& text, size_t width) {
  size_t columns = Columns(text);
  return text + std::string(width > columns ? width - columns : 0, ' ');
}

// The stable name column: "-" for none, and for one hoverlink.ini cannot
// hold, why the port's own name, which may change, is the one to write.
std::string StableColumn(const FoundPort& port) {
  if (!port.stable_name.empty()) return port.stable_name;
  if (port.name_may_change) return "- (by-id name has a colon; " + port.name + " may change)";
  return "-";
}

// A line a port: its name, what it is, its USB id and its stable name, "-"
// for one unknown, set off by two blanks or more (no field holds two in a
// row), so that a script can split them. The last column is never cut: it
// is the name to write in hoverlink.ini, and it widens no other row.
void AnswerList() {
  std::vector<FoundPort> ports = FindSerialPorts();
  if (ports.empty()) {
    TellUser(std::string("hoverlink: ") + NO_PORTS_FOUND);
    return;
  }
  size_t name_width = 0, what_width = 0;
  for (const FoundPort& port : ports) {
    name_width = std::max(name_width, Columns(Capped(port.name, NAME_COLUMN)));
    what_width = std::max(what_width, Columns(Capped(port.what, WHAT_COLUMN)));
  }
  for (const FoundPort& port : ports) {
    AnswerUser(Padded(Capped(port.name, NAME_COLUMN), name_width) + "  " +
               Padded(Capped(port.what, WHAT_COLUMN), what_width) + "  " +
               Padded(port.usb_id.empty() ? "-" : port.usb_id, 9) + "  " + StableColumn(port));
  }
}

void AnswerHelp() {
  ConfigPlaces places = FindConfigPlaces(ExecutablePath(), UserConfigHome(), DIRECTORY_SEPARATOR);
  for (const std::string& line : {
           std::string("Usage: hoverlink [--list | --help | --version]"),
           std::string("The mouse pointer over a square, as High and Low on a serial line."),
           std::string("The port and its speed are the first line of hoverlink.ini, such as ") +
               PORT_LINE_EXAMPLE + ",",
           "read from beside the program, in " + places.folder + ",",
           "or else from the user's folder, " +
               (places.user_folder.empty() ? std::string("(none here)") : places.user_folder) + ".",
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
