// The SetupAPI and registry calls of the Win32 port list, as a table:
// port_list_win32.cpp makes every one of them through it, and a test may
// put recording stand-ins in its place.
#pragma once
#include <windows.h>
#include <setupapi.h>

struct PortListWin32Calls {
  decltype(&SetupDiGetClassDevsA) get_class_devs;
  decltype(&SetupDiEnumDeviceInfo) enum_device_info;
  decltype(&SetupDiGetDeviceRegistryPropertyA) get_device_property;
  decltype(&SetupDiOpenDevRegKey) open_device_key;
  decltype(&SetupDiDestroyDeviceInfoList) destroy_device_list;
  decltype(&RegOpenKeyExA) open_key;
  decltype(&RegEnumValueA) enum_value;
  decltype(&RegQueryValueExA) query_value;
  decltype(&RegCloseKey) close_key;
};

// The system's own functions unless a test has replaced them.
extern PortListWin32Calls port_list_win32_calls;

// The Ports device class, {4d36e978-e325-11ce-bfc1-08002be10318}.
extern const GUID PORTS_CLASS;
