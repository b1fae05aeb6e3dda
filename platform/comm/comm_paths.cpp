// The device-path rules of both serial backends; plain work, no OS calls.
#include "platform/comm/comm_paths.h"

namespace {

// The name up to (not including) its first colon; all of it when it has none.
std::string CutAtColon(const std::string& name) { return name.substr(0, name.find(':')); }

// COM, COM0, COM00...: the heads that number no port, which name the first one.
bool NamesTheFirstPort(const std::string& name) {
  if (name.size() < 3) return false;
  for (size_t i = 0; i < 3; ++i) {
    if ((name[i] & ~0x20) != "COM"[i]) return false;
  }
  return name.find_first_not_of('0', 3) == std::string::npos;
}

// True when some '/'-separated part of the name is "..".
bool ClimbsUp(const std::string& name) {
  size_t start = 0;
  for (;;) {
    size_t end = name.find('/', start);
    if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
      return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

constexpr char WINDOWS_DEVICE_PREFIX[] = "\\\\.\\";

// A name for the device namespace: one part, with no separator of either
// kind, and not "." or "..", which the path rules would fold away.
bool IsOneWindowsPart(const std::string& name) {
  return name.find_first_not_of('.') != std::string::npos &&
         name.find_first_of("\\/") == std::string::npos;
}

// Whether name starts with head, ignoring the case of ASCII letters.
bool StartsWithAnyCase(const std::string& name, const char* head) {
  size_t i = 0;
  for (; head[i] != '\0'; ++i) {
    if (i == name.size()) return false;
    char a = name[i], b = head[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

bool SameAnyCase(const std::string& name, const char* other) {
  return name.size() == std::char_traits<char>::length(other) && StartsWithAnyCase(name, other);
}

// head followed by one digit or more, and nothing else.
bool HeadAndNumber(const std::string& name, const char* head) {
  size_t digits = std::char_traits<char>::length(head);
  return StartsWithAnyCase(name, head) && name.size() > digits &&
         name.find_first_not_of("0123456789", digits) == std::string::npos;
}

}  // namespace

bool WindowsPathIsNoSerialPort(const std::string& path) {
  std::string name = path.rfind(WINDOWS_DEVICE_PREFIX, 0) == 0 ? path.substr(4) : path;
  static const char* const DOS_DEVICES[] = {"NUL",     "CON",     "PRN",    "CONIN$",
                                            "CONOUT$", "CONERR$", "CLOCK$", "GLOBALROOT"};
  for (const char* device : DOS_DEVICES) {
    if (SameAnyCase(name, device)) return true;
  }
  if (name.size() == 4 && StartsWithAnyCase(name, "LPT") && name[3] >= '1' && name[3] <= '9') {
    return true;
  }
  static const char* const NUMBERED_STORAGE[] = {"PhysicalDrive", "CdRom", "Tape", "Floppy"};
  for (const char* head : NUMBERED_STORAGE) {
    if (HeadAndNumber(name, head)) return true;
  }
  return StartsWithAnyCase(name, "Harddisk") || StartsWithAnyCase(name, "Volume{");
}

bool PosixDeviceIsNoSerialLine(uint32_t major, uint32_t minor) {
  if (major == 5) return minor <= 2;
  if (major == 4) return minor < 64;
  return major == 2 || (major >= 128 && major <= 135);
}

std::string WindowsCommPath(uint32_t port_number, const std::string& device_name) {
  if (port_number == 0) {
    std::string name = CutAtColon(device_name);
    if (NamesTheFirstPort(name)) return "COM1:";
    // A name such as a virtual-port driver gives its ports ("CNCA0"), or the
    // same already written with the device prefix. Nothing else opens, so a
    // mistyped or foreign name never reaches another port.
    if (name.rfind(WINDOWS_DEVICE_PREFIX, 0) == 0) name.erase(0, 4);
    return IsOneWindowsPart(name) ? WINDOWS_DEVICE_PREFIX + name : "";
  }
  if (port_number <= 9) return CutAtColon(device_name);
  // COM10 and above are reachable only through the device namespace.
  return WINDOWS_DEVICE_PREFIX + CutAtColon(device_name);
}

std::string PosixCommPath(uint32_t port_number, const std::string& device_name) {
  if (port_number >= 1) return "/dev/ttyS" + std::to_string(port_number - 1);
  if (!device_name.empty() && device_name[0] == '/') return device_name;
  if (NamesTheFirstPort(device_name)) return "/dev/ttyS0";
  if (device_name.empty() || ClimbsUp(device_name)) return "";
  return "/dev/" + device_name;
}
