// The monitor loop in process: a scripted window (pointer, keys, recorded
// boxes), the real serial connection over the scripted driver and clock, and
// an EndProcess that throws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/end_program.h"
#include "app/monitor.h"
#include "serial/serial_port.h"
#include "tests/fake_clock.h"
#include "tests/fake_comm.h"
#include "tests/fake_process.h"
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

using Writes = std::vector<std::string>;

class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFakeComm();
    ResetFakeClock();
    ResetFakeWindow();
    hover_state = 0;
    // The port as start-up opens it.
    ASSERT_EQ(OpenSerialDevice("COM3:9600,N,8,1,CD,CS,DS,OP,BIN", OPEN_MODE_RECORDS, ACCESS_NONE,
                               &open_port),
              ERR_OK);
    fake_comm.calls.clear();
  }
  void TearDown() override { CloseOpenPort(); }

  // One pass with the pointer where the reading says; false when it ended
  // the program.
  bool Pass(PointerReading reading) {
    fake_window.pointer = reading;
    try {
      MonitorPass();
      return true;
    } catch (const ProcessEnded& ended) {
      ended_status_ = ended.status;
      return false;
    }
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

  int ended_status_ = -1;
};

TEST_F(MonitorTest, EachPointerPathSendsItsChangesAndFillsTheSquareInTheStateColour) {
  const PointerReading IN = At(160, 160), OUT = At(10, 10);
  struct Row {
    const char* what;
    std::vector<PointerReading> path;  // one reading a pass
    Writes writes;
    std::vector<uint32_t> fills;
  } rows[] = {
      {"outside at the first pass: nothing sent", {OUT}, {}, {GREY}},
      {"no position at the first pass", {NO_POSITION}, {}, {GREY}},
      {"resting inside at the first pass", {IN}, {PREFIX, HIGH}, {GREEN}},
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
      {"from the interior onto the outline", {At(71, 71), At(70, 71)}, {PREFIX, HIGH, PREFIX, LOW},
       {GREEN, GREY}},
      {"along the interior's edge", {At(71, 71), At(249, 71), At(249, 249), At(71, 249)},
       {PREFIX, HIGH}, {GREEN, GREEN, GREEN, GREEN}},
      {"beyond the window", {At(-1, 160), At(400, 160)}, {}, {GREY, GREY}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ResetFakeWindow();
    fake_comm.writes.clear();
    hover_state = 0;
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
      {70, 160, false},  {71, 160, true},   {249, 160, true},  {250, 160, false},
      {160, 70, false},  {160, 71, true},   {160, 249, true},  {160, 250, false},
      {71, 71, true},    {249, 249, true},  {70, 70, false},   {250, 250, false},
      {71, 250, false},  {250, 71, false},  {0, 0, false},     {319, 319, false},
      {-1, -1, false},   {-160, 160, false}, {INT32_MIN, 160, false}, {INT32_MAX, 160, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.x << "," << row.y);
    EXPECT_EQ(IsInsideBox(row.x, row.y), row.inside ? -1 : 0);

    ResetFakeWindow();
    fake_comm.writes.clear();
    hover_state = 0;
    ASSERT_TRUE(Pass(At(row.x, row.y)));
    EXPECT_EQ(fake_comm.writes, row.inside ? (Writes{PREFIX, HIGH}) : Writes{});
    EXPECT_EQ(Fills(), std::vector<uint32_t>{row.inside ? GREEN : GREY});
  }
}

TEST_F(MonitorTest, APassPollsThePointerDrawsPollsTheKeysAndPausesInThatOrder) {
  ASSERT_TRUE(Pass(At(160, 160)));
  EXPECT_EQ(fake_window.calls,
            (std::vector<std::string>{"PollMouse", "DrawBox", "DrawBox", "PollKey", "Pause"}));
  // The state word goes out as a second write, after the prefix, before drawing.
  EXPECT_EQ(FakeCommCalls(), "Write Write");
}

TEST_F(MonitorTest, AKeyClosesThePortThenTheWindowAndEndsWithStatusZeroSendingNothingMore) {
  std::string calls_when_window_closed;
  bool port_open_when_window_closed = true;
  fake_window.on_close = [&] {
    calls_when_window_closed = FakeCommCalls();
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
  EXPECT_EQ(open_port, nullptr);
  EXPECT_EQ(fake_comm.stale_handle_calls, 0);
}

TEST_F(MonitorTest, AKeyBeforeTheFirstPassStillLetsItSendAndDraw) {
  fake_window.keys.push_back("\xFFk");  // the close button
  EXPECT_FALSE(Pass(At(100, 100)));
  EXPECT_EQ(ended_status_, 0);
  EXPECT_EQ(fake_comm.writes, (Writes{PREFIX, HIGH}));
  EXPECT_EQ(Fills(), std::vector<uint32_t>{GREEN});
  EXPECT_TRUE(fake_window.pauses.empty());
}

TEST_F(MonitorTest, FailedAndShortWritesStillChangeTheStateAndAreNeverRepeated) {
  for (bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "refused" : "one byte taken");
    ResetFakeWindow();
    fake_comm.writes.clear();
    fake_comm.calls.clear();
    hover_state = 0;
    fake_comm.write_fails = fails;
    fake_comm.write_takes_at_most = 1;
    ASSERT_TRUE(Pass(At(160, 160)));
    ASSERT_TRUE(Pass(At(160, 160)));
    EXPECT_EQ(hover_state, 1);
    ASSERT_TRUE(Pass(At(10, 10)));
    ASSERT_TRUE(Pass(At(10, 10)));
    EXPECT_EQ(hover_state, 0);
    EXPECT_EQ(FakeCommCalls(), "Write Write Write Write");
    EXPECT_EQ(Fills(), (std::vector<uint32_t>{GREEN, GREEN, GREY, GREY}));
    if (!fails) {
      EXPECT_EQ(fake_comm.writes, (Writes{"\x08", "H", "\x08", "L"}));
    }
  }
}

}  // namespace
