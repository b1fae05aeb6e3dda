// Win32 serial backend of platform/comm.h: each verb is one communications call.
// Needs: kernel32 (CreateFileA and the Comm* calls), called through the table
//   of comm_win32_calls.h.
// The backend's checklist (platform/comm.h):
//   [x] exclusive open   [x] port names   [x] refused unopened   [x] queue sizes
//   [x] read time-outs   [x] reads that never wait   [x] frame   [x] any rate
//   [x] flow and lines   [x] DSR   [x] XON/XOFF   [x] modem status   [x] device gone
//   [ ] stalled writes   [x] settings put back   [x] last word whole
//   [ ] overlapped I/O
// A write blocks until the driver has taken the bytes, within the driver's
// own write time-outs, which the program leaves as they are. The error of an
// open that fails is kept for the user's line (port_failure_win32.cpp); so
// is a device that opened but whose properties, time-outs or line state
// cannot be read: no serial port, kept as ERROR_BAD_DEVICE. A name of a DOS
// device, disk or volume is refused so before any open (comm_paths.h).
// Close puts back the time-outs and line state the driver first reported
// (at the open's GetCommTimeouts and GetCommState), so a device that was not
// what the user meant is never left changed; after a write, only once
// cbOutQue is 0 and the last bytes have had their wire time. A read that
// never waits reads with time-outs that return at once (MAXDWORD interval,
// no totals), set at its first use and put back before the next CommRead.
// The clock and the sleep are platform/clock.h's.
#include <windows.h>

#include <cstring>

#include "platform/comm.h"
#include "platform/comm/comm_line_time.h"
#include "platform/comm/comm_open_failure.h"
#include "platform/comm/comm_paths.h"
#include "platform/comm/comm_win32_calls.h"

CommWin32Calls comm_win32_calls = {
    .create_file = CreateFileA,
    .close_handle = CloseHandle,
    .get_comm_properties = GetCommProperties,
    .setup_comm = SetupComm,
    .get_comm_timeouts = GetCommTimeouts,
    .set_comm_timeouts = SetCommTimeouts,
    .get_comm_state = GetCommState,
    .set_comm_state = SetCommState,
    .escape_comm_function = EscapeCommFunction,
    .get_comm_modem_status = GetCommModemStatus,
    .clear_comm_error = ClearCommError,
    .write_file = WriteFile,
    .read_file = ReadFile,
};

CommOpenFailure comm_open_failure;

// What an open port is here: the file handle, the path it was opened by and
// the settings the driver first reported, to put back at close.
struct FirstSettings {
  bool have_timeouts = false;
  COMMTIMEOUTS timeouts{};
  bool have_state = false;
  DCB state{};
};

static_assert(sizeof(FirstSettings) <= sizeof(CommSavedLine::bytes));

struct CommPort {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string path;
  FirstSettings first;  // put back at close
  COMMTIMEOUTS asked{};  // the time-outs CommSetTimeouts last set
  bool reads_at_once = false;  // the driver holds the time-outs of CommReadArrived instead
  LineTime line;  // for the close's wait
};

namespace {

HANDLE Win(CommPort* port) { return port->handle; }

// What the close can tell of the output: cbOutQue.
LineOutput Output(CommPort* port) {
  DWORD errors = 0;
  COMSTAT stat{};
  if (comm_win32_calls.clear_comm_error(Win(port), &errors, &stat) && stat.cbOutQue > 0)
    return LineOutput::QUEUED;
  return LineOutput::DRIVER_EMPTY;
}

// Puts the time-outs for the next read in place when the driver holds others.
bool ReadTimeouts(CommPort* port, bool at_once) {
  if (port->reads_at_once == at_once) return true;
  COMMTIMEOUTS timeouts = port->asked;
  if (at_once) {
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
  }
  if (!comm_win32_calls.set_comm_timeouts(Win(port), &timeouts)) return false;
  port->reads_at_once = at_once;
  return true;
}

// A device that opened, but answers none of the serial calls.
bool NoSerialPort(CommPort* port) {
  comm_open_failure = CommOpenFailure{port->path, ERROR_BAD_DEVICE};
  return false;
}

}  // namespace

std::string CommDevicePath(uint32_t port_number, const std::string& device_name) {
  return WindowsCommPath(port_number, device_name);
}

CommPort* CommOpen(const std::string& path, uint32_t access) {
  if (WindowsPathIsNoSerialPort(path)) {
    comm_open_failure = CommOpenFailure{path, ERROR_BAD_DEVICE};
    return nullptr;
  }
  DWORD rights = ((access & COMM_ACCESS_READ) != 0 ? GENERIC_READ : 0) |
                 ((access & COMM_ACCESS_WRITE) != 0 ? GENERIC_WRITE : 0);
  HANDLE handle =
      comm_win32_calls.create_file(path.c_str(), rights, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Kept at once: the caller sets the thread's last error value next.
    comm_open_failure = CommOpenFailure{path, static_cast<int>(GetLastError())};
    return nullptr;
  }
  CommPort* port = new CommPort;
  port->handle = handle;
  port->path = path;
  return port;
}

