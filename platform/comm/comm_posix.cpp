// POSIX serial backend of platform/comm.h over termios (Linux; macOS/BSD in mind).
// Needs: <termios.h>, ioctl, poll, flock; Linux termios2 for non-standard rates.
// The backend's checklist (platform/comm.h):
//   [x] exclusive open
//   [x] port names
//   [x] refused unopened, and another session's terminal as in use
//   [ ] queue sizes
//   [x] read time-outs
//   [x] reads that never wait
//   [x] frame
//   [x] any rate
//   [x] flow and lines
//   [ ] DSR
//   [ ] XON/XOFF
//   [x] modem status
//   [x] device gone
//   [x] stalled writes
//   [x] settings put back
//   [x] last word whole
//   [ ] overlapped I/O
//
// How the Win32-shaped calls map:
// - Naming: port n >= 1 is /dev/ttyS(n-1); port 0 opens a name starting with
//   "/" as written (/dev/ttyACM0, a pseudo-terminal), COM: and COM0: the
//   first port, /dev/ttyS0, and any other name below /dev (ttyACM0,
//   serial/by-id/...), never climbing out with "..". Only character devices open,
//   and of the terminals only those that may be serial lines: by device
//   numbers, the consoles, pseudo-terminal masters and the user's own
//   terminal (the controlling one, and any on descriptors 0 to 2, whatever
//   name reaches it) are refused unopened; so is the controlling terminal of
//   any other session (Linux: by each /proc/PID/stat that can be read), as
//   in use as a terminal. A pseudo-terminal no session holds is a line.
// - Opening: the rights asked (read and write: O_RDWR) with O_NOCTTY,
//   O_CLOEXEC and O_NONBLOCK so a missing carrier cannot hold the open, then
//   blocking I/O. flock(LOCK_EX|LOCK_NB) and TIOCEXCL stand for
//   share mode 0; a held port, a missing path, no rights or a path that is no
//   terminal cannot be opened, and why is kept for the user's line
//   (port_failure_posix.cpp).
// - Line: raw, no byte translated either way (the binary flag has nothing to
//   switch), CLOCAL|CREAD, data bits, parity (space/mark with CMSPAR), stop
//   bits as CSTOPB: one and a half only at 5 data bits, two only above
//   (comm_posix_line.cpp). Every setting is read back; one the driver did
//   not take refuses the whole state.
// - Speed: the B* constant where one fits, else Linux termios2 with BOTHER,
//   else (BSD) the number itself; the rate read back must be the rate asked.
//   Where the system refuses termios2, the B* rates only (comm_posix_line.cpp).
// - Flow and lines: CRTSCTS only for CTS output flow. RTS up unless its
//   control is disabled; DTR control has no termios switch, DTR is raised
//   explicitly. A pseudo-terminal has no modem lines: those ioctls fail there.
// - Close: the line settings read at the first CommGetState (as on Windows)
//   are put back once the line is empty: TIOCOUTQ at 0, then the transmitter
//   empty where TIOCSERGETLSR tells it, else the wire time of the last bytes
//   and a FIFO's worth (comm_line_time.h); within about a second.
// - Reads that never wait: a non-blocking read for the duration, so bytes that
//   another reader of the tty took first leave it with less, never waiting.
// - Time-outs: kept for each open port and honoured by reads through poll().
// - Queues: the driver's are used; none is reported, setting them succeeds.
// - Modem status: TIOCMGET, carrier/DSR/CTS/ring onto the MS_* bits.
// - Writes: return once the driver has queued every byte (no drain), within
//   about a second; a hung-up line fails at once and on every later write.
//   A line that took nothing for a whole second is stalled: later writes
//   only look for room and fail at once without it, so a board that stops
//   reading costs the program one wait, not one for every write.
//   Only terminals open, so a write never raises SIGPIPE.
// - A lost device: EIO, ENXIO, ENODEV or a hang-up from a write or a read
//   that never waits, and a read of 0 (an unplugged USB board, the far end
//   of a pseudo-terminal closed); a full line is not.
// First: the kernel's termios2 (Linux) goes in before the C library's termios.
#include "platform/comm/comm_posix_line.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/comm.h"
#include "platform/comm/comm_line_time.h"
#include "platform/comm/comm_open_failure.h"
#include "platform/comm/comm_paths.h"
#include "platform/comm/comm_posix.h"

