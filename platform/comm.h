// The operating system's serial interface, in the shape of the Win32
// communications calls. serial/ meets the OS only here; comm_win32.cpp and
// comm_posix.cpp are the two backends, and tests may link a fake instead.
//
// A backend's checklist: what every backend does. Each backend's header
// comment lists these rows by name, marked [x] done, [ ] not yet or [-] no
// such thing on its system.
//   exclusive open: another program, or a second hoverlink, cannot share the port.
//   port names: the platform's own (COMn; /dev paths and names below /dev).
//   refused unopened: a device that is no serial port (the user's own
//     terminal by its device numbers, consoles, DOS devices, disks) is
//     refused before any open, with the reason "not a serial port".
//   queue sizes: asked of the driver (SetupComm).
//   read time-outs: CommRead as COMMTIMEOUTS says.
//   reads that never wait: CommReadArrived takes what has come, whatever
//     another reader of the line took first.
//   frame: data bits, parity (mark and space too) and stop bits, refused
//     when not exact.
//   any rate: any rate the driver takes.
//   flow and lines: CTS output flow; RTS held off or used for handshaking; DTR raised.
//   DSR: DSR output flow and sensitivity.
//   XON/XOFF: limits, error, event and end characters.
//   modem status: carrier, DSR, CTS, ring, and the input count.
//   device gone: a write, or a read that never waits, that finds the device
//     gone told from one on a slow line.
//   stalled writes: a write gives up after about a second on a line that
//     takes nothing.
//   settings put back: the line's settings as the driver first reported them
//     (its first CommGetTimeouts and CommGetState) are put back at close, or
//     those CommPutBackInstead handed over.
//   last word whole: the close puts them back only once the line is empty:
//     the driver's queue drained and the wire time of the last bytes gone
//     (WaitForLineEmpty, comm/comm_line_time.h), within about a second.
//   overlapped I/O: overlapped transfers, comm events and the line-error flags.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

// An open port as its backend keeps it: each backend (and a test's fake)
// defines this record for itself. Callers only pass it back.
struct CommPort;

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
// Opens the path exclusively (no sharing); null when it cannot.
CommPort* CommOpen(const std::string& path, uint32_t access);
// Once the line has sent what was written (within about a second), puts
// back the line's settings, then closes the OS handle and releases the record.
void CommClose(CommPort* port);

// Holds an open port and closes it when it goes, made with CommClose as its
// closer: a pointer, so that code which only ever holds none (the port text
// parser, say) links without a backend.
using OwnedCommPort = std::unique_ptr<CommPort, void (*)(CommPort*)>;

// Each of these answers false when the driver refuses or cannot answer.
bool CommGetProperties(CommPort* port, CommProperties* properties);
bool CommSetupQueues(CommPort* port, uint32_t rx_bytes, uint32_t tx_bytes);
bool CommGetTimeouts(CommPort* port, CommTimeouts* timeouts);
bool CommSetTimeouts(CommPort* port, const CommTimeouts& timeouts);
bool CommGetState(CommPort* port, CommState* state);
bool CommSetState(CommPort* port, const CommState& state);
bool CommRaiseDtr(CommPort* port);
bool CommGetModemStatus(CommPort* port, uint32_t* status);
// The count of received bytes waiting (ClearCommError's cbInQue).
bool CommInputWaiting(CommPort* port, uint32_t* count);
// Blocks until the driver has taken the bytes (or gives up); *written is the count taken.
bool CommWrite(CommPort* port, const void* bytes, uint32_t count, uint32_t* written);
// Reads what the time-outs allow; *read is the count read.
bool CommRead(CommPort* port, void* buffer, uint32_t count, uint32_t* read);
// Reads at most count of the bytes that have come, and never waits: *read is
// 0 when none is there (another reader of the line may have taken them).
// The time-outs CommSetTimeouts set still hold for CommRead.
bool CommReadArrived(CommPort* port, void* buffer, uint32_t count, uint32_t* read);

// A line's settings as its backend saves them whole (a termios; a DCB and its
// time-outs), for CommClose to put back. A plain record, copied as it is.
struct CommSavedLine {
  bool saved = false;
  alignas(8) unsigned char bytes[112];
};
// What CommClose will put back: the line as the driver first reported it.
CommSavedLine CommLineToPutBack(const CommPort* port);
// CommClose puts back this line, saved by an earlier open of the same line,
// in place of what this open found.
void CommPutBackInstead(CommPort* port, const CommSavedLine& line);
// Asked on the same thread right after a CommWrite or CommReadArrived that
// failed: true when it failed because the device itself is gone (unplugged,
// hung up), false for a line that is only slow or no longer reading.
bool CommDeviceGone();