void CommClose(CommPort* port) {
  WaitForLineEmpty(port->line, Output, port);
  if (port->first.have_state) comm_win32_calls.set_comm_state(Win(port), &port->first.state);
  if (port->first.have_timeouts)
    comm_win32_calls.set_comm_timeouts(Win(port), &port->first.timeouts);
  comm_win32_calls.close_handle(Win(port));
  delete port;
}

bool CommGetProperties(CommPort* port, CommProperties* properties) {
  COMMPROP prop{};
  if (!comm_win32_calls.get_comm_properties(Win(port), &prop)) return NoSerialPort(port);
  properties->current_tx_queue = prop.dwCurrentTxQueue;
  properties->max_tx_queue = prop.dwMaxTxQueue;
  properties->current_rx_queue = prop.dwCurrentRxQueue;
  properties->max_rx_queue = prop.dwMaxRxQueue;
  return true;
}

bool CommSetupQueues(CommPort* port, uint32_t rx_bytes, uint32_t tx_bytes) {
  return comm_win32_calls.setup_comm(Win(port), rx_bytes, tx_bytes) != FALSE;
}

bool CommGetTimeouts(CommPort* port, CommTimeouts* timeouts) {
  COMMTIMEOUTS win{};
  if (!comm_win32_calls.get_comm_timeouts(Win(port), &win)) return NoSerialPort(port);
  if (!port->first.have_timeouts) {
    port->first.timeouts = win;
    port->first.have_timeouts = true;
  }
  timeouts->read_interval = win.ReadIntervalTimeout;
  timeouts->read_total_multiplier = win.ReadTotalTimeoutMultiplier;
  timeouts->read_total_constant = win.ReadTotalTimeoutConstant;
  timeouts->write_total_multiplier = win.WriteTotalTimeoutMultiplier;
  timeouts->write_total_constant = win.WriteTotalTimeoutConstant;
  return true;
}

bool CommSetTimeouts(CommPort* port, const CommTimeouts& timeouts) {
  COMMTIMEOUTS win{};
  win.ReadIntervalTimeout = timeouts.read_interval;
  win.ReadTotalTimeoutMultiplier = timeouts.read_total_multiplier;
  win.ReadTotalTimeoutConstant = timeouts.read_total_constant;
  win.WriteTotalTimeoutMultiplier = timeouts.write_total_multiplier;
  win.WriteTotalTimeoutConstant = timeouts.write_total_constant;
  if (!comm_win32_calls.set_comm_timeouts(Win(port), &win)) return false;
  port->asked = win;
  port->reads_at_once = false;
  return true;
}

bool CommGetState(CommPort* port, CommState* state) {
  DCB dcb{};
  dcb.DCBlength = state->length;
  if (!comm_win32_calls.get_comm_state(Win(port), &dcb)) return NoSerialPort(port);
  if (!port->first.have_state) {
    port->first.state = dcb;
    port->first.have_state = true;
  }
  state->length = dcb.DCBlength;
  state->baud_rate = dcb.BaudRate;
  state->binary = static_cast<uint8_t>(dcb.fBinary);
  state->parity_enable = static_cast<uint8_t>(dcb.fParity);
  state->outx_cts_flow = static_cast<uint8_t>(dcb.fOutxCtsFlow);
  state->outx_dsr_flow = static_cast<uint8_t>(dcb.fOutxDsrFlow);
  state->dtr_control = static_cast<uint8_t>(dcb.fDtrControl);
  state->dsr_sensitivity = static_cast<uint8_t>(dcb.fDsrSensitivity);
  state->tx_continue_on_xoff = static_cast<uint8_t>(dcb.fTXContinueOnXoff);
  state->out_x = static_cast<uint8_t>(dcb.fOutX);
  state->in_x = static_cast<uint8_t>(dcb.fInX);
  state->error_char_enable = static_cast<uint8_t>(dcb.fErrorChar);
  state->null_strip = static_cast<uint8_t>(dcb.fNull);
  state->rts_control = static_cast<uint8_t>(dcb.fRtsControl);
  state->abort_on_error = static_cast<uint8_t>(dcb.fAbortOnError);
  state->xon_lim = dcb.XonLim;
  state->xoff_lim = dcb.XoffLim;
  state->byte_size = dcb.ByteSize;
  state->parity = dcb.Parity;
  state->stop_bits = dcb.StopBits;
  state->xon_char = dcb.XonChar;
  state->xoff_char = dcb.XoffChar;
  state->error_char = dcb.ErrorChar;
  state->eof_char = dcb.EofChar;
  state->evt_char = dcb.EvtChar;
  return true;
}

