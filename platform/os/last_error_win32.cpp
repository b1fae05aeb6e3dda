// The last error value is the thread's own Win32 one, as GetLastError reads it.
#include <windows.h>

#include "platform/last_error.h"

void SetLastErrorCode(uint32_t code) { SetLastError(code); }

uint32_t LastErrorCode() { return GetLastError(); }
