/*
 * Defines functions under the C library's names, so the test's calls land here first; each looks
 * up the real one once and forwards to it unless fake_uart asks otherwise. Setting the line
 * records the kept flags by descriptor, and reading it lays them over what the pty reports.
 */
#ifdef __linux__
// TCGETS2 and TCSETS2 need the kernel's termios2, before the C library's termios.
#define termios kernel_termios
#include <asm/termbits.h>
#undef termios
#endif

#include "tests/fake_uart.h"

#include <dlfcn.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

#include <map>

FakeUart fake_uart;

namespace {

constexpr tcflag_t KEPT_FLAGS = CSIZE | PARENB;  // what a pty puts back to CS8, no parity

std::map<int, tcflag_t> kept;  // descriptor: the kept flags as last set

// The C library's own function of that name.
template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

void ResetFakeUart() {
  fake_uart = FakeUart{};
  kept.clear();
}

extern "C" int tcsetattr(int fd, int actions, const termios* line) noexcept {
  static const auto real = Real<int (*)(int, int, const termios*)>("tcsetattr");
  int result = real(fd, actions, line);
  // Recorded only once the real call succeeds, so a refused setting never shows in a later read.
  if (result == 0 && fake_uart.keeps_line_settings) kept[fd] = line->c_cflag & KEPT_FLAGS;
  return result;
}

extern "C" int tcgetattr(int fd, termios* line) noexcept {
  static const auto real = Real<int (*)(int, termios*)>("tcgetattr");
  int result = real(fd, line);
  auto found = kept.find(fd);
  // A descriptor with no recorded setting has no entry and keeps the pty's own answer.
  if (result == 0 && fake_uart.keeps_line_settings && found != kept.end())
    line->c_cflag = (line->c_cflag & ~KEPT_FLAGS) | found->second;
  return result;
}

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
  static const auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
  if (fd == fake_uart.refusing_fd && std::chrono::steady_clock::now() < fake_uart.refuse_until) {
    errno = EAGAIN;
    return -1;
  }
  // A caller that resends the rest of 5 bytes makes five calls but counts four cuts, as the last
  // byte goes uncut.
  if (fd == fake_uart.one_byte_fd && count > 1) {
    count = 1;
    ++fake_uart.one_byte_writes;
  }
  return real(fd, bytes, count);
}

#ifdef __linux__
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
  static const auto real = Real<int (*)(int, unsigned long, ...)>("ioctl");
  va_list rest;
  va_start(rest, request);
  void* argument = va_arg(rest, void*);  // every request here takes one pointer or none
  va_end(rest);
  int refusal = request == TCGETS2   ? fake_uart.termios2_get_error
                : request == TCSETS2 ? fake_uart.termios2_set_error
                                     : 0;
  if (refusal != 0) {
    errno = refusal;
    return -1;
  }
  // Zero is a real answer, no line raised; only a negative value passes the request on.
  if (request == TIOCMGET && fake_uart.modem_lines >= 0) {
    *static_cast<int*>(argument) = fake_uart.modem_lines;
    return 0;
  }
  return real(fd, request, argument);
}
#endif
