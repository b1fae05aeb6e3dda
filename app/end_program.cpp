#include "app/end_program.h"

#include "platform/process.h"
#include "platform/window.h"
#include "serial/serial_port.h"

SerialOptions* open_port = nullptr;

void CloseOpenPort() {
  if (open_port == nullptr) return;
  CloseSerialDevice(open_port);
  open_port = nullptr;
}

void EndProgram(int status) {
  CloseWindow();
  CloseOpenPort();
  EndProcess(status);
}
