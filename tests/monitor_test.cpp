// The monitor loop in process: a scripted window (pointer, keys, recorded
// boxes), the real serial connection over the scripted driver and clock, and
// an EndProcess that throws.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/board_replies.h"
#include "app/end_program.h"
#include "app/monitor.h"
#include "serial/serial_port.h"
#include "tests/fake_clock.h"
#include "tests/fake_comm.h"
#include "tests/fake_process.h"
#include "tests/fake_terminal.h"
#include "tests/fake_window.h"

namespace {

// The only bytes the program sends, and its colours, as the board and the
// user see them.
const std::string PREFIX = "\x08\x08\x08\x08";
const std::string HIGH = "High";
const std::string LOW = "Low";
constexpr uint32_t GREEN = 0xFF008000;
constexpr uint32_t GREY = 0xFF404040;
constexpr uint32_t WHITE = 0xFFFFFFFF;

// A pass: its 100 ms pause and a little work of its own.
constexpr double PASS_S = 0.105;

using Writes = std::vector<std::string>;
using Heard = std::vector<std::pair<int, std::string>>;

// The line's writes and its close, in order, as the driver saw them: what
// these tests are about, whatever reads a pass makes of the board's bytes.
std::string WritesAndClose() {
  std::string kept;
  for (const std::string& call : fake_comm.calls) {
    if (call != "Write" && call != "Close") continue;
    if (!kept.empty()) kept += ' ';
    kept += call;
  }
  return kept;
}

// A path of count passes, each with the same reading.
std::vector<PointerReading> Repeat(PointerReading reading, int count) {
  return std::vector<PointerReading>(count, reading);
}

std::vector<PointerReading> operator+(std::vector<PointerReading> a,
                                      const std::vector<PointerReading>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFakeComm();
    ResetFakeClock();
    ResetFakeWindow();
    app_.hover_state = 0;
    app_.port_recovery = PortRecovery{};
    app_.board_replies = BoardReplies{};
    terminal_lines.clear();
    // The port as start-up opens it.
    ASSERT_EQ(OpenSerialDevice("COM3:9600,N,8,1,CD,CS,DS,OP,BIN", OPEN_MODE_RECORDS, ACCESS_NONE,
                               &app_.open_port),
              ERR_OK);
    fake_comm.calls.clear();
  }
  void TearDown() override { CloseOpenPort(&app_); }
  // A fresh start within one test, for a table's rows.
  void SetUpAgain() {
    CloseOpenPort(&app_);
    SetUp();
  }

  // One pass with the pointer where the reading says, then the time that a
  // pass takes; false when it ended the program.
  bool Pass(PointerReading reading) {
    fake_window.pointer = reading;
    try {
      MonitorPass(&app_);
    } catch (const ProcessEnded& ended) {
      ended_status_ = ended.status;
      return false;
    }
    fake_clock.now_seconds += PASS_S;
    return true;
  }

  // A program just started, its port open, and the 2 s of the port's hold
  // gone by with the pointer away; nothing recorded.
  void StartPastTheHold() {
    ResetFakeWindow();
    app_.hover_state = 0;
    app_.port_recovery = PortRecovery{};
    for (int pass = 0; pass <= 20; ++pass) ASSERT_TRUE(Pass(NO_POSITION));
    ResetFakeWindow();
    fake_comm.writes.clear();
    fake_comm.calls.clear();
  }

  // Passes over a path; the index of the pass that wrote each message, with
  // the message as the board gets it.
  Heard WordsOver(const std::vector<PointerReading>& path) {
    Heard heard;
    for (size_t pass = 0; pass < path.size(); ++pass) {
      size_t before = fake_comm.writes.size();
      EXPECT_TRUE(Pass(path[pass]));
      std::string bytes;
      for (size_t i = before; i < fake_comm.writes.size(); ++i) bytes += fake_comm.writes[i];
      if (!bytes.empty()) heard.emplace_back(static_cast<int>(pass), bytes);
    }
    return heard;
  }

