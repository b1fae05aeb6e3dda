// The calling thread's last error value (GetLastError on Windows).
#pragma once
#include <cstdint>

void SetLastErrorCode(uint32_t code);
uint32_t LastErrorCode();
