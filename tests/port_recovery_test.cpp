// The port's hold after each open and its recovery through an unplug, against
// the scripted driver and clock: when a word is due, when the port is closed
// and how often it is tried again.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "app/port_recovery.h"
#include "serial/serial_port.h"
#include "tests/fake_clock.h"
#include "tests/fake_comm.h"

namespace {

const std::string USUAL_TEXT = "COM7:9600,N,8,1,CD,CS,DS,OP,BIN";
// A pass of 1/8 s, which the clock adds up exactly: 16 passes are 2 s.
constexpr double PASS_S = 0.125;
constexpr double CLOCK_AT_START = 1000;  // a clock that did not start at 0
constexpr int32_t LOW = 0, HIGH = 1;

// (pass, word) for each word due over a run of passes.
using Due = std::vector<std::pair<int, int32_t>>;

std::vector<int32_t> Repeat(int32_t state, int count) { return std::vector<int32_t>(count, state); }

std::vector<int32_t> operator+(std::vector<int32_t> a, const std::vector<int32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class PortRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFakeComm();
    ResetFakeClock();
    fake_clock.now_seconds = CLOCK_AT_START;
    recovery_ = PortRecovery{};
    ASSERT_EQ(OpenSerialDevice(USUAL_TEXT, OPEN_MODE_RECORDS, ACCESS_NONE, &device_), ERR_OK);
  }
  void TearDown() override { CloseSerialDevice(std::move(device_)); }
  void SetUpAgain() {
    TearDown();
    SetUp();
  }

  // A write as the monitor loop makes it, followed by its check.
  void Write(const char* text) {
    if (device_->serial_port == nullptr) return;
    WriteSerialPort(device_->serial_port.get(), text, 4);
    ClosePortIfGone(device_.get(), &recovery_);
  }

  void Unplug() {
    fake_comm.write_fails = true;
    fake_comm.write_device_gone = true;
    fake_comm.open_fails = true;
  }

  void PlugIn() {
    fake_comm.write_fails = false;
    fake_comm.write_device_gone = false;
    fake_comm.open_fails = false;
  }

  // Passes as the monitor loop makes them, the pointer's state given for
  // each: the pass and word of each word due.
  Due Passes(const std::vector<int32_t>& states) {
    Due due;
    double start = fake_clock.now_seconds;
    for (size_t pass = 0; pass < states.size(); ++pass) {
      fake_clock.now_seconds = start + static_cast<double>(pass) * PASS_S;
      if (WordDue(device_.get(), &recovery_, states[pass]))
        due.emplace_back(static_cast<int>(pass), states[pass]);
      TendPort(device_.get(), &recovery_);
    }
    fake_clock.now_seconds = start + static_cast<double>(states.size()) * PASS_S;
    return due;
  }

  // Passes with the pointer out until the port is open again; it opened at
  // the last of them, whose time the clock then shows.
  void PassUntilReopened() {
    for (int pass = 0; pass < 50 && device_->serial_port == nullptr; ++pass) {
      EXPECT_FALSE(WordDue(device_.get(), &recovery_, LOW));
      TendPort(device_.get(), &recovery_);
      if (device_->serial_port == nullptr) fake_clock.now_seconds += PASS_S;
    }
    ASSERT_NE(device_->serial_port, nullptr);
  }

  // The board told High, then unplugged and found gone by the next word's write.
  void LoseTheBoard() {
    Passes(Repeat(LOW, 21));
    ASSERT_TRUE(WordDue(device_.get(), &recovery_, HIGH));
    Unplug();
    Write("\b\b\b\b");
    ASSERT_EQ(device_->serial_port, nullptr);
  }

  int Opens() {
    return static_cast<int>(std::count(fake_comm.calls.begin(), fake_comm.calls.end(), "Open"));
  }

  std::unique_ptr<SerialOptions> device_;
  PortRecovery recovery_;
};

