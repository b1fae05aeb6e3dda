// The Win32 port list as Windows would feed it: port_list_win32.cpp runs for
// real over recording stand-ins for its SetupAPI and registry calls, which
// answer with the Ports class and the SERIALCOMM list of a machine with an
// Uno, a CH340 Nano clone, a board the table does not know, a built-in
// COM1, a printer port, and a port only the registry knows. Runs under wine.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ports.h"
#include "platform/ports/port_list_win32_calls.h"

namespace {

// One port in the fake Ports class. GetDeviceProperty answers with the friendly name and ids,
// QueryValue with the port name.
struct ClassDevice {
  const char* port_name;
  const char* friendly_name;
  std::string hardware_ids;  // REG_MULTI_SZ: each id ends in NUL, then one more
};

struct Registry {
  std::vector<ClassDevice> devices;
  std::vector<std::pair<const char*, const char*>> serialcomm;  // value name, data
  bool class_fails = false;
  // What the list did, for the checks of its handles and keys.
  int lists_made = 0, lists_destroyed = 0, keys_opened = 0, keys_closed = 0;
  bool asked_for_ports_present = false;
};

Registry registry;
// Both handles are only compared, never dereferenced. SERIALCOMM_KEY lies far above the device
// keys, which count up from 0x100, so the two kinds cannot be confused.
const HDEVINFO DEVICE_LIST = reinterpret_cast<HDEVINFO>(0x5150);
const HKEY SERIALCOMM_KEY = reinterpret_cast<HKEY>(0x7000);

HDEVINFO WINAPI GetClassDevs(const GUID* guid, PCSTR, HWND, DWORD flags) {
  // A failed call returns before the count, since it leaves no list to destroy.
  if (registry.class_fails) return INVALID_HANDLE_VALUE;
  const GUID ports = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
  // The flags must be exactly DIGCF_PRESENT; one more flag would turn this false.
  registry.asked_for_ports_present = IsEqualGUID(*guid, ports) && flags == DIGCF_PRESENT;
  ++registry.lists_made;
  return DEVICE_LIST;
}

BOOL WINAPI EnumDeviceInfo(HDEVINFO list, DWORD index, PSP_DEVINFO_DATA device) {
  // A cbSize left unset looks like the end of the list, so a caller that forgets it finds no
  // devices.
  if (list != DEVICE_LIST || index >= registry.devices.size() ||
      device->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  // The index travels in DevInst, and the later calls find their device by it.
  device->DevInst = index;
  return TRUE;
}

BOOL WINAPI GetDeviceProperty(HDEVINFO, PSP_DEVINFO_DATA device, DWORD property, PDWORD type,
                              PBYTE buffer, DWORD size, PDWORD needed) {
  const ClassDevice& found = registry.devices.at(device->DevInst);
  std::string value;
  if (property == SPDRP_FRIENDLYNAME) {
    value = std::string(found.friendly_name) + '\0';
    *type = REG_SZ;
  } else if (property == SPDRP_HARDWAREID) {
    value = found.hardware_ids;
    *type = REG_MULTI_SZ;
  } else {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  // The size counts the NULs and is given even when the buffer is too small, so a caller can ask
  // again with enough room: "Arduino Uno (COM3)" needs 19 bytes.
  if (needed) *needed = static_cast<DWORD>(value.size());
  if (value.size() > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  value.copy(reinterpret_cast<char*>(buffer), value.size());
  return TRUE;
}

HKEY WINAPI OpenDeviceKey(HDEVINFO, PSP_DEVINFO_DATA device, DWORD scope, DWORD, DWORD kind,
                          REGSAM) {
  // This call reports failure as INVALID_HANDLE_VALUE, not as a null key.
  if (scope != DICS_FLAG_GLOBAL || kind != DIREG_DEV)
    return reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE);
  ++registry.keys_opened;
  // The key encodes the device, 0x100 for the first, and QueryValue takes the 0x100 off again.
  return reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x100 + device->DevInst));
}

BOOL WINAPI DestroyDeviceList(HDEVINFO list) {
  // Only the handle that was given out counts, so destroying another one leaves the totals
  // unequal.
  registry.lists_destroyed += list == DEVICE_LIST;
  return TRUE;
}

LSTATUS WINAPI OpenKey(HKEY root, LPCSTR path, DWORD, REGSAM, PHKEY key) {
  if (root != HKEY_LOCAL_MACHINE || std::string(path) != "HARDWARE\\DEVICEMAP\\SERIALCOMM")
    return ERROR_FILE_NOT_FOUND;
  ++registry.keys_opened;
  *key = SERIALCOMM_KEY;
  return ERROR_SUCCESS;
}

LSTATUS WINAPI EnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD,
                         LPDWORD type, LPBYTE data, LPDWORD data_size) {
  if (key != SERIALCOMM_KEY || index >= registry.serialcomm.size()) return ERROR_NO_MORE_ITEMS;
  auto [value_name, value] = registry.serialcomm[index];
  std::string text = std::string(value) + '\0';
  // The capacity must be read here, before name_size is overwritten with the length copied, which
  // leaves out the NUL. The data size below does include it: 5 for "COM1".
  lstrcpynA(name, value_name, static_cast<int>(*name_size));
  *name_size = lstrlenA(name);
  *type = REG_SZ;
  if (text.size() > *data_size) return ERROR_MORE_DATA;
  text.copy(reinterpret_cast<char*>(data), text.size());
  *data_size = static_cast<DWORD>(text.size());
  return ERROR_SUCCESS;
}

