// Win32 serial backend of platform/comm.h: each verb is one communications call.
// Needs: kernel32 (CreateFileA and the Comm* calls), called through the table
//   of comm_win32_calls.h.
// The serial checklist, the same rows in comm_posix.cpp:
//   [x] exclusive open: another program, or a second hoverlink, cannot share the port
//   [x] the port names of the platform (COMn; /dev paths and names below /dev)
//   [x] queue sizes asked of the driver (SetupComm)
//   [x] read time-outs as COMMTIMEOUTS says
//   [x] data bits, parity (mark and space too) and stop bits, refused when not exact
//   [x] any rate the driver takes
//   [x] CTS output flow; RTS held off or used for handshaking; DTR raised
//   [x] DSR output flow and sensitivity
//   [x] XON/XOFF limits, error, event and end characters
//   [x] modem status (carrier, DSR, CTS, ring) and the input count
//   [x] a write that finds the device gone told from one on a slow line
//   [ ] writes give up after about a second on a line that takes nothing
//   [ ] overlapped I/O, comm events, the line-error flags
// A write blocks until the driver has taken the bytes, within the driver's
// own write time-outs, which the program leaves as they are. The error of an
// open that fails is kept for the user's line (port_failure_win32.cpp); so
// is a device that opened but whose properties, time-outs or line state
// cannot be read: no serial port, kept as ERROR_BAD_DEVICE. A name of a DOS
// device, disk or volume is refused so before any open (comm_paths.h).
// Close puts back the time-outs and line state the driver first reported,
// so a device that was not what the user meant is never left changed.
#include <windows.h>

#include "platform/comm.h"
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
struct CommPort {
  HANDLE handle;
  std::string path;
  bool have_timeouts = false;
  COMMTIMEOUTS first_timeouts{};
  bool have_state = false;
  DCB first_state{};
};

namespace {

HANDLE Win(CommPort* port) { return port->handle; }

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
  return new CommPort{handle, path};
}

void CommClose(CommPort* port) {
  if (port->have_state) comm_win32_calls.set_comm_state(Win(port), &port->first_state);
  if (port->have_timeouts) comm_win32_calls.set_comm_timeouts(Win(port), &port->first_timeouts);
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
  if (!port->have_timeouts) {
    port->first_timeouts = win;
    port->have_timeouts = true;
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
  return comm_win32_calls.set_comm_timeouts(Win(port), &win) != FALSE;
}

bool CommGetState(CommPort* port, CommState* state) {
  DCB dcb{};
  dcb.DCBlength = state->length;
  if (!comm_win32_calls.get_comm_state(Win(port), &dcb)) return NoSerialPort(port);
  if (!port->have_state) {
    port->first_state = dcb;
    port->have_state = true;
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
  return comm_win32_calls.set_comm_state(Win(port), &dcb) != FALSE;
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
  BOOL ok = comm_win32_calls.write_file(Win(port), bytes, count, &done, nullptr);
  *written = done;
  return ok != FALSE;
}

bool CommRead(CommPort* port, void* buffer, uint32_t count, uint32_t* read) {
  DWORD done = 0;
  BOOL ok = comm_win32_calls.read_file(Win(port), buffer, count, &done, nullptr);
  *read = done;
  return ok != FALSE;
}

// The errors with which a write fails once the device is gone: a USB port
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
