// The error screen's bytes, as handed to the window, against its four texts.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
