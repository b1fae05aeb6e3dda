// Times the tries to reopen a lost port, as the monitor loop makes them:
// OpenSerialPort on the program's own settings, with the real POSIX backend.
//   reopen_timer PATH COUNT   prints one line a try: "ok|fail SECONDS"
// PATH may be missing (a board away) or a terminal (a board back); each
// successful try is closed again before the next.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "serial/serial_port.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::unique_ptr<SerialOptions> options;
  std::string text = std::string(argv[1]) + ":9600,N,8,1,CD,CS,DS,OP,BIN";
  if (ParsePortSpec(text, &options) != ERR_OK) return 2;
  int count = std::atoi(argv[2]);
  for (int i = 0; i < count; ++i) {
    auto start = std::chrono::steady_clock::now();
    ErrorCode code = OpenSerialPort(ACCESS_READ_WRITE, options.get());
    double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s %.6f\n", code == ERR_OK ? "ok" : "fail", spent);
    if (options->serial_port != nullptr) CloseSerialPort(std::move(options->serial_port));
  }
  options.reset();
  return 0;
}
