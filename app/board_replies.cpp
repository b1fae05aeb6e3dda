#include "app/board_replies.h"

#include "platform/terminal.h"
#include "serial/serial_port.h"

std::vector<std::string> SplitBoardLines(BoardReplies* replies, const std::string& bytes) {
  std::vector<std::string> lines;
  std::string& line = replies->partial;
  for (char byte : bytes) {
    if (byte == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(std::move(line));
      line.clear();
      continue;
    }
    line += byte;
    if (line.size() == BOARD_LINE_MAX) {
      lines.push_back(std::move(line));
      line.clear();
    }
  }
  return lines;
}

void TakeBoardReplies(SerialOptions* device, BoardReplies* replies) {
  if (device == nullptr || device->serial_port == nullptr) return;
  std::string taken;
  TakeSerialInput(device->serial_port.get(), &taken);
  if (taken.empty()) return;
  for (const std::string& line : SplitBoardLines(replies, taken)) ShowOnTerminal(line + "\n");
}