bool CommSetState(CommPort* port, const CommState& state) {
  DCB dcb{};
  dcb.DCBlength = state.length;
  dcb.BaudRate = state.baud_rate;
  dcb.fBinary = state.binary & 1u;
  dcb.fParity = state.parity_enable & 1u;
  dcb.fOutxCtsFlow = state.outx_cts_flow & 1u;
  dcb.fOutxDsrFlow = state.outx_dsr_flow & 1u;
  dcb.fDtrControl = state.dtr_control & 3u;
  dcb.fDsrSensitivity = state.dsr_sensitivity & 1u;
  dcb.fTXContinueOnXoff = state.tx_continue_on_xoff & 1u;
  dcb.fOutX = state.out_x & 1u;
  dcb.fInX = state.in_x & 1u;
  dcb.fErrorChar = state.error_char_enable & 1u;
  dcb.fNull = state.null_strip & 1u;
  dcb.fRtsControl = state.rts_control & 3u;
  dcb.fAbortOnError = state.abort_on_error & 1u;
  dcb.XonLim = state.xon_lim;
  dcb.XoffLim = state.xoff_lim;
  dcb.ByteSize = state.byte_size;
  dcb.Parity = state.parity;
  dcb.StopBits = state.stop_bits;
  dcb.XonChar = state.xon_char;
  dcb.XoffChar = state.xoff_char;
  dcb.ErrorChar = state.error_char;
  dcb.EofChar = state.eof_char;
  dcb.EvtChar = state.evt_char;
  if (!comm_win32_calls.set_comm_state(Win(port), &dcb)) return false;
  NoteLineSettings(&port->line, state);
  return true;
}

bool CommRaiseDtr(CommPort* port) {
  return comm_win32_calls.escape_comm_function(Win(port), SETDTR) != FALSE;
}

bool CommGetModemStatus(CommPort* port, uint32_t* status) {
  DWORD lines = 0;
  if (!comm_win32_calls.get_comm_modem_status(Win(port), &lines)) return false;
  *status = lines;
  return true;
}

bool CommInputWaiting(CommPort* port, uint32_t* count) {
  DWORD errors = 0;
  COMSTAT stat{};
  if (!comm_win32_calls.clear_comm_error(Win(port), &errors, &stat)) return false;
  *count = stat.cbInQue;
  return true;
}

bool CommWrite(CommPort* port, const void* bytes, uint32_t count, uint32_t* written) {
  DWORD done = 0;
  int64_t began_us = LineNowUs();
  BOOL ok = comm_win32_calls.write_file(Win(port), bytes, count, &done, nullptr);
  *written = done;
  NoteLineWrite(&port->line, began_us, done);
  return ok != FALSE;
}

namespace {

// One ReadFile with the time-outs the read asks for.
bool Read(CommPort* port, bool at_once, void* buffer, uint32_t count, uint32_t* read) {
  *read = 0;
  if (!ReadTimeouts(port, at_once)) return false;
  DWORD done = 0;
  BOOL ok = comm_win32_calls.read_file(Win(port), buffer, count, &done, nullptr);
  *read = done;
  return ok != FALSE;
}

}  // namespace

bool CommRead(CommPort* port, void* buffer, uint32_t count, uint32_t* read) {
  return Read(port, false, buffer, count, read);
}

// cbInQue first, so that a quiet line costs one call and no time-outs change.
bool CommReadArrived(CommPort* port, void* buffer, uint32_t count, uint32_t* read) {
  *read = 0;
  uint32_t waiting = 0;
  if (!CommInputWaiting(port, &waiting)) return false;
  if (waiting == 0 || count == 0) return true;
  return Read(port, true, buffer, count, read);
}

CommSavedLine CommLineToPutBack(const CommPort* port) {
  CommSavedLine line;
  line.saved = port->first.have_timeouts || port->first.have_state;
  std::memcpy(line.bytes, &port->first, sizeof port->first);
  return line;
}

void CommPutBackInstead(CommPort* port, const CommSavedLine& line) {
  if (line.saved) std::memcpy(&port->first, line.bytes, sizeof port->first);
}

// The errors with which a write, or the ClearCommError or ReadFile of a read
// that never waits, fails once the device is gone: a USB port
// unplugged or its driver stopped (bad command, general failure, device
// removed, the request aborted), a handle the driver no longer serves
// (access denied, invalid handle), and not ready, which is what Wine reports
// for a device whose Unix end has gone (EIO). A write time-out is none of these.
bool CommDeviceGone() {
  switch (GetLastError()) {
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_REMOVED:
    case ERROR_OPERATION_ABORTED:
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_HANDLE:
    case ERROR_NOT_READY: return true;
    default: return false;
  }
}
