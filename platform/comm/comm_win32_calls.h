// The kernel32 calls of the Win32 serial backend, as a table: comm_win32.cpp
// makes every one of them through it, and a test may put recording stand-ins
// in its place to see each call and its arguments.
#pragma once
#include <windows.h>

struct CommWin32Calls {
  decltype(&CreateFileA) create_file;
  decltype(&CloseHandle) close_handle;
  decltype(&GetCommProperties) get_comm_properties;
  decltype(&SetupComm) setup_comm;
  decltype(&GetCommTimeouts) get_comm_timeouts;
  decltype(&SetCommTimeouts) set_comm_timeouts;
  decltype(&GetCommState) get_comm_state;
  decltype(&SetCommState) set_comm_state;
  decltype(&EscapeCommFunction) escape_comm_function;
  decltype(&GetCommModemStatus) get_comm_modem_status;
  decltype(&ClearCommError) clear_comm_error;
  decltype(&WriteFile) write_file;
  decltype(&ReadFile) read_file;
};

// The system's own functions unless a test has replaced them.
extern CommWin32Calls comm_win32_calls;
