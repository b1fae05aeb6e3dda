#include "app/config.h"

#include <algorithm>
#include <cstdint>

#include "platform/window.h"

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

ConfigPlaces FindConfigPlaces(const std::string& executable_path, const std::string& config_home,
                              char separator) {
  ConfigPlaces places;
  places.program = executable_path;
  places.folder = ExecutableDirectory(executable_path, separator);
  places.beside = ConfigPath(places.folder, separator);
  if (!config_home.empty()) {
    places.user_folder = config_home + separator + CONFIG_FOLDER_NAME;
    places.user = ConfigPath(places.user_folder, separator);
  }
  return places;
}

std::string ChosenConfig(const ConfigPlaces& places, bool (*is_there)(const std::string& path)) {
  if (is_there(places.beside)) return places.beside;
  if (is_there(places.user)) return places.user;  // an empty path names no file
  return std::string();
}

std::string NoConfigReason(const ConfigPlaces& places, bool may_write_beside, const char* example) {
  std::string reason = std::string("no ") + CONFIG_BASE_NAME + " beside " + places.program;
  if (!places.user.empty()) reason += " or in " + places.user_folder;
  bool beside = may_write_beside || places.user.empty();
  return reason + "; write " + (beside ? places.beside : places.user) +
         " with a port and a speed, such as " + example;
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
  constexpr size_t COLUMNS = TEXT_COLUMNS;
  if (head.size() <= 2 * HEAD_TAIL_KEPT) return;
  head.erase(0, (head.size() - HEAD_TAIL_KEPT) / COLUMNS * COLUMNS);
}

// The file as the text it holds, in bytes: after a UTF-8 mark, or with no
// mark, the bytes as they are; after a UTF-16 mark (either order), each
// character in UTF-8, so that the line is what a UTF-8 file with the same
// text would give. Notepad writes either mark.
struct TextReader {
  std::FILE* file;
  bool utf16 = false;
  bool big_endian = false;
  // Bytes read or made but not yet handed out: at most the first three
  // bytes of a file without a mark, or one character's UTF-8 bytes.
  char held[4] = {};
  size_t held_start = 0;
  size_t held_end = 0;
  // A UTF-16 unit read after a high surrogate that turned out not to be its
  // pair: it begins the next character.
  int next_unit = -1;
};

void StartText(TextReader& reader) {
  char* mark = reader.held;
  size_t got = std::fread(mark, 1, 2, reader.file);
  if (got == 2 &&
      ((mark[0] == '\xFF' && mark[1] == '\xFE') || (mark[0] == '\xFE' && mark[1] == '\xFF'))) {
    reader.utf16 = true;
    reader.big_endian = mark[0] == '\xFE';
    return;
  }
  if (got == 2 && mark[0] == '\xEF' && mark[1] == '\xBB') {
    got += std::fread(mark + 2, 1, 1, reader.file);
    if (got == 3 && mark[2] == '\xBF') got = 0;  // the mark goes
  }
  reader.held_end = got;
}

// The next UTF-16 unit, or -1 at the end (an odd last byte is dropped).
int ReadUnit(TextReader& reader) {
  if (reader.next_unit >= 0) {
    int unit = reader.next_unit;
    reader.next_unit = -1;
    return unit;
  }
  unsigned char pair[2];
  if (std::fread(pair, 1, 2, reader.file) != 2) return -1;
  return reader.big_endian ? pair[0] << 8 | pair[1] : pair[1] << 8 | pair[0];
}

// The next character of a UTF-16 file as UTF-8 into held; false at the end.
// A surrogate without its pair stands for U+FFFD.
bool HoldNextCharacter(TextReader& reader) {
  int unit = ReadUnit(reader);
  if (unit < 0) return false;
  uint32_t code = static_cast<uint32_t>(unit);
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    int low = ReadUnit(reader);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + static_cast<uint32_t>(low - 0xDC00);
    } else {
      code = 0xFFFD;
      reader.next_unit = low;
    }
  } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
    code = 0xFFFD;
  }
  char* out = reader.held;
  if (code < 0x80) {
    *out++ = static_cast<char>(code);
  } else if (code < 0x800) {
    *out++ = static_cast<char>(0xC0 | code >> 6);
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out++ = static_cast<char>(0xE0 | code >> 12);
    *out++ = static_cast<char>(0x80 | (code >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | code >> 18);
    *out++ = static_cast<char>(0x80 | (code >> 12 & 0x3F));
    *out++ = static_cast<char>(0x80 | (code >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  }
  reader.held_start = 0;
  reader.held_end = static_cast<size_t>(out - reader.held);
  return true;
}

// Fills piece with up to size bytes of text; fewer only at the end of the file.
size_t ReadText(TextReader& reader, char* piece, size_t size) {
  size_t got = 0;
  for (;;) {
    size_t held = std::min(reader.held_end - reader.held_start, size - got);
    std::copy_n(reader.held + reader.held_start, held, piece + got);
    reader.held_start += held;
    got += held;
    if (got == size) return got;
    if (!reader.utf16) return got + std::fread(piece + got, 1, size - got, reader.file);
    if (!HoldNextCharacter(reader)) return got;
  }
}

}  // namespace

std::string ReadFirstLine(std::FILE* file) {
  std::string line;
  if (file == nullptr) return line;
  TextReader reader{file};
  StartText(reader);
  // Past CONFIG_LINE_LIMIT with no colon yet: only the port head can still
  // show, and of it only the last rows, so the line holds the head's tail.
  bool head_only = false;
  char piece[512];
  // Pieces are binary reads, so the line's bytes are exactly the file's text.
  for (;;) {
    size_t got = ReadText(reader, piece, sizeof piece);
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

std::string ReadConfigLine(const std::string& path, bool* readable) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  *readable = file != nullptr;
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
