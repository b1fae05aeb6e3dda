// The serial connection against the scripted driver of fake_comm and the
// scripted clock of fake_clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/comm/comm_open_failure.h"
#include "platform/comm/comm_paths.h"
#include "platform/last_error.h"
#include "serial/serial_port.h"
#include "tests/fake_clock.h"
#include "tests/fake_comm.h"

namespace {

// CD, CS and DS stand here without a number, so an open of this text waits for no modem line.
// Tests append options such as ",DS2000" after it, and the later one wins over the bare DS.
const std::string USUAL_SUFFIX = ",N,8,1,CD,CS,DS,OP,BIN";
const std::string USUAL_TEXT = "COM3:9600" + USUAL_SUFFIX;
constexpr uint32_t READ_WRITE = COMM_ACCESS_READ | COMM_ACCESS_WRITE;
// Put in as the last error before a call, so that finding ERR_OK afterwards proves the call wrote
// the code and did not just leave an old one in place.
constexpr uint32_t UNTOUCHED_ERROR = 0xDEADu;

// Turns the settings into one line of text, so a single EXPECT_EQ compares them together and a
// failure shows which field is off. The unary plus promotes byte-sized fields to int: without it a
// character field would print as a character, where '?' should read 63. A field missing from this
// list is not compared at all.
std::string Describe(const CommState& s) {
  std::ostringstream out;
  out << "length=" << s.length << " baud=" << s.baud_rate << " binary=" << +s.binary
      << " parity_enable=" << +s.parity_enable << " cts=" << +s.outx_cts_flow
      << " dsr=" << +s.outx_dsr_flow << " dtr=" << +s.dtr_control
      << " dsr_sens=" << +s.dsr_sensitivity << " tx_cont=" << +s.tx_continue_on_xoff
      << " out_x=" << +s.out_x << " in_x=" << +s.in_x << " err_en=" << +s.error_char_enable
      << " null=" << +s.null_strip << " rts=" << +s.rts_control << " abort=" << +s.abort_on_error
      << " xon_lim=" << s.xon_lim << " xoff_lim=" << s.xoff_lim << " bits=" << +s.byte_size
      << " parity=" << +s.parity << " stop=" << +s.stop_bits << " xon=" << +s.xon_char
      << " xoff=" << +s.xoff_char << " err=" << +s.error_char << " eof=" << +s.eof_char
      << " evt=" << +s.evt_char;
  return out.str();
}

// Same order as the braces that fill fake_comm.timeouts: three read values, then two write values,
// so {11, 22, 33, 44, 55} reads "11,22,33,44,55".
std::string Describe(const CommTimeouts& t) {
  std::ostringstream out;
  out << t.read_interval << "," << t.read_total_multiplier << "," << t.read_total_constant << ","
      << t.write_total_multiplier << "," << t.write_total_constant;
  return out.str();
}

// A driver whose every field differs from what the open sets, so that a field
// left alone and a field set are told apart.
CommState DriverState() {
  CommState s;
  // Deliberately not the 28 that the open has to fill in before it asks the driver, so a length
  // left alone shows up.
  s.length = 77;
  s.baud_rate = 1200;
  s.binary = 0;
  s.parity_enable = 1;
  s.outx_cts_flow = 1;
  s.outx_dsr_flow = 1;
  s.dtr_control = COMM_DTR_CONTROL_HANDSHAKE;
  s.dsr_sensitivity = 1;
  s.tx_continue_on_xoff = 1;
  s.out_x = 1;
  s.in_x = 1;
  s.error_char_enable = 1;
  s.null_strip = 1;
  s.rts_control = COMM_RTS_CONTROL_TOGGLE;
  s.abort_on_error = 1;
  s.xon_lim = 2048;
  s.xoff_lim = 512;
  s.byte_size = 6;
  s.parity = COMM_ODDPARITY;
  s.stop_bits = COMM_TWOSTOPBITS;
  s.xon_char = 0x11;
  s.xoff_char = 0x13;
  s.error_char = '?';
  s.eof_char = 0x1A;
  s.evt_char = 'E';
  return s;
}

// What the open sets for the usual text over DriverState().
CommState UsualSetState() {
  // Starting from the driver's own state makes the fields not assigned below part of the
  // expectation: the two XON/XOFF limits, the five special characters, tx_continue_on_xoff and
  // error_char_enable must come back unchanged.
  CommState s = DriverState();
  s.length = 28;
  s.baud_rate = 9600;
  s.binary = 1;
  s.parity_enable = 0;
  s.outx_cts_flow = 0;
  s.outx_dsr_flow = 0;
  // The setting says disabled although the open raises DTR as a separate step afterwards. Only the
  // DT option changes this field.
  s.dtr_control = COMM_DTR_CONTROL_DISABLE;
  s.dsr_sensitivity = 0;
  s.out_x = 0;
  s.in_x = 0;
  s.null_strip = 0;
  s.abort_on_error = 0;
  s.rts_control = COMM_RTS_CONTROL_HANDSHAKE;
  s.byte_size = 8;
  s.parity = COMM_NOPARITY;
  s.stop_bits = COMM_ONESTOPBIT;
  return s;
}

// Owns the options of one connection, and through them the open port. The port keeps a plain
// pointer back to its options, so options_ has to outlive any use of Port().
class SerialPortTest : public ::testing::Test {
 protected:
  // The fakes are globals shared by the tests in this program, so without a reset the calls,
  // handles and clock of one test would carry over into the next.
  void SetUp() override {
    ResetFakeComm();
    ResetFakeClock();
    SetLastErrorCode(UNTOUCHED_ERROR);
  }
  void TearDown() override { CloseSerialDevice(std::move(options_)); }

