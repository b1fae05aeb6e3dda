// Why a Win32 port would not open, in the user's terms: that the device is
// no serial port (comm_win32.cpp keeps ERROR_BAD_DEVICE for it), else the
// system's own text for the error CreateFileA gave, the ports Windows knows of when the
// name was not found, and a hint when the port is taken. The line goes to
// the stderr the program was handed, or else to the console of the program
// that started it (cmd, PowerShell); started from Explorer there is neither.
// Needs: kernel32 (FormatMessageA, AttachConsole), advapi32 (the registry).
#include <windows.h>

#include <string>

#include "platform/comm/comm_open_failure.h"
#include "platform/port_failure.h"

const char PORT_LINE_EXAMPLE[] = "COM3:9600";

namespace {

constexpr DWORD PORTS_LISTED = 8;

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

// The serial ports the drivers have announced (HARDWARE\DEVICEMAP\SERIALCOMM).
std::string PortsThere() {
  HKEY key = nullptr;
  std::string ports;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    for (DWORD i = 0; i < PORTS_LISTED; ++i) {
      char name[256], data[256];
      DWORD name_size = sizeof name, data_size = sizeof data - 1, type = 0;
      if (RegEnumValueA(key, i, name, &name_size, nullptr, &type, reinterpret_cast<BYTE*>(data),
                        &data_size) != ERROR_SUCCESS) {
        break;
      }
      if (type != REG_SZ) continue;
      data[data_size] = '\0';
      ports += (ports.empty() ? "" : ", ") + std::string(data);
    }
    RegCloseKey(key);
  }
  return ports.empty() ? "no serial ports found; is the board plugged in?"
                       : "serial ports here: " + ports;
}

}  // namespace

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
    case ERROR_PATH_NOT_FOUND: return line + "; " + PortsThere();
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return line + "; another program may have it open (a serial monitor?)";
    default: return line;
  }
}
