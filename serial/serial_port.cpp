// The serial port connection over platform/comm.h: the open sequence (queues,
// time-outs, line settings, DTR, modem waits), transfers, queries and close.
#include "serial/serial_port.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/clock.h"
#include "platform/last_error.h"

namespace {

// The Win32 DCB's size, which the line settings are read with.
constexpr uint32_t COMM_STATE_LENGTH = 28;
// What one read of the received bytes takes at most.
constexpr uint32_t INPUT_PIECE_BYTES = 4096;

ErrorCode Result(ErrorCode code) {
  SetLastErrorCode(code);
  return code;
}

uint32_t AccessRights(uint32_t access) {
  switch (access) {
    case ACCESS_NONE:
    case ACCESS_READ_WRITE: return COMM_ACCESS_READ | COMM_ACCESS_WRITE;
    case ACCESS_READ: return COMM_ACCESS_READ;
    case ACCESS_WRITE: return COMM_ACCESS_WRITE;
    default: return 0;
  }
}

uint32_t QueueBytes(uint32_t current, uint32_t maximum, uint32_t wanted) {
  if (wanted != 0) return wanted;
  if (current != 0) return current;
  if (maximum != 0) return maximum;
  return DEFAULT_QUEUE_BYTES;
}

ErrorCode SetupQueues(CommPort* handle, const SerialOptions& options) {
  CommProperties properties;
  if (!CommGetProperties(handle, &properties)) return ERR_QUERY;
  uint32_t rx =
      QueueBytes(properties.current_rx_queue, properties.max_rx_queue, options.rx_buffer_size);
  uint32_t tx =
      QueueBytes(properties.current_tx_queue, properties.max_tx_queue, options.tx_buffer_size);
  return CommSetupQueues(handle, rx, tx) ? ERR_OK : ERR_REFUSED;
}

// With CTS flow control the read interval time-out is the CTS time-out;
// otherwise the driver's time-outs are written back as they were.
ErrorCode SetupTimeouts(CommPort* handle, const SerialOptions& options) {
  CommTimeouts timeouts;
  if (!CommGetTimeouts(handle, &timeouts)) return ERR_QUERY;
  if (options.cts_timeout_ms != 0) {
    timeouts.read_interval = options.cts_timeout_ms;
    timeouts.read_total_multiplier = 0;
    timeouts.read_total_constant = 0;
  }
  return CommSetTimeouts(handle, timeouts) ? ERR_OK : ERR_REFUSED;
}

}  // namespace

void ApplyLineSettings(const SerialOptions& options, CommState* state) {
  state->baud_rate = options.baud_rate;
  state->binary = options.text_mode == 0 ? 1 : 0;
  state->parity_enable = options.parity_check & 1;
  state->outx_cts_flow = options.cts_timeout_ms != 0 ? 1 : 0;
  state->outx_dsr_flow = 0;
  state->dtr_control =
      options.dtr_control != 0 ? COMM_DTR_CONTROL_ENABLE : COMM_DTR_CONTROL_DISABLE;
  state->dsr_sensitivity = options.dsr_timeout_ms != 0 ? 1 : 0;
  state->out_x = 0;
  state->in_x = 0;
  state->null_strip = 0;
  state->abort_on_error = 0;
  state->rts_control =
      options.suppress_rts == 0 ? COMM_RTS_CONTROL_HANDSHAKE : COMM_RTS_CONTROL_DISABLE;
  state->byte_size = static_cast<uint8_t>(options.data_bits & 0xFF);
  static constexpr uint8_t PARITY_CODES[] = {COMM_NOPARITY, COMM_EVENPARITY, COMM_ODDPARITY,
                                             COMM_SPACEPARITY, COMM_MARKPARITY};
  if (options.parity < std::size(PARITY_CODES)) state->parity = PARITY_CODES[options.parity];
  static constexpr uint8_t STOP_CODES[] = {COMM_ONESTOPBIT, COMM_ONE5STOPBITS, COMM_TWOSTOPBITS};
  if (options.stop_bits < std::size(STOP_CODES)) state->stop_bits = STOP_CODES[options.stop_bits];
}

namespace {

ErrorCode SetupLine(CommPort* handle, const SerialOptions& options) {
  CommState state;
  state.length = COMM_STATE_LENGTH;
  if (!CommGetState(handle, &state)) return ERR_QUERY;
  ApplyLineSettings(options, &state);
  return CommSetState(handle, state) ? ERR_OK : ERR_REFUSED;
}

// A transfer that failed; asked at once, before anything else can change
// the reason, whether the device itself has gone.
ErrorCode TransferFailed(SerialPort* port) {
  if (CommDeviceGone()) port->device_gone = true;
  return Result(ERR_TRANSFER);
}

// Whole milliseconds of a clock reading, as the elapsed-time rule counts them.
int64_t WholeMs(double seconds) { return static_cast<int64_t>(seconds * 1000.0); }

}  // namespace

ErrorCode OpenSerialDevice(const PortSpec& spec, uint32_t mode, uint32_t access,
                           std::unique_ptr<SerialOptions>* options) {
  options->reset();
  std::unique_ptr<SerialOptions> parsed;
  ErrorCode code = ParsePortSpec(spec, &parsed);
  if (code != ERR_OK) return Result(code);
  if (mode == OPEN_MODE_RECORDS) access = ACCESS_READ_WRITE;
  code = OpenSerialPort(access, parsed.get());
  if (code != ERR_OK) {
    parsed.reset();
    return Result(code);
  }
  *options = std::move(parsed);
  return Result(ERR_OK);
}

