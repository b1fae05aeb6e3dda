// What the board writes back: debug lines, readings, an echo of the words,
// progress lines and prompts. It is taken off the line every pass, so a board
// that talks never finds its line full, and shown on the terminal the program
// was started from, if any, as a serial terminal shows it; elsewhere it is
// dropped.
#pragma once
#include <string>
#include <vector>

#include "serial/serial_options.h"

// A line that runs longer than this without a line end is shown in pieces of
// at most this many bytes, each cut at a character's start, never inside a
// colour sequence.
constexpr size_t BOARD_LINE_MAX = 1024;
// The bytes that cannot show yet wait for the next byte this long at most.
constexpr double BOARD_HOLD_MAX_S = 0.25;

struct BoardReplies {
  std::string held;  // what came after the last piece shown
  double held_since = 0;  // when the first of those bytes came
};

// Adds the bytes that came at now (none on a quiet pass) and moves out, in
// order, every piece now due: each line through its end (LF, CR LF as LF, or
// a lone CR, which passes as the carriage return it is), the pieces of a run
// too long, and the text after the last line end, at once. Only what cannot
// show yet is held: a CR last (an LF may follow), or a UTF-8 character or a
// colour sequence begun, until its next byte comes or it has waited
// BOARD_HOLD_MAX_S, when it shows as it is. Nothing is added.
std::vector<std::string> BoardPiecesDue(BoardReplies* replies, const std::string& bytes,
                                        double now);

// Once a pass: takes what the open port's board has sent, without waiting,
// and shows each piece due on the terminal.
void TakeBoardReplies(SerialOptions* device, BoardReplies* replies);

// At the end: shows whatever is still held, so nothing the board said is lost.
void ShowHeldBoardReplies(BoardReplies* replies);
