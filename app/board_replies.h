// What the board writes back: debug lines, readings, an echo of the words.
// It is taken off the line every pass, so a board that talks never finds
// its line full, and shown line by line on the terminal the program was
// started from, if any; elsewhere it is dropped.
#pragma once
#include <string>
#include <vector>

#include "serial/serial_options.h"

// A line that runs this long without a line end is shown as it is so far.
constexpr size_t BOARD_LINE_MAX = 1024;

struct BoardReplies {
  std::string partial;  // the bytes after the last line end, held for the rest
};

// Adds the bytes to what is held and moves out each line they complete, in
// order: a line ends at LF, and a CR right before the LF is not part of it.
std::vector<std::string> SplitBoardLines(BoardReplies* replies, const std::string& bytes);

// Once a pass: takes what the open port's board has sent, without waiting,
// and shows each complete line on the terminal.
void TakeBoardReplies(SerialOptions* device, BoardReplies* replies);
