// Keeping the board's port through an unplug. A port whose device has gone
// is closed; the same port text is then opened again, at most once a second,
// and once the port has been open for RESEND_AFTER_S the word for the current
// state is due again, for a board that restarted when it was opened. While
// the port stays healthy none of this reads the clock or touches the line.
#pragma once

#include "serial/serial_options.h"

constexpr double REOPEN_INTERVAL_S = 1.0;
constexpr double RESEND_AFTER_S = 2.0;

struct PortRecovery {
  double last_try_s = 0;    // when the port was lost, or last tried again
  double opened_s = 0;      // when it opened again
  bool resend_due = false;  // opened again, the word not yet resent
};

// After a write: closes the device's port if the write found the device gone.
void ClosePortIfGone(SerialOptions* device, PortRecovery* recovery);

// Once a pass: tries the lost port again when a try is due (one open, a few
// milliseconds), and answers true once when the word for the current state
// should go out again.
bool TendPort(SerialOptions* device, PortRecovery* recovery);
