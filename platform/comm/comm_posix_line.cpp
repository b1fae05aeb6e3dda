// The termios flags for a set of Win32-shaped line settings.
#include "platform/comm/comm_posix_line.h"

namespace {

bool CharacterSize(uint8_t byte_size, tcflag_t* flag) {
  switch (byte_size) {
    case 5: *flag = CS5; return true;
    case 6: *flag = CS6; return true;
    case 7: *flag = CS7; return true;
    case 8: *flag = CS8; return true;
    default: return false;
  }
}

bool ParityFlags(uint8_t parity, tcflag_t* flags) {
  switch (parity) {
    case COMM_NOPARITY: *flags = 0; return true;
    case COMM_ODDPARITY: *flags = PARENB | PARODD; return true;
    case COMM_EVENPARITY: *flags = PARENB; return true;
#ifdef CMSPAR
    case COMM_MARKPARITY: *flags = PARENB | PARODD | CMSPAR; return true;
    case COMM_SPACEPARITY: *flags = PARENB | CMSPAR; return true;
#endif
    default: return false;
  }
}

// CSTOPB gives one and a half stop bits at 5 data bits and two above, so
// each stop code holds at only some sizes, as a Win32 driver refuses the rest.
bool StopFlag(uint8_t stop_bits, uint8_t byte_size, tcflag_t* flag) {
  switch (stop_bits) {
    case COMM_ONESTOPBIT: *flag = 0; return true;
    case COMM_ONE5STOPBITS: *flag = CSTOPB; return byte_size == 5;
    case COMM_TWOSTOPBITS: *flag = CSTOPB; return byte_size != 5;
    default: return false;
  }
}

}  // namespace

bool PosixLineFor(const CommState& state, PosixLine* line) {
  tcflag_t size = 0;
  tcflag_t parity = 0;
  tcflag_t stop = 0;
  if (!CharacterSize(state.byte_size, &size) || !ParityFlags(state.parity, &parity) ||
      !StopFlag(state.stop_bits, state.byte_size, &stop)) {
    return false;
  }
  *line = PosixLine{};
  line->cflag = size | parity | stop | (state.outx_cts_flow != 0 ? CRTSCTS : 0);
  if (state.parity_enable != 0 && parity != 0) line->iflag |= INPCK;
  if (state.out_x != 0) line->iflag |= IXON;
  if (state.in_x != 0) line->iflag |= IXOFF;
  line->rts_up = state.rts_control != COMM_RTS_CONTROL_DISABLE;
  return true;
}
