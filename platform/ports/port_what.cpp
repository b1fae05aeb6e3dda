#include "platform/ports/port_what.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>

#include "platform/ports/known_boards.h"

namespace {

// Blanks at either end go, and a run of them inside is one blank: some
// devices pad their strings, and the list's columns are set off by two.
std::string Tidy(const std::string& text) {
  std::string tidy;
  for (char byte : text) {
    bool blank = byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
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
  static const char* const KINDS[] = {"ttyACM", "ttyUSB", "ttyAMA", "rfcomm"};
  size_t digits = name.find_last_not_of("0123456789") + 1;
  std::string kind = name.substr(0, digits);
  long number = digits < name.size() ? std::strtol(name.c_str() + digits, nullptr, 10) : -1;
  int rank = static_cast<int>(std::size(KINDS));
  for (int i = 0; i < rank; ++i) {
    if (kind == KINDS[i]) rank = i;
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
  if (!product.empty() || !maker.empty()) return product + maker;
  std::string driver = Tidy(facts.driver);
  return driver.empty() ? "serial port" : driver;
}

std::string UsbId(const PortFacts& facts) {
  if (!facts.usb) return "";
  char id[10];
  std::snprintf(id, sizeof id, "%04x:%04x", facts.vendor, facts.product);
  return id;
}

void SortPorts(std::vector<FoundPort>& ports) {
  std::stable_sort(ports.begin(), ports.end(), [](const FoundPort& a, const FoundPort& b) {
    return SortKey(a.name) < SortKey(b.name);
  });
}
