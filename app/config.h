// The configuration file beside the executable, and the texts made from it.
#pragma once
#include <cstdio>
#include <string>

// The file name, after the directory separator of the platform.
constexpr char CONFIG_BASE_NAME[] = "hoverlink.ini";
// Fixed line settings appended to the configured line: no parity, 8 data
// bits, one stop bit, no modem-line waits or flow control, binary.
constexpr char PORT_OPTION_SUFFIX[] = ",N,8,1,CD,CS,DS,OP,BIN";

// The directory of an executable path: cut at the last separator; empty when
// there is none. With the backslash separator a bare drive ("C:") becomes its
// root ("C:\").
std::string ExecutableDirectory(const std::string& executable_path, char separator);
// The directory, the separator and the file name.
std::string ConfigPath(const std::string& directory, char separator);

// The first line of a file: up to the first LF, without it or a CR right
// before it, and without a CR that ends the file. Any length; other bytes,
// a lone CR or a byte-order mark included, are kept. Empty when file is null.
std::string ReadFirstLine(std::FILE* file);
// Opens, reads the first line and closes; empty when the file cannot be read.
std::string ReadConfigLine(const std::string& path);

// The port text: the configured line with the fixed suffix. Both take their
// text by value, so that a caller done with it can move it in and a line of
// megabytes is not copied.
std::string MakePortSpec(std::string config_line);
// The text up to and including the first ':', or empty when there is none.
std::string PortHead(std::string port_spec);
