// Why a POSIX port would not open, in the user's terms: the reason the
// system gave for the step that failed and, for the three failures users
// meet most, what to do: the ports that do exist when the path is missing,
// the group to join when the rights are missing, and the program holding a
// busy port (from /proc: its open files, and the lock table for flock).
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
#include "platform/comm/comm_posix_line.h"
#include "platform/port_failure.h"
#include "platform/ports.h"

const char PORT_LINE_EXAMPLE[] = "ttyACM0:9600";

namespace {

constexpr size_t HOLDERS_LISTED = 3;

// The group that may open the device, which its user can be put in; "" when
// none may (root's group, or no rights for the group).
std::string JoinableGroup(const struct stat& device) {
  group* owners = getgrgid(device.st_gid);
  bool group_may = (device.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  return owners != nullptr && device.st_gid != 0 && group_may ? owners->gr_name : "";
}

std::string OwnerName(const struct stat& device) {
  passwd* owner = getpwuid(device.st_uid);
  return owner != nullptr ? std::string(owner->pw_name) : std::to_string(device.st_uid);
}

std::string RightsAdvice(const std::string& path) {
  struct stat device {};
  if (stat(path.c_str(), &device) != 0) return "";
  std::string group = JoinableGroup(device);
  if (!group.empty())
    return "it belongs to group " + group + ": sudo usermod -aG " + group +
           " $USER, then log in again";
  return "only its owner " + OwnerName(device) + " may open it";
}

// The same for the screen, on a row of its own below the reason.
std::string ShortRightsAdvice(const std::string& path) {
  struct stat device {};
  if (stat(path.c_str(), &device) != 0) return "";
  std::string group = JoinableGroup(device);
  if (!group.empty()) return "\njoin group " + group + " and log in again";
  return "\nonly " + OwnerName(device) + " may open it";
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
  for (const std::string& entry : FolderNames("/proc")) {
    int pid = std::atoi(entry.c_str());
    if (pid <= 0 || pid == getpid()) continue;
    std::string fds = "/proc/" + entry + "/fd/";
    for (const std::string& fd : FolderNames(fds)) {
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

std::string PortFailureShort() {
  const CommOpenFailure& failure = comm_open_failure;
  if (failure.error == 0) return "";
  if (failure.path.empty()) return "the port's name names no device";
  std::string name = failure.path.rfind("/dev/", 0) == 0 ? failure.path.substr(5) : failure.path;
  switch (failure.error) {
    case ENOENT:
    case ENOTDIR: return name + ": no such port";
    case EACCES:
    case EPERM: return name + ": no permission" + ShortRightsAdvice(failure.path);
    case EBUSY: {
      std::vector<int> openers = Openers(failure.path);
      return name + ": in use" + (openers.empty() ? "" : " by " + ProcessName(openers[0]));
    }
    case EWOULDBLOCK: {
      std::vector<int> holders = LockHolders(failure.path);
      return name + ": in use" + (holders.empty() ? "" : " by " + ProcessName(holders[0]));
    }
    case ENOTTY: return name + ": not a serial port";
    case COMM_IN_USE_AS_TERMINAL: return name + ": in use as a terminal";
    default: return name + ": " + std::strerror(failure.error);
  }
}

std::string PortFailureLine() {
  const CommOpenFailure& failure = comm_open_failure;
  if (failure.error == 0) return "";
  if (failure.path.empty()) return "hoverlink: the port name in hoverlink.ini names no device";
  std::string line = "hoverlink: cannot open " + failure.path + ": ";
  switch (failure.error) {
    case ENOENT:
    case ENOTDIR: return line + std::strerror(failure.error) + "; " + PortsHere(FindSerialPorts());
    case EACCES:
    case EPERM: {
      std::string advice = RightsAdvice(failure.path);  // none when a folder refused the look
      return line + std::strerror(failure.error) + (advice.empty() ? "" : "; " + advice);
    }
    case EBUSY:
      return line + std::strerror(failure.error) + "; held by " + Holders(Openers(failure.path));
    case EWOULDBLOCK: return line + "locked by " + Holders(LockHolders(failure.path));
    case ENOTTY: return line + "not a serial port";
    case COMM_IN_USE_AS_TERMINAL: return line + "in use as a terminal";
    default: return line + std::strerror(failure.error);
  }
}

std::string LineSettingsRefusal() { return posix_line_refusal; }
