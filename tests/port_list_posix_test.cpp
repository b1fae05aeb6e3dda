// The Linux port list over a sysfs and a /dev laid out in a folder as the
// kernel and udev lay them out: an Uno R3 (cdc_acm; its 16U2 gives no
// product string), a CH340 Nano clone (ch341, "USB2.0-Serial"), a board the
// table does not know, one that gives no strings, a Pi's UART, a UART on SPI
// and the built-in ttyS0, which stays out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/comm/port_list_posix.h"

namespace {

const std::string HUB = "/sys/devices/pci0000:00/0000:00:14.0/usb1";
const std::string USB_DRIVERS = "../../../../../../bus/usb/drivers/";

class FakeSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/hoverlink-sysfs-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    root_ = folder;
    Folder("/sys/class/tty");
    Folder("/sys/bus/usb/drivers/cdc_acm");
    Folder("/dev/serial/by-id");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  void Folder(const std::string& path) { std::filesystem::create_directories(root_ + path); }
  void File(const std::string& path, const std::string& text) {
    Folder(path.substr(0, path.rfind('/')));
    std::ofstream(root_ + path) << text;
  }
  void Link(const std::string& path, const std::string& target) {
    Folder(path.substr(0, path.rfind('/')));
    ASSERT_EQ(symlink(target.c_str(), (root_ + path).c_str()), 0) << path;
  }
  // A USB device at port 1-N of the hub with its id files, as the kernel
  // writes them (four hex digits and a line end); a string "" is absent.
  std::string UsbDevice(int port, const std::string& vendor, const std::string& product,
                        const std::string& product_text, const std::string& manufacturer) {
    std::string device = HUB + "/1-" + std::to_string(port);
    File(device + "/idVendor", vendor + "\n");
    File(device + "/idProduct", product + "\n");
    if (!product_text.empty()) File(device + "/product", product_text + "\n");
    if (!manufacturer.empty()) File(device + "/manufacturer", manufacturer + "\n");
    return device;
  }
  // A CDC ACM port: the tty hangs off the interface itself.
  void AcmPort(const std::string& name, const std::string& device) {
    std::string interface = device + device.substr(device.rfind('/')) + ":1.0";
    Link(interface + "/driver", USB_DRIVERS + "cdc_acm");
    Link(interface + "/tty/" + name + "/device",
         "../../../" + interface.substr(interface.rfind('/') + 1));
    Link("/sys/class/tty/" + name, "../../.." + interface + "/tty/" + name);
    File("/dev/" + name, "");
  }
  // A USB-serial converter's port: the tty hangs off a port device of the
  // usb-serial bus below the interface, which has a driver of its own.
  void ConverterPort(const std::string& name, const std::string& device,
                     const std::string& driver) {
    std::string interface = device + device.substr(device.rfind('/')) + ":1.0";
    Link(interface + "/driver", USB_DRIVERS + driver);
    Link(interface + "/" + name + "/driver",
         "../../../../../../../bus/usb-serial/drivers/" + driver + "-uart");
    Link(interface + "/" + name + "/tty/" + name + "/device", "../../../" + name);
    Link("/sys/class/tty/" + name, "../../.." + interface + "/" + name + "/tty/" + name);
    File("/dev/" + name, "");
  }

  std::string root_;
};

struct Expected {
  std::string name, stable_name, what, usb_id;
};

void ExpectPorts(const std::vector<FoundPort>& found, const std::vector<Expected>& expected) {
  ASSERT_EQ(found.size(), expected.size());
  for (size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(found[i].name, expected[i].name);
    EXPECT_EQ(found[i].stable_name, expected[i].stable_name);
    EXPECT_EQ(found[i].what, expected[i].what);
    EXPECT_EQ(found[i].usb_id, expected[i].usb_id);
  }
}

