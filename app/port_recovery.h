// The board's port after each open, and through an unplug. A board may
// restart when its port opens (DTR resets it) and drops what arrives
// meanwhile, so for HOLD_S after every open no word is written; then the
// board is told the current word, unless it holds that word already, and
// after that each change. A port whose device has gone is closed; the same
// port text is then opened again, at most once a second, and held again.
// Once the hold is over and while the port stays healthy, none of this
// reads the clock or touches the line.
#pragma once

#include <cstdint>

#include "serial/serial_options.h"

constexpr double REOPEN_INTERVAL_S = 1.0;
constexpr double HOLD_S = 2.0;
// What a board holds when nobody knows: after a reopen it may have kept its
// last word or restarted.
constexpr int32_t BOARD_STATE_UNKNOWN = -1;

struct PortRecovery {
  double last_try_s = 0;  // when the port was lost, or last tried again
  double opened_s = 0;  // when the port was opened
  // False until the first pass times the open that start-up made, a moment
  // before that pass.
  bool open_timed = false;
  bool holding = true;  // opened under HOLD_S ago: no word is written
  // The word this port's board holds: 0 Low (a board that has just started),
  // 1 High, or BOARD_STATE_UNKNOWN after a reopen.
  int32_t board_state = 0;
};

// After a write or a take: closes the device's port if it found the device gone.
void ClosePortIfGone(SerialOptions* device, PortRecovery* recovery);

// Once a pass, with the pointer's state (0 Low, 1 High): true when its word
// is to go out now, that is with the port open, its hold over and the board
// not holding that word yet. The board then counts as told, whatever the
// write does.
bool WordDue(SerialOptions* device, PortRecovery* recovery, int32_t state);

// Once a pass: tries the lost port again when a try is due (one open, a few
// milliseconds). A port opened again starts its hold, its board unknown; at
// its close it puts back the line as it was before the program's first open
// (OpenSerialPort keeps that in the record), not what the reopen found.
void TendPort(SerialOptions* device, PortRecovery* recovery);