// What an open port is here: the descriptor and what termios has no home for.
struct CommPort {
  int fd = -1;
  CommTimeouts timeouts{};
  bool stalled = false;  // the last write found no room in a whole wait
  bool have_before = false;
  PosixSavedLine before{};  // the settings to put back at close
  LineTime line;  // for the close's wait
};

static_assert(sizeof(PosixSavedLine) <= sizeof(CommSavedLine::bytes));

#ifdef __linux__
bool ProcessTerminal(const char* stat_path, dev_t* device) {
  FILE* file = std::fopen(stat_path, "re");
  if (file == nullptr) return false;
  char text[1024] = {};
  size_t length = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[length] = '\0';
  const char* after_name = std::strrchr(text, ')');  // the name may hold spaces and ')'
  unsigned int tty_nr = 0;
  if (after_name == nullptr || std::sscanf(after_name + 1, " %*c %*d %*d %*d %u", &tty_nr) != 1 ||
      tty_nr == 0) {
    return false;
  }
  *device = makedev((tty_nr >> 8) & 0xFFFu, (tty_nr & 0xFFu) | ((tty_nr >> 12) & 0xFFF00u));
  return true;
}
#endif

namespace {

constexpr int WRITE_LIMIT_MS = 1000;
constexpr uint32_t MAXDWORD_MS = 0xFFFFFFFFu;

int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The milliseconds left before deadline_ms, as a poll() time-out.
int MsLeft(int64_t deadline_ms) {
  return static_cast<int>(std::clamp<int64_t>(deadline_ms - NowMs(), 0, INT_MAX));
}

void SleepOneMs() {
  timespec pause{0, 1000000L};
  nanosleep(&pause, nullptr);
}

bool SetModemLine(int fd, int line, bool up) {
  return ioctl(fd, up ? TIOCMBIS : TIOCMBIC, &line) == 0;
}

#ifdef __linux__
bool ControllingTerminal(dev_t* device) { return ProcessTerminal("/proc/self/stat", device); }

// Whether any session has the device as its controlling terminal (a shell
// in a terminal window, a getty on a serial console), by every process
// whose stat can be read: bytes written there would land in that session.
bool IsSessionTerminal(dev_t device) {
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return false;
  bool found = false;
  dirent* entry = nullptr;
  while (!found && (entry = readdir(processes)) != nullptr) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    std::string stat_path = std::string("/proc/") + entry->d_name + "/stat";
    dev_t terminal = 0;
    found = ProcessTerminal(stat_path.c_str(), &terminal) && terminal == device;
  }
  closedir(processes);
  return found;
}
#else
bool ControllingTerminal(dev_t*) { return false; }
bool IsSessionTerminal(dev_t) { return false; }
#endif

// The user's own terminal, by device numbers: it is no line to a board,
// whatever name it is reached by (/dev/pts/N, /proc/self/fd/0).
bool IsUsersTerminal(dev_t device) {
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat held {};
    if (fstat(fd, &held) == 0 && S_ISCHR(held.st_mode) && held.st_rdev == device && isatty(fd))
      return true;
  }
  dev_t controlling = 0;
  return ControllingTerminal(&controlling) && controlling == device;
}

// What the close can tell of the line's output.
LineOutput Output(CommPort* port) {
  int queued = 0;
  if (ioctl(port->fd, TIOCOUTQ, &queued) == 0 && queued > 0) return LineOutput::QUEUED;
#ifdef TIOCSERGETLSR
  unsigned int status = 0;
  if (ioctl(port->fd, TIOCSERGETLSR, &status) == 0) {
    return (status & TIOCSER_TEMT) != 0 ? LineOutput::SENT : LineOutput::QUEUED;
  }
#endif
  return LineOutput::DRIVER_EMPTY;
}

// Keeps why the open failed, for the user, and closes what it had opened.
CommPort* OpenFailed(const std::string& path, int error, int fd) {
  comm_open_failure = CommOpenFailure{path, error};
  if (fd >= 0) close(fd);
  return nullptr;
}

}  // namespace

CommOpenFailure comm_open_failure;

std::string CommDevicePath(uint32_t port_number, const std::string& device_name) {
  return PosixCommPath(port_number, device_name);
}

