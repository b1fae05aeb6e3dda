// The serial ports of a Windows system: SetupAPI's Ports class, present
// devices only, gives each COM port its friendly name ("Arduino Uno
// (COM3)") and hardware id ("USB\VID_2341&PID_0043&REV_0001"); the
// registry's HARDWARE\DEVICEMAP\SERIALCOMM list, which every serial driver
// fills, adds the ports the class does not know (Wine's, a driver without
// an INF). Printer ports of the class stay out.
// Needs: setupapi, advapi32.
#include "platform/ports/port_list_win32_calls.h"

#include <cstdlib>
#include <set>
#include <string>

#include "platform/ports/port_what.h"

PortListWin32Calls port_list_win32_calls = {
    SetupDiGetClassDevsA,
    SetupDiEnumDeviceInfo,
    SetupDiGetDeviceRegistryPropertyA,
    SetupDiOpenDevRegKey,
    SetupDiDestroyDeviceInfoList,
    RegOpenKeyExA,
    RegEnumValueA,
    RegQueryValueExA,
    RegCloseKey,
};

const GUID PORTS_CLASS = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

namespace {

constexpr DWORD TEXT_SIZE = 1024;

// A text property of the device (REG_SZ, or the first of a REG_MULTI_SZ).
std::string DeviceText(HDEVINFO devices, SP_DEVINFO_DATA* device, DWORD property) {
  char text[TEXT_SIZE] = {};
  DWORD type = 0;
  if (!port_list_win32_calls.get_device_property(devices, device, property, &type,
                                                 reinterpret_cast<BYTE*>(text), sizeof text - 2,
                                                 nullptr)) {
    return "";
  }
  return text;
}

std::string PortName(HDEVINFO devices, SP_DEVINFO_DATA* device) {
  HKEY key = port_list_win32_calls.open_device_key(devices, device, DICS_FLAG_GLOBAL, 0, DIREG_DEV,
                                                   KEY_READ);
  if (key == INVALID_HANDLE_VALUE) return "";
  char name[256] = {};
  DWORD type = 0, size = sizeof name - 1;
  LONG result = port_list_win32_calls.query_value(key, "PortName", nullptr, &type,
                                                  reinterpret_cast<BYTE*>(name), &size);
  port_list_win32_calls.close_key(key);
  return result == ERROR_SUCCESS && type == REG_SZ ? name : "";
}

// The four hex digits after tag ("VID_") in a hardware id; -1 when absent.
long IdAfter(const std::string& hardware_id, const char* tag) {
  size_t at = hardware_id.find(tag);
  if (at == std::string::npos) return -1;
  std::string digits = hardware_id.substr(at + 4, 4);
  char* end = nullptr;
  long value = std::strtol(digits.c_str(), &end, 16);
  return digits.size() == 4 && *end == '\0' ? value : -1;
}

bool IsComPort(const std::string& name) {
  return name.size() > 3 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "com") == 0);
}

void AddClassPorts(std::vector<FoundPort>& ports) {
  HDEVINFO devices =
      port_list_win32_calls.get_class_devs(&PORTS_CLASS, nullptr, nullptr, DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD i = 0; port_list_win32_calls.enum_device_info(devices, i, &device); ++i) {
    std::string name = PortName(devices, &device);
    if (!IsComPort(name)) continue;
    PortFacts facts;
    facts.product_text = DeviceText(devices, &device, SPDRP_FRIENDLYNAME);
    // Windows puts the port's own name at the end: "Arduino Uno (COM3)".
    std::string own = " (" + name + ")";
    if (facts.product_text.size() > own.size() &&
        facts.product_text.compare(facts.product_text.size() - own.size(), own.size(), own) == 0)
      facts.product_text.erase(facts.product_text.size() - own.size());
    std::string hardware_id = DeviceText(devices, &device, SPDRP_HARDWAREID);
    long vendor = IdAfter(hardware_id, "VID_"), product = IdAfter(hardware_id, "PID_");
    if (vendor >= 0 && product >= 0) {
      facts.usb = true;
      facts.vendor = static_cast<uint16_t>(vendor);
      facts.product = static_cast<uint16_t>(product);
    }
    ports.push_back({name, "", PortWhat(facts), UsbId(facts)});
  }
  port_list_win32_calls.destroy_device_list(devices);
}

void AddRegistryPorts(std::vector<FoundPort>& ports) {
  std::set<std::string> known;
  for (const FoundPort& port : ports) known.insert(port.name);
  HKEY key = nullptr;
  if (port_list_win32_calls.open_key(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0,
                                     KEY_READ, &key) != ERROR_SUCCESS) {
    return;
  }
  for (DWORD i = 0;; ++i) {
    char value_name[256], data[256];
    DWORD name_size = sizeof value_name, data_size = sizeof data - 1, type = 0;
    if (port_list_win32_calls.enum_value(key, i, value_name, &name_size, nullptr, &type,
                                         reinterpret_cast<BYTE*>(data),
                                         &data_size) != ERROR_SUCCESS) {
      break;
    }
    if (type != REG_SZ) continue;
    data[data_size] = '\0';
    if (known.insert(data).second) ports.push_back({data, "", PortWhat(PortFacts{}), ""});
  }
  port_list_win32_calls.close_key(key);
}

}  // namespace

std::vector<FoundPort> FindSerialPorts() {
  std::vector<FoundPort> ports;
  AddClassPorts(ports);
  AddRegistryPorts(ports);
  SortPorts(ports);
  return ports;
}
