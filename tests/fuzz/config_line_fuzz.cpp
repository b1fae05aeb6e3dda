// Feeds whole hoverlink.ini files to the first-line reader and follows the
// line through to the port text and the head the error screen shows. What
// must hold for any file: the line is the file's text up to the first LF,
// less the CRs that may end it (the text being the bytes after a UTF-8 mark
// or none, and a UTF-16 file's characters in UTF-8); the port text is the line and the fixed
// suffix; the head is that text up to its first colon; and the parse of the
// port text either gives a record or refuses it cleanly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/config.h"
#include "serial/port_spec.h"

namespace {

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "config_line_fuzz: %s\n", what);
    std::abort();
  }
}

void AppendUtf8(uint32_t code, std::string& text) {
  if (code < 0x80) {
    text += static_cast<char>(code);
    return;
  }
  int tail = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
  static constexpr unsigned char LEAD[] = {0, 0xC0, 0xE0, 0xF0};
  text += static_cast<char>(LEAD[tail] | code >> (6 * tail));
  for (int shift = 6 * (tail - 1); shift >= 0; shift -= 6) {
    text += static_cast<char>(0x80 | ((code >> shift) & 0x3F));
  }
}

// The whole file's text at once: the marks as Notepad writes them.
std::string TextOf(const std::string& file) {
  if (file.compare(0, 3, "\xEF\xBB\xBF") == 0) return file.substr(3);
  bool little = file.compare(0, 2, "\xFF\xFE") == 0;
  if (!little && file.compare(0, 2, "\xFE\xFF") != 0) return file;
  std::vector<uint32_t> units;
  for (size_t i = 2; i + 1 < file.size(); i += 2) {
    auto first = static_cast<unsigned char>(file[i]),
         second = static_cast<unsigned char>(file[i + 1]);
    units.push_back(little ? second * 256u + first : first * 256u + second);
  }
  std::string text;
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t unit = units[i];
    bool high = unit >= 0xD800 && unit < 0xDC00;
    bool paired = high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000;
    if (paired) {
      AppendUtf8(0x10000 + (unit - 0xD800) * 0x400 + (units[++i] - 0xDC00), text);
    } else {
      AppendUtf8(unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit, text);
    }
  }
  return text;
}

// The line the file ought to give, worked out from the whole file at once
// rather than piece by piece as the reader takes it.
// Up to CONFIG_LINE_LIMIT bytes, which is more than the fuzzer's inputs hold.
std::string ExpectedLine(const std::string& whole_file) {
  const std::string file = TextOf(whole_file);
  size_t line_end = file.find('\n');
  std::string line = file.substr(0, line_end);
  // Read as text, CR LF is LF; then the LF and a CR before it go. At the end
  // of the file only one CR goes.
  int crs = line_end == std::string::npos ? 1 : 2;
  for (int i = 0; i < crs && !line.empty() && line.back() == '\r'; ++i) line.pop_back();
  return line;
}

// The reader on a real stream over the bytes; an empty file is a stream with
// nothing in it.
std::string ReadThroughStream(const std::string& file) {
  char none = 0;
  std::FILE* stream = file.empty() ? fmemopen(&none, 1, "rb")
                                   : fmemopen(const_cast<char*>(file.data()), file.size(), "rb");
  Require(stream != nullptr, "fmemopen failed");
  if (file.empty()) std::fseek(stream, 0, SEEK_END);
  std::string line = ReadFirstLine(stream);
  std::fclose(stream);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  const std::string line = ReadThroughStream(file);
  Require(line == ExpectedLine(file), "the first line is not the file's text up to its LF");
  Require(line.find('\n') == std::string::npos, "an LF inside the line");

  const PortSpec spec = MakePortSpec(line);
  Require(spec == line + PORT_OPTION_SUFFIX, "the port text is not the line and the suffix");

  const std::string head = PortHead(spec);
  size_t colon = line.find(':');
  if (colon == std::string::npos) {
    Require(head.empty(), "a head from a line without a colon");
  } else {
    Require(head == line.substr(0, colon + 1), "the head is not the line up to its first colon");
  }

  std::unique_ptr<SerialOptions> options;
  ErrorCode result = ParsePortSpec(spec, &options);
  Require((result == ERR_OK) == (options != nullptr), "a parse result without its record");
  if (colon == std::string::npos) Require(result != ERR_OK, "a port text without a colon taken");
  options.reset();
  return 0;
}