  // Between the rows of a table: the port closed, a new driver and clock.
  void Fresh() {
    // Closing comes before the reset: the other way round, the old port's Close would be counted
    // among the new row's calls. On the first row options_ is still empty, so the close has to
    // accept an empty pointer.
    CloseSerialDevice(std::move(options_));
    // std::move is only a cast, so this line makes options_ empty whatever the call did with it.
    // Otherwise TearDown could close the same options again.
    options_ = nullptr;
    ResetFakeComm();
    ResetFakeClock();
  }

  // Parses text into options_; the test fails if the text is refused.
  SerialOptions& Parse(const std::string& text) {
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns a reference. The test therefore goes on after a refusal, and
    // the next line supplies blank options so that the dereference stays valid.
    EXPECT_EQ(ParsePortSpec(text, &options_), ERR_OK) << text;
    if (options_ == nullptr) options_ = std::make_unique<SerialOptions>();
    return *options_;
  }
  // Lends the options to the open, which stores the new port in their serial_port. Calling it
  // again without parsing reopens with the same options, as the reopen test does.
  ErrorCode Open() { return OpenSerialPort(ACCESS_READ_WRITE, options_.get()); }
  ErrorCode OpenText(const std::string& text) {
    Parse(text);
    return Open();
  }
  // Null after a failed open or a close. options_ itself must not be null here.
  SerialPort* Port() { return options_->serial_port.get(); }

