#include "app/board_replies.h"

#include "platform/clock.h"
#include "platform/terminal.h"
#include "serial/serial_port.h"

namespace {

// How many bytes a UTF-8 character that starts with this byte takes; 1 for
// every byte that starts none.
size_t Utf8Length(unsigned char lead) {
  return lead >= 0xC2 && lead <= 0xDF   ? 2
         : lead >= 0xE0 && lead <= 0xEF ? 3
         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                        : 1;
}

// The cut at `at`, moved back to the start of a character it would split;
// bytes that belong to no character are cut anywhere.
size_t CharacterStart(const std::string& text, size_t at) {
  for (size_t back = 1; back <= 3 && back <= at; ++back) {
    unsigned char byte = static_cast<unsigned char>(text[at - back]);
    if (byte >= 0x80 && byte <= 0xBF) continue;  // a continuation byte
    return Utf8Length(byte) > back ? at - back : at;
  }
  return at;
}

}  // namespace

std::vector<std::string> BoardPiecesDue(BoardReplies* replies, const std::string& bytes,
                                        double now) {
  std::vector<std::string> pieces;
  std::string& held = replies->held;
  if (!bytes.empty()) {
    if (held.empty()) replies->held_since = now;
    held += bytes;
    replies->last_came = now;
  }
  size_t start = 0;
  for (;;) {
    size_t end = held.find_first_of("\r\n", start);
    size_t run_end = end == std::string::npos ? held.size() : end;
    if (run_end - start > BOARD_LINE_MAX) {
      size_t cut = CharacterStart(held, start + BOARD_LINE_MAX);
      pieces.push_back(held.substr(start, cut - start));
      start = cut;
      continue;
    }
    if (end == std::string::npos) break;
    if (held[end] == '\r' && end + 1 < held.size() && held[end + 1] == '\n') {
      pieces.push_back(held.substr(start, end - start) + "\n");
      start = end + 2;
    } else {
      pieces.push_back(held.substr(start, end + 1 - start));
      start = end + 1;
    }
  }
  held.erase(0, start);
  if (start > 0) replies->held_since = now;

  bool quiet = now - replies->last_came >= BOARD_QUIET_S;
  if (!held.empty() && (quiet || now - replies->held_since >= BOARD_HOLD_MAX_S)) {
    // While the board talks, a character it has only begun waits for the rest.
    size_t cut = quiet ? held.size() : CharacterStart(held, held.size());
    if (cut > 0) pieces.push_back(held.substr(0, cut));
    held.erase(0, cut);
    replies->held_since = now;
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
