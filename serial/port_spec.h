// Reads a port text ("COM3:9600,N,8,1,...") into SerialOptions.
#pragma once
#include <memory>
#include <string>

#include "serial/error_code.h"
#include "serial/serial_options.h"

// The complete port text: a byte string with its own length.
using PortSpec = std::string;

// On ERR_OK *options holds a new record (serial_port still empty). On a
// refusal the result is ERR_REFUSED, *options is null and nothing stays
// allocated. Either way the result is also the calling
// thread's last error value. Every byte up to the text's length is read: a
// NUL is no blank, digit, keyword or name byte, so it refuses the text.
ErrorCode ParsePortSpec(const PortSpec& spec, std::unique_ptr<SerialOptions>* options);
