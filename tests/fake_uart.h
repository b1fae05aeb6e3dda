// A pseudo-terminal made to act, where asked, like a serial port's driver in
// two ways no pty does: it keeps the character size and parity it is given (a
// pty always reports 8 bits and no parity), and it may take one byte a write.
// Or like a system without the kernel's termios2 (qemu's user mode, WSL1).
// Linked into a test, it stands in front of the C library's tcsetattr,
// tcgetattr, write and ioctl; left alone it passes every call straight through.
#pragma once

struct FakeUart {
  bool keeps_line_settings = false;  // tcgetattr reports the size and parity last set
  int one_byte_fd = -1;  // writes to this descriptor take one byte a call
  int one_byte_writes = 0;  // how many writes were cut to one byte
  int termios2_get_error = 0;  // the errno that refuses TCGETS2; 0 passes it on
  int termios2_set_error = 0;  // the same for TCSETS2
};

extern FakeUart fake_uart;

// Passes everything through again and forgets what was set.
void ResetFakeUart();
