#include "app/config.h"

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

std::string ReadFirstLine(std::FILE* file) {
  std::string line;
  if (file == nullptr) return line;
  char piece[512];
  // Pieces are binary reads, so the line's bytes are exactly the file's.
  for (;;) {
    size_t got = std::fread(piece, 1, sizeof piece, file);
    for (size_t i = 0; i < got; ++i) {
      if (piece[i] == '\n') {
        line.append(piece, i);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
    }
    line.append(piece, got);
    if (got < sizeof piece) break;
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
