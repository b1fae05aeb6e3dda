// The parsed settings of one serial port, and the open port they belong to.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/comm.h"

struct SerialOptions;

// An open operating-system port. Owned by its SerialOptions (serial_port
// field); owns the OS handle, which goes with it.
struct SerialPort {
  OwnedCommPort handle;
  uint32_t port_number;  // 1 when the options named port 0
  // The record it was opened with, which owns it: transfers read its
  // modem-line waits afresh.
  const SerialOptions* options;
  bool device_gone = false;  // a write or a take failed because the device went away
};

// Made zero-filled by ParsePortSpec; owns device_name and, once open,
// serial_port. serial_port comes last so that it goes first: handle,
// SerialPort, device_name, then the record.
struct SerialOptions {
  std::string device_name;
  uint32_t port_number = 0;
  uint32_t baud_rate = 0;
  uint32_t data_bits = 0;
  uint32_t parity = 0;  // 0 none, 1 even, 2 odd, 3 space, 4 mark
  uint32_t stop_bits = 0;  // 0 one, 1 one and a half, 2 two
  uint32_t cts_timeout_ms = 0;
  uint32_t dsr_timeout_ms = 0;
  uint32_t cd_timeout_ms = 0;
  uint32_t open_timeout_ms = 0;  // stored only
  uint32_t suppress_rts = 0;
  uint32_t text_mode = 0;
  uint32_t parity_check = 0;
  uint32_t dtr_control = 0;
  uint32_t fe_flag = 0;  // stored only
  uint32_t me_flag = 0;  // stored only
  uint32_t ir_value = 0;
  uint32_t tx_buffer_size = 0;
  uint32_t rx_buffer_size = 0;
  // The line's settings from before its first open in this run, which every
  // later open of it (after an unplug) puts back at its close too.
  CommSavedLine line_before;
  std::unique_ptr<SerialPort> serial_port;
};
