#include "app/monitor.h"

#include <cstring>

#include "app/board_replies.h"
#include "app/end_program.h"
#include "platform/process.h"
#include "platform/window.h"
#include "serial/serial_port.h"

namespace {
constexpr float BOX_CORNER_MIN = static_cast<float>(BOX_MIN);
constexpr float BOX_CORNER_MAX = static_cast<float>(BOX_MAX);

// The bytes go to the port exactly as they are, in one write; a failed write
// is not repeated. While the port is lost nothing is written.
void PrintToPort(AppState* state, const char* text) {
  SerialOptions* port = state->open_port.get();
  if (port == nullptr || port->serial_port == nullptr) return;
  WriteSerialPort(port->serial_port.get(), text, static_cast<uint32_t>(std::strlen(text)));
  ClosePortIfGone(port, &state->port_recovery);
}

void SendWord(AppState* state, const char* word) {
  PrintToPort(state, MESSAGE_PREFIX);
  PrintToPort(state, word);
}
}  // namespace

int32_t IsInsideBox(int32_t x, int32_t y) {
  return (x > BOX_MIN && x < BOX_MAX && y > BOX_MIN && y < BOX_MAX) ? -1 : 0;
}

void MonitorPass(AppState* state) {
  int32_t x = 0, y = 0, wheel = 0, buttons = 0, clip = 0;
  PollMouse(&x, &y, &wheel, &buttons, &clip);

  state->hover_state = IsInsideBox(x, y) != 0 ? 1 : 0;
  uint32_t fill = state->hover_state == 1 ? COLOR_INSIDE : COLOR_OUTSIDE;
  // The square follows the pointer at once; the board hears the state once
  // its port's hold is over.
  if (WordDue(state->open_port.get(), &state->port_recovery, state->hover_state)) {
    SendWord(state, state->hover_state == 1 ? "High" : "Low");
  }
  // Through the hold too: a board that restarts talks while it boots.
  TakeBoardReplies(state->open_port.get(), &state->board_replies);
  // A hang-up is let go of in the pass that sees it, pointer at rest or not:
  // a USB board's number stays taken while its port is held, and would
  // come back under another.
  ClosePortIfGone(state->open_port.get(), &state->port_recovery);

  DrawBox(BOX_CORNER_MIN, BOX_CORNER_MIN, BOX_CORNER_MAX, BOX_CORNER_MAX, fill, true,
          SOLID_PATTERN);
  DrawBox(BOX_CORNER_MIN, BOX_CORNER_MIN, BOX_CORNER_MAX, BOX_CORNER_MAX, COLOR_OUTLINE, false,
          SOLID_PATTERN);

  if (!PollKey().empty()) {
    CloseOpenPort(state);
    EndProgram(state, EXIT_STATUS);
  }
  // After the key poll: a try to reopen a lost port delays no key.
  TendPort(state->open_port.get(), &state->port_recovery);
  Pause(PASS_PAUSE_MS);
}
