// How long a line takes to send bytes, and the close's wait for the last of
// them: one rule for both serial backends, over platform/clock.h.
#pragma once
#include <cstdint>

#include "platform/comm.h"

// What may still be on its way once the driver's queue is empty: a 16550's
// transmit FIFO (a USB-serial chip's buffer is drained at the same rate).
constexpr uint32_t LINE_FIFO_BYTES = 16;
// The longest a close waits for the line to empty, so that a line that never
// drains still lets the program end.
constexpr uint32_t LINE_EMPTY_LIMIT_MS = 1000;

// What a backend notes of its line for that wait.
struct LineTime {
  uint32_t baud_rate = 0;  // 0 until settings are made: no wire time
  uint32_t half_bits = 20;  // one character on the wire: start, data, parity, stop
  bool written = false;
  int64_t sent_by_us = 0;  // when the last byte written has left, had each gone straight out
};

// From the settings a CommSetState made.
void NoteLineSettings(LineTime* line, const CommState& state);
// After a write of count bytes that began at began_us (LineNowUs).
void NoteLineWrite(LineTime* line, int64_t began_us, uint32_t count);
// The clock of MonotonicSeconds in whole microseconds.
int64_t LineNowUs();
// Microseconds, rounded up, that count bytes take on the wire.
int64_t WireUs(const LineTime& line, uint32_t count);

// What a backend can tell of its output.
enum class LineOutput {
  QUEUED,  // the driver still holds bytes (or the transmitter reports busy)
  DRIVER_EMPTY,  // the driver's queue is empty; a FIFO may hold the last bytes
  SENT,  // the transmitter itself reports empty: nothing is left anywhere
};

// The close's wait: when the port has written anything, asks output(port)
// once a millisecond until the driver's queue is empty, then waits until the
// last bytes written and a FIFO's worth after them have had their wire time.
// SENT ends it at once. Never longer than LINE_EMPTY_LIMIT_MS.
void WaitForLineEmpty(const LineTime& line, LineOutput (*output)(CommPort*), CommPort* port);