void CloseSerialDevice(std::unique_ptr<SerialOptions> options) {
  if (options == nullptr) return;
  if (options->serial_port != nullptr) CloseSerialPort(std::move(options->serial_port));
  options.reset();  // device_name, then the record
}

ErrorCode OpenSerialPort(uint32_t access, SerialOptions* options) {
  if (options->ir_value != 0) return Result(ERR_REFUSED);
  uint32_t rights = AccessRights(access);
  // The path rule sees the number as given (port 0 has a rule of its own);
  // the port is recorded as port 1 then.
  OwnedCommPort handle(CommOpen(CommDevicePath(options->port_number, options->device_name), rights),
                       CommClose);
  if (handle == nullptr) return Result(ERR_CANNOT_OPEN);
  if (options->line_before.saved) CommPutBackInstead(handle.get(), options->line_before);

  ErrorCode code = SetupQueues(handle.get(), *options);
  if (code == ERR_OK) code = SetupTimeouts(handle.get(), *options);
  if (code == ERR_OK) code = SetupLine(handle.get(), *options);
  if (code == ERR_OK) CommRaiseDtr(handle.get());  // a port without DTR still works
  // The waits run even after a failure, and their failure is what is reported.
  if (!WaitForReadyLines(handle.get(), *options)) code = ERR_REFUSED;
  if (code != ERR_OK) {
    handle.reset();  // closed before the error value is set, which a close may change
    return Result(code);
  }
  if (!options->line_before.saved) options->line_before = CommLineToPutBack(handle.get());
  uint32_t port_number = options->port_number == 0 ? 1 : options->port_number;
  options->serial_port =
      std::make_unique<SerialPort>(SerialPort{std::move(handle), port_number, options});
  return Result(ERR_OK);
}

ErrorCode WriteSerialPort(SerialPort* port, const void* bytes, uint32_t count) {
  if (!WaitForReadyLines(port->handle.get(), *port->options)) return Result(ERR_TRANSFER);
  uint32_t written = 0;
  if (!CommWrite(port->handle.get(), bytes, count, &written)) return TransferFailed(port);
  return Result(written == count ? ERR_OK : ERR_TRANSFER);
}

ErrorCode ReadSerialPort(SerialPort* port, void* buffer, uint32_t* count) {
  if (!WaitForReadyLines(port->handle.get(), *port->options)) return Result(ERR_TRANSFER);
  uint32_t read = 0;
  if (!CommRead(port->handle.get(), buffer, *count, &read)) return Result(ERR_TRANSFER);
  *count = read;
  return Result(ERR_OK);
}

ErrorCode QuerySerialInput(SerialPort* port, uint64_t* count) {
  uint32_t waiting = 0;
  if (!CommInputWaiting(port->handle.get(), &waiting)) return Result(ERR_REFUSED);
  *count = waiting;
  return Result(ERR_OK);
}

int32_t SerialInputEnded(SerialPort* port) {
  uint64_t count = 0;
  if (QuerySerialInput(port, &count) != ERR_OK) return -1;
  return count == 0 ? 1 : 0;
}

ErrorCode TakeSerialInput(SerialPort* port, std::string* taken) {
  char buffer[INPUT_PIECE_BYTES];
  for (uint32_t total = 0; total < INPUT_PASS_LIMIT_BYTES;) {
    uint32_t count = 0;
    uint32_t wanted = std::min<uint32_t>(sizeof buffer, INPUT_PASS_LIMIT_BYTES - total);
    if (!CommReadArrived(port->handle.get(), buffer, wanted, &count)) return TransferFailed(port);
    if (count == 0) break;
    taken->append(buffer, count);
    total += count;
  }
  return Result(ERR_OK);
}

ErrorCode CloseSerialPort(std::unique_ptr<SerialPort> port) {
  port->handle.reset();
  port.reset();
  return Result(ERR_OK);
}

bool WaitForReadyLines(CommPort* handle, const SerialOptions& options) {
  if (options.cd_timeout_ms != 0 &&
      !WaitForModemLine(handle, COMM_MS_RLSD_ON, options.cd_timeout_ms)) {
    return false;
  }
  if (options.dsr_timeout_ms == 0) return true;
  return WaitForModemLine(handle, COMM_MS_DSR_ON, options.dsr_timeout_ms);
}

bool WaitForModemLine(CommPort* handle, uint32_t status_bit, uint32_t timeout_ms) {
  int64_t start_ms = WholeMs(MonotonicSeconds());
  uint32_t status = 0;
  if (!CommGetModemStatus(handle, &status)) return false;
  for (;;) {
    // Unsigned 32-bit milliseconds, so the count stays right across a wrap.
    uint32_t elapsed_ms = static_cast<uint32_t>(static_cast<uint64_t>(WholeMs(MonotonicSeconds())) -
                                                static_cast<uint64_t>(start_ms));
    if (elapsed_ms > timeout_ms) return (status & status_bit) != 0;
    if ((status & status_bit) != 0) return true;
    // One read a millisecond: the wait sees the line within a millisecond of
    // its coming up, and sleeps in between.
    SleepMs(1);
    if (!CommGetModemStatus(handle, &status)) return false;
  }
}