TEST_F(FakeSystem, EachPortIsToldByWhatItIsWithItsUsbIdAndItsByIdName) {
  AcmPort("ttyACM0", UsbDevice(2, "2341", "0043", "", "Arduino (www.arduino.cc)"));
  ConverterPort("ttyUSB0", UsbDevice(3, "1a86", "7523", "USB2.0-Serial", ""), "ch341");
  AcmPort("ttyACM1", UsbDevice(4, "16c0", "0483", "USB  Serial ", "Teensyduino"));
  ConverterPort("ttyUSB10", UsbDevice(5, "067b", "23a3", "", ""), "pl2303");
  ConverterPort("ttyUSB2", UsbDevice(6, "1209", "0001", "Widget", ""), "cp210x");
  Link("/dev/serial/by-id/usb-Arduino__www.arduino.cc__0043_85736323838351F0E1B1-if00",
       "../../ttyACM0");
  Link("/dev/serial/by-id/usb-1a86_USB2.0-Serial-if00-port0", "../../ttyUSB0");
  // A Pi's UART, a platform device with no USB behind it.
  Link("/sys/devices/platform/soc/fe201000.serial/driver",
       "../../../../bus/amba/drivers/uart-pl011");
  Link("/sys/devices/platform/soc/fe201000.serial/tty/ttyAMA0/device", "../../../fe201000.serial");
  Link("/sys/class/tty/ttyAMA0", "../../devices/platform/soc/fe201000.serial/tty/ttyAMA0");
  File("/dev/ttyAMA0", "");
  // A UART on SPI, whose name only starts as the built-in ports' do.
  Link("/sys/devices/platform/soc/spi0.0/driver", "../../../../bus/spi/drivers/sc16is7xx");
  Link("/sys/devices/platform/soc/spi0.0/tty/ttySC0/device", "../../../spi0.0");
  Link("/sys/class/tty/ttySC0", "../../devices/platform/soc/spi0.0/tty/ttySC0");
  File("/dev/ttySC0", "");
  // The built-in 8250 port and a virtual console: neither is listed.
  Link("/sys/devices/platform/serial8250/tty/ttyS0/device", "../../../serial8250");
  Link("/sys/class/tty/ttyS0", "../../devices/platform/serial8250/tty/ttyS0");
  File("/dev/ttyS0", "");
  Folder("/sys/devices/virtual/tty/tty0");
  Link("/sys/class/tty/tty0", "../../devices/virtual/tty/tty0");
  File("/dev/tty0", "");
  // A port that sysfs has but /dev has not (a container's /dev): not listed.
  AcmPort("ttyACM7", UsbDevice(7, "2341", "0042", "", ""));
  ASSERT_EQ(unlink((root_ + "/dev/ttyACM7").c_str()), 0);

  ExpectPorts(
      FindSerialPortsUnder(root_),
      {{"ttyACM0", "serial/by-id/usb-Arduino__www.arduino.cc__0043_85736323838351F0E1B1-if00",
        "Arduino Uno", "2341:0043"},
       {"ttyACM1", "", "USB Serial (Teensyduino)", "16c0:0483"},
       {"ttyUSB0", "serial/by-id/usb-1a86_USB2.0-Serial-if00-port0", "CH340 (Nano clone?)",
        "1a86:7523"},
       {"ttyUSB2", "", "Widget", "1209:0001"},
       {"ttyUSB10", "", "pl2303", "067b:23a3"},
       {"ttyAMA0", "", "uart-pl011", ""},
       {"ttySC0", "", "sc16is7xx", ""}});
}

TEST_F(FakeSystem, WithoutSysfsTheSerialFamiliesInDevAreListedAsTheyAre) {
  std::filesystem::remove_all(root_ + "/sys");
  for (const char* name : {"ttyUSB0", "rfcomm0", "ttyACM5", "ttyS4", "ttyprintk", "null"})
    File(std::string("/dev/") + name, "");
  Link("/dev/serial/by-id/usb-hoverlink_test-if00", "../../ttyACM5");
  ExpectPorts(FindSerialPortsUnder(root_),
              {{"ttyACM5", "serial/by-id/usb-hoverlink_test-if00", "serial port", ""},
               {"ttyUSB0", "", "serial port", ""},
               {"rfcomm0", "", "serial port", ""}});
}

TEST_F(FakeSystem, NoPortsGiveAnEmptyList) { EXPECT_TRUE(FindSerialPortsUnder(root_).empty()); }

}  // namespace
