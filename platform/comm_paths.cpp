// The device-path rules of both serial backends; plain text work, no OS calls.
#include "platform/comm_paths.h"

namespace {

// The name up to (not including) its first colon; all of it when it has none.
std::string CutAtColon(const std::string& name) { return name.substr(0, name.find(':')); }

}  // namespace

std::string WindowsCommPath(uint32_t port_number, const std::string& device_name) {
  if (port_number == 0) return "COM1:";
  if (port_number <= 9) return CutAtColon(device_name);
  // COM10 and above are reachable only through the device namespace.
  return "\\\\.\\" + CutAtColon(device_name);
}

std::string PosixCommPath(uint32_t port_number, const std::string& device_name) {
  if (port_number >= 1) return "/dev/ttyS" + std::to_string(port_number - 1);
  if (!device_name.empty() && device_name[0] == '/') return device_name;
  return "/dev/ttyS0";
}
