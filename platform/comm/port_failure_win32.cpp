// Why a Win32 port would not open, in the user's terms: that the device is
// no serial port (comm_win32.cpp keeps ERROR_BAD_DEVICE for it), else the
// system's own text for the error CreateFileA gave, the ports Windows knows
// of when the name was not found (platform/ports.h), and a hint when the
// port is taken. Only the texts: where the line goes is the terminal's
// choice (platform/terminal.h, TellUser).
// Needs: kernel32 (FormatMessageA).
#include <windows.h>

#include <string>
#include <vector>

#include "platform/comm/comm_open_failure.h"
#include "platform/port_failure.h"
#include "platform/ports.h"

const char PORT_LINE_EXAMPLE[] = "COM3:9600";

namespace {

// The system's message for the code, without its closing full stop and line end.
std::string SystemText(DWORD code) {
  char text[512];
  DWORD size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                              code, 0, text, sizeof text, nullptr);
  std::string message(text, size);
  while (!message.empty() && (message.back() == '\r' || message.back() == '\n' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace

std::string PortFailureShort() {
  const CommOpenFailure& failure = comm_open_failure;
  if (failure.error == 0) return "";
  if (failure.path.empty()) return "the port's name names no device";
  std::string name = failure.path.rfind("\\\\.\\", 0) == 0 ? failure.path.substr(4) : failure.path;
  switch (static_cast<DWORD>(failure.error)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return name + ": no such port";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return name + ": in use";
    case ERROR_BAD_DEVICE: return name + ": not a serial port";
    default: return name + ": " + SystemText(static_cast<DWORD>(failure.error));
  }
}

std::string PortFailureLine() {
  const CommOpenFailure& failure = comm_open_failure;
  if (failure.error == 0) return "";
  if (failure.path.empty()) return "hoverlink: the port name in hoverlink.ini names no device";
  DWORD code = static_cast<DWORD>(failure.error);
  if (code == ERROR_BAD_DEVICE)
    return "hoverlink: cannot open " + failure.path + ": not a serial port";
  std::string line = "hoverlink: cannot open " + failure.path + ": " + SystemText(code);
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return line + "; " + PortsHere(FindSerialPorts());
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return line + "; another program may have it open (a serial monitor?)";
    default: return line;
  }
}

// SetCommState's refusal says no more than that.
std::string LineSettingsRefusal() { return ""; }
