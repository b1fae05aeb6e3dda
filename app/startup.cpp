#include "app/startup.h"

#include "app/config.h"
#include "app/end_program.h"
#include "app/error_screen.h"
#include "platform/files.h"
#include "platform/window.h"
#include "serial/serial_port.h"

void StartUp() {
  OpenWindow(320, 320, 32, 1, 0, 0);

  std::string directory = ExecutableDirectory(ExecutablePath(), DIRECTORY_SEPARATOR);
  std::string config_line = ReadConfigLine(ConfigPath(directory, DIRECTORY_SEPARATOR));
  PortSpec port_spec = MakePortSpec(config_line);

  if (OpenSerialDevice(port_spec, OPEN_MODE_RECORDS, ACCESS_NONE, &open_port) == ERR_OK) return;

  PrintErrorScreen(PortHead(port_spec));
  Pause(ERROR_PAUSE_MS);
  EndProgram(EXIT_STATUS);
}
