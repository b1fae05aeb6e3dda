// Keeping the port through an unplug, against the scripted driver and clock:
// when the port is closed, how often it is tried again, and when the word
// for the current state is due.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/port_recovery.h"
#include "serial/serial_port.h"
#include "tests/fake_clock.h"
#include "tests/fake_comm.h"

namespace {

const std::string USUAL_TEXT = "COM7:9600,N,8,1,CD,CS,DS,OP,BIN";
constexpr double PASS_S = 0.1;

class PortRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFakeComm();
    ResetFakeClock();
    fake_clock.now_seconds = 1000;  // a clock that did not start at 0
    ASSERT_EQ(OpenSerialDevice(USUAL_TEXT, OPEN_MODE_RECORDS, ACCESS_NONE, &device_), ERR_OK);
  }
  void TearDown() override { CloseSerialDevice(device_); }

  // A write as the monitor loop makes it, followed by its check.
  void Write(const char* text) {
    if (device_->serial_port == nullptr) return;
    WriteSerialPort(device_->serial_port, text, 4);
    ClosePortIfGone(device_, &recovery_);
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

  // Passes of 100 ms; the times (from the first) at which TendPort answered true.
  std::vector<double> Passes(int count) {
    std::vector<double> due;
    double start = fake_clock.now_seconds;
    for (int i = 0; i < count; ++i) {
      if (TendPort(device_, &recovery_)) due.push_back(fake_clock.now_seconds - start);
      fake_clock.now_seconds += PASS_S;
    }
    return due;
  }

  int Opens() { return static_cast<int>(std::count(fake_comm.calls.begin(), fake_comm.calls.end(), "Open")); }

  SerialOptions* device_ = nullptr;
  PortRecovery recovery_;
};

TEST_F(PortRecoveryTest, AHealthyPortIsLeftAloneAndTheClockIsNotRead) {
  fake_clock.advance_per_read = 1;  // any read of the clock would show
  for (int i = 0; i < 50; ++i) {
    Write("High");
    EXPECT_FALSE(TendPort(device_, &recovery_));
  }
  EXPECT_EQ(fake_clock.now_seconds, 1000);
  EXPECT_EQ(Opens(), 1);
  EXPECT_NE(device_->serial_port, nullptr);
}

TEST_F(PortRecoveryTest, AWriteThatFailsWithoutTheDeviceGoneKeepsThePort) {
  fake_comm.write_fails = true;  // a line that is full, or slow
  Write("High");
  EXPECT_TRUE(Passes(50).empty());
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
  for (int pass = 0; pass < 100; ++pass) {
    size_t before = fake_comm.calls.size();
    EXPECT_FALSE(TendPort(device_, &recovery_));
    if (fake_comm.calls.size() != before) tries.push_back(pass * PASS_S);
    fake_clock.now_seconds += PASS_S;
  }
  ASSERT_GE(tries.size(), 9u);
  EXPECT_LE(tries.size(), 10u);
  EXPECT_GE(tries.front(), 0.95);
  for (size_t i = 1; i < tries.size(); ++i) EXPECT_GE(tries[i] - tries[i - 1], 0.95);
  EXPECT_EQ(fake_comm.stale_handle_calls, 0);
}

TEST_F(PortRecoveryTest, OncePluggedInThePortOpensAndTheWordIsDueOnceAfterTwoSeconds) {
  Unplug();
  Write("High");
  Passes(25);
  PlugIn();
  int opens_before = Opens();
  double plugged = fake_clock.now_seconds;
  double opened = -1;
  std::vector<double> due;
  for (int pass = 0; pass < 80; ++pass) {
    if (TendPort(device_, &recovery_)) due.push_back(fake_clock.now_seconds - plugged);
    if (opened < 0 && device_->serial_port != nullptr) opened = fake_clock.now_seconds - plugged;
    fake_clock.now_seconds += PASS_S;
  }
  EXPECT_EQ(Opens(), opens_before + 1);
  ASSERT_GE(opened, 0);
  EXPECT_LE(opened, 1.05);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_GE(due[0] - opened, 2.0 - 1e-9);
  EXPECT_LE(due[0] - opened, 2.0 + PASS_S + 1e-9);
  // The reopened port is the one that writes go to.
  fake_comm.writes.clear();
  Write("Low!");
  EXPECT_EQ(fake_comm.writes, std::vector<std::string>{"Low!"});
}

TEST_F(PortRecoveryTest, ADeviceLostAgainBeforeTheWordIsDueSendsNoWordUntilItIsBack) {
  Unplug();
  Write("High");
  Passes(15);
  PlugIn();
  Passes(15);  // open again, but under 2 s
  ASSERT_NE(device_->serial_port, nullptr);
  Unplug();
  Write("Low!");
  EXPECT_EQ(device_->serial_port, nullptr);
  EXPECT_TRUE(Passes(50).empty());
  PlugIn();
  EXPECT_EQ(Passes(50).size(), 1u);
}

}  // namespace
