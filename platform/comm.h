// The operating system's serial interface, in the shape of the Win32
// communications calls. serial/ meets the OS only here; comm_win32.cpp and
// comm_posix.cpp are the two backends, and tests may link a fake instead.
#pragma once
#include <cstdint>
#include <string>

// An open port as its backend keeps it: the Win32 HANDLE, or the address of
// the POSIX backend's own record of the port. Callers only pass it back.
using CommHandle = intptr_t;
constexpr CommHandle COMM_INVALID_HANDLE = -1;

// Access rights for CommOpen.
constexpr uint32_t COMM_ACCESS_READ = 1;
constexpr uint32_t COMM_ACCESS_WRITE = 2;

// Modem status bits from CommGetModemStatus.
constexpr uint32_t COMM_MS_CTS_ON = 0x10;
constexpr uint32_t COMM_MS_DSR_ON = 0x20;
constexpr uint32_t COMM_MS_RING_ON = 0x40;
constexpr uint32_t COMM_MS_RLSD_ON = 0x80;

// Codes of CommState fields, with the Win32 values.
constexpr uint8_t COMM_DTR_CONTROL_DISABLE = 0;
constexpr uint8_t COMM_DTR_CONTROL_ENABLE = 1;
constexpr uint8_t COMM_DTR_CONTROL_HANDSHAKE = 2;
constexpr uint8_t COMM_RTS_CONTROL_DISABLE = 0;
constexpr uint8_t COMM_RTS_CONTROL_ENABLE = 1;
constexpr uint8_t COMM_RTS_CONTROL_HANDSHAKE = 2;
constexpr uint8_t COMM_RTS_CONTROL_TOGGLE = 3;
constexpr uint8_t COMM_NOPARITY = 0;
constexpr uint8_t COMM_ODDPARITY = 1;
constexpr uint8_t COMM_EVENPARITY = 2;
constexpr uint8_t COMM_MARKPARITY = 3;
constexpr uint8_t COMM_SPACEPARITY = 4;
constexpr uint8_t COMM_ONESTOPBIT = 0;
constexpr uint8_t COMM_ONE5STOPBITS = 1;
constexpr uint8_t COMM_TWOSTOPBITS = 2;

// Queue sizes the driver reports (COMMPROP).
struct CommProperties {
  uint32_t current_tx_queue = 0;
  uint32_t max_tx_queue = 0;
  uint32_t current_rx_queue = 0;
  uint32_t max_rx_queue = 0;
};

// Time-outs in milliseconds (COMMTIMEOUTS).
struct CommTimeouts {
  uint32_t read_interval = 0;
  uint32_t read_total_multiplier = 0;
  uint32_t read_total_constant = 0;
  uint32_t write_total_multiplier = 0;
  uint32_t write_total_constant = 0;
};

// Line settings, field for field the Win32 DCB.
struct CommState {
  uint32_t length = 0;  // DCBlength
  uint32_t baud_rate = 0;
  uint8_t binary = 0;
  uint8_t parity_enable = 0;
  uint8_t outx_cts_flow = 0;
  uint8_t outx_dsr_flow = 0;
  uint8_t dtr_control = 0;
  uint8_t dsr_sensitivity = 0;
  uint8_t tx_continue_on_xoff = 0;
  uint8_t out_x = 0;
  uint8_t in_x = 0;
  uint8_t error_char_enable = 0;
  uint8_t null_strip = 0;
  uint8_t rts_control = 0;
  uint8_t abort_on_error = 0;
  uint16_t xon_lim = 0;
  uint16_t xoff_lim = 0;
  uint8_t byte_size = 0;
  uint8_t parity = 0;
  uint8_t stop_bits = 0;
  char xon_char = 0;
  char xoff_char = 0;
  char error_char = 0;
  char eof_char = 0;
  char evt_char = 0;
};

// The OS path for a port: the port number and the name from the port text.
std::string CommDevicePath(uint32_t port_number, const std::string& device_name);
// Opens the path exclusively (no sharing); COMM_INVALID_HANDLE when it cannot.
CommHandle CommOpen(const std::string& path, uint32_t access);
void CommClose(CommHandle handle);

// Each of these answers false when the driver refuses or cannot answer.
bool CommGetProperties(CommHandle handle, CommProperties* properties);
bool CommSetupQueues(CommHandle handle, uint32_t rx_bytes, uint32_t tx_bytes);
bool CommGetTimeouts(CommHandle handle, CommTimeouts* timeouts);
bool CommSetTimeouts(CommHandle handle, const CommTimeouts& timeouts);
bool CommGetState(CommHandle handle, CommState* state);
bool CommSetState(CommHandle handle, const CommState& state);
bool CommRaiseDtr(CommHandle handle);
bool CommGetModemStatus(CommHandle handle, uint32_t* status);
// The count of received bytes waiting (ClearCommError's cbInQue).
bool CommInputWaiting(CommHandle handle, uint32_t* count);
// Blocks until the driver has taken the bytes (or gives up); *written is the count taken.
bool CommWrite(CommHandle handle, const void* bytes, uint32_t count, uint32_t* written);
// Reads what the time-outs allow; *read is the count read.
bool CommRead(CommHandle handle, void* buffer, uint32_t count, uint32_t* read);
// Asked on the same thread right after a CommWrite that failed: true when it
// failed because the device itself is gone (unplugged, hung up), false for a
// line that is only slow or no longer reading.
bool CommDeviceGone();
