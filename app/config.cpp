#include "app/config.h"

#include <algorithm>

std::string ExecutableDirectory(const std::string& executable_path, char separator) {
  size_t cut = executable_path.rfind(separator);
  if (cut == std::string::npos) return std::string();
  std::string directory = executable_path.substr(0, cut);
  bool bare_drive = directory.size() == 2 && directory[1] == ':' &&
                    ((directory[0] >= 'A' && directory[0] <= 'Z') ||
                     (directory[0] >= 'a' && directory[0] <= 'z'));
  if (separator == '\\' && bare_drive) directory += separator;
  return directory;
}

std::string ConfigPath(const std::string& directory, char separator) {
  return directory + separator + CONFIG_BASE_NAME;
}

namespace {

// The line end: the file is text, so a CR LF pair is one LF, and the LF and
// a CR right before it are not part of the line; so at most two CRs go.
void DropLineEnd(std::string& line) {
  for (int i = 0; i < 2 && !line.empty() && line.back() == '\r'; ++i) line.pop_back();
}

// Keeps the last HEAD_TAIL_KEPT bytes or more of a head too long to keep
// whole, dropping whole rows of the error screen from its front, so that
// what is kept wraps as the whole head would.
void DropHeadRows(std::string& head) {
  if (head.size() <= 2 * HEAD_TAIL_KEPT) return;
  head.erase(0, (head.size() - HEAD_TAIL_KEPT) / ERROR_SCREEN_COLUMNS * ERROR_SCREEN_COLUMNS);
}

}  // namespace

std::string ReadFirstLine(std::FILE* file) {
  std::string line;
  if (file == nullptr) return line;
  // Past CONFIG_LINE_LIMIT with no colon yet: only the port head can still
  // show, and of it only the last rows, so the line holds the head's tail.
  bool head_only = false;
  char piece[512];
  // Pieces are binary reads, so the line's bytes are exactly the file's.
  for (;;) {
    size_t got = std::fread(piece, 1, sizeof piece, file);
    char* end = piece + got;
    bool file_ended = got < sizeof piece;
    if (!head_only) {
      char* line_end = std::find(piece, end, '\n');
      line.append(piece, line_end);
      bool line_ended = line_end != end;
      if (line_ended) DropLineEnd(line);
      if (line.size() > CONFIG_LINE_LIMIT) {
        // Too long to name a port. With its colon in what was read, the head
        // is whole; a NUL in place of the rest makes the options refused.
        if (line.find(':') != std::string::npos) {
          line.push_back('\0');
          return line;
        }
        if (line_ended) return std::string();  // no colon: no head
        DropHeadRows(line);
        head_only = true;
        continue;
      }
      if (line_ended) return line;
      if (file_ended) break;
      continue;
    }
    char* stop = std::find_if(piece, end, [](char c) { return c == ':' || c == '\n'; });
    if (stop == end ? file_ended : *stop == '\n') return std::string();  // no colon: no head
    line.append(piece, stop == end ? end : stop + 1);
    DropHeadRows(line);
    if (stop != end) {
      // The rest of the line does not count once the head is known. A head so
      // long names no port; a NUL in front, on a row long scrolled off the
      // screen, makes sure that the kept tail names none either.
      line[0] = '\0';
      return line;
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();  // a CR that ends the file
  return line;
}

std::string ReadConfigLine(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  std::string line = ReadFirstLine(file);
  if (file != nullptr) std::fclose(file);
  return line;
}

std::string MakePortSpec(std::string config_line) {
  config_line += PORT_OPTION_SUFFIX;
  return config_line;
}

std::string PortHead(std::string port_spec) {
  size_t colon = port_spec.find(':');
  port_spec.erase(colon == std::string::npos ? 0 : colon + 1);
  return port_spec;
}
