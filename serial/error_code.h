// Results of the device and file operations.
#pragma once
#include <cstdint>

using ErrorCode = uint32_t;

constexpr ErrorCode ERR_OK = 0;  // success
constexpr ErrorCode ERR_REFUSED = 1;  // a refused request or a rejected setting
constexpr ErrorCode ERR_CANNOT_OPEN = 2;  // the device cannot be opened
constexpr ErrorCode ERR_TRANSFER = 3;  // a transfer failed
constexpr ErrorCode ERR_QUERY = 8;  // properties, time-outs or line state unreadable
