#include "app/board_replies.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/terminal.h"
#include "platform/terminal/terminal_text.h"
#include "serial/serial_port.h"

namespace {

// The cut at `at`, moved back to the start of a character it would split;
// bytes that belong to no character are cut anywhere.
size_t CharacterStart(const std::string& text, size_t at) {
  for (size_t back = 1; back <= 3 && back <= at; ++back) {
    unsigned char byte = static_cast<unsigned char>(text[at - back]);
    if (byte >= 0x80 && byte <= 0xBF) continue;  // a continuation byte
    return Utf8LengthFromLead(byte) > back ? at - back : at;
  }
  return at;
}

// The cut at `at`, no earlier than from, moved back to the start of a
// character or a colour sequence that it would split.
size_t PieceEnd(const std::string& text, size_t from, size_t at) {
  size_t cut = std::max(CharacterStart(text, at), from);
  if (cut == from) return cut;
  size_t escape = text.rfind('\x1b', cut - 1);
  if (escape != std::string::npos && escape >= from && ColourSequenceBegun(text, escape, cut)) {
    return escape;
  }
  return cut;
}

}  // namespace

std::vector<std::string> BoardPiecesDue(BoardReplies* replies, const std::string& bytes,
                                        double now) {
  std::vector<std::string> pieces;
  std::string& held = replies->held;
  if (!bytes.empty()) {
    if (held.empty()) replies->held_since = now;
    held += bytes;
  }
  size_t start = 0;
  for (;;) {
    size_t end = held.find_first_of("\r\n", start);
    size_t run_end = end == std::string::npos ? held.size() : end;
    if (run_end - start > BOARD_LINE_MAX) {
      size_t cut = PieceEnd(held, start + 1, start + BOARD_LINE_MAX);
      pieces.push_back(held.substr(start, cut - start));
      start = cut;
      continue;
    }
    if (end == std::string::npos || end + 1 == held.size()) break;
    if (held[end] == '\r' && held[end + 1] == '\n') {
      pieces.push_back(held.substr(start, end - start) + "\n");
      start = end + 2;
    } else {
      pieces.push_back(held.substr(start, end + 1 - start));
      start = end + 1;
    }
  }
  // The rest shows at once, up to what cannot show yet.
  size_t cut = held.size() > start && held.back() == '\r' ? held.size() - 1
                                                          : PieceEnd(held, start, held.size());
  if (held.size() > start && held.back() == '\n') cut = held.size();
  if (cut > start) pieces.push_back(held.substr(start, cut - start));
  start = cut;
  held.erase(0, start);
  if (start > 0) replies->held_since = now;

  if (!held.empty() && now - replies->held_since >= BOARD_HOLD_MAX_S) {
    pieces.push_back(held);
    held.clear();
  }
  return pieces;
}

void TakeBoardReplies(SerialOptions* device, BoardReplies* replies) {
  std::string taken;
  // A lost port is not asked, but what its board said before still shows.
  if (device != nullptr && device->serial_port != nullptr) {
    TakeSerialInput(device->serial_port.get(), &taken);
  }
  if (taken.empty() && replies->held.empty()) return;
  for (const std::string& piece : BoardPiecesDue(replies, taken, MonotonicSeconds())) {
    ShowOnTerminal(piece);
  }
}

void ShowHeldBoardReplies(BoardReplies* replies) {
  if (!replies->held.empty()) ShowOnTerminal(replies->held);
  replies->held.clear();
}
