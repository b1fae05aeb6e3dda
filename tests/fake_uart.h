// A pseudo-terminal made to act, where asked, like a serial port's driver in
// five ways no pty does: it keeps the character size and parity it is given (a
// pty always reports 8 bits and no parity), it may take one byte a write, it
// may refuse writes for a while though poll says there is room, and it may
// report modem lines (a pty has none). Or like a system without the kernel's
// termios2 (qemu's user mode, WSL1), or a driver that takes only the standard
// rates.
// Linked into a test, it stands in front of the C library's tcsetattr,
// tcgetattr, write and ioctl; left alone it passes every call straight through.
#pragma once
#include <chrono>

struct FakeUart {
  bool keeps_line_settings = false;  // tcgetattr reports the size and parity last set
  int one_byte_fd = -1;  // writes to this descriptor take one byte a call
  int one_byte_writes = 0;  // how many writes were cut to one byte
  int termios2_get_error = 0;  // the errno that refuses TCGETS2; 0 passes it on
  int termios2_set_error = 0;  // the same for TCSETS2
  int refusing_fd = -1;  // writes to this descriptor fail with EAGAIN until refuse_until
  std::chrono::steady_clock::time_point refuse_until;
  int modem_lines = -1;  // what TIOCMGET reports (TIOCM_CTS, ...); -1 passes it on
};

extern FakeUart fake_uart;

// Passes everything through again and forgets what was set.
void ResetFakeUart();
