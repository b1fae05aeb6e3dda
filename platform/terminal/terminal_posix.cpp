// The user's terminal on POSIX: standard output for the board's text, when
// it was a terminal as the program started, stderr for the lines that say
// what went wrong, and standard output for the answers to the command line.
// Blocking writes, on the core's writer thread.
// The backend checklist of terminal_backend.h:
//   [x] found at start
//   [x] a stopped terminal
//   [x] a background job
//   [x] gone
//   [x] colour: every terminal that POSIX programs write to takes SGR
//   [-] console control: a terminal's Ctrl+C reaches the program as SIGINT
// Descriptor 1 is never set O_NONBLOCK: the shell shares its file description.
#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "platform/terminal/terminal_backend.h"

namespace {

// Asked before main, so that a port opened later on descriptor 1 is never
// taken for the terminal. stderr is always open (process_posix.cpp).
const bool stdout_terminal = isatty(STDOUT_FILENO) == 1;

// A job in the background of the terminal it writes to, which is set to stop
// such writers (stty tostop): the user asked for quiet from the background.
// tcgetpgrp fails on anything but the program's controlling terminal.
bool HeldInBackground(int fd) {
  pid_t foreground = tcgetpgrp(fd);
  if (foreground == -1 || foreground == getpgrp()) return false;
  termios settings{};
  return tcgetattr(fd, &settings) == 0 && (settings.c_lflag & TOSTOP) != 0;
}

}  // namespace

bool TerminalFound(TerminalStream stream) {
  return stream != TERMINAL_BOARD_TEXT || stdout_terminal;
}

void TerminalWriterStarts() {
  // Blocked on this thread alone: a write in the background that slips past
  // HeldInBackground (the job moved there meanwhile) goes through instead of
  // stopping the program, and a pipe with no reader gives EPIPE, never an end.
  sigset_t quiet;
  sigemptyset(&quiet);
  sigaddset(&quiet, SIGTTOU);
  sigaddset(&quiet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &quiet, nullptr);
}

namespace {

TerminalWrite WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, bytes, size);
    if (written > 0) {
      bytes += written;
      size -= static_cast<size_t>(written);
    } else if (written < 0 && errno == EAGAIN) {
      // Another program set the shared description not to block.
      pollfd room{fd, POLLOUT, 0};
      poll(&room, 1, -1);
    } else if (written == 0 || errno != EINTR) {
      return TERMINAL_GONE;
    }
  }
  return TERMINAL_WRITTEN;
}

// The answers are written on the program's thread, where SIGPIPE would end
// the program when their reader is gone (hoverlink --list | head -1): it is
// blocked for the write, and one that the write raised is taken back.
TerminalWrite AnswerAll(const char* bytes, size_t size) {
  sigset_t pipe, before;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &before);
  TerminalWrite result = WriteAll(STDOUT_FILENO, bytes, size);
  if (result == TERMINAL_GONE) {
    timespec now{0, 0};
    while (sigtimedwait(&pipe, nullptr, &now) == -1 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return result;
}

}  // namespace

TerminalWrite TerminalWriteBytes(TerminalStream stream, const char* bytes, size_t size) {
  // The answers are a command's output, which a job in the background with
  // tostop is stopped for, as any other command is.
  if (stream == TERMINAL_ANSWERS) return AnswerAll(bytes, size);
  int fd = stream == TERMINAL_USER_LINES ? STDERR_FILENO : STDOUT_FILENO;
  if (HeldInBackground(fd)) return TERMINAL_HELD;
  return WriteAll(fd, bytes, size);
}
