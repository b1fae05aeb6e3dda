// The Linux port list over a sysfs and a /dev laid out in a folder as the
// kernel and udev lay them out, by the fixture the end-to-end tests share
// (tests/fixtures/fake_ports.sh).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ports/port_list_posix.h"

namespace {

class FakeSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/hoverlink-sysfs-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    root_ = folder;
    std::filesystem::create_directories(root_ + "/sys/class/tty");
    std::filesystem::create_directories(root_ + "/dev");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Runs the fixture's verbs (no single quotes in them) under the root.
  void Lay(const std::string& verbs) {
    std::string command =
        "root='" + root_ + "' sh -ec '. \"" FAKE_PORTS_SCRIPT "\"; " + verbs + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << verbs;
  }

  std::string root_;
};

struct Expected {
  std::string name, stable_name, what, usb_id;
  bool name_may_change = false;
};

void ExpectPorts(const std::vector<FoundPort>& found, const std::vector<Expected>& expected) {
  ASSERT_EQ(found.size(), expected.size());
  for (size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(found[i].name, expected[i].name);
    EXPECT_EQ(found[i].stable_name, expected[i].stable_name);
    EXPECT_EQ(found[i].what, expected[i].what);
    EXPECT_EQ(found[i].usb_id, expected[i].usb_id);
    EXPECT_EQ(found[i].name_may_change, expected[i].name_may_change);
  }
}

const std::string UNO_BY_ID =
    "serial/by-id/usb-Arduino__www.arduino.cc__0043_85736323838351F0E1B1-if00";
const std::string NANO_BY_ID = "serial/by-id/usb-1a86_USB2.0-Serial-if00-port0";

TEST_F(FakeSystem, EachPortIsToldByWhatItIsWithItsUsbIdAndANameTheFileCanHold) {
  Lay("bench");
  // The ESP32's by-id name has colons: its kernel name, which may change.
  // The Pi's UARTs go by serial0 and serial1; the PC's 8250 port of type 0
  // stays out.
  ExpectPorts(FindSerialPortsUnder(root_),
              {{"ttyACM0", UNO_BY_ID, "Arduino Uno", "2341:0043"},
               {"ttyACM1", "", "Espressif USB", "303a:1001", true},
               {"ttyUSB0", NANO_BY_ID, "CH340 (Nano clone?)", "1a86:7523"},
               {"rfcomm0", "", "serial port", ""},
               {"serial0", "", "the header's UART (ttyS0)", ""},
               {"serial1", "", "Bluetooth (ttyAMA0)", ""}});
}

TEST_F(FakeSystem, APortIsToldByItsStringsElseItsDriverAndOnlyWhereDevHasIt) {
  Lay("usb_device 4 16c0 0483 \"USB  Serial \" Teensyduino; acm_port ttyACM1 4 1;"
      "usb_device 5 067b 23a3 \"\" \"\"; converter_port ttyUSB10 5 pl2303 10;"
      "usb_device 6 1209 0001 Widget \"\"; converter_port ttyUSB2 6 cp210x 2;"
      // A UART with no alias, and a PC's real 16550A: by their drivers.
      "uart_port ttyAMA1 soc/fe201400.serial uart-pl011 3 204 65;"
      "uart_port ttyS4 pnp0/00:05 serial 4 4 68;"
      // A port that sysfs has but /dev has not (a container's /dev).
      "usb_device 7 2341 0042 \"\" \"\"; acm_port ttyACM7 7 7; rm \"$root/dev/ttyACM7\";"
      // A virtual console: no device, so no port.
      "mkdir -p \"$root/sys/devices/virtual/tty/tty0\";"
      "link /sys/class/tty/tty0 /sys/devices/virtual/tty/tty0; node tty0 4 0");
  ExpectPorts(FindSerialPortsUnder(root_),
              {{"ttyACM1", "", "USB Serial (Teensyduino)", "16c0:0483"},
               {"ttyUSB2", "", "Widget", "1209:0001"},
               {"ttyUSB10", "", "pl2303", "067b:23a3"},
               {"ttyAMA1", "", "uart-pl011", ""},
               {"ttyS4", "", "serial", ""}});
}

TEST_F(FakeSystem, WithoutSysfsTheSerialFamiliesAndThePiNamesInDevAreListedAsTheyAre) {
  Lay("for name in ttyUSB0 rfcomm0 ttyACM5 ttyS4 ttyS0 ttyprintk null; do node $name 1 1; done;"
      "by_id usb-hoverlink_test-if00 ttyACM5; link /dev/serial0 /dev/ttyS0");
  std::filesystem::remove_all(root_ + "/sys");
  ExpectPorts(FindSerialPortsUnder(root_),
              {{"ttyACM5", "serial/by-id/usb-hoverlink_test-if00", "serial port", ""},
               {"ttyUSB0", "", "serial port", ""},
               {"rfcomm0", "", "serial port", ""},
               {"serial0", "", "the header's UART (ttyS0)", ""}});
}

// The ports named on a line (the reason for a port that is not there): the
// first eight, then how many more.
TEST(PortsHere, NamesTheFirstEightPortsAndCountsTheRest) {
  auto ports = [](int count) {
    std::vector<FoundPort> list;
    for (int i = 0; i < count; ++i) list.push_back({"ttyACM" + std::to_string(i), "", "Uno", ""});
    return list;
  };
  const std::string eight =
      "serial ports here: Uno on ttyACM0, Uno on ttyACM1, Uno on ttyACM2, Uno on ttyACM3, "
      "Uno on ttyACM4, Uno on ttyACM5, Uno on ttyACM6, Uno on ttyACM7";
  EXPECT_EQ(PortsHere(ports(8)), eight);
  EXPECT_EQ(PortsHere(ports(9)), eight + " and 1 more");
  EXPECT_EQ(PortsHere(ports(11)), eight + " and 3 more");
  EXPECT_EQ(PortsHere(ports(1)), "serial ports here: Uno on ttyACM0");
}

// The walk of /dev, /sys and /proc gets a folder's names sorted, whatever
// order the file system keeps them in, and never "." or its kin.
TEST_F(FakeSystem, AFoldersNamesComeSortedWithoutTheDotNames) {
  const std::string folder = root_ + "/names";
  std::filesystem::create_directories(folder);
  for (const char* name : {"ttyUSB1", "ttyACM0", "10", "ttyACM1", ".hidden", "9", "by-id"})
    std::filesystem::create_directories(folder + "/" + name);
  EXPECT_EQ(FolderNames(folder),
            (std::vector<std::string>{"10", "9", "by-id", "ttyACM0", "ttyACM1", "ttyUSB1"}));
  EXPECT_TRUE(FolderNames(root_ + "/none").empty());
}

TEST_F(FakeSystem, NoPortsGiveAnEmptyList) { EXPECT_TRUE(FindSerialPortsUnder(root_).empty()); }

}  // namespace