  std::unique_ptr<SerialOptions> options_;
};

// Makes one driver step fail per row and compares the full call list: nothing may follow the
// failing step but Close, and a failed Open has no handle to close. The raise-DTR row is the
// exception, where the open succeeds and the handle stays live.
TEST_F(SerialPortTest, EachFailingStepGivesItsCodeSkipsTheRestAndClosesTheHandle) {
  // The steps up to GetState, shared by the rows that fail there or later.
  const std::string SETUP = "Open GetProperties SetupQueues GetTimeouts SetTimeouts GetState";
  struct Row {
    // A pointer to member, so the table can name the flag to raise and one loop can serve every
    // step.
    bool FakeComm::*fails;
    ErrorCode code;
    std::string calls;
  } rows[] = {
      {&FakeComm::open_fails, ERR_CANNOT_OPEN, "Open"},
      {&FakeComm::get_properties_fails, ERR_QUERY, "Open GetProperties Close"},
      {&FakeComm::setup_queues_fails, ERR_REFUSED, "Open GetProperties SetupQueues Close"},
      {&FakeComm::get_timeouts_fails, ERR_QUERY,
       "Open GetProperties SetupQueues GetTimeouts Close"},
      {&FakeComm::set_timeouts_fails, ERR_REFUSED,
       "Open GetProperties SetupQueues GetTimeouts SetTimeouts Close"},
      {&FakeComm::get_state_fails, ERR_QUERY, SETUP + " Close"},
      {&FakeComm::set_state_fails, ERR_REFUSED, SETUP + " SetState Close"},
      // DTR is raised for its own sake; a driver that refuses it still opens.
      {&FakeComm::raise_dtr_fails, ERR_OK, SETUP + " SetState RaiseDtr"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.calls);
    Fresh();
    fake_comm.*row.fails = true;
    EXPECT_EQ(OpenText(USUAL_TEXT), row.code);
    // Neighbouring rows expect different codes, so a code left over from the row before would not
    // match.
    EXPECT_EQ(LastErrorCode(), row.code);
    EXPECT_EQ(FakeCommCalls(), row.calls);
    EXPECT_EQ(fake_comm.stale_handle_calls, 0);
    if (row.code == ERR_OK) {
      ASSERT_NE(Port(), nullptr);
      EXPECT_EQ(fake_comm.live_handles.count(Port()->handle.get()), 1u);
    } else {
      EXPECT_EQ(Port(), nullptr);
      EXPECT_TRUE(fake_comm.live_handles.empty());
    }
  }
}

// OpenText expects the parse itself to succeed, so the refusal checked here comes from the open,
// which must decide it before its first driver call.
TEST_F(SerialPortTest, AnIrValueIsRefusedBeforeAnythingIsOpened) {
  EXPECT_EQ(OpenText(USUAL_TEXT + ",IR1"), ERR_REFUSED);
  EXPECT_EQ(LastErrorCode(), ERR_REFUSED);
  EXPECT_EQ(FakeCommCalls(), "");
  EXPECT_EQ(Port(), nullptr);
}

// Each row opens one text over DriverState() and states only how the result differs from
// UsualSetState(). An option that disturbs a second field therefore fails its row, as does a
// driver field that gets lost.
TEST_F(SerialPortTest, LineSettingsFollowTheOptionsAndKeepEveryOtherDriverField) {
  struct Row {
    std::string text;
    // Changes the parsed options before the open, for values that no text can produce. Null when
    // the text is enough.
    void (*adjust_options)(SerialOptions&);
    // Edits the expected settings, which start out as UsualSetState().
    void (*expect)(CommState&);
  } rows[] = {
      {USUAL_TEXT, nullptr, [](CommState&) {}},
      {USUAL_TEXT + ",RS", nullptr, [](CommState& s) { s.rts_control = COMM_RTS_CONTROL_DISABLE; }},
      {USUAL_TEXT + ",DT", nullptr, [](CommState& s) { s.dtr_control = COMM_DTR_CONTROL_ENABLE; }},
      {USUAL_TEXT + ",ASC", nullptr, [](CommState& s) { s.binary = 0; }},
      {USUAL_TEXT + ",LF", nullptr, [](CommState& s) { s.binary = 0; }},
      {USUAL_TEXT + ",PE", nullptr, [](CommState& s) { s.parity_enable = 1; }},
      {USUAL_TEXT + ",CS500", nullptr, [](CommState& s) { s.outx_cts_flow = 1; }},
      {USUAL_TEXT + ",DS2000", nullptr, [](CommState& s) { s.dsr_sensitivity = 1; }},
      {"COM3:19200,E,7,2,CD,CS,DS", nullptr,
       [](CommState& s) {
         // This text has no BIN, yet binary is still expected to be 1; only the ASC and LF rows
         // clear it. Likewise E selects even parity but leaves parity_enable at 0, which takes PE.
         s.baud_rate = 19200;
         s.parity = COMM_EVENPARITY;
         s.byte_size = 7;
         s.stop_bits = COMM_TWOSTOPBITS;
       }},
      {"COM3:9600,O,8,1.5,CD,CS,DS", nullptr,
       [](CommState& s) {
         s.parity = COMM_ODDPARITY;
         s.stop_bits = COMM_ONE5STOPBITS;
       }},
      {"COM3:9600,S,8,1,CD,CS,DS", nullptr, [](CommState& s) { s.parity = COMM_SPACEPARITY; }},
      {"COM3:9600,M,8,1,CD,CS,DS", nullptr, [](CommState& s) { s.parity = COMM_MARKPARITY; }},
      // Codes the parser never makes: the driver's parity and stop bits stay,
      // and only the low byte of the data bits counts.
      {USUAL_TEXT,
       [](SerialOptions& o) {
         o.parity = 5;
         o.stop_bits = 3;
         // 0x107 is 263, which does not fit a byte; its low byte is 7, the byte_size expected
         // below.
         o.data_bits = 0x107;
         // A value other than the 1 or 0 of a switch, expected to leave parity checking off.
         o.parity_check = 2;
       },
       [](CommState& s) {
         // UsualSetState() has already replaced the driver's parity and stop bits with none and
         // one, so the driver's odd parity and two stop bits must be put back into the
         // expectation.
         s.parity = DriverState().parity;
         s.stop_bits = DriverState().stop_bits;
         s.byte_size = 7;
         s.parity_enable = 0;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Fresh();
    fake_comm.state = DriverState();
    // With DSR already up, the DS2000 row passes its wait at once and can be judged by its
    // settings alone.
    fake_comm.modem_status = COMM_MS_DSR_ON | COMM_MS_RLSD_ON;
    Parse(row.text);
    if (row.adjust_options) row.adjust_options(*options_);
    ASSERT_EQ(Open(), ERR_OK);
    CommState expected = UsualSetState();
    row.expect(expected);
    EXPECT_EQ(Describe(fake_comm.state_set), Describe(expected));
    // Checks the length at the moment the driver was asked, not only in what was set afterwards.
    EXPECT_EQ(fake_comm.state_length_at_get, 28u);
    // DTR goes up after the settings, whatever DTR control they name.
    EXPECT_TRUE(FakeCommCalls().ends_with("SetState RaiseDtr")) << FakeCommCalls();
  }
}

// Each direction picks its size on its own: the TB or RB value, else the driver's current size,
// else its maximum, else the default. With {4096, 0, 0, 0} the transmit queue gets its current
// 4096 while the receive queue, with neither size known, falls to the default.
TEST_F(SerialPortTest, QueueSizesComeFromTheDriverOrTheDefaultUnlessTbOrRbNameThem) {
  struct Row {
    CommProperties properties;  // current tx, max tx, current rx, max rx
    std::string options;
    // Receive first, the reverse of the order in properties: {4096, 8192, 2048, 65536} gives rx
    // 2048 and tx 4096.
    uint32_t rx, tx;
  } rows[] = {
      {{4096, 8192, 2048, 65536}, "", 2048, 4096},
      {{0, 8192, 0, 65536}, "", 65536, 8192},
      {{0, 0, 0, 0}, "", DEFAULT_QUEUE_BYTES, DEFAULT_QUEUE_BYTES},
      {{4096, 0, 0, 0}, "", DEFAULT_QUEUE_BYTES, 4096},
      {{4096, 8192, 2048, 65536}, ",TB512,RB1024", 1024, 512},
      {{0, 0, 0, 0}, ",TB100", DEFAULT_QUEUE_BYTES, 100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.options + " rx " + std::to_string(row.rx));
    Fresh();
    fake_comm.properties = row.properties;
    ASSERT_EQ(OpenText(USUAL_TEXT + row.options), ERR_OK);
    EXPECT_EQ(fake_comm.queue_rx, row.rx);
    EXPECT_EQ(fake_comm.queue_tx, row.tx);
  }
}

// Five different numbers show which timeout goes where. A bare CS hands all five back as read;
// CS500 makes the read interval 500, zeroes the other two read values and keeps the write values
// 44 and 55.
TEST_F(SerialPortTest, CtsAloneWritesTheDriverTimeoutsBackAndCs500SetsOnlyTheReadFields) {
  fake_comm.timeouts = {11, 22, 33, 44, 55};
  ASSERT_EQ(OpenText(USUAL_TEXT), ERR_OK);
  EXPECT_EQ(Describe(fake_comm.timeouts_set), "11,22,33,44,55");

  Fresh();
  fake_comm.timeouts = {11, 22, 33, 44, 55};
  ASSERT_EQ(OpenText(USUAL_TEXT + ",CS500"), ERR_OK);
  EXPECT_EQ(Describe(fake_comm.timeouts_set), "500,0,0,44,55");
}

TEST(CommPaths, WindowsPathsNameTheDeviceWrittenOrNone) {
  struct Row {
    uint32_t port;
    std::string name, path;
  } rows[] = {
      {1, "COM1:", "COM1"},
      {3, "COM3:", "COM3"},
      {9, "COM9:", "COM9"},
      {3, "COM3", "COM3"},
      {10, "COM10:", "\\\\.\\COM10"},
      {12, "COM12:", "\\\\.\\COM12"},
      // Heads that number no port (COM:, COM0:; SER: is port 1) stay the first port.
      {0, "COM", "COM1:"},
      {0, "com0", "COM1:"},
      {0, "COM00", "COM1:"},
      // Any other name is a device of its own, as virtual-port drivers name theirs.
      {0, "CNCA0", "\\\\.\\CNCA0"},
      {0, "\\\\.\\CNCB0", "\\\\.\\CNCB0"},
      {0, "CMO7", "\\\\.\\CMO7"},
      {0, "USB", "\\\\.\\USB"},
      {0, "ttyACM0", "\\\\.\\ttyACM0"},
      {0, "COMX", "\\\\.\\COMX"},
      {0, " COM3", "\\\\.\\ COM3"},
      {0,
       "\xEF\xBB\xBF"
       "COM7",
       "\\\\.\\\xEF\xBB\xBF"
       "COM7"},
      // Paths, folded dots and no name at all: no path.
      {0, "/dev/ttyACM0", ""},
      {0, "serial/by-id/usb-x-if00", ""},
      {0, "C\\x", ""},
      {0, "\\\\.\\pipe\\x", ""},
      {0, "\\\\.\\", ""},
      {0, "..", ""},
      {0, ".", ""},
      {0, "", ""},
  };
  // The byte order mark row splits its literal before "COM7" because a hex escape takes in as many
  // hex digits as follow, and C is one.
  for (const Row& row : rows) {
    EXPECT_EQ(WindowsCommPath(row.port, row.name), row.path) << row.port << " " << row.name;
  }
}

// Linux counts its ttyS devices from 0, so the number drops by one: COM3 is ttyS2, and the largest
// 32-bit port must not pass through a signed type. With port 0, a name under /dev/ is kept and a
// relative one is joined to /dev. Only a path part that is exactly ".." is refused, so "..ttyACM0"
// passes.
TEST(CommPaths, PosixPathsNameTheDeviceWrittenOrNone) {
  struct Row {
    uint32_t port;
    std::string name, path;
  } rows[] = {
      {1, "COM1:", "/dev/ttyS0"},
      {3, "COM3:", "/dev/ttyS2"},
      {9, "COM9:", "/dev/ttyS8"},
      {12, "COM12:", "/dev/ttyS11"},
      {4294967295u, "COM4294967295:", "/dev/ttyS4294967294"},
      // Heads that number no port (COM:, COM0:; SER: is port 1) stay the first port.
      {0, "COM", "/dev/ttyS0"},
      {0, "com0", "/dev/ttyS0"},
      {0, "COM00", "/dev/ttyS0"},
      {0, "/dev/ttyACM0", "/dev/ttyACM0"},
      {0, "/dev/pts/7", "/dev/pts/7"},
      // Names as Linux writes them, relative to /dev, case kept.
      {0, "ttyACM0", "/dev/ttyACM0"},
      {0, "ttyUSB1", "/dev/ttyUSB1"},
      {0, "ttyAMA0", "/dev/ttyAMA0"},
      {0, "rfcomm0", "/dev/rfcomm0"},
      {0, "TTYacm0", "/dev/TTYacm0"},
      {0, "ACM0", "/dev/ACM0"},
      {0, "COMX", "/dev/COMX"},
      {0, "serial/by-id/usb-Arduino_LLC_Arduino_Micro-if00",
       "/dev/serial/by-id/usb-Arduino_LLC_Arduino_Micro-if00"},
      {0, "./ttyACM0", "/dev/./ttyACM0"},
      {0, "..ttyACM0", "/dev/..ttyACM0"},
      {0, " /dev/ttyACM0", "/dev/ /dev/ttyACM0"},
      // No way out of /dev, and no name at all: no path.
      {0, "..", ""},
      {0, "../etc/passwd", ""},
      {0, "serial/../../tmp/x", ""},
      {0, "pts/..", ""},
      {0, "", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(PosixCommPath(row.port, row.name), row.path) << row.port << " " << row.name;
  }
}

// The whole name after the prefix has to match, in any letter case, so NUL is refused and NULL is
// not. Numbered kinds need their number: PhysicalDrive0 is refused but PhysicalDrive passes, and
// LPT counts only with a single digit from 1 to 9. An empty path is not refused here.
TEST(CommPaths, WindowsNamesOfOtherDevicesThanSerialPortsAreRefused) {
  struct Row {
    std::string path;
    bool refused;
  } rows[] = {
      {"\\\\.\\NUL", true},
      {"\\\\.\\nul", true},
      {"NUL", true},
      {"\\\\.\\CON", true},
      {"\\\\.\\PRN", true},
      {"\\\\.\\LPT1", true},
      {"\\\\.\\lpt9", true},
      {"\\\\.\\CONIN$", true},
      {"\\\\.\\conout$", true},
      {"\\\\.\\CONERR$", true},
      {"\\\\.\\CLOCK$", true},
      {"\\\\.\\GLOBALROOT", true},
      {"\\\\.\\PhysicalDrive0", true},
      {"\\\\.\\PHYSICALDRIVE12", true},
      {"\\\\.\\Harddisk0Partition1", true},
      {"\\\\.\\HarddiskVolume3", true},
      {"\\\\.\\Volume{6ac5d0a4-0000-0000-0000-100000000000}", true},
      {"\\\\.\\CdRom0", true},
      {"\\\\.\\Tape0", true},
      {"\\\\.\\Floppy0", true},
      // In lower case, 'a' (the first letter) and all.
      {"\\\\.\\globalroot", true},
      {"\\\\.\\tape0", true},
      {"\\\\.\\harddiskvolume3", true},
      {"\\\\.\\volume{6ac5d0a4-0000-0000-0000-100000000000}", true},
      // Serial ports, AUX (Windows' COM1) and names that only look alike.
      {"COM1:", false},
      {"COM3", false},
      {"\\\\.\\COM12", false},
      {"\\\\.\\AUX", false},
      {"\\\\.\\CNCA0", false},
      {"\\\\.\\NULL", false},
      {"\\\\.\\CONSOLE", false},
      {"\\\\.\\LPT", false},
      {"\\\\.\\LPT0", false},
      {"\\\\.\\LPT10", false},
      {"\\\\.\\PhysicalDrive", false},
      {"\\\\.\\Tapes", false},
      {"\\\\.\\Volume", false},
      {"", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(WindowsPathIsNoSerialPort(row.path), row.refused) << row.path;
  }
}

// Rows sit on both sides of each limit: minors 63 and 64 under major 4, minors 2 and 3 under major
// 5, and majors 127, 128, 135 and 136. Pseudo-terminal masters are refused while their slaves,
// such as /dev/pts/0, are allowed.
TEST(CommPaths, LinuxTerminalsThatAreNoSerialLineAreKnownByTheirDeviceNumbers) {
  struct Row {
    uint32_t major, minor;
    bool refused;
    // Shown only in the failure message.
    const char* what;
  } rows[] = {
      {5, 0, true, "/dev/tty"},
      {5, 1, true, "/dev/console"},
      {5, 2, true, "/dev/ptmx"},
      {4, 0, true, "tty0"},
      {4, 1, true, "tty1"},
      {4, 63, true, "tty63"},
      {2, 0, true, "a BSD pseudo-terminal master"},
      {128, 0, true, "a Unix98 pseudo-terminal master"},
      {135, 255, true, "the last Unix98 master major"},
      {4, 64, false, "ttyS0"},
      {4, 67, false, "ttyS3"},
      {5, 3, false, "a callout device"},
      {3, 0, false, "a BSD pseudo-terminal slave"},
      {136, 0, false, "/dev/pts/0"},
      {166, 0, false, "ttyACM0"},
      {188, 0, false, "ttyUSB0"},
      {204, 64, false, "ttyAMA0"},
      {127, 0, false, "below the master majors"},
      {216, 0, false, "rfcomm0"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(PosixDeviceIsNoSerialLine(row.major, row.minor), row.refused) << row.what;
  }
}

// Leading zeros drop out, so "com007:" is port 7 and opens COM7. A head without a usable number is
// recorded as port 1 even when, like PORT:, it opens a device of its own.
TEST_F(SerialPortTest, TheOpenedPathAndRecordedPortNumberFollowTheHead) {
  struct Row {
    std::string head, path;
    uint32_t port_number;
  } rows[] = {
      {"COM3:", "COM3", 3},        {"com007:", "COM7", 7}, {"COM12:", "\\\\.\\COM12", 12},
      {"SER:", "COM1", 1},         {"COM:", "COM1:", 1},   {"COM0:", "COM1:", 1},
      {"PORT:", "\\\\.\\PORT", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.head);
    Fresh();
    ASSERT_EQ(OpenText(row.head + "9600" + USUAL_SUFFIX), ERR_OK);
    EXPECT_EQ(fake_comm.opened_path, row.path);
    EXPECT_EQ(fake_comm.opened_access, READ_WRITE);
    EXPECT_EQ(Port()->port_number, row.port_number);
    // The port points at the caller's options and has no copy, which is why later changes to
    // options_ reach its transfers.
    EXPECT_EQ(Port()->options, options_.get());
  }
}

// Runs the waits on the fake clock, so a two-second time-out costs no real time and the time spent
// can be checked within narrow limits.
TEST_F(SerialPortTest, ModemWaitsLastUntilTheLineComesUpOrTheirTimeOut) {
  struct Row {
    std::string options;
    std::vector<ModemChange> changes;
    double start_seconds;
    ErrorCode code;
    double min_seconds, max_seconds;  // fake time spent in the open
    // The default lies far beyond the time any row reaches, so status reads fail only in the row
    // that sets it.
    double status_fails_at = 1e9;  // fake time from which a status read fails
  } rows[] = {
      {",DS2000", {}, 0, ERR_REFUSED, 2.0, 2.05},
      {",DS2000", {{0, COMM_MS_DSR_ON}}, 0, ERR_OK, 0, 0},
      {",CD1000", {{0.3, COMM_MS_RLSD_ON}}, 0, ERR_OK, 0.3, 0.31},
      // CTS and ring are never waited on, and count for nothing.
      {",CD200",
       {{0, COMM_MS_CTS_ON | COMM_MS_RING_ON | COMM_MS_DSR_ON}},
       0,
       ERR_REFUSED,
       0.2,
       0.21},
      // Carrier first: without it the DSR wait does not even start.
      {",CD500,DS500", {{0, COMM_MS_DSR_ON}}, 0, ERR_REFUSED, 0.5, 0.51},
      {",CD500,DS500",
       {{0.1, COMM_MS_RLSD_ON}, {0.4, COMM_MS_RLSD_ON | COMM_MS_DSR_ON}},
       0,
       ERR_OK,
       0.4,
       0.41},
      // A clock whose millisecond count passes 2^32 during the wait.
      {",DS100", {}, 4294967.2, ERR_REFUSED, 0.1, 0.15},
      // A status read that fails during the wait ends it, as a line not up.
      {",DS2000", {}, 0, ERR_REFUSED, 0.5, 0.51, 0.5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.options + " from " + std::to_string(row.start_seconds));
    Fresh();
    // Starting at 4294967.2 s puts the millisecond count at 4294967200, 96 short of 2^32. A 100 ms
    // wait then crosses the wrap, where comparing against an absolute end time would go wrong;
    // elapsed time has to be taken by unsigned subtraction.
    fake_clock.now_seconds = row.start_seconds;
    fake_comm.modem_changes = row.changes;
    fake_comm.modem_status_fails_at = row.status_fails_at;
    EXPECT_EQ(OpenText(USUAL_TEXT + row.options), row.code);
    double spent = fake_clock.now_seconds - row.start_seconds;
    // The small allowance absorbs rounding from adding up millisecond steps in floating point.
    EXPECT_GE(spent, row.min_seconds - 1e-6);
    EXPECT_LE(spent, row.max_seconds);
    EXPECT_EQ(fake_comm.live_handles.size(), row.code == ERR_OK ? 1u : 0u);
    // The wait sleeps a millisecond at a time rather than spinning.
    EXPECT_TRUE(std::all_of(fake_clock.sleeps.begin(), fake_clock.sleeps.end(),
                            [](uint32_t ms) { return ms == 1; }));
  }
}

TEST_F(SerialPortTest, NoModemLineIsReadWhenNoWaitIsAsked) {
  ASSERT_EQ(OpenText(USUAL_TEXT), ERR_OK);
  EXPECT_EQ(fake_comm.modem_reads, 0);
  EXPECT_TRUE(fake_clock.sleeps.empty());
}

// The first status read fails, so no fake time may pass: the wait must not keep trying until its
// 2000 ms are over.
TEST_F(SerialPortTest, AModemStatusThatCannotBeReadFailsTheWaitAtOnce) {
  fake_comm.modem_status_fails = true;
  EXPECT_EQ(OpenText(USUAL_TEXT + ",DS2000"), ERR_REFUSED);
  EXPECT_EQ(FakeElapsedSeconds(), 0);
  EXPECT_TRUE(fake_comm.live_handles.empty());
}

// A failed setup step does not skip the modem wait. If the line stays down, the refusal replaces
// the earlier code: a failed GetProperties alone gives ERR_QUERY, but ERR_REFUSED here. In the
// set_state row both codes are the same, so there it is the modem_reads check that tells.
TEST_F(SerialPortTest, AModemLineThatNeverComesUpGivesOneEvenAfterAnEarlierFailure) {
  struct Row {
    bool FakeComm::*fails;
    uint32_t modem_status;
    ErrorCode code;
  } rows[] = {
      {&FakeComm::set_state_fails, 0, ERR_REFUSED},
      {&FakeComm::get_properties_fails, 0, ERR_REFUSED},
      {&FakeComm::get_timeouts_fails, 0, ERR_REFUSED},
      // With the line up the earlier failure stands.
      {&FakeComm::get_state_fails, COMM_MS_DSR_ON, ERR_QUERY},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    Fresh();
    fake_comm.*row.fails = true;
    fake_comm.modem_status = row.modem_status;
    EXPECT_EQ(OpenText(USUAL_TEXT + ",DS2000"), row.code);
    EXPECT_EQ(LastErrorCode(), row.code);
    EXPECT_GT(fake_comm.modem_reads, 0);
    // DTR is raised only after a complete setup, even though the modem lines are still read after
    // a failed one.
    EXPECT_EQ(FakeCommCalls().find("RaiseDtr"), std::string::npos);
    EXPECT_TRUE(FakeCommCalls().ends_with("Close"));
    EXPECT_TRUE(fake_comm.live_handles.empty());
  }
}

// Calls the wait directly on an open handle. A time-out of 0 must still end, with at most two of
// the one-millisecond sleeps.
TEST_F(SerialPortTest, AModemWaitAnswersAtOnceForALineAlreadyUpAndEndsEvenWithNoTimeOut) {
  ASSERT_EQ(OpenText(USUAL_TEXT), ERR_OK);
  fake_comm.modem_status = COMM_MS_RLSD_ON;
  EXPECT_TRUE(WaitForModemLine(Port()->handle.get(), COMM_MS_RLSD_ON, 5000));
  EXPECT_TRUE(fake_clock.sleeps.empty());
  EXPECT_FALSE(WaitForModemLine(Port()->handle.get(), COMM_MS_DSR_ON, 0));
  EXPECT_LE(FakeSleptMs(), 2u);
}

TEST_F(SerialPortTest, WritesPassTheBytesAsTheyAreAndReportShortOrFailedWrites) {
  struct Row {
    bool write_fails;
    // Caps what the driver accepts: at 3, the seven bytes "\b\b\b\bLow" are cut to three
    // backspaces and the write must report ERR_TRANSFER, not success.
    uint32_t takes_at_most;
    // The row starting with \x00 gives its length of 6, since a string built from a plain literal
    // would stop at the zero byte and be empty.
    std::string bytes;
    ErrorCode code;
  } rows[] = {
      {false, UINT32_MAX, std::string("\b\b\b\bHigh"), ERR_OK},
      {false, UINT32_MAX, std::string("\x00\r\n\x11\x13\xff", 6), ERR_OK},
      {false, UINT32_MAX, "", ERR_OK},  // the driver is still asked, for 0 bytes
      {false, 3, "\b\b\b\bLow", ERR_TRANSFER},
      {true, UINT32_MAX, "High", ERR_TRANSFER},
  };
  ASSERT_EQ(OpenText(USUAL_TEXT + ",LF"), ERR_OK);  // text mode changes no byte
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes);
    fake_comm.writes.clear();
    fake_comm.write_fails = row.write_fails;
    fake_comm.write_takes_at_most = row.takes_at_most;
    SetLastErrorCode(UNTOUCHED_ERROR);
    EXPECT_EQ(WriteSerialPort(Port(), row.bytes.data(), static_cast<uint32_t>(row.bytes.size())),
              row.code);
    EXPECT_EQ(LastErrorCode(), row.code);
    if (!row.write_fails) {
      ASSERT_EQ(fake_comm.writes.size(), 1u);
      // substr clips to the string's end, so UINT32_MAX stands for the whole text. A single
      // recorded write also shows that a short write is not continued with the rest.
      EXPECT_EQ(fake_comm.writes[0], row.bytes.substr(0, row.takes_at_most));
    }
  }
  // A failed write leaves the port open for the next try.
  EXPECT_EQ(fake_comm.live_handles.count(Port()->handle.get()), 1u);
}

TEST_F(SerialPortTest, ReadsReportTheCountReadAndFailedReads) {
  ASSERT_EQ(OpenText(USUAL_TEXT), ERR_OK);
  fake_comm.read_data = "ok\r\n";
  char buffer[16] = {};
  // Goes in as the room in the buffer and comes back as the number of bytes read.
  uint32_t count = sizeof buffer;
  EXPECT_EQ(ReadSerialPort(Port(), buffer, &count), ERR_OK);
  EXPECT_EQ(std::string(buffer, count), "ok\r\n");

  fake_comm.read_fails = true;
  count = sizeof buffer;
  EXPECT_EQ(ReadSerialPort(Port(), buffer, &count), ERR_TRANSFER);
  EXPECT_EQ(LastErrorCode(), ERR_TRANSFER);
  // A failed read leaves the count at the buffer size, so callers must look at the code before
  // they use it.
  EXPECT_EQ(count, sizeof buffer);
}

// The line is down from the start, so each transfer waits its own 50 ms and then fails, which
// makes at least 0.1 s for the two. Modem status reads are counted apart from the call list, so an
// empty list means that no byte transfer was tried.
TEST_F(SerialPortTest, TransfersFailWithoutTouchingTheDriverWhileAReadyLineIsDown) {
  ASSERT_EQ(OpenText(USUAL_TEXT), ERR_OK);
  // Each transfer reads the port's options afresh.
  options_->dsr_timeout_ms = 50;
  fake_comm.calls.clear();
  char buffer[4];
  uint32_t count = sizeof buffer;
  EXPECT_EQ(WriteSerialPort(Port(), "Low", 3), ERR_TRANSFER);
  EXPECT_EQ(ReadSerialPort(Port(), buffer, &count), ERR_TRANSFER);
  EXPECT_EQ(FakeCommCalls(), "");
  EXPECT_GE(FakeElapsedSeconds(), 0.1);

  fake_comm.modem_status = COMM_MS_DSR_ON;
  EXPECT_EQ(WriteSerialPort(Port(), "Low", 3), ERR_OK);
}

// SerialInputEnded answers 1 when nothing waits, 0 when something does and -1 when the query
// fails. UINT32_MAX must arrive in the 64-bit count as it is, not as a negative number or a
// failure.
TEST_F(SerialPortTest, InputQueriesGiveTheWaitingCountOrTheirFailure) {
  struct Row {
    bool fails;
    uint32_t waiting;
    ErrorCode code;
    uint64_t count;  // 77 when left untouched
    int32_t ended;
  } rows[] = {
      {false, 0, ERR_OK, 0, 1},
      {false, 5, ERR_OK, 5, 0},
      {false, UINT32_MAX, ERR_OK, UINT32_MAX, 0},
      {true, 5, ERR_REFUSED, 77, -1},
  };
  ASSERT_EQ(OpenText(USUAL_TEXT), ERR_OK);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.waiting);
    fake_comm.input_waiting_fails = row.fails;
    fake_comm.input_waiting = row.waiting;
    SetLastErrorCode(UNTOUCHED_ERROR);
    // A marker no successful row expects, so a failed query can be seen to leave the count alone.
    uint64_t count = 77;
    EXPECT_EQ(QuerySerialInput(Port(), &count), row.code);
    EXPECT_EQ(LastErrorCode(), row.code);
    EXPECT_EQ(count, row.count);
    EXPECT_EQ(SerialInputEnded(Port()), row.ended);
  }
}

TEST_F(SerialPortTest, TakingTheInputReadsWhatIsThereUntilNoneIsLeftOrThePassHasItsShare) {
  // Only reads that return what has come: the input count plays no part,
  // and a byte that arrives during the taking is taken too.
  struct Row {
    const char* name;
    size_t there;
    // 6000 bytes come as 4096 and 1904, and a third read finds nothing and ends the pass. Of 70000
    // bytes a pass takes 65536, sixteen full pieces, and leaves 4464 with the driver.
    size_t taken;
    // Empty means that the calls are not compared.
    std::string calls;
  } rows[] = {
      {"nothing there: one read that finds none", 0, 0, "ReadArrived"},
      {"a little", 12, 12, "ReadArrived ReadArrived"},
      {"more than one piece", 6000, 6000, "ReadArrived ReadArrived ReadArrived"},
      {"more than a pass takes: 64 KiB, the rest next pass", 70000, 65536, ""},
  };
  std::string board;
  // The pattern repeats every 26 bytes and 4096 is not a multiple of 26, so a piece lost, repeated
  // or out of place changes the text.
  for (size_t i = 0; i < 70000; ++i) board += static_cast<char>('a' + i % 26);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    ASSERT_EQ(OpenText(USUAL_TEXT), ERR_OK);
    fake_comm.calls.clear();
    fake_comm.input_waiting = 0;  // a count another reader made stale
    fake_comm.read_data = board.substr(0, row.there);
    // Text already in the string must survive: the input is appended to it.
    std::string taken = "before|";
    EXPECT_EQ(TakeSerialInput(Port(), &taken), ERR_OK);
    EXPECT_EQ(taken, "before|" + board.substr(0, row.taken));
    // What a pass did not take has to stay unread, or the next pass would lose it.
    EXPECT_EQ(fake_comm.read_data, board.substr(row.taken, row.there - row.taken));
    for (uint32_t count : fake_comm.read_counts) EXPECT_LE(count, 4096u);
    if (!row.calls.empty()) {
      EXPECT_EQ(FakeCommCalls(), row.calls);
    }
  }

  // A failed read ends the taking with what it had.
  fake_comm.read_data = "ok";
  fake_comm.read_fails = true;
  std::string taken;
  EXPECT_EQ(TakeSerialInput(Port(), &taken), ERR_TRANSFER);
  EXPECT_EQ(LastErrorCode(), ERR_TRANSFER);
  EXPECT_EQ(taken, "");
}

// After an unplug the line may keep what this program set (the kernel keeps
// a tty's settings for its next device), so the reopen would find them: its
// close puts back what the line had before the first open.
TEST_F(SerialPortTest, AReopenPutsBackAtItsCloseTheLineFromBeforeTheFirstOpen) {
  fake_comm.state = DriverState();
  ASSERT_EQ(OpenText(USUAL_TEXT), ERR_OK);
  // Gives up only the port. options_ stays, so the second Open() has the same options object to
  // work from.
  CloseSerialPort(std::move(options_->serial_port));
  // Without this line the second open would find the original settings anyway, and a close that
  // merely restored what its own open had read would pass too.
  fake_comm.state = fake_comm.state_set;  // the line kept the program's settings
  ASSERT_EQ(Open(), ERR_OK);
  CloseSerialPort(std::move(options_->serial_port));
  ASSERT_EQ(fake_comm.put_back_at_close.size(), 2u);
  EXPECT_EQ(Describe(fake_comm.put_back_at_close[0]), Describe(DriverState()));
  EXPECT_EQ(Describe(fake_comm.put_back_at_close[1]), Describe(DriverState()));

  // A reopen that fails after the open puts back the same.
  fake_comm.set_state_fails = true;
  EXPECT_EQ(Open(), ERR_REFUSED);
  ASSERT_EQ(fake_comm.put_back_at_close.size(), 3u);
  EXPECT_EQ(Describe(fake_comm.put_back_at_close[2]), Describe(DriverState()));
}

// The failed write first leaves ERR_TRANSFER as the last error, so the ERR_OK found later can only
// come from the close.
TEST_F(SerialPortTest, CloseReleasesTheHandleAndClearsTheLastError) {
  ASSERT_EQ(OpenText(USUAL_TEXT), ERR_OK);
  fake_comm.write_fails = true;
  EXPECT_EQ(WriteSerialPort(Port(), "x", 1), ERR_TRANSFER);
  EXPECT_EQ(CloseSerialPort(std::move(options_->serial_port)), ERR_OK);
  EXPECT_EQ(LastErrorCode(), ERR_OK);
  EXPECT_EQ(Port(), nullptr);
  EXPECT_TRUE(fake_comm.live_handles.empty());
  EXPECT_EQ(fake_comm.stale_handle_calls, 0);
}

// Takes the path from text to open port in one call, which fills options_ itself; no Parse() comes
// first. ACCESS_NONE is enough because record mode asks for both rights.
TEST_F(SerialPortTest, DeviceOpenOfTheUsualTextOpensForReadAndWriteAndCloseReleasesIt) {
  ASSERT_EQ(OpenSerialDevice(USUAL_TEXT, OPEN_MODE_RECORDS, ACCESS_NONE, &options_), ERR_OK);
  EXPECT_EQ(LastErrorCode(), ERR_OK);
  ASSERT_NE(options_, nullptr);
  ASSERT_NE(Port(), nullptr);
  EXPECT_EQ(Port()->port_number, 3u);
  EXPECT_EQ(fake_comm.opened_path, "COM3");
  EXPECT_EQ(fake_comm.live_handles.size(), 1u);
  CloseSerialDevice(std::move(options_));
  options_ = nullptr;
  EXPECT_TRUE(fake_comm.live_handles.empty());
  EXPECT_TRUE(FakeCommCalls().ends_with("Close"));
}

// Outside record mode ACCESS_NONE still means both rights, while read or write alone is kept. An
// access value of 7 matches none of the known ones and asks for no rights, yet the open goes
// ahead.
TEST_F(SerialPortTest, RecordModeAlwaysOpensForReadAndWriteOtherModesKeepTheirAccess) {
  struct Row {
    uint32_t mode, access, rights;
  } rows[] = {
      {OPEN_MODE_RECORDS, ACCESS_NONE, READ_WRITE},
      {OPEN_MODE_RECORDS, ACCESS_READ, READ_WRITE},
      {0, ACCESS_NONE, READ_WRITE},
      {0, ACCESS_READ, COMM_ACCESS_READ},
      {2, ACCESS_WRITE, COMM_ACCESS_WRITE},
      {0, ACCESS_READ_WRITE, READ_WRITE},
      {0, 7, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.mode) + "/" + std::to_string(row.access));
    Fresh();
    ASSERT_EQ(OpenSerialDevice(USUAL_TEXT, row.mode, row.access, &options_), ERR_OK);
    EXPECT_EQ(fake_comm.opened_access, row.rights);
  }
}

