// What the program holds from start-up to its end: the open port and what the
// monitor loop keeps between passes. main makes the one record and hands it to
// StartUp and to each MonitorPass.
#pragma once
#include <cstdint>
#include <memory>

#include "app/board_replies.h"
#include "app/port_recovery.h"
#include "serial/serial_options.h"

struct AppState {
  // The open port, from a successful open until it is closed; null before
  // and after. Going, it closes the port.
  std::unique_ptr<SerialOptions> open_port;
  // 0 Low, 1 High: the pointer at the last pass, as the square shows it. The
  // board hears it once its port's hold is over. Touched only by MonitorPass.
  int32_t hover_state = 0;
  // The open port's hold, what its board holds, and its retries once lost.
  // Touched only by MonitorPass.
  PortRecovery port_recovery;
  // What the board has said that is not shown yet. Touched only on the
  // main thread: by MonitorPass, and by the close at the end.
  BoardReplies board_replies;
};
