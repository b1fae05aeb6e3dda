// The configuration path, the first line of hoverlink.ini and the texts made from it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "app/config.h"
#include "platform/files.h"
#include "platform/os/config_home.h"
#include "serial/port_spec.h"

namespace {

// Puts the bytes in a temporary file and hands that to ReadFirstLine, so the tests meet the reader
// through a real stream. std::tmpfile opens in binary update mode, so a CR LF reaches the reader
// as two bytes on Windows too.
std::string FirstLineOf(const std::string& contents) {
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  std::fwrite(contents.data(), 1, contents.size(), file);
  // A stream open for update needs a reposition between writing and reading, and the reader has to
  // start at the first byte.
  std::rewind(file);
  std::string line = ReadFirstLine(file);
  std::fclose(file);
  return line;
}

// The text as a UTF-16 file with its byte-order mark.
std::string Utf16(const std::u16string& text, bool big_endian = false) {
  std::string file = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    // Each unit is split as it stands, with no check that surrogates pair up, so a case can hold a
    // lone one. u'C' is 0x0043: 43 00 in little-endian order, 00 43 in big-endian.
    char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    // The braces build a string from a list of two chars, so a zero byte counts as a char and does
    // not end the text.
    file += big_endian ? std::string{high, low} : std::string{low, high};
  }
  return file;
}

// One file and the line expected from it. The texts are std::string because some hold NUL bytes;
// such a case must give its length, as a bare literal would end at the first NUL.
struct LineCase {
  const char* name;
  std::string contents;
  std::string line;
};

