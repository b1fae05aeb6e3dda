// The device-path rules of both backends, as plain functions so that either
// can be checked on any machine.
#pragma once
#include <cstdint>
#include <string>

// Win32: port 1 to 9 opens the name cut at its first colon; 10 and above
// "\\.\" followed by that name. Of the names with port 0, COM and COM0 (any
// case) open "COM1:"; any other name is the device of that name, "\\.\NAME"
// (written with or without the prefix). A name that is empty or holds a "\"
// or "/" gives the empty path, which no open finds.
std::string WindowsCommPath(uint32_t port_number, const std::string& device_name);
// POSIX: port n >= 1 opens /dev/ttyS(n-1); of the names with port 0, one
// beginning with "/" is the path as written, COM and COM0 (any case) are the
// first port, /dev/ttyS0, and any other name is a path below /dev, case kept
// (ttyACM0, serial/by-id/usb-...-if00). A name that is empty or has a ".."
// part gives the empty path, which no open finds: a name meant for one device
// never opens another.
std::string PosixCommPath(uint32_t port_number, const std::string& device_name);

// Win32: true for a device path that names something other than a serial
// port, which is refused before any open: the DOS devices NUL, CON, PRN,
// LPT1 to LPT9, CONIN$, CONOUT$, CONERR$ and CLOCK$, the disks and volumes
// (PhysicalDriveN, Harddisk... such as HarddiskVolumeN, Volume{...}, CdRomN,
// TapeN, FloppyN) and GLOBALROOT, in any case, written with or without the
// "\\.\" prefix. AUX stays: Windows makes it COM1.
bool WindowsPathIsNoSerialPort(const std::string& path);
// Linux: true for the device numbers of a terminal that is no serial line,
// which is refused: the controlling terminal /dev/tty (5:0), the console
// (5:1), /dev/ptmx (5:2), the virtual consoles tty0 to tty63 (4:0 to 4:63)
// and pseudo-terminal masters (BSD ones, major 2; Unix98 ones, 128 to 135).
// The serial ports of major 4 (ttyS*, from 4:64) and pseudo-terminal
// slaves stay.
bool PosixDeviceIsNoSerialLine(uint32_t major, uint32_t minor);
