// Start-up over a scripted window and serial driver, with hoverlink.ini in
// the user's configuration folder: the window, then the port the file names.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/startup.h"
#include "platform/port_failure.h"
#include "tests/fake_comm.h"
#include "tests/fake_window.h"

// The reasons a port failed are the real backend's; no port fails here.
const char PORT_LINE_EXAMPLE[] = "COM3:9600";
std::string PortFailureLine() { return "hoverlink: COM3: no such port"; }
std::string PortFailureShort() { return "COM3: no such port"; }
std::string LineSettingsRefusal() { return ""; }

namespace {

class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/hoverlink-startup-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    home_ = folder;
    std::filesystem::create_directories(home_ + "/hoverlink");
    std::ofstream(home_ + "/hoverlink/hoverlink.ini") << "COM3:9600\n";
    setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    ResetFakeWindow();
    ResetFakeComm();
  }
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(home_);
  }
  std::string home_;
};

// The backend that learns of a leave only at a cost (the Win32 window) asks
// about the zone; only the square's inside reads as inside.
TEST_F(StartUpTest, TheWindowOpensWithTheSquaresInsideAsItsZoneAndThePortTheFileNamesOpens) {
  AppState state;
  StartUp(&state);
  ASSERT_NE(state.open_port, nullptr) << "the port hoverlink.ini names was not opened";
  EXPECT_NE(fake_comm.opened_path.find("COM3"), std::string::npos) << fake_comm.opened_path;
  EXPECT_EQ(fake_window.calls, (std::vector<std::string>{"SetWindowIcon", "OpenWindow"}));
  EXPECT_EQ(fake_window.zone, (std::vector<int32_t>{71, 71, 249, 249}));
}

}  // namespace