  // The fill colour of every pass so far, checking that each pass drew the
  // square filled and then its white outline, both over the same corners.
  std::vector<uint32_t> Fills() {
    std::vector<uint32_t> fills;
    EXPECT_EQ(fake_window.boxes.size() % 2, 0u);
    for (size_t i = 0; i + 1 < fake_window.boxes.size(); i += 2) {
      const DrawnBox& fill = fake_window.boxes[i];
      const DrawnBox& outline = fake_window.boxes[i + 1];
      for (const DrawnBox* box : {&fill, &outline}) {
        EXPECT_EQ(box->x1, 70.0f);
        EXPECT_EQ(box->y1, 70.0f);
        EXPECT_EQ(box->x2, 250.0f);
        EXPECT_EQ(box->y2, 250.0f);
        EXPECT_EQ(box->pattern, 0xFFFF);
      }
      EXPECT_TRUE(fill.filled);
      EXPECT_FALSE(outline.filled);
      EXPECT_EQ(outline.color, WHITE);
      fills.push_back(fill.color);
    }
    return fills;
  }

  AppState app_;  // the program's state, as main holds it
  int ended_status_ = -1;
};

TEST_F(MonitorTest, PastTheHoldEachPointerPathSendsItsChangesAndFillsTheSquareInTheStateColour) {
  const PointerReading IN = At(160, 160), OUT = At(10, 10);
  struct Row {
    const char* what;
    std::vector<PointerReading> path;  // one reading a pass
    Writes writes;
    std::vector<uint32_t> fills;
  } rows[] = {
      {"outside: nothing sent", {OUT}, {}, {GREY}},
      {"no position", {NO_POSITION}, {}, {GREY}},
      {"inside", {IN}, {PREFIX, HIGH}, {GREEN}},
      {"staying inside sends once", {IN, IN, IN}, {PREFIX, HIGH}, {GREEN, GREEN, GREEN}},
      {"in and out", {OUT, IN, OUT}, {PREFIX, HIGH, PREFIX, LOW}, {GREY, GREEN, GREY}},
      {"in, out, in again",
       {IN, OUT, OUT, IN},
       {PREFIX, HIGH, PREFIX, LOW, PREFIX, HIGH},
       {GREEN, GREY, GREY, GREEN}},
      {"the window loses the pointer while over the square",
       {IN, NO_POSITION, IN},
       {PREFIX, HIGH, PREFIX, LOW, PREFIX, HIGH},
       {GREEN, GREY, GREEN}},
      {"from the interior onto the outline",
       {At(71, 71), At(70, 71)},
       {PREFIX, HIGH, PREFIX, LOW},
       {GREEN, GREY}},
      {"along the interior's edge",
       {At(71, 71), At(249, 71), At(249, 249), At(71, 249)},
       {PREFIX, HIGH},
       {GREEN, GREEN, GREEN, GREEN}},
      {"beyond the window", {At(-1, 160), At(400, 160)}, {}, {GREY, GREY}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    StartPastTheHold();
    for (PointerReading reading : row.path) ASSERT_TRUE(Pass(reading));
    EXPECT_EQ(fake_comm.writes, row.writes);
    EXPECT_EQ(Fills(), row.fills);
    EXPECT_EQ(fake_window.pauses, std::vector<int32_t>(row.path.size(), 100));
  }
}

TEST_F(MonitorTest, OnlyTheInteriorFrom71To249OnBothAxesCountsAsInside) {
  struct Row {
    int32_t x, y;
    bool inside;
  } rows[] = {
      {70, 160, false}, {71, 160, true},    {249, 160, true},        {250, 160, false},
      {160, 70, false}, {160, 71, true},    {160, 249, true},        {160, 250, false},
      {71, 71, true},   {249, 249, true},   {70, 70, false},         {250, 250, false},
      {71, 250, false}, {250, 71, false},   {0, 0, false},           {319, 319, false},
      {-1, -1, false},  {-160, 160, false}, {INT32_MIN, 160, false}, {INT32_MAX, 160, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.x << "," << row.y);
    EXPECT_EQ(IsInsideBox(row.x, row.y), row.inside ? -1 : 0);

    StartPastTheHold();
    ASSERT_TRUE(Pass(At(row.x, row.y)));
    EXPECT_EQ(fake_comm.writes, row.inside ? (Writes{PREFIX, HIGH}) : Writes{});
    EXPECT_EQ(Fills(), std::vector<uint32_t>{row.inside ? GREEN : GREY});
  }
}

TEST_F(MonitorTest, APassPollsThePointerDrawsPollsTheKeysAndPausesInThatOrder) {
  StartPastTheHold();
  ASSERT_TRUE(Pass(At(160, 160)));
  EXPECT_EQ(fake_window.calls,
            (std::vector<std::string>{"PollMouse", "DrawBox", "DrawBox", "PollKey", "Pause"}));
  // The state word goes out as a second write, after the prefix, before drawing.
  EXPECT_EQ(WritesAndClose(), "Write Write");
}

TEST_F(MonitorTest, AKeyClosesThePortThenTheWindowAndEndsWithStatusZeroSendingNothingMore) {
  StartPastTheHold();
  std::string calls_when_window_closed;
  bool port_open_when_window_closed = true;
  fake_window.on_close = [&] {
    calls_when_window_closed = WritesAndClose();
    port_open_when_window_closed = !fake_comm.live_handles.empty();
  };
  ASSERT_TRUE(Pass(At(160, 160)));
  fake_window.keys.push_back("q");  // typed during the pause
  fake_window.calls.clear();

  EXPECT_FALSE(Pass(At(160, 160)));
  EXPECT_EQ(ended_status_, 0);
  // The pass ran to its key poll, drew, and did not pause.
  EXPECT_EQ(fake_window.calls, (std::vector<std::string>{"PollMouse", "DrawBox", "DrawBox",
                                                         "PollKey", "CloseWindow"}));
  EXPECT_EQ(calls_when_window_closed, "Write Write Close");
  EXPECT_FALSE(port_open_when_window_closed);
  EXPECT_EQ(fake_comm.writes, (Writes{PREFIX, HIGH}));  // no Low on the way out
  EXPECT_EQ(app_.open_port, nullptr);
  EXPECT_EQ(fake_comm.stale_handle_calls, 0);
}

TEST_F(MonitorTest, TheEndOfTheProgramClosesTheWindowThenAPortStillOpen) {
  bool port_open_when_window_closed = false;
  fake_window.on_close = [&] { port_open_when_window_closed = !fake_comm.live_handles.empty(); };
  int status = -1;
  try {
    EndProgram(&app_, 0);
  } catch (const ProcessEnded& ended) {
    status = ended.status;
  }
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(port_open_when_window_closed);
  EXPECT_EQ(FakeCommCalls(), "Close");
  EXPECT_TRUE(fake_comm.live_handles.empty());
  EXPECT_EQ(app_.open_port, nullptr);
}

TEST_F(MonitorTest, AKeyWaitingForAPassLetsItDrawAndSendOnlyPastTheHold) {
  for (bool past_the_hold : {false, true}) {
    SCOPED_TRACE(past_the_hold ? "past the hold" : "the first pass, in the hold");
    SetUpAgain();
    if (past_the_hold) StartPastTheHold();
    fake_window.keys.push_back("\xFFk");  // the close button
    EXPECT_FALSE(Pass(At(100, 100)));
    EXPECT_EQ(ended_status_, 0);
    EXPECT_EQ(fake_comm.writes, past_the_hold ? (Writes{PREFIX, HIGH}) : Writes{});
    EXPECT_EQ(Fills(), std::vector<uint32_t>{GREEN});
    EXPECT_TRUE(fake_window.pauses.empty());
    EXPECT_EQ(app_.open_port, nullptr);
  }
}

TEST_F(MonitorTest, FailedAndShortWritesStillChangeTheStateAndAreNeverRepeated) {
  for (bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "refused" : "one byte taken");
    StartPastTheHold();
    fake_comm.write_fails = fails;
    fake_comm.write_takes_at_most = 1;
    ASSERT_TRUE(Pass(At(160, 160)));
    ASSERT_TRUE(Pass(At(160, 160)));
    EXPECT_EQ(app_.hover_state, 1);
    ASSERT_TRUE(Pass(At(10, 10)));
    ASSERT_TRUE(Pass(At(10, 10)));
    EXPECT_EQ(app_.hover_state, 0);
    EXPECT_EQ(WritesAndClose(), "Write Write Write Write");
    EXPECT_EQ(Fills(), (std::vector<uint32_t>{GREEN, GREEN, GREY, GREY}));
    if (!fails) {
      EXPECT_EQ(fake_comm.writes, (Writes{"\x08", "H", "\x08", "L"}));
    }
  }
}