// The first three rows are refused before any driver call. In the DS100 row the whole setup
// succeeds and DTR is already up when the wait runs out, so the finished port has to be closed
// again.
TEST_F(SerialPortTest, AFailedDeviceOpenLeavesNothingOpenOrHeld) {
  struct Row {
    std::string text;
    bool open_fails;
    ErrorCode code;
    std::string calls;
  } rows[] = {
      {"COM3", false, ERR_REFUSED, ""},
      {"", false, ERR_REFUSED, ""},
      {USUAL_TEXT + ",IR1", false, ERR_REFUSED, ""},
      {USUAL_TEXT, true, ERR_CANNOT_OPEN, "Open"},
      {USUAL_TEXT + ",DS100", false, ERR_REFUSED,
       "Open GetProperties SetupQueues GetTimeouts SetTimeouts GetState SetState RaiseDtr Close"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // Fresh() is not needed, as each row keeps its options in a local pointer and options_ stays
    // empty.
    ResetFakeComm();
    SetLastErrorCode(UNTOUCHED_ERROR);
    fake_comm.open_fails = row.open_fails;
    auto opened = std::make_unique<SerialOptions>();  // the open must clear it
    EXPECT_EQ(OpenSerialDevice(row.text, OPEN_MODE_RECORDS, ACCESS_NONE, &opened), row.code);
    EXPECT_EQ(opened, nullptr);
    EXPECT_EQ(LastErrorCode(), row.code);
    EXPECT_EQ(FakeCommCalls(), row.calls);
    EXPECT_TRUE(fake_comm.live_handles.empty());
  }
}

}  // namespace