CommPort* CommOpen(const std::string& path, uint32_t access) {
  int mode = O_RDONLY;
  if ((access & COMM_ACCESS_WRITE) != 0) {
    mode = (access & COMM_ACCESS_READ) != 0 ? O_RDWR : O_WRONLY;
  }
  // Only a character device is opened at all: opening anything else (a
  // FIFO, a disk) can have effects of its own.
  struct stat device {};
  if (stat(path.c_str(), &device) != 0) return OpenFailed(path, errno, -1);
  if (!S_ISCHR(device.st_mode) ||
      PosixDeviceIsNoSerialLine(major(device.st_rdev), minor(device.st_rdev)) ||
      IsUsersTerminal(device.st_rdev)) {
    return OpenFailed(path, ENOTTY, -1);
  }
  if (IsSessionTerminal(device.st_rdev)) return OpenFailed(path, COMM_IN_USE_AS_TERMINAL, -1);
  int fd = open(path.c_str(), mode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return OpenFailed(path, errno, -1);
  int flags = fcntl(fd, F_GETFL);
  // isatty first: the terminal ioctls below mean something else to other devices.
  if (!isatty(fd)) return OpenFailed(path, ENOTTY, fd);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return OpenFailed(path, errno, fd);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return OpenFailed(path, EWOULDBLOCK, fd);
  if (ioctl(fd, TIOCEXCL) != 0) return OpenFailed(path, errno, fd);
  CommPort* port = new CommPort;
  port->fd = fd;
  return port;
}

void CommClose(CommPort* port) {
  if (port == nullptr) return;
  // The last bytes go out at the rate they were sent with, unless the line
  // takes nothing.
  WaitForLineEmpty(port->line, Output, port);
  if (port->have_before) RestorePosixLine(port->fd, port->before);
  ioctl(port->fd, TIOCNXCL);  // the next program may open the line again
  close(port->fd);
  delete port;
}

int PosixCommFd(const CommPort* port) { return port != nullptr ? port->fd : -1; }

CommSavedLine CommLineToPutBack(const CommPort* port) {
  CommSavedLine line;
  if (port == nullptr || !port->have_before) return line;
  line.saved = true;
  std::memcpy(line.bytes, &port->before, sizeof port->before);
  return line;
}

void CommPutBackInstead(CommPort* port, const CommSavedLine& line) {
  if (port == nullptr || !line.saved) return;
  std::memcpy(&port->before, line.bytes, sizeof port->before);
  port->have_before = true;
}

bool CommGetProperties(CommPort* port, CommProperties* properties) {
  if (port == nullptr) return false;
  *properties = CommProperties{};
  return true;
}

bool CommSetupQueues(CommPort* port, uint32_t, uint32_t) { return port != nullptr; }

bool CommGetTimeouts(CommPort* port, CommTimeouts* timeouts) {
  if (port == nullptr) return false;
  *timeouts = port->timeouts;
  return true;
}

bool CommSetTimeouts(CommPort* port, const CommTimeouts& timeouts) {
  if (port == nullptr) return false;
  port->timeouts = timeouts;
  return true;
}

bool CommGetState(CommPort* port, CommState* state) {
  int fd = PosixCommFd(port);
  termios line{};
  if (fd < 0 || tcgetattr(fd, &line) != 0) return false;
  // The first report is the line as it was before the program changed it.
  if (!port->have_before) port->have_before = SavePosixLine(fd, &port->before);
  uint32_t length = state->length;
  *state = CommState{};
  state->length = length;
  state->baud_rate = PosixLineRate(fd);
  state->binary = 1;
  state->parity_enable = (line.c_iflag & INPCK) != 0 ? 1 : 0;
  state->outx_cts_flow = (line.c_cflag & CRTSCTS) != 0 ? 1 : 0;
  state->dtr_control = COMM_DTR_CONTROL_ENABLE;
  state->rts_control =
      state->outx_cts_flow != 0 ? COMM_RTS_CONTROL_HANDSHAKE : COMM_RTS_CONTROL_ENABLE;
  state->out_x = (line.c_iflag & IXON) != 0 ? 1 : 0;
  state->in_x = (line.c_iflag & IXOFF) != 0 ? 1 : 0;
  switch (line.c_cflag & CSIZE) {
    case CS5: state->byte_size = 5; break;
    case CS6: state->byte_size = 6; break;
    case CS7: state->byte_size = 7; break;
    default: state->byte_size = 8; break;
  }
  state->parity = COMM_NOPARITY;
  if ((line.c_cflag & PARENB) != 0) {
    bool odd = (line.c_cflag & PARODD) != 0;
    state->parity = odd ? COMM_ODDPARITY : COMM_EVENPARITY;
#ifdef CMSPAR
    if ((line.c_cflag & CMSPAR) != 0) state->parity = odd ? COMM_MARKPARITY : COMM_SPACEPARITY;
#endif
  }
  state->stop_bits = COMM_ONESTOPBIT;
  if ((line.c_cflag & CSTOPB) != 0) {
    state->stop_bits = state->byte_size == 5 ? COMM_ONE5STOPBITS : COMM_TWOSTOPBITS;
  }
  state->xon_char = static_cast<char>(line.c_cc[VSTART]);
  state->xoff_char = static_cast<char>(line.c_cc[VSTOP]);
  state->eof_char = static_cast<char>(line.c_cc[VEOF]);
  return true;
}

bool CommSetState(CommPort* port, const CommState& state) {
  posix_line_refusal.clear();
  int fd = PosixCommFd(port);
  termios line{};
  PosixLine wanted;
  if (fd < 0 || tcgetattr(fd, &line) != 0 || state.baud_rate == 0 ||
      !PosixLineFor(state, &wanted)) {
    return false;
  }
  cfmakeraw(&line);
  line.c_iflag &= ~static_cast<tcflag_t>(POSIX_LINE_IFLAGS | IXANY | IGNPAR | PARMRK);
  line.c_iflag |= wanted.iflag;
  if (state.xon_char != 0) line.c_cc[VSTART] = static_cast<cc_t>(state.xon_char);
  if (state.xoff_char != 0) line.c_cc[VSTOP] = static_cast<cc_t>(state.xoff_char);
  line.c_cflag = (line.c_cflag & ~POSIX_LINE_CFLAGS) | wanted.cflag | CLOCAL | CREAD;
  line.c_cc[VMIN] = 1;
  line.c_cc[VTIME] = 0;

  if (!SetPosixLine(fd, &line, state.baud_rate)) return false;

  // tcsetattr succeeds when any part was taken, so check what the line holds.
  termios now{};
  if (tcgetattr(fd, &now) != 0 || (now.c_cflag & POSIX_LINE_CFLAGS) != wanted.cflag ||
      PosixLineRate(fd) != state.baud_rate) {
    return false;
  }
  SetModemLine(fd, TIOCM_RTS, wanted.rts_up);
  NoteLineSettings(&port->line, state);
  return true;
}

bool CommRaiseDtr(CommPort* port) {
  return port != nullptr && SetModemLine(port->fd, TIOCM_DTR, true);
}

bool CommGetModemStatus(CommPort* port, uint32_t* status) {
  int lines = 0;
  if (port == nullptr || ioctl(port->fd, TIOCMGET, &lines) != 0) return false;
  *status = ((lines & TIOCM_CAR) != 0 ? COMM_MS_RLSD_ON : 0) |
            ((lines & TIOCM_DSR) != 0 ? COMM_MS_DSR_ON : 0) |
            ((lines & TIOCM_CTS) != 0 ? COMM_MS_CTS_ON : 0) |
            ((lines & TIOCM_RNG) != 0 ? COMM_MS_RING_ON : 0);
  return true;
}

bool CommInputWaiting(CommPort* port, uint32_t* count) {
  int waiting = 0;
  if (port == nullptr || ioctl(port->fd, FIONREAD, &waiting) != 0) return false;
  *count = static_cast<uint32_t>(waiting);
  return true;
}

// Non-blocking for the duration, so a partly full queue cannot hold the write
// past its deadline; the descriptor is blocking again afterwards. A failure
// leaves errno saying why, for CommDeviceGone: EIO for a hang-up, ETIMEDOUT
// for a line that took nothing in time.
bool CommWrite(CommPort* port, const void* bytes, uint32_t count, uint32_t* written) {
  *written = 0;
  int fd = port != nullptr ? port->fd : -1;
  int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    errno = EBADF;
    return false;
  }
  const char* next = static_cast<const char*>(bytes);
  int64_t began_us = LineNowUs();
  int failure = 0;
  if (count == 0 && write(fd, next, 0) < 0) failure = errno;
  int64_t deadline_ms = NowMs() + (port->stalled ? 0 : WRITE_LIMIT_MS);
  bool time_up = false;
  while (failure == 0 && *written < count) {
    int left_ms = MsLeft(deadline_ms);
    pollfd wait{fd, POLLOUT, 0};
    int ready = poll(&wait, 1, left_ms);  // with no time left, only a look for room
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      failure = errno;
    } else if (ready == 0) {
      time_up = true;
      failure = ETIMEDOUT;
    } else if ((wait.revents & POLLOUT) == 0) {
      failure = (wait.revents & POLLNVAL) != 0 ? EBADF : EIO;  // hung up or failed
    }
    if (failure != 0) break;
    ssize_t taken = write(fd, next + *written, count - *written);
    if (taken > 0) {
      *written += static_cast<uint32_t>(taken);
    } else if (taken < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (left_ms == 0) {
        time_up = true;
        failure = ETIMEDOUT;
        break;
      }
      SleepOneMs();  // the queue had less room than poll promised
    } else {
      failure = taken < 0 ? errno : EIO;
    }
  }
  if (count != 0) port->stalled = time_up;
  NoteLineWrite(&port->line, began_us, *written);
  fcntl(fd, F_SETFL, flags);
  errno = failure;
  return failure == 0;
}

