#include "app/startup.h"

#include <utility>

#include "app/config.h"
#include "app/end_program.h"
#include "app/error_screen.h"
#include "platform/files.h"
#include "platform/window.h"
#include "serial/serial_port.h"

void StartUp() {
  OpenWindow(320, 320, 32, 1, 0, 0);

  std::string directory = ExecutableDirectory(ExecutablePath(), DIRECTORY_SEPARATOR);
  // The texts are moved on, never copied: the line may be megabytes long.
  PortSpec port_spec = MakePortSpec(ReadConfigLine(ConfigPath(directory, DIRECTORY_SEPARATOR)));

  if (OpenSerialDevice(port_spec, OPEN_MODE_RECORDS, ACCESS_NONE, &open_port) == ERR_OK) return;

  PrintErrorScreen(PortHead(std::move(port_spec)));
  Pause(ERROR_PAUSE_MS);
  EndProgram(EXIT_STATUS);
}
