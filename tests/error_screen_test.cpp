// The error screen's bytes, as handed to the window, against its four texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/error_screen.h"
#include "tests/fake_window.h"

namespace {

const std::string ADVICE =
    " Check hoverlink.ini\r\n"
    " for COM port number and speed\r\n"
    " Check Arduino connection\r\n";

TEST(ErrorScreen, PrintsTheFirstRowWithThePortHeadAndThenTheThreeLinesOfAdvice) {
  const std::string long_head = "/dev/" + std::string(3000, 'd') + ":";
  struct Row {
    std::string head;
    std::string printed;
  } rows[] = {
      {"COM3:", " Error opening COM3:\r\n" + ADVICE},
      {"", " Error opening \r\n" + ADVICE},
      {"/dev/ttyACM0:", " Error opening /dev/ttyACM0:\r\n" + ADVICE},
      // The head's bytes go out as they are: a byte-order mark, controls.
      {"\xEF\xBB\xBF"
       "COM3:",
       " Error opening \xEF\xBB\xBF"
       "COM3:\r\n" +
           ADVICE},
      {std::string("a\0\tb:", 5), " Error opening " + std::string("a\0\tb:", 5) + "\r\n" + ADVICE},
      {long_head, " Error opening " + long_head + "\r\n" + ADVICE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.head.substr(0, 20));
    ResetFakeWindow();
    PrintErrorScreen(row.head);
    EXPECT_EQ(fake_window.printed, row.printed);
    // Text only: nothing drawn, no pause, the window left open.
    EXPECT_TRUE(fake_window.boxes.empty());
    EXPECT_TRUE(fake_window.pauses.empty());
    for (const std::string& call : fake_window.calls) EXPECT_EQ(call, "PrintText");
  }
}

TEST(ErrorScreen, BelowTheAdviceComeTheReasonAndTheBoardsEachOnARowOfItsOwn) {
  const std::string forty = " ttyUSB1  " + std::string(30, 'w');
  struct Case {
    const char* why;
    int cursor_row;  // where the four rows left the cursor
    std::vector<FoundPort> ports;
    std::string printed;
  } cases[] = {
      {"two boards",
       5,
       {{"ttyACM0", "serial/by-id/usb-Arduino-if00", "Arduino Uno", "2341:0043"},
        {"ttyUSB0", "", "CH340 (Nano clone?)", "1a86:7523"}},
       "\r\n ttyACM5: no such port\r\n Boards here:\r\n ttyACM0  Arduino Uno\r\n"
       " ttyUSB0  CH340 (Nano clone?)\r\n"},
      {"none", 5, {}, "\r\n ttyACM5: no such port\r\n No serial ports found\r\n"},
      // A row of 40 glyphs ends itself; a longer one is cut there, and a
      // control byte from a device's string cannot move the cursor.
      {"long and odd names",
       5,
       {{"ttyUSB1", "", std::string(30, 'w'), "1209:0001"},
        {"ttyUSB2", "", std::string(31, 'x') + "yz", "1209:0002"},
        {"ttyUSB3", "", "a\r\nb\x08\x07", "1209:0003"}},
       "\r\n ttyACM5: no such port\r\n Boards here:\r\n" + forty + " ttyUSB2  " +
           std::string(30, 'x') + " ttyUSB3  a??b??\r\n"},
      // Near the bottom only what fits above row 40, so nothing scrolls.
      {"two rows left",
       37,
       {{"ttyACM0", "", "Arduino Uno", "2341:0043"}, {"ttyUSB0", "", "CH340", "1a86:7523"}},
       "\r\n ttyACM5: no such port\r\n Boards here:\r\n"},
      // A built-in port, or a Pi's UART, is no board: the list is of ports.
      {"a built-in port among boards",
       5,
       {{"COM3", "", "Arduino Uno", "2341:0043"}, {"COM1", "", "serial port", ""}},
       "\r\n ttyACM5: no such port\r\n Ports here:\r\n COM3  Arduino Uno\r\n"
       " COM1  serial port\r\n"},
      {"no row left", 39, {{"ttyACM0", "", "Arduino Uno", ""}}, ""},
      {"scrolled already", 40, {{"ttyACM0", "", "Arduino Uno", ""}}, ""},
  };
  ASSERT_EQ(forty.size(), 40u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ResetFakeWindow();
    fake_window.cursor_row = c.cursor_row;
    PrintErrorDetails("ttyACM5: no such port", c.ports);
    EXPECT_EQ(fake_window.printed, c.printed);
  }
}

TEST(ErrorScreen, AReasonLongerThanARowGoesOnOverTheNextRowsWholeBrokenAfterPunctuation) {
  // A folder of 39 bytes with no blank fills a row: the rows break after a
  // slash in it, never before the semicolon.
  const std::string folder = "/home/" + std::string(33, 'm');
  struct Case {
    const char* why;
    std::string reason, printed;
  } cases[] = {
      {"at blanks, and a path after its last slash",
       "no hoverlink.ini beside /usr/bin/hoverlink or in /home/me/.config/hoverlink; write "
       "/home/me/.config/hoverlink/hoverlink.ini",
       "\r\n no hoverlink.ini beside\r\n"
       " /usr/bin/hoverlink or in\r\n"
       " /home/me/.config/hoverlink; write\r\n"
       " /home/me/.config/hoverlink/\r\n"
       " hoverlink.ini\r\n"},
      {"a path that fills the row before a semicolon", "or in " + folder + "; write it",
       "\r\n or in\r\n /home/\r\n " + std::string(33, 'm') + ";\r\n write it\r\n"},
      {"a line end", "pts/12: no permission\njoin group dialout and log in again",
       "\r\n pts/12: no permission\r\n join group dialout and log in again\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ResetFakeWindow();
    fake_window.cursor_row = 5;
    PrintErrorDetails(c.reason, {});
    EXPECT_EQ(fake_window.printed, c.printed + " No serial ports found\r\n");
  }
}

// A port text that starts with a blank keeps it in the reason: the reason's
// own first blank is no place to break its first row, which ends after the
// last punctuation in reach.
TEST(ErrorScreen, AReasonThatStartsWithABlankStillBeginsOnItsFirstRow) {
  ResetFakeWindow();
  fake_window.cursor_row = 5;
  PrintErrorDetails(" /dev/serial/by-id/usb-Arduino_LLC_Arduino_Micro-if00: no such port", {});
  EXPECT_EQ(fake_window.printed,
            "\r\n  /dev/serial/by-id/\r\n"
            " usb-Arduino_LLC_Arduino_Micro-if00: no\r\n"
            " such port\r\n"
            " No serial ports found\r\n");
}

}  // namespace
