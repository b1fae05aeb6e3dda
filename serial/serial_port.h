// The serial port connection: opening, transfers, queries and closing.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "serial/error_code.h"
#include "serial/port_spec.h"
#include "serial/serial_options.h"

constexpr uint32_t DEFAULT_QUEUE_BYTES = 16384;
// The most one TakeSerialInput takes: at a pass every 100 ms, 640 kB/s, over
// six times what a board sends at 1,000,000 baud.
constexpr uint32_t INPUT_PASS_LIMIT_BYTES = 65536;
constexpr uint32_t OPEN_MODE_RECORDS = 1;  // fixed-length records: becomes a byte stream
constexpr uint32_t ACCESS_NONE = 0;
constexpr uint32_t ACCESS_READ = 1;
constexpr uint32_t ACCESS_WRITE = 2;
constexpr uint32_t ACCESS_READ_WRITE = 3;

// Every operation returning an ErrorCode also leaves it as the calling
// thread's last error value.

// Parses the text and opens the port it names. On ERR_OK *options holds the
// open port (options->serial_port); on any other code nothing stays open or
// allocated and *options is null.
ErrorCode OpenSerialDevice(const PortSpec& spec, uint32_t mode, uint32_t access,
                           std::unique_ptr<SerialOptions>* options);
// Closes the port of an open device, then releases its name and record.
void CloseSerialDevice(std::unique_ptr<SerialOptions> options);

// Opens the OS port that the parsed options name (port_number, device_name);
// on ERR_OK options->serial_port holds it. The first open keeps the line's
// settings as they were in options->line_before; a later one (a reopen after
// an unplug) puts those back at its close, not what it found.
ErrorCode OpenSerialPort(uint32_t access, SerialOptions* options);
// A failure because the device is gone also sets port->device_gone; the port
// stays open until its owner closes it. So does TakeSerialInput's.
ErrorCode WriteSerialPort(SerialPort* port, const void* bytes, uint32_t count);
// count: in, the bytes wanted; out, the bytes read.
ErrorCode ReadSerialPort(SerialPort* port, void* buffer, uint32_t* count);
ErrorCode QuerySerialInput(SerialPort* port, uint64_t* count);
// 1 when no received byte waits, 0 when some do, -1 when the query failed.
int32_t SerialInputEnded(SerialPort* port);
// Appends to *taken what the line holds, reading until it holds nothing or
// INPUT_PASS_LIMIT_BYTES have been taken, and never waits: bytes another
// reader of the line took first are simply not there. A failed read ends it
// with what it took: a line that has hung up fails so on every pass, the
// pointer at rest or not.
ErrorCode TakeSerialInput(SerialPort* port, std::string* taken);
// Closes the handle and releases the SerialPort, which the caller hands over
// (std::move(options->serial_port)); always ERR_OK.
ErrorCode CloseSerialPort(std::unique_ptr<SerialPort> port);

// The line settings of the options over the state the driver reported;
// fields not named by the options keep the driver's values.
void ApplyLineSettings(const SerialOptions& options, CommState* state);

// True when the modem lines the options wait for are up (carrier, then DSR).
bool WaitForReadyLines(CommPort* handle, const SerialOptions& options);
// True when the status bit was seen on within timeout_ms.
bool WaitForModemLine(CommPort* handle, uint32_t status_bit, uint32_t timeout_ms);
