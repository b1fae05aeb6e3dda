// The configuration file, beside the executable or in the user's own folder,
// and the texts made from it.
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

// The user's own folder of hoverlink's, below the system's configuration home.
constexpr char CONFIG_FOLDER_NAME[] = "hoverlink";

// Where hoverlink.ini may lie. A portable copy keeps it beside itself; an
// installed one, in a folder its user cannot write, in the user's folder.
struct ConfigPlaces {
  std::string program;  // the executable's path
  std::string folder;  // its directory
  std::string beside;  // hoverlink.ini in that directory
  std::string user_folder;  // the user's hoverlink folder; empty when the system names none
  std::string user;  // hoverlink.ini in it; empty with it
};
// The places for an executable and the system's configuration home (empty
// when it names none).
ConfigPlaces FindConfigPlaces(const std::string& executable_path, const std::string& config_home,
                              char separator);
// The file to read: the one beside the program when it is there, else the
// user's when it is there; empty when neither is.
std::string ChosenConfig(const ConfigPlaces& places, bool (*is_there)(const std::string& path));
// The reason line's text when neither place holds a file: both places, and
// the file to write, beside the program when its folder is the user's to
// write in or there is no user's folder, else the user's. example is a line
// that names a port and a speed.
std::string NoConfigReason(const ConfigPlaces& places, bool may_write_beside, const char* example);

// A first line longer than this names no port that can open; it is not kept
// whole, so that memory stays bounded for a file of any size.
constexpr size_t CONFIG_LINE_LIMIT = 64 * 1024;
// Of a port head longer than that, the error screen shows only its last rows
// (the window's TEXT_ROWS rows of TEXT_COLUMNS, less the three advice lines):
// the reader keeps at least this much of its end.
constexpr size_t HEAD_TAIL_KEPT = 2000;

// The first line of a file: up to the first LF, without it and without up to
// two CRs right before it (a CR LF read as text is one LF, and then the CR
// before the LF goes), and without a CR that ends the file. Other bytes, a
// lone CR included, are kept. A UTF-8 byte-order mark (EF BB BF) at the start
// is not part of the line; after a UTF-16 mark (FF FE little-endian, FE FF
// big-endian) the file is read as UTF-16 and its text given in UTF-8, a
// surrogate without its pair as U+FFFD and an odd last byte dropped: the line
// and the limits below are then in those bytes. Empty when file is null.
// A line over CONFIG_LINE_LIMIT bytes gives a text that the port parser
// refuses and whose head shows the same error screen as the whole line's:
// with a colon in its first CONFIG_LINE_LIMIT bytes, that part and a NUL;
// with a colon later, the head's last rows behind a NUL; without one, "".
std::string ReadFirstLine(std::FILE* file);
// Opens, reads the first line and closes. *readable says whether the file
// could be opened; the line is then empty when it cannot.
std::string ReadConfigLine(const std::string& path, bool* readable);

// The port text: the configured line with the fixed suffix. Both take their
// text by value, so that a caller done with it can move it in and a line of
// megabytes is not copied.
std::string MakePortSpec(std::string config_line);
// The text up to and including the first ':', or empty when there is none.
std::string PortHead(std::string port_spec);