bool CommDeviceGone() { return errno == EIO || errno == ENXIO || errno == ENODEV; }

// Win32 read time-outs: the totals bound the whole read (multiplier per byte
// plus constant) and the interval each gap once a byte has come; all 0 waits
// for the full count. An interval of MAXDWORD returns as soon as anything has
// come (at once when the totals are 0, and a multiplier of MAXDWORD leaves
// just the constant).
bool CommRead(CommPort* port, void* buffer, uint32_t count, uint32_t* got) {
  *got = 0;
  if (port == nullptr) return false;
  CommTimeouts timeouts = port->timeouts;
  int fd = port->fd;
  char* into = static_cast<char*>(buffer);
  bool any_then_return = timeouts.read_interval == MAXDWORD_MS;
  int64_t per_byte_ms = timeouts.read_total_multiplier;
  if (any_then_return && per_byte_ms == MAXDWORD_MS) per_byte_ms = 0;
  int64_t total_ms = per_byte_ms * count + timeouts.read_total_constant;
  int64_t deadline_ms = NowMs() + total_ms;
  while (*got < count) {
    int wait_ms = total_ms != 0 ? MsLeft(deadline_ms) : -1;
    if (any_then_return) {
      if (*got > 0) break;
      if (total_ms == 0) wait_ms = 0;
    } else if (*got > 0 && timeouts.read_interval != 0) {
      int gap_ms = static_cast<int>(std::min<uint32_t>(timeouts.read_interval, INT_MAX));
      wait_ms = wait_ms < 0 ? gap_ms : std::min(wait_ms, gap_ms);
    }
    pollfd wait{fd, POLLIN, 0};
    int ready = poll(&wait, 1, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (ready == 0) break;  // a time-out ends the read with what has come
    if ((wait.revents & POLLIN) == 0) return false;  // hung up or failed
    ssize_t taken = read(fd, into + *got, count - *got);
    if (taken < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (taken <= 0) return false;  // 0 is the end of a hung-up line
    *got += static_cast<uint32_t>(taken);
  }
  return true;
}

bool CommReadArrived(CommPort* port, void* buffer, uint32_t count, uint32_t* got) {
  *got = 0;
  int fd = PosixCommFd(port);
  int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  ssize_t taken = 0;
  do {
    taken = read(fd, buffer, count);
  } while (taken < 0 && errno == EINTR);
  int failure = errno;
  fcntl(fd, F_SETFL, flags);
  if (taken > 0) *got = static_cast<uint32_t>(taken);
  // 0 for a count is nothing asked; for a line it is the end of a hung-up
  // one, a device gone as EIO is.
  errno = taken == 0 && count != 0 ? EIO : failure;
  return taken > 0 || (taken == 0 && count == 0) || (taken < 0 && failure == EAGAIN);
}
