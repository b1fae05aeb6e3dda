// The termios flags for a set of Win32-shaped line settings, and the rate.
#include "platform/comm/comm_posix_line.h"

#include <sys/ioctl.h>

#include <cerrno>

// Translates Win32-shaped line settings into termios flags, and reads, saves, sets and restores
// those flags and the rate on an open descriptor. PosixLineFor is pure mapping and touches no
// descriptor, while SetPosixLine takes a termios its caller has already filled in. On Linux the
// saving, restoring and rate reading prefer termios2 and fall back on plain termios. The string
// below is shared state: each SetPosixLine call clears it first, so a refusal must be read before
// the next call.
std::string posix_line_refusal;

namespace {

struct SpeedCode {
  uint32_t rate;
  speed_t code;
};

// Searched both ways, rate to code and code to rate, because a B* code need not equal its rate.
constexpr SpeedCode SPEED_CODES[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},   {576000, B576000},   {921600, B921600},   {1000000, B1000000},
    {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000},
    {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
#endif
};

bool StandardSpeed(uint32_t rate, speed_t* code) {
  for (const SpeedCode& entry : SPEED_CODES) {
    if (entry.rate == rate) {
      *code = entry.code;
      return true;
    }
  }
  return false;
}

uint32_t PlainRate(const termios& line) {
  speed_t code = cfgetospeed(&line);
  for (const SpeedCode& entry : SPEED_CODES) {
    if (entry.code == code) return entry.rate;
  }
#ifdef __linux__
  return 0;  // BOTHER: a rate only termios2 can tell
#else
  return static_cast<uint32_t>(code);  // BSD speeds are the rates themselves
#endif
}

#ifdef __linux__
// How a system without termios2 answers it: qemu's user mode ENOSYS, WSL1
// and sandboxes ENOTTY or EINVAL. A driver refusing a setting says otherwise.
bool Termios2Refused() { return errno == ENOTTY || errno == EINVAL || errno == ENOSYS; }

// Reads the settings back from the line and changes only the rate, so it must run after the
// tcsetattr in SetPosixLine, or the other settings would be the old ones.
bool SetOtherRate(int fd, uint32_t rate) {
  termios2 line{};
  if (ioctl(fd, TCGETS2, &line) != 0) return false;
  // The input rate has its own code field, IBSHIFT bits up; old bits left in either field would
  // mix with BOTHER into a different code.
  line.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  line.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  line.c_ispeed = rate;
  line.c_ospeed = rate;
  return ioctl(fd, TCSETS2, &line) == 0;
}
#else
// With no termios2 here, a failed rate counts as the line's own refusal and posix_line_refusal
// stays empty.
bool Termios2Refused() { return false; }

bool SetOtherRate(int fd, uint32_t rate) {
  termios line{};
  if (tcgetattr(fd, &line) != 0) return false;
  if (cfsetspeed(&line, static_cast<speed_t>(rate)) != 0) return false;
  return tcsetattr(fd, TCSANOW, &line) == 0;
}
#endif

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
    // The flag is written even when the size rules it out, so only the return value tells whether
    // it counts: 8 data bits give CSTOPB and false.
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
  // All three checks come before the first write to *line, so a refused state leaves the caller's
  // struct untouched.
  if (!CharacterSize(state.byte_size, &size) || !ParityFlags(state.parity, &parity) ||
      !StopFlag(state.stop_bits, state.byte_size, &stop)) {
    return false;
  }
  *line = PosixLine{};
  // For example 8 data bits, even parity, one stop bit and CTS flow give CS8 | PARENB | CRTSCTS.
  line->cflag = size | parity | stop | (state.outx_cts_flow != 0 ? CRTSCTS : 0);
  // Parity bits follow the parity code alone; parity_enable only decides whether incoming ones are
  // checked.
  if (state.parity_enable != 0 && parity != 0) line->iflag |= INPCK;
  if (state.out_x != 0) line->iflag |= IXON;
  if (state.in_x != 0) line->iflag |= IXOFF;
  line->rts_up = state.rts_control != COMM_RTS_CONTROL_DISABLE;
  return true;
}

bool SavePosixLine(int fd, PosixSavedLine* line) {
  *line = PosixSavedLine{};
  if (tcgetattr(fd, &line->plain) != 0) return false;
#ifdef __linux__
  // Failure here is not an error: whole stays false and the restore uses the plain copy taken
  // above.
  line->whole = ioctl(fd, TCGETS2, &line->kernel) == 0;
#endif
  return true;
}

void RestorePosixLine(int fd, const PosixSavedLine& line) {
#ifdef __linux__
  if (line.whole && ioctl(fd, TCSETS2, &line.kernel) == 0) return;
#endif
  tcsetattr(fd, TCSANOW, &line.plain);
}

uint32_t PosixLineRate(int fd) {
#ifdef __linux__
  termios2 whole{};
  if (ioctl(fd, TCGETS2, &whole) == 0) return whole.c_ospeed;
  // Only a system without termios2 goes on to plain termios; any other error means the rate cannot
  // be read.
  if (!Termios2Refused()) return 0;
#endif
  termios line{};
  if (tcgetattr(fd, &line) != 0) return 0;
  return PlainRate(line);
}

// A B* rate goes in with the rest; any other after it, through termios2.
bool SetPosixLine(int fd, termios* line, uint32_t rate) {
  posix_line_refusal.clear();
  speed_t code = 0;
  bool standard = StandardSpeed(rate, &code);
  if (standard && (cfsetispeed(line, code) != 0 || cfsetospeed(line, code) != 0)) return false;
  if (tcsetattr(fd, TCSANOW, line) != 0) return false;
  // 250000 is not in the table, so it takes this second step; if that fails, the flags set above
  // are already on the line.
  if (standard || SetOtherRate(fd, rate)) return true;
  if (Termios2Refused())
    posix_line_refusal = "this system cannot set " + std::to_string(rate) + " baud";
  return false;
}
