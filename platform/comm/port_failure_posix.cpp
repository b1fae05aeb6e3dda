// Why a POSIX port would not open, in the user's terms: the reason the
// system gave for the step that failed and, for the three failures users
// meet most, what to do: the ports that do exist when the path is missing,
// the group to join when the rights are missing, and the program holding a
// busy port (from /proc: its open files, and the lock table for flock).
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/comm/comm_open_failure.h"
#include "platform/port_failure.h"

const char PORT_LINE_EXAMPLE[] = "ttyACM0:9600";

namespace {

constexpr size_t PORTS_LISTED = 8;
constexpr size_t HOLDERS_LISTED = 3;

// The names in a folder, sorted; empty when it cannot be read.
std::vector<std::string> Names(const std::string& folder) {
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

// The serial ports a board may be on: the stable by-id names first, then the
// USB, built-in UART and Bluetooth ports. ttyS* is left out: those nodes
// exist whether or not anything is behind them.
std::vector<std::string> SerialPorts() {
  std::vector<std::string> ports;
  for (const std::string& name : Names("/dev/serial/by-id"))
    ports.push_back("/dev/serial/by-id/" + name);
  static const char* const FAMILIES[] = {"ttyACM", "ttyUSB", "ttyAMA", "rfcomm"};
  std::vector<std::string> devices = Names("/dev");
  for (const char* family : FAMILIES) {
    for (const std::string& name : devices) {
      if (name.rfind(family, 0) == 0) ports.push_back("/dev/" + name);
    }
  }
  return ports;
}

std::string PortsThere() {
  std::vector<std::string> ports = SerialPorts();
  if (ports.empty()) return "no serial ports found; is the board plugged in?";
  std::string text = "serial ports here: ";
  for (size_t i = 0; i < ports.size() && i < PORTS_LISTED; ++i) text += (i ? ", " : "") + ports[i];
  if (ports.size() > PORTS_LISTED)
    text += " and " + std::to_string(ports.size() - PORTS_LISTED) + " more";
  return text;
}

std::string RightsAdvice(const std::string& path) {
  struct stat device {};
  if (stat(path.c_str(), &device) != 0) return "";
  group* owners = getgrgid(device.st_gid);
  bool group_may = (device.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  if (owners != nullptr && device.st_gid != 0 && group_may) {
    std::string name = owners->gr_name;
    return "it belongs to group " + name + ": sudo usermod -aG " + name +
           " $USER, then log in again";
  }
  passwd* owner = getpwuid(device.st_uid);
  return "only its owner " +
         (owner != nullptr ? std::string(owner->pw_name) : std::to_string(device.st_uid)) +
         " may open it";
}

std::string ProcessName(int pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name.empty() ? "?" : name;
}

// The processes other than this one with the device open, from /proc/*/fd;
// those of other users stay unseen unless this one may look at them.
std::vector<int> Openers(const std::string& path) {
  std::vector<int> pids;
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return pids;
  std::string device = real;
  std::free(real);
  for (const std::string& entry : Names("/proc")) {
    int pid = std::atoi(entry.c_str());
    if (pid <= 0 || pid == getpid()) continue;
    std::string fds = "/proc/" + entry + "/fd/";
    for (const std::string& fd : Names(fds)) {
      char target[PATH_MAX];
      ssize_t size = readlink((fds + fd).c_str(), target, sizeof target - 1);
      if (size > 0 && device.compare(0, std::string::npos, target, size) == 0) {
        pids.push_back(pid);
        break;
      }
    }
  }
  return pids;
}

// The processes holding a flock on the device, from /proc/locks, whose
// lines read "1: FLOCK  ADVISORY  WRITE 1234 00:19:3 0 EOF" (the pid, then
// the device and inode of the node).
std::vector<int> LockHolders(const std::string& path) {
  std::vector<int> pids;
  struct stat node {};
  if (stat(path.c_str(), &node) != 0) return pids;
  char id[64];
  std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(node.st_dev), minor(node.st_dev),
                static_cast<unsigned long long>(node.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, where;
    int pid = 0;
    fields >> number >> kind;
    if (kind != "FLOCK") continue;  // "->" marks a waiter, not a holder
    fields >> mode >> access >> pid >> where;
    if (where == id && pid != getpid()) pids.push_back(pid);
  }
  return pids;
}

// "process 1234 (name)" for each, or "another program" when none is known.
std::string Holders(const std::vector<int>& pids) {
  if (pids.empty()) return "another program";
  std::string text;
  for (size_t i = 0; i < pids.size() && i < HOLDERS_LISTED; ++i) {
    text += (i ? ", " : "") + std::string("process ") + std::to_string(pids[i]) + " (" +
            ProcessName(pids[i]) + ")";
  }
  return text;
}

}  // namespace

std::string PortFailureLine() {
  const CommOpenFailure& failure = comm_open_failure;
  if (failure.error == 0) return "";
  if (failure.path.empty()) return "hoverlink: the port name in hoverlink.ini names no device";
  std::string line = "hoverlink: cannot open " + failure.path + ": ";
  switch (failure.error) {
    case ENOENT:
    case ENOTDIR: return line + std::strerror(failure.error) + "; " + PortsThere();
    case EACCES:
    case EPERM: {
      std::string advice = RightsAdvice(failure.path);  // none when a folder refused the look
      return line + std::strerror(failure.error) + (advice.empty() ? "" : "; " + advice);
    }
    case EBUSY:
      return line + std::strerror(failure.error) + "; held by " + Holders(Openers(failure.path));
    case EWOULDBLOCK: return line + "locked by " + Holders(LockHolders(failure.path));
    case ENOTTY: return line + "not a serial port";
    default: return line + std::strerror(failure.error);
  }
}