LSTATUS WINAPI QueryValue(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  // The subtraction is unsigned, so a key below 0x100 wraps to a huge index; that and
  // SERIALCOMM_KEY both fail the bounds check. Key 0x102 is devices[2], LPT1.
  uintptr_t index = reinterpret_cast<uintptr_t>(key) - 0x100;
  if (index >= registry.devices.size() || std::string(name) != "PortName")
    return ERROR_FILE_NOT_FOUND;
  std::string text = std::string(registry.devices[index].port_name) + '\0';
  if (text.size() > *size) return ERROR_MORE_DATA;
  text.copy(reinterpret_cast<char*>(data), text.size());
  *size = static_cast<DWORD>(text.size());
  *type = REG_SZ;
  return ERROR_SUCCESS;
}

LSTATUS WINAPI CloseKey(HKEY) {
  ++registry.keys_closed;
  return ERROR_SUCCESS;
}

class PortList : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the table is replaced, so TearDown can put the same calls back for other tests.
    saved_ = port_list_win32_calls;
    port_list_win32_calls = {GetClassDevs,  EnumDeviceInfo,    GetDeviceProperty,
                             OpenDeviceKey, DestroyDeviceList, OpenKey,
                             EnumValue,     QueryValue,        CloseKey};
    registry = Registry{};
    // The ids carry explicit lengths because a std::string made from the bare literal would stop
    // at the first NUL. The Uno's 54 are 30 characters and a NUL, 21 and a NUL, then the closing
    // NUL. The devices are out of order on purpose of the sorting check.
    registry.devices = {
        {"COM3", "Arduino Uno (COM3)",
         std::string("USB\\VID_2341&PID_0043&REV_0001\0USB\\VID_2341&PID_0043\0\0", 54)},
        {"COM10", "Widget Serial (COM10)", std::string("USB\\VID_1209&PID_0001\0\0", 23)},
        {"LPT1", "Printer Port (LPT1)", std::string("ACPI\\PNP0401\0\0", 14)},
        {"COM5", "USB-SERIAL CH340 (COM5)", std::string("USB\\VID_1A86&PID_7523&REV_0254\0\0", 33)},
        {"COM1", "Communications Port (COM1)", std::string("ACPI\\PNP0501\0\0", 14)},
    };
    // COM1 and COM3 are in the class too and must not be listed twice; COM12 is only here.
    registry.serialcomm = {{"\\Device\\Serial0", "COM1"},
                           {"\\Device\\USBSER000", "COM3"},
                           {"\\Device\\VCP0", "COM12"}};
  }
  void TearDown() override { port_list_win32_calls = saved_; }

  PortListWin32Calls saved_;
};

struct Expected {
  const char* name;
  const char* what;
  const char* usb_id;
};

void ExpectPorts(const std::vector<FoundPort>& found, const std::vector<Expected>& expected) {
  // Stops the helper on a mismatch, before the loop could index past the shorter list.
  ASSERT_EQ(found.size(), expected.size());
  for (size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(found[i].name, expected[i].name);
    EXPECT_EQ(found[i].what, expected[i].what);
    EXPECT_EQ(found[i].usb_id, expected[i].usb_id);
    EXPECT_EQ(found[i].stable_name, "");
  }
}

// The order is by number, not by text, which would put COM10 before COM3. LPT1 is left out, the
// "(COM10)" ending is cut from the widget's name, and the ids come out in lower case.
TEST_F(PortList, TheClassGivesWhatEachPortIsAndTheRegistryAddsThePortsItLacks) {
  ExpectPorts(FindSerialPorts(), {{"COM1", "Communications Port", ""},
                                  {"COM3", "Arduino Uno", "2341:0043"},
                                  {"COM5", "CH340 (Nano clone?)", "1a86:7523"},
                                  {"COM10", "Widget Serial", "1209:0001"},
                                  {"COM12", "serial port", ""}});
  EXPECT_TRUE(registry.asked_for_ports_present);
  EXPECT_EQ(registry.lists_destroyed, registry.lists_made);
  EXPECT_EQ(registry.keys_closed, registry.keys_opened);
}

// COM5 and COM10 drop out because only the class has them, and COM3 loses its name and id, which
// SERIALCOMM does not hold.
TEST_F(PortList, WithoutTheClassTheRegistryListStands) {
  registry.class_fails = true;
  ExpectPorts(
      FindSerialPorts(),
      {{"COM1", "serial port", ""}, {"COM3", "serial port", ""}, {"COM12", "serial port", ""}});
  EXPECT_EQ(registry.keys_closed, registry.keys_opened);
}

}  // namespace
