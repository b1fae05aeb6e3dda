// A pseudo-terminal made to act, where asked, like a serial port's driver in
// two ways no pty does: it keeps the character size and parity it is given (a
// pty always reports 8 bits and no parity), and it may take one byte a write.
// Linked into a test, it stands in front of the C library's tcsetattr,
// tcgetattr and write; left alone it passes every call straight through.
#pragma once

struct FakeUart {
  bool keeps_line_settings = false;  // tcgetattr reports the size and parity last set
  int one_byte_fd = -1;  // writes to this descriptor take one byte a call
  int one_byte_writes = 0;  // how many writes were cut to one byte
};

extern FakeUart fake_uart;

// Passes everything through again and forgets what was set.
void ResetFakeUart();
