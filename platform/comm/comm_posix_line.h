// How the POSIX backend turns Win32-shaped line settings into termios flags:
// a plain function, so that every row of the mapping can be checked without
// a line that holds it (a pseudo-terminal keeps only 8 bits, no parity).
#pragma once
#include <termios.h>

#include "platform/comm.h"

// The c_cflag bits that the mapping decides; every other bit is the driver's.
constexpr tcflag_t POSIX_LINE_CFLAGS = CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS
#ifdef CMSPAR
                                       | CMSPAR
#endif
    ;
// The c_iflag bits that the mapping decides.
constexpr tcflag_t POSIX_LINE_IFLAGS = INPCK | IXON | IXOFF;

struct PosixLine {
  tcflag_t cflag = 0;  // within POSIX_LINE_CFLAGS
  tcflag_t iflag = 0;  // within POSIX_LINE_IFLAGS
  bool rts_up = false;
};

// False for what termios cannot make exactly: data bits other than 5 to 8,
// an unknown parity code (mark and space need CMSPAR), a stop code above 2,
// one and a half stop bits with 6 to 8 data bits and two with 5 (CSTOPB is
// one and a half at 5 bits, two otherwise).
bool PosixLineFor(const CommState& state, PosixLine* line);
