// The POSIX port list under a root of the caller's choice, so that a test
// can lay out a sysfs and a /dev of its own in a folder.
#pragma once
#include <string>
#include <vector>

#include "platform/ports.h"

// FindSerialPorts with root put before /sys and /dev ("" for the system's).
std::vector<FoundPort> FindSerialPortsUnder(const std::string& root);