// At start the board has just restarted and holds Low. The hold counts from
// the first pass, a moment after start-up opened the port.
TEST_F(PortRecoveryTest, FromTheFirstPassNoWordIsDueFor2SThenTheStateIfHighThenEachChange) {
  struct Call {
    double at;  // seconds after the clock's start reading
    int32_t state;
    bool due;
  };
  struct Row {
    const char* what;
    std::vector<Call> calls;
  } rows[] = {
      {"High as the hold ends",
       {{0, HIGH, false},
        {1.999, HIGH, false},
        {2.0, HIGH, true},
        {2.1, HIGH, false},
        {2.2, LOW, true},
        {2.3, LOW, false},
        {2.4, HIGH, true}}},
      {"Low as the hold ends, High during it",
       {{0, HIGH, false},
        {1.0, LOW, false},
        {2.0, LOW, false},
        {5.0, LOW, false},
        {5.1, HIGH, true}}},
      {"the first pass a while after the clock's start",
       {{3.0, HIGH, false}, {4.999, HIGH, false}, {5.0, HIGH, true}}},
      {"a pass skipped over the end of the hold", {{0, LOW, false}, {7.0, HIGH, true}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SetUpAgain();
    for (const Call& call : row.calls) {
      SCOPED_TRACE(call.at);
      fake_clock.now_seconds = CLOCK_AT_START + call.at;
      EXPECT_EQ(WordDue(device_.get(), &recovery_, call.state), call.due);
      TendPort(device_.get(), &recovery_);
    }
    EXPECT_EQ(Opens(), 1);
  }
}

TEST_F(PortRecoveryTest, PastTheHoldAHealthyPortIsLeftAloneAndTheClockIsNotRead) {
  Passes(Repeat(LOW, 21));
  fake_clock.advance_per_read = 1;  // any read of the clock would show
  double now = fake_clock.now_seconds;
  for (int i = 0; i < 50; ++i) {
    Write("High");
    EXPECT_EQ(WordDue(device_.get(), &recovery_, HIGH), i == 0);
    TendPort(device_.get(), &recovery_);
  }
  EXPECT_EQ(fake_clock.now_seconds, now);
  EXPECT_EQ(Opens(), 1);
  EXPECT_NE(device_->serial_port, nullptr);
}

TEST_F(PortRecoveryTest, NoPortNoWord) {
  EXPECT_FALSE(WordDue(nullptr, &recovery_, HIGH));
  TendPort(nullptr, &recovery_);
  Passes(Repeat(LOW, 21));
  Unplug();
  Write("High");
  ASSERT_EQ(device_->serial_port, nullptr);
  EXPECT_TRUE(Passes(Repeat(HIGH, 10) + Repeat(LOW, 10)).empty());
}

TEST_F(PortRecoveryTest, AWriteThatFailsWithoutTheDeviceGoneKeepsThePort) {
  Passes(Repeat(LOW, 21));
  fake_comm.write_fails = true;  // a line that is full, or slow
  Write("High");
  EXPECT_EQ(Passes(Repeat(HIGH, 50)), (Due{{0, HIGH}}));  // the word is not repeated
  ASSERT_NE(device_->serial_port, nullptr);
  EXPECT_FALSE(device_->serial_port->device_gone);
  EXPECT_EQ(Opens(), 1);
  EXPECT_EQ(fake_comm.live_handles.size(), 1u);
}

TEST_F(PortRecoveryTest, AGoneDeviceIsClosedAndTriedAgainAtMostOnceASecond) {
  Unplug();
  Write("\b\b\b\b");
  EXPECT_EQ(device_->serial_port, nullptr);
  EXPECT_TRUE(fake_comm.live_handles.empty());
  EXPECT_EQ(fake_comm.calls.back(), "Close");
  fake_comm.calls.clear();
  Write("High");  // the rest of the message is not tried on a closed port
  EXPECT_TRUE(fake_comm.calls.empty());

  // Ten seconds of passes with the board away: one open a second, the first
  // a second after the loss.
  std::vector<double> tries;
  for (int pass = 0; pass < 80; ++pass) {
    size_t before = fake_comm.calls.size();
    TendPort(device_.get(), &recovery_);
    if (fake_comm.calls.size() != before) tries.push_back(pass * PASS_S);
    fake_clock.now_seconds += PASS_S;
  }
  ASSERT_GE(tries.size(), 9u);
  EXPECT_LE(tries.size(), 10u);
  EXPECT_GE(tries.front(), 0.95);
  for (size_t i = 1; i < tries.size(); ++i) EXPECT_GE(tries[i] - tries[i - 1], 0.95);
  EXPECT_EQ(fake_comm.stale_handle_calls, 0);
}

// A reopened port holds for 2 s from its open, as at start, but its board
// may have kept its last word or restarted: it is told the state as it is
// when the hold ends, whichever it is, and then each change.
TEST_F(PortRecoveryTest, AReopenedPortHolds2SThenTheStateIsDueWhicheverItIsThenEachChange) {
  struct Row {
    const char* what;
    std::vector<int32_t> states;  // from the pass after the reopening one
    Due due;  // pass 15 is 2 s after the reopening
  } rows[] = {
      {"Low all along, as the board was last told", Repeat(LOW, 30), {{15, LOW}}},
      {"a crossing into the square inside the hold",
       Repeat(LOW, 3) + Repeat(HIGH, 27),
       {{15, HIGH}}},
      {"in and out inside the hold", Repeat(HIGH, 5) + Repeat(LOW, 25), {{15, LOW}}},
      {"a change on the hold's last pass", Repeat(LOW, 14) + Repeat(HIGH, 16), {{15, HIGH}}},
      {"a change after the hold", Repeat(HIGH, 18) + Repeat(LOW, 12), {{15, HIGH}, {18, LOW}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SetUpAgain();
    LoseTheBoard();
    Passes(Repeat(HIGH, 25));
    PlugIn();
    int opens_before = Opens();
    PassUntilReopened();
    double opened = fake_clock.now_seconds;
    fake_clock.now_seconds = opened + PASS_S;
    EXPECT_EQ(Passes(row.states), row.due);
    EXPECT_EQ(Opens(), opens_before + 1);
    // The boundary itself, counted from the reopening, not from the pass.
    SetUpAgain();
    LoseTheBoard();
    Passes(Repeat(HIGH, 25));
    PlugIn();
    PassUntilReopened();
    opened = fake_clock.now_seconds;
    fake_clock.now_seconds = opened + 1.999;
    EXPECT_FALSE(WordDue(device_.get(), &recovery_, row.states[0]));
    fake_clock.now_seconds = opened + 2.0;
    EXPECT_TRUE(WordDue(device_.get(), &recovery_, row.states[0]));
  }
  // The reopened port is the one that writes go to.
  fake_comm.writes.clear();
  Write("Low!");
  EXPECT_EQ(fake_comm.writes, std::vector<std::string>{"Low!"});
}

TEST_F(PortRecoveryTest, ADeviceLostAgainInsideTheHoldSendsNoWordUntilItIsBackAndHeld) {
  LoseTheBoard();
  Passes(Repeat(LOW, 15));
  PlugIn();
  PassUntilReopened();
  EXPECT_TRUE(Passes(Repeat(HIGH, 15)).empty());  // open again, but under 2 s
  ASSERT_NE(device_->serial_port, nullptr);
  Unplug();
  Write("Low!");
  EXPECT_EQ(device_->serial_port, nullptr);
  EXPECT_TRUE(Passes(Repeat(HIGH, 50)).empty());
  PlugIn();
  PassUntilReopened();
  fake_clock.now_seconds += PASS_S;
  EXPECT_EQ(Passes(Repeat(HIGH, 50)), (Due{{15, HIGH}}));
}

// The kernel keeps a tty's settings for the next device at its number, so
// the replugged line still has this program's raw settings when it is
// opened again: the close at the end puts back those from before the run's
// first open, not those the reopen found.
TEST_F(PortRecoveryTest, AfterAReplugTheFinalClosePutsBackTheLineFromBeforeTheFirstOpen) {
  CommState users;
  users.baud_rate = 38400;
  users.byte_size = 7;
  users.parity = COMM_EVENPARITY;
  TearDown();  // opened again from a line at the user's own settings...
  ResetFakeComm();
  fake_comm.state = users;
  ASSERT_EQ(OpenSerialDevice(USUAL_TEXT, OPEN_MODE_RECORDS, ACCESS_NONE, &device_), ERR_OK);
  fake_comm.state = fake_comm.state_set;  // ...which the open replaced with its own
  ASSERT_EQ(fake_comm.state.baud_rate, 9600u);
  LoseTheBoard();
  PlugIn();
  PassUntilReopened();
  CloseSerialDevice(std::move(device_));
  ASSERT_EQ(fake_comm.put_back_at_close.size(), 2u);  // the lost port's close, then the last
  for (const CommState& line : fake_comm.put_back_at_close) {
    EXPECT_EQ(line.baud_rate, 38400u);
    EXPECT_EQ(line.byte_size, 7u);
    EXPECT_EQ(line.parity, COMM_EVENPARITY);
  }
}

}  // namespace
