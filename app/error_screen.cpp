#include "app/error_screen.h"

#include <algorithm>

#include "platform/window.h"

namespace {

constexpr size_t SCREEN_COLUMNS = TEXT_COLUMNS;

void PrintLine(const std::string& text) {
  PrintText(text);
  PrintText("\r\n");
}

// One row of the screen: at most 40 glyphs, no byte that moves the cursor.
std::string ScreenRow(const std::string& text) {
  std::string row = text.substr(0, SCREEN_COLUMNS);
  for (char& byte : row) {
    if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) byte = '?';
  }
  return row;
}

// The reason over as many rows as it needs, each after a space, broken at a
// space where one is near: the place to write hoverlink.ini is no use cut
// short.
std::vector<std::string> ReasonRows(const std::string& reason) {
  constexpr size_t WIDTH = SCREEN_COLUMNS - 1;
  std::vector<std::string> rows;
  size_t at = 0;
  do {
    size_t length = std::min(WIDTH, reason.size() - at);
    if (at + length < reason.size()) {
      size_t space = reason.rfind(' ', at + length);
      if (space != std::string::npos && space > at) length = space - at;
    }
    rows.emplace_back(1, ' ');
    rows.back().append(reason, at, length);
    at += length;
    while (at < reason.size() && reason[at] == ' ') ++at;
  } while (at < reason.size());
  return rows;
}

}  // namespace

void PrintErrorScreen(const std::string& port_head) {
  PrintText(" Error opening ");  // printed apart from the head, which may be megabytes
  PrintLine(port_head);
  PrintLine(" Check hoverlink.ini");
  PrintLine(" for COM port number and speed");
  PrintLine(" Check Arduino connection");
}

void PrintErrorDetails(const std::string& reason, const std::vector<FoundPort>& ports) {
  std::vector<std::string> rows = ReasonRows(reason);
  if (ports.empty()) rows.push_back(" No serial ports found");
  if (!ports.empty()) rows.push_back(" Boards here:");
  for (const FoundPort& port : ports) rows.push_back(" " + port.name + "  " + port.what);
  // The cursor's row stays empty; the rows go below it and above the last
  // row, on which a line end would scroll the advice up.
  int room = TEXT_ROWS - 1 - TextCursorRow();
  if (room <= 0) return;
  PrintText("\r\n");
  for (size_t i = 0; i < std::min(rows.size(), static_cast<size_t>(room)); ++i) {
    std::string row = ScreenRow(rows[i]);
    PrintText(row);
    if (row.size() < SCREEN_COLUMNS) PrintText("\r\n");  // the 40th glyph ends a row itself
  }
}