// Pins which CRs belong to a line end: up to two before an LF, or one that ends the file. So CR CR
// CR LF leaves one CR, and so does CR CR at the end of the file. The 511 and 512 cases move the
// line end around byte 512: after 511 letters the CR is byte 512 and the LF byte 513, after 512
// letters the CR is byte 513.
TEST(ConfigLine, FirstLineIsReadAsTheFileHoldsIt) {
  // Has to stay within CONFIG_LINE_LIMIT: past it, a line without a colon comes back empty and the
  // case would fail.
  const std::string long_line(5000, 'x');
  const LineCase cases[] = {
      {"CR LF", "COM3:9600\r\n", "COM3:9600"},
      {"LF alone", "COM3:9600\n", "COM3:9600"},
      {"no line end", "COM3:9600", "COM3:9600"},
      {"second line ignored", "COM3:9600\r\nCOM4:115200\r\n", "COM3:9600"},
      {"CR ending the file", "COM3:9600\r", "COM3:9600"},
      {"lone CR stays", "COM3\r:9600\n", "COM3\r:9600"},
      {"CR CR LF: a line end converted twice", "COM3:9600\r\r\n", "COM3:9600"},
      {"a third CR before the LF stays", "COM3:9600\r\r\r\n", "COM3:9600\r"},
      {"CR CR LF split across pieces", std::string(511, 'y') + "\r\r\nz", std::string(511, 'y')},
      {"two CRs ending the file: one goes", "COM3:9600\r\r", "COM3:9600\r"},
      {"blanks kept", "  COM3:9600 \t\n", "  COM3:9600 \t"},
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

// Some literals are cut in two because a \x escape takes in all the hex digits after it: \xBF
// followed by COM3 would swallow the C. The unit 0x0A41 is stored little-endian as 41 0A, so a
// search for the byte 0A would end that line too early; line ends have to be looked for in whole
// units. The pair D83D DE00 is 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600, four bytes in UTF-8,
// while a surrogate without its partner becomes U+FFFD, the bytes EF BF BD.
TEST(ConfigLine, ByteOrderMarksGiveTheTextTheyMark) {
  const LineCase cases[] = {
      {"UTF-8 mark dropped",
       "\xEF\xBB\xBF"
       "COM3:9600\r\n",
       "COM3:9600"},
      {"UTF-8 mark alone", "\xEF\xBB\xBF", ""},
      {"UTF-8 mark and a line end", "\xEF\xBB\xBF\nCOM3:9600", ""},
      {"only the first mark goes",
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "COM3:1",
       "\xEF\xBB\xBF"
       "COM3:1"},
      {"a mark's first two bytes stay",
       "\xEF\xBB"
       "COM3:1",
       "\xEF\xBB"
       "COM3:1"},
      {"a file of the mark's first two bytes", "\xEF\xBB", "\xEF\xBB"},
      {"a lone first byte", "\xEF", "\xEF"},
      {"a mark inside the line stays", "COM3:\xEF\xBB\xBF", "COM3:\xEF\xBB\xBF"},
      {"UTF-16 LE", Utf16(u"COM7:9600\r\nCOM4:1\r\n"), "COM7:9600"},
      {"UTF-16 BE", Utf16(u"COM7:9600\r\nCOM4:1\r\n", true), "COM7:9600"},
      {"UTF-16 mark alone", "\xFF\xFE", ""},
      {"UTF-16 without a line end", Utf16(u"ttyACM0:9600"), "ttyACM0:9600"},
      {"UTF-16 CR ending the file", Utf16(u"COM7:9600\r"), "COM7:9600"},
      {"UTF-16 odd last byte dropped", Utf16(u"COM7:1") + "x", "COM7:1"},
      {"UTF-16 NUL unit kept", Utf16(std::u16string(u"CO\0M3:1", 7)), std::string("CO\0M3:1", 7)},
      {"UTF-16 an LF in the high byte is no line end",
       Utf16(u"COM7:\x0A41"
             "1"),
       "COM7:\xE0\xA9\x81"
       "1"},
      {"UTF-16 non-ASCII in UTF-8", Utf16(u"\xE9:\x20AC"), "\xC3\xA9:\xE2\x82\xAC"},
      {"UTF-16 surrogate pair", Utf16(u"\xD83D\xDE00:1"), "\xF0\x9F\x98\x80:1"},
      {"UTF-16 lone high surrogate",
       Utf16(u"\xD83D"
             "A:1"),
       "\xEF\xBF\xBD"
       "A:1"},
      {"UTF-16 lone low surrogate", Utf16(u"\xDE00:1"), "\xEF\xBF\xBD:1"},
      {"UTF-16 high surrogate at the end", Utf16(u"A:\xD83D"), "A:\xEF\xBF\xBD"},
  };
  for (const LineCase& c : cases) EXPECT_EQ(FirstLineOf(c.contents), c.line) << c.name;
}

TEST(ConfigLine, Utf16ReadsEachEdgeAsItsExactBytes) {
  const LineCase cases[] = {
      // A mark is the two bytes together; either byte alone is text.
      {"FF alone", "\xFF", "\xFF"},
      {"FE alone", "\xFE", "\xFE"},
      {"FF then text",
       "\xFF"
       "COM3:1",
       "\xFF"
       "COM3:1"},
      {"FE then text",
       "\xFE"
       "COM3:1",
       "\xFE"
       "COM3:1"},
      {"FF FF",
       "\xFF\xFF"
       "A:1",
       "\xFF\xFF"
       "A:1"},
      {"FE FE",
       "\xFE\xFE"
       "A:1",
       "\xFE\xFE"
       "A:1"},
      {"a mark after the first byte", "A\xFF\xFE:1", "A\xFF\xFE:1"},
      {"BE mark alone", "\xFE\xFF", ""},
      // Each length of UTF-8 at both its ends.
      {"U+007F", Utf16(u"\x007F:1"), "\x7F:1"},
      {"U+0080", Utf16(u"\x0080:1"), "\xC2\x80:1"},
      {"U+07FF", Utf16(u"\x07FF:1"), "\xDF\xBF:1"},
      {"U+0800", Utf16(u"\x0800:1"), "\xE0\xA0\x80:1"},
      {"U+FFFF", Utf16(u"\xFFFF:1"), "\xEF\xBF\xBF:1"},
      {"U+10000", Utf16(u"\xD800\xDC00:1"), "\xF0\x90\x80\x80:1"},
      {"U+07FF big-endian", Utf16(u"\x07FF:1", true), "\xDF\xBF:1"},
      {"U+0800 big-endian", Utf16(u"\x0800:1", true), "\xE0\xA0\x80:1"},
      // The surrogates' bounds, and the units just outside them.
      {"D800 DFFF", Utf16(u"\xD800\xDFFF:1"), "\xF0\x90\x8F\xBF:1"},
      {"DBFF DC00", Utf16(u"\xDBFF\xDC00:1"), "\xF4\x8F\xB0\x80:1"},
      {"DBFF DFFF, U+10FFFF", Utf16(u"\xDBFF\xDFFF:1"), "\xF4\x8F\xBF\xBF:1"},
      {"DBFF DFFF big-endian", Utf16(u"\xDBFF\xDFFF:1", true), "\xF4\x8F\xBF\xBF:1"},
      {"D7FF is no surrogate", Utf16(u"\xD7FF:1"), "\xED\x9F\xBF:1"},
      {"E000 is no surrogate", Utf16(u"\xE000:1"), "\xEE\x80\x80:1"},
      {"lone D800",
       Utf16(u"\xD800"
             "A:1"),
       "\xEF\xBF\xBD"
       "A:1"},
      {"lone DBFF",
       Utf16(u"\xDBFF"
             "A:1"),
       "\xEF\xBF\xBD"
       "A:1"},
      {"lone DC00",
       Utf16(u"\xDC00"
             "A:1"),
       "\xEF\xBF\xBD"
       "A:1"},
      {"lone DFFF",
       Utf16(u"\xDFFF"
             "A:1"),
       "\xEF\xBF\xBD"
       "A:1"},
      {"high then D7FF", Utf16(u"\xD800\xD7FF:1"), "\xEF\xBF\xBD\xED\x9F\xBF:1"},
      {"high then E000", Utf16(u"\xDBFF\xE000:1"), "\xEF\xBF\xBD\xEE\x80\x80:1"},
      {"high then a pair", Utf16(u"\xD800\xD800\xDC00:1"), "\xEF\xBF\xBD\xF0\x90\x80\x80:1"},
      {"high then the line end", Utf16(u"A:\xDBFF\r\nB"), "A:\xEF\xBF\xBD"},
      {"high then an odd last byte", Utf16(u"A:\xD800") + "x", "A:\xEF\xBF\xBD"},
  };
  for (const LineCase& c : cases) EXPECT_EQ(FirstLineOf(c.contents), c.line) << c.name;
}

TEST(ConfigLine, AUtf16LineKeepsTheLimitsOfAnyOther) {
  // COM3: is five bytes, so the line is exactly CONFIG_LINE_LIMIT bytes long, the longest that is
  // kept whole.
  std::u16string line = u"COM3:" + std::u16string(CONFIG_LINE_LIMIT - 5, u'9');
  // Comparing inside EXPECT_TRUE keeps a failure from printing both long strings.
  EXPECT_TRUE(FirstLineOf(Utf16(line + u"\r\n")) ==
              "COM3:" + std::string(CONFIG_LINE_LIMIT - 5, '9'));
  // The nine bytes of text and the blanks already pass the limit before the x. The head must
  // survive, and what comes back must stay bounded.
  std::string longer =
      FirstLineOf(Utf16(u"COM3:9600" + std::u16string(CONFIG_LINE_LIMIT, u' ') + u"x\n"));
  EXPECT_EQ(PortHead(MakePortSpec(longer)), "COM3:");
  EXPECT_LT(longer.size(), CONFIG_LINE_LIMIT + 1024);
  EXPECT_TRUE(FirstLineOf(Utf16(std::u16string(CONFIG_LINE_LIMIT + 1, u'A'))).empty());
  // Each of these characters is three bytes in UTF-8: the limit counts bytes.
  std::u16string wide(CONFIG_LINE_LIMIT / 3 + 1, u'\x20AC');
  // The division rounds down and the added one makes up for it, so the text is at least one byte
  // over: with a limit of 10, four characters make 12 bytes. Counted in units it would pass as a
  // short line. Having no colon, it comes back empty.
  EXPECT_TRUE(FirstLineOf(Utf16(wide + u"\n")).empty());
}

// The parse of a configuration line, as start-up makes it.
bool Refused(const std::string& line) {
  std::unique_ptr<SerialOptions> options;
  ErrorCode result = ParsePortSpec(MakePortSpec(line), &options);
  options.reset();
  return result != ERR_OK;
}

TEST(ConfigLine, ALongerLineKeepsItsHeadAndIsRefused) {
  // Options that would be taken if the line were cut at the limit.
  std::string blanks = "COM3:9600" + std::string(CONFIG_LINE_LIMIT, ' ') + "junk\n";
  // A refusal is needed here, as a silent cut would drop the junk and open the port with settings
  // the file does not plainly give.
  std::string line = FirstLineOf(blanks);
  EXPECT_EQ(PortHead(MakePortSpec(line)), "COM3:");
  EXPECT_TRUE(Refused(line));
  EXPECT_LT(line.size(), CONFIG_LINE_LIMIT + 1024);
  EXPECT_TRUE(Refused(FirstLineOf("COM3:" + std::string(CONFIG_LINE_LIMIT + 7, '9'))));
  // A colon just past the limit, in the same piece.
  std::string late = std::string(CONFIG_LINE_LIMIT + 3, 'n') + ":9600\n";
  // The expected line is all of the text without its LF, plus one NUL byte that counts in its
  // size: CONFIG_LINE_LIMIT + 3 letters, the five bytes of :9600 and the NUL make
  // CONFIG_LINE_LIMIT + 9.
  EXPECT_TRUE(FirstLineOf(late) == late.substr(0, late.size() - 1) + '\0');
  EXPECT_TRUE(Refused(FirstLineOf(late)));
}

TEST(ConfigLine, AHeadPastTheLimitKeepsTheRowsTheScreenShows) {
  // The error screen is " Error opening " and the head wrapped in rows of 40:
  // what is kept must end as the head does and drop only whole rows.
  for (size_t length : {CONFIG_LINE_LIMIT + 600, size_t{3'000'017}}) {
    std::string head;
    // The letters only bring the head to its length, one short of it to leave room for the colon;
    // the replacements below overwrite them all.
    for (size_t i = 0; head.size() + 1 < length; ++i) head += static_cast<char>('a' + i % 26);
    head += ':';
    // Leading zeros would name COM7 if the front were cut off the head.
    head.replace(0, 3, "COM");
    // Fills from index 3 up to the last two places, which are left for the 7 and the colon. A
    // length of 10 would give COM000007:
    head.replace(3, head.size() - 5, head.size() - 5, '0');
    head[head.size() - 2] = '7';
    std::string line = FirstLineOf(head + "9600\r\nCOM4:9600\n");
    // These two bounds stop the test because the lines below rely on them: substr(1) throws on an
    // empty string, and the unsigned difference of the sizes would wrap if the line were longer
    // than the head.
    ASSERT_GE(line.size(), 2000u);
    ASSERT_LE(line.size(), 4100u);
    // Dropping a multiple of 40 leaves the row breaks where they were. From the head of 3,000,017
    // bytes, a kept line of 4,017 would mean 2,996,000 dropped, or 74,900 whole rows.
    EXPECT_EQ((head.size() - line.size()) % 40, 0u) << length;
    // The first kept byte is left out of the comparison and may differ from the head's. The rest
    // must match up to the colon, so the 9600 after the head must not appear.
    EXPECT_TRUE(line.substr(1) == head.substr(head.size() - line.size() + 1)) << length;
    EXPECT_TRUE(Refused(line)) << length;
  }
}

TEST(ConfigLine, ALongLineWithoutAColonHasNoHead) {
  // The colon on the second line must not be taken for the end of the head. The suffix that
  // MakePortSpec adds has no colon either, so the head is empty.
  EXPECT_EQ(PortHead(MakePortSpec(FirstLineOf(std::string(CONFIG_LINE_LIMIT * 3, 'A') + "\n:9"))),
            "");
  EXPECT_TRUE(FirstLineOf(std::string(CONFIG_LINE_LIMIT + 1, 'A')).empty());
}

TEST(ConfigLine, MissingFileGivesTheEmptyLineAndSaysItCouldNotBeRead) {
  EXPECT_EQ(ReadFirstLine(nullptr), "");
  // Starts as the opposite of what is expected, so the false has to come from the call.
  bool readable = true;
  EXPECT_EQ(ReadConfigLine("no-such-directory/hoverlink.ini", &readable), "");
  EXPECT_FALSE(readable);
}

// An empty line alone does not tell a missing file from an empty one; the readable flag does.
// Three files that open, two of them with nothing on the first line, must all set it.
TEST(ConfigLine, AFileThatOpensSaysSoAlsoWhenItsLineIsEmpty) {
  namespace fs = std::filesystem;
  fs::path folder = fs::temp_directory_path() /
                    ("hoverlink-config-line-" + std::to_string(std::random_device()()));
  // create_directory returns false for a folder that already exists, so the test stops rather than
  // use, and later remove, one it did not make.
  ASSERT_TRUE(fs::create_directory(folder));
  const std::pair<std::string, std::string> cases[] = {
      {"COM3:9600\r\n", "COM3:9600"}, {"", ""}, {"\n", ""}};
  for (const auto& [contents, line] : cases) {
    std::string file = (folder / "hoverlink.ini").string();
    // Binary mode writes the line ends as the case gives them; text mode on Windows would turn
    // each LF into CR LF.
    std::FILE* made = std::fopen(file.c_str(), "wb");
    ASSERT_NE(made, nullptr);
    std::fwrite(contents.data(), 1, contents.size(), made);
    // Closing flushes the bytes, which must be in the file before ReadConfigLine opens it by name.
    std::fclose(made);
    bool readable = false;
    EXPECT_EQ(ReadConfigLine(file, &readable), line);
    EXPECT_TRUE(readable) << contents.size();
  }
  fs::remove_all(folder);
}

// The separator is part of the case, so Windows and POSIX paths are both checked on whichever
// system runs the tests.
struct DirectoryCase {
  std::string executable;
  char separator;
  std::string config_path;
};

// Pins the odd results too. A program in a drive root gives two backslashes, C:\\hoverlink.ini,
// but only after a letter: 1:\monitor.exe gives one. With '/' as separator, C:/ gets no such
// doubling. A bare program name has an empty directory, so the path begins with the separator.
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

// A null pointer stands for a variable that is not set, which is kept apart from one set to an
// empty text.
struct HomeCase {
  const char* xdg_config_home;
  const char* home;
  std::string config_home;
};

// A first value that is null, empty or relative is passed over for .config under the home, and
// ~/settings counts as relative because nothing expands the tilde. A trailing slash is dropped, so
// "/" alone becomes empty. A home that is itself relative, empty or null gives the empty string.
TEST(ConfigHome, TheFreedesktopRuleTakesOnlyAbsolutePaths) {
  const HomeCase cases[] = {
      {nullptr, "/home/me", "/home/me/.config"},
      {"/srv/me/settings", "/home/me", "/srv/me/settings"},
      {"/srv/me/settings/", "/home/me", "/srv/me/settings"},
      {"", "/home/me", "/home/me/.config"},
      {"settings", "/home/me", "/home/me/.config"},
      {"~/settings", "/home/me/", "/home/me/.config"},
      {nullptr, "/", "/.config"},
      {"/", "/home/me", ""},
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
      {"relative", "home/me", ""},
  };
  for (const HomeCase& c : cases) {
    // Null is replaced before printing, since streaming a null char pointer is undefined.
    EXPECT_EQ(XdgConfigHome(c.xdg_config_home, c.home), c.config_home)
        << (c.xdg_config_home ? c.xdg_config_home : "(unset)") << ", "
        << (c.home ? c.home : "(unset)");
  }
  // The Windows rule has one value and nothing to fall back on: a trailing backslash goes, and
  // null and empty both give the empty string.
  EXPECT_EQ(AppDataConfigHome("C:\\Users\\me\\AppData\\Roaming"),
            "C:\\Users\\me\\AppData\\Roaming");
  EXPECT_EQ(AppDataConfigHome("C:\\Users\\me\\AppData\\Roaming\\"),
            "C:\\Users\\me\\AppData\\Roaming");
  EXPECT_EQ(AppDataConfigHome(""), "");
  EXPECT_EQ(AppDataConfigHome(nullptr), "");
}

// The files that a case says are there, for ChosenConfig.
const char* const* files_there = nullptr;
// Stands in for the file system. ChosenConfig passes it just a path, so the list comes through
// files_there, which must point to an array ending in null before the first call. Paths are
// compared as text, so even a doubled separator has to match.
bool IsListed(const std::string& path) {
  for (const char* const* file = files_there; *file != nullptr; ++file) {
    if (path == *file) return true;
  }
  return false;
}

// One installation: where the program and the user's folder are, which files exist, and either the
// path chosen or the message given when there is none.
struct PlaceCase {
  const char* name;
  const char* executable;
  const char* config_home;
  char separator;
  // Elements not given are null, so {} is an empty list and the end mark needs no writing out.
  const char* there[3];  // the files there, up to two, then null
  bool may_write_beside;
  std::string chosen;
  std::string reason;  // when nothing is chosen
};

// A file beside the program wins even where that folder is not writable. may_write_beside matters
// only when neither file exists, and then picks which path the message tells the user to write. In
// the case with no home, /hoverlink/hoverlink.ini is listed as there: it is what joining an empty
// home would give, and it must not be chosen.
TEST(ConfigPlaces, BesideTheProgramFirstThenTheUsersFolder) {
  const PlaceCase cases[] = {
      {"a portable copy reads its own file",
       "/home/me/hoverlink/hoverlink",
       "/home/me/.config",
       '/',
       {"/home/me/hoverlink/hoverlink.ini", "/home/me/.config/hoverlink/hoverlink.ini"},
       true,
       "/home/me/hoverlink/hoverlink.ini",
       ""},
      {"an installed copy reads the user's",
       "/usr/bin/hoverlink",
       "/home/me/.config",
       '/',
       {"/home/me/.config/hoverlink/hoverlink.ini"},
       false,
       "/home/me/.config/hoverlink/hoverlink.ini",
       ""},
      {"a file beside an installed copy wins",
       "/usr/bin/hoverlink",
       "/home/me/.config",
       '/',
       {"/usr/bin/hoverlink.ini", "/home/me/.config/hoverlink/hoverlink.ini"},
       false,
       "/usr/bin/hoverlink.ini",
       ""},
      {"neither, installed: the user's to write",
       "/usr/bin/hoverlink",
       "/home/me/.config",
       '/',
       {},
       false,
       "",
       "no hoverlink.ini beside /usr/bin/hoverlink or in /home/me/.config/hoverlink; write "
       "/home/me/.config/hoverlink/hoverlink.ini with a port and a speed, such as ttyACM0:9600"},
      {"neither, portable: the one beside to write",
       "/home/me/hl/hoverlink",
       "/home/me/.config",
       '/',
       {},
       true,
       "",
       "no hoverlink.ini beside /home/me/hl/hoverlink or in /home/me/.config/hoverlink; write "
       "/home/me/hl/hoverlink.ini with a port and a speed, such as ttyACM0:9600"},
      {"no home named: only the one beside",
       "/usr/bin/hoverlink",
       "",
       '/',
       {"/hoverlink/hoverlink.ini"},
       false,
       "",
       "no hoverlink.ini beside /usr/bin/hoverlink; write /usr/bin/hoverlink.ini with a port and "
       "a speed, such as ttyACM0:9600"},
      {"Windows, installed",
       "C:\\Program Files\\hoverlink\\hoverlink.exe",
       "C:\\Users\\me\\AppData\\Roaming",
       '\\',
       {"C:\\Users\\me\\AppData\\Roaming\\hoverlink\\hoverlink.ini"},
       false,
       "C:\\Users\\me\\AppData\\Roaming\\hoverlink\\hoverlink.ini",
       ""},
      {"Windows, neither",
       "C:\\Program Files\\hoverlink\\hoverlink.exe",
       "C:\\Users\\me\\AppData\\Roaming",
       '\\',
       {},
       false,
       "",
       "no hoverlink.ini beside C:\\Program Files\\hoverlink\\hoverlink.exe or in "
       "C:\\Users\\me\\AppData\\Roaming\\hoverlink; write "
       "C:\\Users\\me\\AppData\\Roaming\\hoverlink\\hoverlink.ini with a port and a speed, "
       "such as ttyACM0:9600"},
      {"Windows, a drive root",
       "C:\\hoverlink.exe",
       "C:\\Users\\me\\AppData\\Roaming",
       '\\',
       {"C:\\\\hoverlink.ini"},
       true,
       "C:\\\\hoverlink.ini",
       ""},
  };
  for (const PlaceCase& c : cases) {
    ConfigPlaces places = FindConfigPlaces(c.executable, c.config_home, c.separator);
    // Must be set before ChosenConfig runs, as IsListed reads it. The array belongs to cases and
    // outlives the call.
    files_there = c.there;
    std::string chosen = ChosenConfig(places, IsListed);
    EXPECT_EQ(chosen, c.chosen) << c.name;
    // The message is checked only when nothing was chosen; the other cases leave their reason
    // empty.
    if (chosen.empty()) {
      EXPECT_EQ(NoConfigReason(places, c.may_write_beside, "ttyACM0:9600"), c.reason) << c.name;
    }
  }
}

TEST(ConfigPlaces, TheSystemSaysWhatIsThereAndLeavesNoFileWhenAskedAboutWriting) {
  namespace fs = std::filesystem;
  fs::path folder = fs::temp_directory_path() /
                    ("hoverlink-config-test-" + std::to_string(std::random_device()()));
  ASSERT_TRUE(fs::create_directory(folder));
  std::string file = (folder / "hoverlink.ini").string();
  std::FILE* made = std::fopen(file.c_str(), "wb");
  ASSERT_NE(made, nullptr);
  // The file stays empty: being there is all that IsThere is asked about, and a folder counts as
  // there as well.
  std::fclose(made);

  EXPECT_TRUE(IsThere(file));
  EXPECT_TRUE(IsThere(folder.string()));
  EXPECT_FALSE(IsThere((folder / "hoverlink" / "hoverlink.ini").string()));
  EXPECT_FALSE(IsThere(""));
  // Both questions about writing come before the count of entries below, which must find
  // hoverlink.ini alone; a trial file left behind would make it two.
  EXPECT_TRUE(MayWriteIn(folder.string()));
  EXPECT_FALSE(MayWriteIn((folder / "hoverlink").string()));
  // The question leaves the folder as it was.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  fs::remove_all(folder);
}

// Nothing is trimmed or checked at this step: an empty line gives a spec that starts with a comma,
// and the blank after 9600 stays in front of the suffix. Refusing such texts is left to the parse.
TEST(PortText, SuffixIsAppendedWithNothingBetween) {
  EXPECT_EQ(MakePortSpec("COM3:9600"), "COM3:9600,N,8,1,CD,CS,DS,OP,BIN");
  EXPECT_EQ(MakePortSpec(""), ",N,8,1,CD,CS,DS,OP,BIN");
  EXPECT_EQ(MakePortSpec(" COM3:9600 "), " COM3:9600 ,N,8,1,CD,CS,DS,OP,BIN");
}

// The head includes its colon, and a second colon changes nothing. Without a colon there is no
// head at all, rather than the whole text.
TEST(PortText, HeadRunsToTheFirstColon) {
  EXPECT_EQ(PortHead(MakePortSpec("COM3:9600")), "COM3:");
  EXPECT_EQ(PortHead(MakePortSpec("COM3:9600:7")), "COM3:");
  EXPECT_EQ(PortHead(MakePortSpec("COM3")), "");
  EXPECT_EQ(PortHead(MakePortSpec("")), "");
  EXPECT_EQ(PortHead(MakePortSpec("/dev/ttyACM0:9600")), "/dev/ttyACM0:");
}

}  // namespace
