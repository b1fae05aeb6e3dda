#include "app/startup.h"

#include <memory>
#include <utility>

#include "app/config.h"
#include "app/end_program.h"
#include "app/error_screen.h"
#include "app/icon.h"
#include "app/square.h"
#include "platform/files.h"
#include "platform/port_failure.h"
#include "platform/ports.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/window.h"
#include "serial/serial_port.h"

namespace {

bool NamesAPort(const PortSpec& port_spec) {
  std::unique_ptr<SerialOptions> options;
  return ParsePortSpec(port_spec, &options) == ERR_OK;
}

// What the error screen says, in a few words, of a hoverlink.ini that names
// no port: one place for it, whatever the file's place becomes.
std::string ConfigShortReason(bool readable) {
  return readable ? "hoverlink.ini: names no port" : "hoverlink.ini: cannot be read";
}

// The terminal's line beside the error screen: why the port did not open
// (a device whose properties cannot be read is no serial port), or what is
// wrong with hoverlink.ini, or where to write it when there is none; a
// port that opened but refused its settings gets none. Returns the reason
// in a few words, for the screen.
std::string TellWhy(ErrorCode code, const PortSpec& port_spec, const std::string& config_path,
                    bool readable, const ConfigPlaces& places) {
  if (code == ERR_CANNOT_OPEN || code == ERR_QUERY) {
    TellUser(PortFailureLine());
    return PortFailureShort();
  }
  if (config_path.empty()) {
    std::string reason = NoConfigReason(places, MayWriteIn(places.folder), PORT_LINE_EXAMPLE);
    TellUser("hoverlink: " + reason);
    return reason;
  }
  if (!NamesAPort(port_spec)) {
    TellUser("hoverlink: " + config_path + (readable ? " names no port" : " cannot be read") +
             "; its first line should be a port and a speed, such as " + PORT_LINE_EXAMPLE);
    return ConfigShortReason(readable);
  }
  std::string refusal = LineSettingsRefusal();
  return port_spec.substr(0, port_spec.find(':')) + ": " +
         (refusal.empty() ? "refused the line settings" : refusal);
}

}  // namespace

void StartUp(AppState* state) {
  static uint32_t icon[WINDOW_ICON_SIDE * WINDOW_ICON_SIDE];
  DrawIcon(WINDOW_ICON_SIDE, icon);
  SetWindowIcon(icon, WINDOW_ICON_SIDE, WINDOW_ICON_SIDE);
  // No window, no port: opening the port restarts most boards, for nothing
  // when the program cannot go on.
  if (!OpenWindow(PICTURE_SIDE, PICTURE_SIDE, 32, 1, 0, 0)) EndProgram(state, EXIT_STATUS);
  // Only the square's inside, where the pointer reads as inside, matters.
  SetPointerZone(BOX_MIN + 1, BOX_MIN + 1, BOX_MAX - 1, BOX_MAX - 1);

  ConfigPlaces places = FindConfigPlaces(ExecutablePath(), UserConfigHome(), DIRECTORY_SEPARATOR);
  // The texts are moved on, never copied: the line may be megabytes long.
  std::string config_path = ChosenConfig(places, IsThere);
  bool readable = false;
  PortSpec port_spec = MakePortSpec(ReadConfigLine(config_path, &readable));

  ErrorCode code = OpenSerialDevice(port_spec, OPEN_MODE_RECORDS, ACCESS_NONE, &state->open_port);
  if (code == ERR_OK) return;

  std::string reason = TellWhy(code, port_spec, config_path, readable, places);
  PrintErrorScreen(PortHead(std::move(port_spec)));
  PrintErrorDetails(reason, FindSerialPorts());
  Pause(ERROR_PAUSE_MS);
  EndProgram(state, EXIT_STATUS);
}
