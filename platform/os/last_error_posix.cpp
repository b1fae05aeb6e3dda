// The last error value, one per thread.
#include "platform/last_error.h"

namespace {
thread_local uint32_t last_error_code = 0;
}

void SetLastErrorCode(uint32_t code) { last_error_code = code; }

uint32_t LastErrorCode() { return last_error_code; }
