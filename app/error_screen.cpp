#include "app/error_screen.h"

#include <algorithm>
#include <cstring>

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

bool IsPunctuation(char byte) { return std::strchr(";,:./\\", byte) != nullptr; }

// Where the row from at ends, at most width bytes on: at the last space in
// reach, else after the last punctuation but a dot (which belongs to a file
// name) in reach, so that no row begins with "; write"; else at the width.
size_t RowEnd(const std::string& text, size_t at, size_t width) {
  if (text.size() - at <= width) return text.size();
  size_t space = text.rfind(' ', at + width);
  if (space != std::string::npos && space > at) return space;
  for (size_t end = at + width; end > at + 1; --end) {
    if (IsPunctuation(text[end - 1]) && text[end - 1] != '.' && !IsPunctuation(text[end]))
      return end;
  }
  return at + width;
}

// The reason over as many rows as it needs, each after a space, broken as
// RowEnd says: the place to write hoverlink.ini is no use cut short. A line
// end in it starts a row of its own.
std::vector<std::string> ReasonRows(const std::string& reason) {
  constexpr size_t WIDTH = SCREEN_COLUMNS - 1;
  std::vector<std::string> rows;
  size_t start = 0;
  do {
    size_t line_end = std::min(reason.find('\n', start), reason.size());
    std::string line = reason.substr(start, line_end - start);
    size_t at = 0;
    do {
      size_t end = RowEnd(line, at, WIDTH);
      rows.emplace_back(1, ' ');
      rows.back().append(line, at, end - at);
      at = end;
      while (at < line.size() && line[at] == ' ') ++at;
    } while (at < line.size());
    start = line_end + 1;
  } while (start < reason.size());
  return rows;
}

// A board is a USB device; a built-in COM1, a Pi's UART or a Bluetooth link
// is a port, but no board.
bool AllAreBoards(const std::vector<FoundPort>& ports) {
  return std::all_of(ports.begin(), ports.end(),
                     [](const FoundPort& port) { return !port.usb_id.empty(); });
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
  if (!ports.empty()) rows.push_back(AllAreBoards(ports) ? " Boards here:" : " Ports here:");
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
