// The serial ports of a Linux system, from sysfs and /dev alone: no udev
// daemon is needed, as a container or a minimal system has none.
// A port is a node in /dev: a tty that sysfs gives a device, or one of the
// USB, UART and Bluetooth families. What it is comes from its USB device,
// found by following /sys/class/tty/NAME/device up to the folder with
// idVendor; the driver from the USB interface below that (cdc_acm, ch341),
// or from the device itself when it is no USB one (a Pi's ttyAMA0).
// udev's /dev/serial/by-id links, where there are any, give the stable names;
// Raspberry Pi OS's /dev/serial0 and serial1 name the Pi's own UARTs.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "platform/ports/port_list_posix.h"
#include "platform/ports/port_what.h"

namespace {

bool Exists(const std::string& path) {
  struct stat node {};
  return lstat(path.c_str(), &node) == 0;
}

// The first line of a sysfs attribute, without its line end; "" when absent.
std::string Attribute(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

std::string LinkTarget(const std::string& path) {
  char target[PATH_MAX];
  ssize_t size = readlink(path.c_str(), target, sizeof target - 1);
  return size > 0 ? std::string(target, static_cast<size_t>(size)) : "";
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string Parent(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "" : path.substr(0, slash);
}

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string resolved = real;
  std::free(real);
  return resolved;
}

// A built-in 8250 port, ttyS and a number, with no UART behind it: most PCs
// have four whether or not anything is there, and sysfs gives them type 0
// (PORT_UNKNOWN). A real one, a Pi's mini UART or a PC's 16550A, has a type.
bool IsPhantomPort(const std::string& ttys, const std::string& name) {
  bool built_in = name.size() > 4 && name.compare(0, 4, "ttyS") == 0 &&
                  name.find_first_not_of("0123456789", 4) == std::string::npos;
  return built_in && std::atoi(Attribute(ttys + name + "/type").c_str()) == 0;
}

// Raspberry Pi OS links serial0 to the UART on the header's pins and serial1
// to the other one, which on a Pi with Bluetooth is wired to it; the kernel
// names behind them differ from model to model and with the overlays.
std::string PiUartWhat(const std::string& alias, const std::string& kernel_name) {
  return (alias == "serial0" ? "the header's UART" : "Bluetooth") + (" (" + kernel_name + ")");
}

PortFacts Facts(const std::string& devices, const std::string& tty) {
  PortFacts facts;
  std::string device = RealPath(tty + "/device");
  if (device.empty()) return facts;
  // Up from the tty's device to the USB device, the folder with idVendor;
  // the folder just below it is the interface whose driver serves the port.
  std::string below;
  for (std::string folder = device; folder.size() > devices.size() && folder.find(devices) == 0;
       below = folder, folder = Parent(folder)) {
    std::string vendor = Attribute(folder + "/idVendor");
    if (vendor.empty()) continue;
    facts.usb = true;
    facts.vendor = static_cast<uint16_t>(std::strtoul(vendor.c_str(), nullptr, 16));
    facts.product =
        static_cast<uint16_t>(std::strtoul(Attribute(folder + "/idProduct").c_str(), nullptr, 16));
    facts.product_text = Attribute(folder + "/product");
    facts.manufacturer = Attribute(folder + "/manufacturer");
    facts.driver = BaseName(LinkTarget((below.empty() ? device : below) + "/driver"));
    return facts;
  }
  // Since Linux 6.5 a UART's tty hangs off the serial core's own port and
  // controller devices, whose drivers are called "port" and "ctrl": the
  // UART's driver is that of the first device above them.
  std::string driver = LinkTarget(device + "/driver");
  for (std::string folder = device; driver.find("/serial-base/") != std::string::npos;) {
    folder = Parent(folder);
    driver = folder.size() > devices.size() ? LinkTarget(folder + "/driver") : "";
  }
  facts.driver = BaseName(driver);
  return facts;
}

}  // namespace

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<FoundPort> FindSerialPortsUnder(const std::string& root) {
  const std::string dev = root + "/dev/", ttys = root + "/sys/class/tty/";
  std::string devices = RealPath(root + "/sys/devices");
  std::set<std::string> names;
  for (const std::string& name : FolderNames(ttys)) {
    if (Exists(ttys + name + "/device")) names.insert(name);
  }
  // Without sysfs (or a tty it does not know), the families that are serial
  // ports whatever their driver.
  std::map<std::string, std::string> aliases;  // kernel name to serial0 or serial1
  for (const std::string& name : FolderNames(dev)) {
    for (const char* family : SerialFamilies()) {
      if (name.rfind(family, 0) == 0) names.insert(name);
    }
    if (name == "serial0" || name == "serial1") {
      std::string kernel_name = BaseName(LinkTarget(dev + name));
      if (!kernel_name.empty()) aliases.emplace(kernel_name, name);
    }
  }
  // The port in hoverlink.ini ends at its first colon, so a by-id name with
  // one (an ESP32's native USB gives its MAC address) cannot be offered.
  std::map<std::string, std::string> stable;  // port name to its by-id name
  std::set<std::string> colons;  // ports whose by-id name has one
  for (const std::string& link : FolderNames(dev + "serial/by-id")) {
    std::string name = BaseName(LinkTarget(dev + "serial/by-id/" + link));
    if (link.find(':') != std::string::npos)
      colons.insert(name);
    else
      stable.emplace(name, "serial/by-id/" + link);
  }
  for (const auto& [kernel_name, alias] : aliases) names.insert(kernel_name);
  std::vector<FoundPort> ports;
  for (const std::string& name : names) {
    auto alias = aliases.find(name);
    if (alias != aliases.end() && Exists(dev + name)) {
      ports.push_back({alias->second, "", PiUartWhat(alias->second, name), ""});
      continue;
    }
    if (IsPhantomPort(ttys, name) || !Exists(dev + name)) continue;
    PortFacts facts = devices.empty() ? PortFacts{} : Facts(devices + "/", ttys + name);
    auto found = stable.find(name);
    ports.push_back({name, found == stable.end() ? "" : found->second, PortWhat(facts),
                     UsbId(facts), found == stable.end() && colons.count(name) > 0});
  }
  SortPorts(ports);
  return ports;
}

std::vector<FoundPort> FindSerialPorts() { return FindSerialPortsUnder(""); }
