#include "app/port_recovery.h"

#include "platform/clock.h"
#include "serial/serial_port.h"

void ClosePortIfGone(SerialOptions* device, PortRecovery* recovery) {
  if (device == nullptr || device->serial_port == nullptr || !device->serial_port->device_gone)
    return;
  CloseSerialPort(device->serial_port);
  // The device has only just gone: the first try waits a whole interval.
  recovery->last_try_s = MonotonicSeconds();
  recovery->resend_due = false;
}

bool TendPort(SerialOptions* device, PortRecovery* recovery) {
  if (device == nullptr) return false;
  if (device->serial_port != nullptr) {
    if (!recovery->resend_due || MonotonicSeconds() - recovery->opened_s < RESEND_AFTER_S)
      return false;
    recovery->resend_due = false;
    return true;
  }
  double now = MonotonicSeconds();
  if (now - recovery->last_try_s < REOPEN_INTERVAL_S) return false;
  recovery->last_try_s = now;
  // The record the program started with: the same port text, parsed once.
  if (OpenSerialPort(ACCESS_READ_WRITE, device->port_number, device, device->device_name) !=
      ERR_OK) {
    return false;
  }
  recovery->opened_s = MonotonicSeconds();
  recovery->resend_due = true;
  return false;
}
