// How the POSIX backend turns Win32-shaped line settings into termios flags:
// a plain function, so that every row of the mapping can be checked without
// a line that holds it (a pseudo-terminal keeps only 8 bits, no parity).
// And the line's rate and its settings saved whole: on Linux through the
// kernel's termios2, which holds a rate without a B* constant too, else, or
// where the system refuses termios2 (qemu's user mode, WSL1, some
// sandboxes), through plain termios, which has the B* rates only.
#pragma once
#ifdef __linux__
// The kernel's header also defines a struct termios of its own, kept out of
// the way of the C library's: this header comes before <termios.h>.
#define termios kernel_termios
#include <asm/termbits.h>
#undef termios
#endif
#include <termios.h>

#include <cstdint>
#include <string>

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

// A line's settings as they were before the open, rates included.
struct PosixSavedLine {
#ifdef __linux__
  bool whole = false;  // kernel holds them, a rate without a B* constant too
  termios2 kernel{};
#endif
  termios plain{};
};
bool SavePosixLine(int fd, PosixSavedLine* line);
void RestorePosixLine(int fd, const PosixSavedLine& line);

// The line's output rate in bits per second; 0 when it cannot be read.
uint32_t PosixLineRate(int fd);

// Sets the line to `line` at `rate`; false when the line refused. When the
// system cannot set that rate at all, posix_line_refusal says so, in a few
// words ("this system cannot set 250000 baud"); else it is empty.
bool SetPosixLine(int fd, termios* line, uint32_t rate);
extern std::string posix_line_refusal;
