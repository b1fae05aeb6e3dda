/*
 * A lost port is a null serial_port in a SerialOptions that stays: ClosePortIfGone empties it
 * after a write, WordDue then refuses words, and TendPort reopens it and starts a new hold.
 */
#include "app/port_recovery.h"

#include <utility>

#include "platform/clock.h"
#include "serial/serial_port.h"

void ClosePortIfGone(SerialOptions* device, PortRecovery* recovery) {
  if (device == nullptr || device->serial_port == nullptr || !device->serial_port->device_gone)
    return;
  CloseSerialPort(std::move(device->serial_port));
  // The device has only just gone: the first try waits a whole interval.
  recovery->last_try_s = MonotonicSeconds();
}

bool WordDue(SerialOptions* device, PortRecovery* recovery, int32_t state) {
  if (device == nullptr || device->serial_port == nullptr) return false;
  if (recovery->holding) {
    double now = MonotonicSeconds();
    if (!recovery->open_timed) {
      recovery->opened_s = now;
      recovery->open_timed = true;
    }
    if (now - recovery->opened_s < HOLD_S) return false;
    recovery->holding = false;
  }
  // Changes during the hold collapse: High and back to Low with board_state 0 sends nothing, while
  // -1 after a reopen matches neither state, so a word goes out.
  if (state == recovery->board_state) return false;
  recovery->board_state = state;
  return true;
}

void TendPort(SerialOptions* device, PortRecovery* recovery) {
  if (device == nullptr || device->serial_port != nullptr) return;
  double now = MonotonicSeconds();
  if (now - recovery->last_try_s < REOPEN_INTERVAL_S) return;
  // Set before the open, so a failed try waits too: after one at 5.0 s the next comes no sooner
  // than 6.0 s.
  recovery->last_try_s = now;
  // The record the program started with: the same port text, parsed once.
  if (OpenSerialPort(ACCESS_READ_WRITE, device) != ERR_OK) return;
  recovery->opened_s = MonotonicSeconds();
  recovery->open_timed = true;
  recovery->holding = true;
  recovery->board_state = BOARD_STATE_UNKNOWN;
}
