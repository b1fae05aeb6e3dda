/*
 * Turns the facts gathered about a port into the texts of its list entry, then orders and words
 * the finished list. PortWhat and UsbId each work from one PortFacts, while SortPorts looks at the
 * entries' names alone. PortsHere keeps the order it is given, so a sorted list must be sorted
 * before it gets there.
 */
#include "platform/ports/port_what.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>

#include "platform/ports/known_boards.h"

const char NO_PORTS_FOUND[] = "no serial ports found; is the board plugged in?";

namespace {

constexpr size_t PORTS_LISTED = 8;
// The index is the rank SortKey gives, so moving an entry reorders the list.
constexpr const char* SERIAL_FAMILIES[] = {"ttyACM", "ttyUSB", "ttyAMA", "rfcomm"};

// Blanks at either end go, and a run of them inside is one blank: some
// devices pad their strings, and the list's columns are set off by two.
std::string Tidy(const std::string& text) {
  std::string tidy;
  for (char byte : text) {
    bool blank = byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
    // A blank is added only after a non-blank, so at most one is left at the end to pop.
    if (!blank)
      tidy += byte;
    else if (!tidy.empty() && tidy.back() != ' ')
      tidy += ' ';
  }
  if (!tidy.empty() && tidy.back() == ' ') tidy.pop_back();
  return tidy;
}

// The kind of a port name (its letters) and its number; no number sorts last.
std::tuple<int, std::string, long> SortKey(const std::string& name) {
  // "COM10" splits at 3 into "COM" and 10; with no non-digit at all, npos + 1 wraps to 0 and the
  // kind is empty.
  size_t digits = name.find_last_not_of("0123456789") + 1;
  std::string kind = name.substr(0, digits);
  long number = digits < name.size() ? std::strtol(name.c_str() + digits, nullptr, 10) : -1;
  int rank = static_cast<int>(std::size(SERIAL_FAMILIES));
  for (int i = 0; i < rank; ++i) {
    // Lowering rank to i also ends the loop; an unlisted kind such as "COM" keeps 4, behind every
    // family.
    if (kind == SERIAL_FAMILIES[i]) rank = i;
  }
  return {rank, kind, number};
}

}  // namespace

std::string PortWhat(const PortFacts& facts) {
  if (facts.usb) {
    if (const char* known = KnownBoardName(facts.vendor, facts.product)) return known;
  }
  std::string product = Tidy(facts.product_text), maker = Tidy(facts.manufacturer);
  if (!product.empty() && !maker.empty()) return product + " (" + maker + ")";
  // At least one of the two is empty here, so joining them gives the other alone.
  if (!product.empty() || !maker.empty()) return product + maker;
  std::string driver = Tidy(facts.driver);
  return driver.empty() ? "serial port" : driver;
}

std::string UsbId(const PortFacts& facts) {
  if (!facts.usb) return "";
  // Four hex digits, a colon, four more and the terminator fill exactly 10; a uint16_t never needs
  // a fifth digit.
  char id[10];
  std::snprintf(id, sizeof id, "%04x:%04x", facts.vendor, facts.product);
  return id;
}

void SortPorts(std::vector<FoundPort>& ports) {
  // Stable, so names with equal keys, such as COM3 and COM03, stay in the order they were found.
  std::stable_sort(ports.begin(), ports.end(), [](const FoundPort& a, const FoundPort& b) {
    return SortKey(a.name) < SortKey(b.name);
  });
}

std::span<const char* const> SerialFamilies() { return SERIAL_FAMILIES; }

std::string PortsHere(const std::vector<FoundPort>& ports) {
  if (ports.empty()) return NO_PORTS_FOUND;
  std::string text = "serial ports here: ";
  for (size_t i = 0; i < ports.size() && i < PORTS_LISTED; ++i) {
    const FoundPort& port = ports[i];
    text += (i ? ", " : "") + port.what + " on " + port.name;
    if (!port.stable_name.empty()) text += " (" + port.stable_name + ")";
    if (port.name_may_change) text += " (may change: its by-id name has a colon)";
  }
  // Ten ports give eight entries and " and 2 more".
  if (ports.size() > PORTS_LISTED)
    text += " and " + std::to_string(ports.size() - PORTS_LISTED) + " more";
  return text;
}
