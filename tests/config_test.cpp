// The configuration path, the first line of hoverlink.ini and the texts made from it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/config.h"

namespace {

std::string FirstLineOf(const std::string& contents) {
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  std::fwrite(contents.data(), 1, contents.size(), file);
  std::rewind(file);
  std::string line = ReadFirstLine(file);
  std::fclose(file);
  return line;
}

struct LineCase {
  const char* name;
  std::string contents;
  std::string line;
};

TEST(ConfigLine, FirstLineIsReadAsTheFileHoldsIt) {
  const std::string long_line(5000, 'x');
  const LineCase cases[] = {
      {"CR LF", "COM3:9600\r\n", "COM3:9600"},
      {"LF alone", "COM3:9600\n", "COM3:9600"},
      {"no line end", "COM3:9600", "COM3:9600"},
      {"second line ignored", "COM3:9600\r\nCOM4:115200\r\n", "COM3:9600"},
      {"CR ending the file", "COM3:9600\r", "COM3:9600"},
      {"lone CR stays", "COM3\r:9600\n", "COM3\r:9600"},
      {"only the CR before LF goes", "COM3:9600\r\r\n", "COM3:9600\r"},
      {"blanks kept", "  COM3:9600 \t\n", "  COM3:9600 \t"},
      {"byte-order mark kept", "\xEF\xBB\xBF" "COM3:9600\n", "\xEF\xBB\xBF" "COM3:9600"},
      {"empty file", "", ""},
      {"starts with a line end", "\r\nCOM3:9600\n", ""},
      {"NUL bytes kept", std::string("CO\0M3:1\n", 8), std::string("CO\0M3:1", 7)},
      {"long line read whole", long_line + "\n", long_line},
      {"line end exactly at a piece boundary", std::string(511, 'y') + "\r\nz",
       std::string(511, 'y')},
      {"CR LF split across pieces", std::string(512, 'y') + "\r\nz", std::string(512, 'y')},
  };
  for (const LineCase& c : cases) EXPECT_EQ(FirstLineOf(c.contents), c.line) << c.name;
}

TEST(ConfigLine, MissingFileGivesTheEmptyLine) {
  EXPECT_EQ(ReadFirstLine(nullptr), "");
  EXPECT_EQ(ReadConfigLine("no-such-directory/hoverlink.ini"), "");
}

struct DirectoryCase {
  std::string executable;
  char separator;
  std::string config_path;
};

TEST(ConfigPath, DirectoryOfTheExecutable) {
  const DirectoryCase cases[] = {
      {"D:\\tools\\monitor.exe", '\\', "D:\\tools\\hoverlink.ini"},
      {"C:\\monitor.exe", '\\', "C:\\\\hoverlink.ini"},
      {"c:\\monitor.exe", '\\', "c:\\\\hoverlink.ini"},
      {"\\\\server\\share\\monitor.exe", '\\', "\\\\server\\share\\hoverlink.ini"},
      {"monitor.exe", '\\', "\\hoverlink.ini"},
      {"1:\\monitor.exe", '\\', "1:\\hoverlink.ini"},
      {"/opt/hoverlink/hoverlink", '/', "/opt/hoverlink/hoverlink.ini"},
      {"/hoverlink", '/', "/hoverlink.ini"},
      {"C:/hoverlink", '/', "C:/hoverlink.ini"},
      {"hoverlink", '/', "/hoverlink.ini"},
  };
  for (const DirectoryCase& c : cases) {
    EXPECT_EQ(ConfigPath(ExecutableDirectory(c.executable, c.separator), c.separator),
              c.config_path)
        << c.executable;
  }
}

TEST(PortText, SuffixIsAppendedWithNothingBetween) {
  EXPECT_EQ(MakePortSpec("COM3:9600"), "COM3:9600,N,8,1,CD,CS,DS,OP,BIN");
  EXPECT_EQ(MakePortSpec(""), ",N,8,1,CD,CS,DS,OP,BIN");
  EXPECT_EQ(MakePortSpec(" COM3:9600 "), " COM3:9600 ,N,8,1,CD,CS,DS,OP,BIN");
}

TEST(PortText, HeadRunsToTheFirstColon) {
  EXPECT_EQ(PortHead(MakePortSpec("COM3:9600")), "COM3:");
  EXPECT_EQ(PortHead(MakePortSpec("COM3:9600:7")), "COM3:");
  EXPECT_EQ(PortHead(MakePortSpec("COM3")), "");
  EXPECT_EQ(PortHead(MakePortSpec("")), "");
  EXPECT_EQ(PortHead(MakePortSpec("/dev/ttyACM0:9600")), "/dev/ttyACM0:");
}

}  // namespace