// The board may be restarting for 2 s after its port opened at start. It
// then hears the state as it is, if High: a fresh board holds Low. Each
// change follows.
TEST_F(MonitorTest, FromTheStartTheBoardHearsTheStateWhenTheHoldEndsThenEachChange) {
  const PointerReading IN = At(160, 160), OUT = At(10, 10);
  struct Row {
    const char* what;
    std::vector<PointerReading> path;  // one reading a pass, 100 ms apart
    Heard heard;  // pass 20 is the first 2 s after the first
  } rows[] = {
      {"inside from the first pass", Repeat(IN, 30), {{20, PREFIX + HIGH}}},
      {"outside all along", Repeat(OUT, 30), {}},
      {"in and out during the hold", Repeat(IN, 5) + Repeat(OUT, 25), {}},
      {"in and out during the hold, then in",
       Repeat(IN, 5) + Repeat(OUT, 20) + Repeat(IN, 5),
       {{25, PREFIX + HIGH}}},
      {"out, then in during the hold", Repeat(OUT, 5) + Repeat(IN, 25), {{20, PREFIX + HIGH}}},
      {"in, out and in during the hold",
       Repeat(IN, 5) + Repeat(OUT, 5) + Repeat(IN, 20),
       {{20, PREFIX + HIGH}}},
      {"inside on the last pass of the hold only",
       Repeat(OUT, 19) + Repeat(IN, 1) + Repeat(OUT, 10),
       {}},
      {"inside from the hold's last pass on",
       Repeat(OUT, 19) + Repeat(IN, 11),
       {{20, PREFIX + HIGH}}},
      {"inside across the end of the hold, then out, then in",
       Repeat(IN, 23) + Repeat(OUT, 3) + Repeat(IN, 4),
       {{20, PREFIX + HIGH}, {23, PREFIX + LOW}, {26, PREFIX + HIGH}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SetUpAgain();
    EXPECT_EQ(WordsOver(row.path), row.heard);
    // The square follows the pointer all along, in the hold too.
    std::vector<uint32_t> fills;
    for (PointerReading reading : row.path)
      fills.push_back(IsInsideBox(reading.x, reading.y) != 0 ? GREEN : GREY);
    EXPECT_EQ(Fills(), fills);
  }
}

TEST_F(MonitorTest, AKeyDuringTheHoldEndsTheProgramWithoutAWord) {
  for (int passes_before : {0, 1, 19}) {
    SCOPED_TRACE(passes_before);
    SetUpAgain();
    for (int pass = 0; pass < passes_before; ++pass) ASSERT_TRUE(Pass(At(160, 160)));
    fake_window.keys.push_back("q");
    EXPECT_FALSE(Pass(At(160, 160)));
    EXPECT_EQ(ended_status_, 0);
    EXPECT_TRUE(fake_comm.writes.empty());
    EXPECT_EQ(app_.open_port, nullptr);
  }
}

// A reopened port starts a hold of its own, and its board may hold either
// word: when the hold ends it gets the state as it is then, whichever it is,
// once.
TEST_F(MonitorTest, AfterAReconnectTheBoardGetsTheStateOnceWhenTheHoldEndsWhicheverItIs) {
  const PointerReading IN = At(160, 160), OUT = At(10, 10);
  struct Row {
    const char* what;
    std::vector<PointerReading> path;  // from the pass after the one that reopened the port
    Heard heard;  // pass 19 is the first 2 s after the reopening
  } rows[] = {
      {"a crossing into the square inside the hold",
       Repeat(OUT, 3) + Repeat(IN, 27),
       {{19, PREFIX + HIGH}}},
      {"no crossing: Low, which the board was told before", Repeat(OUT, 30), {{19, PREFIX + LOW}}},
      {"in and out inside the hold", Repeat(IN, 5) + Repeat(OUT, 25), {{19, PREFIX + LOW}}},
      {"inside across the end of the hold, then out",
       Repeat(IN, 24) + Repeat(OUT, 6),
       {{19, PREFIX + HIGH}, {24, PREFIX + LOW}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SetUpAgain();
    StartPastTheHold();
    ASSERT_EQ(WordsOver({IN}), (Heard{{0, PREFIX + HIGH}}));
    // Unplugged: the Low for the move out finds the device gone.
    fake_comm.write_fails = fake_comm.write_device_gone = fake_comm.open_fails = true;
    ASSERT_TRUE(Pass(OUT));
    ASSERT_EQ(app_.open_port->serial_port, nullptr);
    ASSERT_TRUE(WordsOver(Repeat(IN, 15) + Repeat(OUT, 5)).empty());
    // Plugged in again: the pass that reopens it is the path's first.
    fake_comm.write_fails = fake_comm.write_device_gone = fake_comm.open_fails = false;
    while (app_.open_port->serial_port == nullptr) ASSERT_TRUE(Pass(OUT));
    fake_comm.writes.clear();
    EXPECT_EQ(WordsOver(row.path), row.heard);
  }
}

// A board unplugged while the pointer rests: only the take sees it go, and
// the port is let go of in that pass, as after a write that found it gone,
// then tried once a second, held and told. A take that fails on a line that
// is still there keeps the port.
TEST_F(MonitorTest, AHangUpTheTakeSeesClosesThePortInThatPassThoughThePointerRests) {
  const PointerReading IN = At(160, 160);
  StartPastTheHold();
  ASSERT_EQ(WordsOver({IN}), (Heard{{0, PREFIX + HIGH}}));
  fake_comm.read_fails = true;
  ASSERT_TRUE(WordsOver(Repeat(IN, 5)).empty());
  EXPECT_NE(app_.open_port->serial_port, nullptr) << "a failed read is no device gone";

  fake_comm.read_device_gone = fake_comm.open_fails = true;
  fake_comm.calls.clear();
  ASSERT_TRUE(Pass(IN));
  EXPECT_EQ(app_.open_port->serial_port, nullptr) << "still held after the take saw it gone";
  EXPECT_EQ(FakeCommCalls(), "ReadArrived Close");
  fake_comm.calls.clear();
  ASSERT_TRUE(WordsOver(Repeat(IN, 9)).empty());  // under a second: not tried yet
  EXPECT_EQ(FakeCommCalls(), "");
  ASSERT_TRUE(Pass(IN));
  EXPECT_EQ(FakeCommCalls(), "Open") << "tried again a second after";

  fake_comm.read_fails = fake_comm.read_device_gone = fake_comm.open_fails = false;
  while (app_.open_port->serial_port == nullptr) ASSERT_TRUE(Pass(IN));
  fake_comm.writes.clear();
  EXPECT_EQ(WordsOver(Repeat(IN, 30)), (Heard{{19, PREFIX + HIGH}}));
}

// The bytes one a pass from the pass given on, as a board that trickles sends
// them, added to what it sent besides.
std::map<int, std::string> Trickle(int from, const std::string& bytes,
                                   std::map<int, std::string> sent) {
  for (char byte : bytes) sent[from++] = std::string(1, byte);
  return sent;
}

// What the board sends, pass by pass, against what the terminal is handed and
// at which pass (END: the pass whose key ends the program). The terminal
// escapes what it is handed, so every byte here is handed as it came, and
// nothing is added: a piece may end in the middle of a line. What came shows
// in the pass it came, but for what cannot show yet.
TEST_F(MonitorTest, TheBoardsBytesShowAsASerialTerminalShowsThem) {
  constexpr int END = -1;
  const std::string X1022(1022, 'x'), X1023(1023, 'x'), X1024(1024, 'x');
  using Shown = std::vector<std::pair<int, std::string>>;
  struct Row {
    const char* what;
    std::map<int, std::string> sent;  // by pass
    int passes;  // passes before the key, if any
    bool ends;  // a key ends the program after them
    Shown shown;
  } rows[] = {
      {"progress lines ended by CR alone show at once, each CR once the next byte tells",
       {{0, "50%\r"}, {1, "60%\r"}, {2, "70%\r80%\r"}},
       6,
       false,
       {{0, "50%"}, {1, "\r"}, {1, "60%"}, {2, "\r"}, {2, "70%\r"}, {2, "80%"}, {5, "\r"}}},
      {"a prompt with no line end shows at once",
       {{0, "ready\r\n> "}},
       1,
       false,
       {{0, "ready\n"}, {0, "> "}}},
      {"a CR still held shows as the program ends",
       {{0, "50%\r"}},
       1,
       true,
       {{0, "50%"}, {END, "\r"}}},
      {"5000 bytes with no line end: pieces of 1024, and the rest, at once",
       {{0, std::string(5000, 'x')}},
       1,
       false,
       {{0, X1024}, {0, X1024}, {0, X1024}, {0, X1024}, {0, std::string(904, 'x')}}},
      {"a println of exactly 1024 characters is one line",
       {{0, X1024 + "\r\n"}},
       4,
       false,
       {{0, X1024 + "\n"}}},
      {"... its line end a pass later",
       {{0, X1024}, {1, "\r\n"}},
       4,
       false,
       {{0, X1024}, {1, "\n"}}},
      {"a println of 1023 characters: no CR of its own",
       {{0, X1023 + "\r\n"}},
       4,
       false,
       {{0, X1023 + "\n"}}},
      {"... its LF a pass after the CR",
       {{0, X1023 + "\r"}, {1, "\n"}},
       4,
       false,
       {{0, X1023}, {1, "\n"}}},
      {"a UTF-8 character across byte 1024 goes whole into the next piece",
       {{0, X1023 + "\xC3\xA9!\r\n"}},
       1,
       false,
       {{0, X1023}, {0, "\xC3\xA9!\n"}}},
      {"... a three-byte one, its last byte a pass later",
       {{0, X1022 + "\xE2\x82"}, {1, "\xAC\n"}},
       2,
       false,
       {{0, X1022}, {1, "\xE2\x82\xAC\n"}}},
      {"... a four-byte one, its last byte a pass later",
       {{0, "ok \xF0\x9F\x98"}, {1, "\x80!\n"}},
       2,
       false,
       {{0, "ok "}, {1, "\xF0\x9F\x98\x80!\n"}}},
      {"... one whose middle byte is 0x80, the lowest continuation byte",
       {{0, X1022 + "\xE2\x80\x94!\r\n"}},
       1,
       false,
       {{0, X1022}, {0, "\xE2\x80\x94!\n"}}},
      {"... but a lead byte before one that continues nothing starts no character",
       {{0, X1022 + "\xE2\xC0!\r\n"}},
       1,
       false,
       {{0, X1022 + "\xE2\xC0"}, {0, "!\n"}}},
      {"a colour sequence across byte 1024 goes whole into the next piece",
       {{0, X1022 + "\x1b[31m!\n"}},
       1,
       false,
       {{0, X1022}, {0, "\x1b[31m!\n"}}},
      {"... one the take cut waits for its end",
       {{0, "ok \x1b[3"}, {1, "1mred\x1b[0m\n"}},
       2,
       false,
       {{0, "ok "}, {1, "\x1b[31mred\x1b[0m\n"}}},
      {"... for a quarter of a second at most",
       {{0, "ok \x1b["}},
       4,
       false,
       {{0, "ok "}, {3, "\x1b["}}},
      {"... and not at all once it is too long to be colour",
       {{0, "ok \x1b[" + std::string(70, '1')}},
       1,
       false,
       {{0, "ok \x1b[" + std::string(70, '1')}}},
      {"tab-separated readings keep their TABs",
       {{0, "12\t34\t56\r\n"}},
       1,
       false,
       {{0, "12\t34\t56\n"}}},
      {"CR LF and LF alone",
       {{0, "LED on\r\nvalue 3\n"}},
       1,
       false,
       {{0, "LED on\n"}, {0, "value 3\n"}}},
      {"a line across passes, each part at once",
       {{0, "val"}, {1, "ue 3\r"}, {2, "\nnext"}},
       3,
       false,
       {{0, "val"}, {1, "ue 3"}, {2, "\n"}, {2, "next"}}},
      {"empty lines", {{0, "\r\n\n"}}, 1, false, {{0, "\n"}, {0, "\n"}}},
      {"other control bytes, for the terminal to escape",
       {{0, std::string("\x1b[2J\x0e\x07\x00!\n", 9)}},
       1,
       false,
       {{0, std::string("\x1b[2J\x0e\x07\x00!\n", 9)}}},
      {"a board that trickles shows each byte as it comes, never half a character",
       Trickle(0, "abc", {{3, "\xE2"}, {4, "\x82"}, {5, "\xAC!"}}),
       6,
       false,
       {{0, "a"}, {1, "b"}, {2, "c"}, {5, "\xE2\x82\xAC!"}}},
      {"a character begun shows as it is after a quarter of a second",
       {{0, "caf\xC3"}},
       4,
       false,
       {{0, "caf"}, {3, "\xC3"}}},
      {"... and at the end", {{0, "caf\xC3"}}, 1, true, {{0, "caf"}, {END, "\xC3"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SetUpAgain();
    Shown shown;
    auto note = [&shown](int pass) {
      for (std::string& text : terminal_lines) shown.emplace_back(pass, std::move(text));
      terminal_lines.clear();
    };
    for (int pass = 0; pass < row.passes; ++pass) {
      auto sent = row.sent.find(pass);
      if (sent != row.sent.end()) {
        fake_comm.read_data = sent->second;
        fake_comm.input_waiting = static_cast<uint32_t>(sent->second.size());
      }
      ASSERT_TRUE(Pass(NO_POSITION));
      fake_comm.input_waiting = 0;
      note(pass);
    }
    if (row.ends) {
      fake_window.keys.push_back("q");
      ASSERT_FALSE(Pass(NO_POSITION));
      note(END);
    }
    EXPECT_EQ(shown, row.shown);
  }
}

TEST_F(MonitorTest, EveryPassTakesWhatTheBoardSentAndShowsEachWholeLine) {
  // From the first pass, inside the hold: a board that restarts talks as it boots.
  fake_comm.input_waiting = 10;
  fake_comm.read_data = "LED on\r\nval";
  ASSERT_TRUE(Pass(At(160, 160)));
  EXPECT_EQ(FakeCommCalls(), "ReadArrived ReadArrived");
  EXPECT_EQ(terminal_lines, (std::vector<std::string>{"LED on\n", "val"}));
  EXPECT_EQ(fake_comm.read_data, "") << "a byte the count missed is taken too";

  fake_comm.calls.clear();
  fake_comm.input_waiting = 0;
  ASSERT_TRUE(Pass(At(160, 160)));
  EXPECT_EQ(FakeCommCalls(), "ReadArrived") << "a quiet board costs one read";

  fake_comm.input_waiting = 7;
  fake_comm.read_data += "ue 3\r\n";
  ASSERT_TRUE(Pass(At(160, 160)));
  EXPECT_EQ(terminal_lines, (std::vector<std::string>{"LED on\n", "val", "ue 3\n"}));

  // A lost port is not asked, and the CR its board sent last, just before it
  // went, still shows once it has waited for the byte after it.
  StartPastTheHold();
  terminal_lines.clear();
  fake_comm.input_waiting = 3;
  fake_comm.read_data = "> \r";
  ASSERT_TRUE(Pass(At(10, 10)));
  fake_comm.input_waiting = 0;
  fake_comm.write_fails = fake_comm.write_device_gone = fake_comm.open_fails = true;
  ASSERT_TRUE(Pass(At(160, 160)));
  ASSERT_EQ(app_.open_port->serial_port, nullptr);
  fake_comm.calls.clear();
  ASSERT_TRUE(Pass(At(10, 10)));
  EXPECT_EQ(FakeCommCalls().find("Read"), std::string::npos);
  EXPECT_EQ(terminal_lines, std::vector<std::string>{"> "});
  ASSERT_TRUE(Pass(At(10, 10)));
  EXPECT_EQ(terminal_lines, (std::vector<std::string>{"> ", "\r"}));
}

}  // namespace
