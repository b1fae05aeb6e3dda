#include "platform/comm/comm_line_time.h"

#include <algorithm>
#include <cmath>

#include "platform/clock.h"

void NoteLineSettings(LineTime* line, const CommState& state) {
  line->baud_rate = state.baud_rate;
  uint32_t parity_bits = state.parity != COMM_NOPARITY ? 1 : 0;
  uint32_t stop_half_bits = state.stop_bits == COMM_TWOSTOPBITS    ? 4
                            : state.stop_bits == COMM_ONE5STOPBITS ? 3
                                                                   : 2;
  line->half_bits = 2 * (1 + state.byte_size + parity_bits) + stop_half_bits;
}

int64_t LineNowUs() { return std::llround(MonotonicSeconds() * 1e6); }

int64_t WireUs(const LineTime& line, uint32_t count) {
  if (line.baud_rate == 0) return 0;
  uint64_t half_bits_us = static_cast<uint64_t>(count) * line.half_bits * 1000000u;
  uint64_t per = 2ull * line.baud_rate;
  return static_cast<int64_t>((half_bits_us + per - 1) / per);
}

void NoteLineWrite(LineTime* line, int64_t began_us, uint32_t count) {
  if (count == 0) return;
  line->written = true;
  // Bytes queued behind earlier ones start when those have gone.
  line->sent_by_us = std::max(line->sent_by_us, began_us) + WireUs(*line, count);
}

void WaitForLineEmpty(const LineTime& line, LineOutput (*output)(CommPort*), CommPort* port) {
  if (!line.written) return;
  int64_t limit_us = LineNowUs() + int64_t{LINE_EMPTY_LIMIT_MS} * 1000;
  bool queued = false;
  for (;;) {
    LineOutput now = output(port);
    if (now == LineOutput::SENT) return;
    if (now == LineOutput::DRIVER_EMPTY) break;
    queued = true;
    if (LineNowUs() >= limit_us) return;
    SleepMs(1);
  }
  // What the driver last handed on is on the wire or in a FIFO: it has gone a
  // FIFO's wire time after the later of its own wire time and that hand-over.
  int64_t handed_on_us = queued ? LineNowUs() : 0;
  int64_t empty_us = std::max(line.sent_by_us, handed_on_us) + WireUs(line, LINE_FIFO_BYTES);
  int64_t left_us = std::min(empty_us, limit_us) - LineNowUs();
  if (left_us > 0) SleepMs(static_cast<uint32_t>((left_us + 999) / 1000));
}
