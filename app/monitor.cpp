#include "app/monitor.h"

#include <cstring>

#include "app/end_program.h"
#include "app/port_recovery.h"
#include "app/startup.h"
#include "platform/window.h"
#include "serial/serial_port.h"

int32_t hover_state = 0;

namespace {
constexpr float BOX_CORNER_MIN = 70.0f;
constexpr float BOX_CORNER_MAX = 250.0f;
constexpr uint16_t SOLID_PATTERN = 0xFFFF;

PortRecovery port_recovery;

// The bytes go to the port exactly as they are, in one write; a failed write
// is not repeated. While the port is lost nothing is written.
void PrintToPort(const char* text) {
  if (open_port == nullptr || open_port->serial_port == nullptr) return;
  WriteSerialPort(open_port->serial_port, text, static_cast<uint32_t>(std::strlen(text)));
  ClosePortIfGone(open_port, &port_recovery);
}

void SendWord(const char* word) {
  PrintToPort(MESSAGE_PREFIX);
  PrintToPort(word);
}
}  // namespace

int32_t IsInsideBox(int32_t x, int32_t y) {
  return (x > BOX_MIN && x < BOX_MAX && y > BOX_MIN && y < BOX_MAX) ? -1 : 0;
}

void MonitorPass() {
  int32_t x = 0, y = 0, wheel = 0, buttons = 0, clip = 0;
  PollMouse(&x, &y, &wheel, &buttons, &clip);

  uint32_t fill;
  if (IsInsideBox(x, y) != 0) {
    fill = COLOR_INSIDE;
    if (hover_state != 1) {
      hover_state = 1;
      SendWord("High");
    }
  } else {
    fill = COLOR_OUTSIDE;
    if (hover_state != 0) {
      hover_state = 0;
      SendWord("Low");
    }
  }

  DrawBox(BOX_CORNER_MIN, BOX_CORNER_MIN, BOX_CORNER_MAX, BOX_CORNER_MAX, fill, true,
          SOLID_PATTERN);
  DrawBox(BOX_CORNER_MIN, BOX_CORNER_MIN, BOX_CORNER_MAX, BOX_CORNER_MAX, COLOR_OUTLINE, false,
          SOLID_PATTERN);

  if (!PollKey().empty()) {
    CloseOpenPort();
    EndProgram(EXIT_STATUS);
  }
  // After the key poll: a try to reopen a lost port delays no key.
  if (TendPort(open_port, &port_recovery)) SendWord(hover_state == 1 ? "High" : "Low");
  Pause(PASS_PAUSE_MS);
}
