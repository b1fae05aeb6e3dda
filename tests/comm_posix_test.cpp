// The POSIX serial backend, through the serial connection, against a real
// pseudo-terminal pair: the test holds the master side, the port under test
// opens the slave's path (which starts out as a cooked, echoing terminal).
#ifdef __linux__
#define termios kernel_termios
#include <asm/termbits.h>
#undef termios
#endif

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/comm.h"
#include "platform/comm/comm_open_failure.h"
#include "platform/comm/comm_posix.h"
#include "platform/comm/comm_posix_line.h"
#include "platform/port_failure.h"
#include "serial/serial_port.h"
#include "tests/fake_uart.h"

namespace {

const std::string USUAL_SUFFIX = ",N,8,1,CD,CS,DS,OP,BIN";
constexpr uid_t NOBODY = 65534;

// The c_cflag bits of the character frame: size, parity and stop bits.
constexpr tcflag_t FRAME_FLAGS = CSIZE | PARENB | PARODD | CSTOPB
#ifdef CMSPAR
                                 | CMSPAR
#endif
    ;

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[128] = {};
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    path_ = name;
    // The master side passes bytes raw already. Its termios calls would reach
    // the slave's settings, which are the port's to make, so none is made here.
  }
  void TearDown() override {
    CloseSerialDevice(std::move(options_));
    if (master_ >= 0) close(master_);
    close(slave_);
  }

  // Opens the slave with the given settings after the colon, as the program does.
  ErrorCode OpenWith(const std::string& settings) {
    return OpenSerialDevice(path_ + ":" + settings, OPEN_MODE_RECORDS, ACCESS_NONE, &options_);
  }
  // The same after closing what the last row of a table opened.
  ErrorCode Reopen(const std::string& settings) {
    CloseSerialDevice(std::move(options_));
    options_ = nullptr;
    return OpenWith(settings);
  }
  SerialPort* Port() { return options_->serial_port.get(); }

  // What the master receives within a few seconds, up to `count` bytes.
  std::string ReadMaster(size_t count) {
    std::string got;
    auto start = std::chrono::steady_clock::now();
    while (got.size() < count && SecondsSince(start) < 5) {
      pollfd wait{master_, POLLIN, 0};
      if (poll(&wait, 1, 100) <= 0) continue;
      char buffer[512];
      ssize_t n = read(master_, buffer, std::min(sizeof buffer, count - got.size()));
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }

  void WriteMaster(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  termios SlaveLine() {
    termios line{};
    EXPECT_EQ(tcgetattr(slave_, &line), 0);
    return line;
  }

  uint32_t SlaveRate() {
#ifdef __linux__
    termios2 line{};
    EXPECT_EQ(ioctl(slave_, TCGETS2, &line), 0);
    return line.c_ospeed;
#else
    termios line = SlaveLine();
    return static_cast<uint32_t>(cfgetospeed(&line));
#endif
  }

  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::unique_ptr<SerialOptions> options_;
};

std::string EveryByte() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  bytes += std::string("\x00\x08\x0a\x0d\x11\x13\xff\r\n\n\r", 11);
  return bytes;
}

TEST_F(PtyTest, EveryByteWrittenArrivesUnchanged) {
  ASSERT_EQ(OpenWith("9600" + USUAL_SUFFIX), ERR_OK);
  const std::string bytes = EveryByte();
  EXPECT_EQ(WriteSerialPort(Port(), bytes.data(), static_cast<uint32_t>(bytes.size())), ERR_OK);
  EXPECT_EQ(ReadMaster(bytes.size()), bytes);
}

TEST_F(PtyTest, EveryByteSentToThePortIsReadUnchangedAndTheReadEndsAfterTheInterval) {
  ASSERT_EQ(OpenWith("9600,N,8,1,CD,CS200,DS"), ERR_OK);
  const std::string bytes = EveryByte();
  WriteMaster(bytes);
  pollfd wait{slave_, POLLIN, 0};
  ASSERT_EQ(poll(&wait, 1, 5000), 1);

  std::string got(bytes.size() + 100, '\0');
  uint32_t count = static_cast<uint32_t>(got.size());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadSerialPort(Port(), got.data(), &count), ERR_OK);
  EXPECT_LT(SecondsSince(start), 5);  // the read interval ended it, not the count
  got.resize(count);
  EXPECT_EQ(got, bytes);
}

TEST_F(PtyTest, TheInputCountShowsBytesWaiting) {
  ASSERT_EQ(OpenWith("9600" + USUAL_SUFFIX), ERR_OK);
  EXPECT_EQ(SerialInputEnded(Port()), 1);
  WriteMaster("Hello");
  pollfd wait{slave_, POLLIN, 0};
  ASSERT_EQ(poll(&wait, 1, 5000), 1);
  uint64_t count = 0;
  EXPECT_EQ(QuerySerialInput(Port(), &count), ERR_OK);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(SerialInputEnded(Port()), 0);
}

TEST_F(PtyTest, TheLineHoldsTheSettingsAskedForRawAndLocalOrTheOpenIsRefused) {
  struct Row {
    std::string settings;
    tcflag_t cflag;  // within CSIZE|PARENB|PARODD|CSTOPB|CRTSCTS|CMSPAR
    bool parity_check;
    bool pty_holds;  // every pseudo-terminal takes it; some keep only 8N
  } rows[] = {
      {"9600" + USUAL_SUFFIX, CS8, false, true},
      {"9600,N,8,2,CD,CS,DS", CS8 | CSTOPB, false, true},
      {"9600,N,8,1,CD,CS500,DS", CS8 | CRTSCTS, false, true},
      {"9600,N,8,1,CD,CS,DS,PE", CS8, false, true},  // no parity, nothing to check
      {"9600,E,7,2,CD,CS,DS", CS7 | PARENB | CSTOPB, false, false},
      {"9600,O,8,1,CD,CS,DS,PE", CS8 | PARENB | PARODD, true, false},
      {"9600,N,5,1.5,CD,CS,DS", CS5 | CSTOPB, false, false},
#ifdef CMSPAR
      {"9600,M,8,1,CD,CS,DS", CS8 | PARENB | PARODD | CMSPAR, false, false},
      {"9600,S,8,1,CD,CS,DS", CS8 | PARENB | CMSPAR, false, false},
#endif
  };
  const tcflag_t line_flags = FRAME_FLAGS | CRTSCTS;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.settings);
    ErrorCode code = Reopen(row.settings);
    // A setting the line does not hold refuses the open rather than
    // leaving the line running otherwise.
    if (!row.pty_holds && code == ERR_REFUSED) continue;
    ASSERT_EQ(code, ERR_OK);
    termios line = SlaveLine();
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B9600));
    EXPECT_EQ(line.c_cflag & line_flags, row.cflag);
    EXPECT_EQ(line.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ((line.c_iflag & INPCK) != 0, row.parity_check);
    EXPECT_EQ(line.c_iflag & (ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | PARMRK), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  }
}

// Every parity code, data-bit count and stop code, CS and RS, from the port
// text through the line settings to the termios flags: a pseudo-terminal
// keeps only 8 bits without parity, so the open alone cannot show these.
TEST(PosixLineFlags, EachSettingOfThePortTextGivesItsTermiosFlags) {
  struct Row {
    std::string settings;  // after "PORT:"
    bool holds;
    tcflag_t cflag;
    tcflag_t iflag;
    bool rts_up;
  } rows[] = {
      {"9600,N,8,1,CD,CS,DS", true, CS8, 0, true},
      {"9600,E,8,1,CD,CS,DS", true, CS8 | PARENB, 0, true},
      {"9600,O,8,1,CD,CS,DS", true, CS8 | PARENB | PARODD, 0, true},
#ifdef CMSPAR
      {"9600,S,8,1,CD,CS,DS", true, CS8 | PARENB | CMSPAR, 0, true},
      {"9600,M,8,1,CD,CS,DS", true, CS8 | PARENB | PARODD | CMSPAR, 0, true},
#else
      {"9600,S,8,1,CD,CS,DS", false, 0, 0, false},
      {"9600,M,8,1,CD,CS,DS", false, 0, 0, false},
#endif
      // PE: parity checking, where there is a parity bit to check.
      {"9600,PE,7,1,CD,CS,DS", true, CS7 | PARENB, INPCK, true},
      {"9600,O,7,1,CD,CS,DS,PE", true, CS7 | PARENB | PARODD, INPCK, true},
      {"9600,N,8,1,CD,CS,DS,PE", true, CS8, 0, true},
      {"9600,N,5,1,CD,CS,DS", true, CS5, 0, true},
      {"9600,N,6,1,CD,CS,DS", true, CS6, 0, true},
      {"9600,N,7,1,CD,CS,DS", true, CS7, 0, true},
      {"9600,N,4,1,CD,CS,DS", false, 0, 0, false},
      {"9600,N,9,1,CD,CS,DS", false, 0, 0, false},
      {"9600,N,264,1,CD,CS,DS", true, CS8, 0, true},  // the low byte of 264 is 8
      // CSTOPB is one and a half stop bits at 5 data bits and two above.
      {"9600,N,5,1.5,CD,CS,DS", true, CS5 | CSTOPB, 0, true},
      {"9600,N,6,2,CD,CS,DS", true, CS6 | CSTOPB, 0, true},
      {"9600,E,7,2,CD,CS,DS", true, CS7 | PARENB | CSTOPB, 0, true},
      {"9600,N,8,2,CD,CS,DS", true, CS8 | CSTOPB, 0, true},
      {"9600,N,5,2,CD,CS,DS", false, 0, 0, false},
      {"9600,N,6,1.5,CD,CS,DS", false, 0, 0, false},
      {"9600,N,7,1.5,CD,CS,DS", false, 0, 0, false},
      {"9600,N,8,1.5,CD,CS,DS", false, 0, 0, false},
      // The defaults: even parity, 7 bits, CTS flow (CS1000); at 110 baud
      // the stop-bit rule.
      {"", true, CS7 | PARENB | CRTSCTS, 0, true},
      {"110", true, CS7 | PARENB | CSTOPB | CRTSCTS, 0, true},
      {"110,,5", true, CS5 | PARENB | CSTOPB | CRTSCTS, 0, true},
      // CS with a time-out is CTS flow control; RS holds RTS down.
      {"9600,N,8,1,CD,CS500,DS", true, CS8 | CRTSCTS, 0, true},
      {"9600,N,8,1,CD,CS,DS,RS", true, CS8, 0, false},
      {"9600,N,8,1,CD,CS1,DS,RS", true, CS8 | CRTSCTS, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.settings);
    std::unique_ptr<SerialOptions> options;
    ASSERT_EQ(ParsePortSpec("PORT:" + row.settings, &options), ERR_OK);
    CommState state;  // as a driver reports it: nothing set
    ApplyLineSettings(*options, &state);
    options.reset();
    PosixLine line;
    ASSERT_EQ(PosixLineFor(state, &line), row.holds);
    if (!row.holds) continue;
    EXPECT_EQ(line.cflag, row.cflag);
    EXPECT_EQ(line.iflag, row.iflag);
    EXPECT_EQ(line.rts_up, row.rts_up);
  }
}

TEST(PosixLineFlags, XonXoffAndUnknownCodesFromADriverState) {
  CommState state;
  state.byte_size = 8;
  state.out_x = 1;
  state.in_x = 1;
  PosixLine line;
  ASSERT_TRUE(PosixLineFor(state, &line));
  EXPECT_EQ(line.iflag, static_cast<tcflag_t>(IXON | IXOFF));
  state.parity = 5;
  EXPECT_FALSE(PosixLineFor(state, &line));
  state.parity = COMM_NOPARITY;
  state.stop_bits = 3;
  EXPECT_FALSE(PosixLineFor(state, &line));
}

// The access asked for is the access given: a port opened to read alone
// puts nothing on the line, one opened to write alone takes nothing off it.
TEST_F(PtyTest, APortOpenedToReadAloneWritesNothingAndOneToWriteAloneReadsNothing) {
  // Raw at 9600, and a read that ends once a byte has come.
  auto set_up = [](CommPort* port) {
    CommState state;
    ASSERT_TRUE(CommGetState(port, &state));
    state.baud_rate = 9600;
    ASSERT_TRUE(CommSetState(port, state));
    ASSERT_TRUE(CommSetTimeouts(port, CommTimeouts{0xFFFFFFFFu, 0xFFFFFFFFu, 2000}));
  };
  char buffer[4] = {};
  uint32_t got = 0;
  uint32_t written = 0;
  {
    OwnedCommPort reader(CommOpen(path_, COMM_ACCESS_READ), CommClose);
    ASSERT_NE(reader, nullptr);
    set_up(reader.get());
    EXPECT_FALSE(CommWrite(reader.get(), "High", 4, &written));
    ASSERT_EQ(write(master_, "ok", 2), 2);
    EXPECT_TRUE(CommRead(reader.get(), buffer, 2, &got));
    EXPECT_EQ(std::string(buffer, got), "ok");
  }
  OwnedCommPort writer(CommOpen(path_, COMM_ACCESS_WRITE), CommClose);
  ASSERT_NE(writer, nullptr);
  set_up(writer.get());
  ASSERT_EQ(write(master_, "ok", 2), 2);
  EXPECT_FALSE(CommRead(writer.get(), buffer, 2, &got));
  EXPECT_TRUE(CommWrite(writer.get(), "Low", 3, &written));
  EXPECT_EQ(ReadMaster(3), "Low");
}

// The driver's state as read tells each flow control by itself, as set.
TEST_F(PtyTest, EachFlowControlIsReadBackAsTheLineHoldsIt) {
  OwnedCommPort handle(CommOpen(path_, COMM_ACCESS_READ | COMM_ACCESS_WRITE), CommClose);
  ASSERT_NE(handle.get(), nullptr);
  struct Flow {
    uint8_t out_x, in_x, cts;
  } flows[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {1, 1, 1}};
  for (const Flow& flow : flows) {
    SCOPED_TRACE(testing::Message() << "XON out " << int{flow.out_x} << ", in " << int{flow.in_x}
                                    << ", CTS " << int{flow.cts});
    CommState state;
    ASSERT_TRUE(CommGetState(handle.get(), &state));
    state.out_x = flow.out_x;
    state.in_x = flow.in_x;
    state.outx_cts_flow = flow.cts;
    ASSERT_TRUE(CommSetState(handle.get(), state));
    EXPECT_EQ((SlaveLine().c_iflag & IXON) != 0, flow.out_x == 1);
    CommState read;
    ASSERT_TRUE(CommGetState(handle.get(), &read));
    EXPECT_EQ(read.out_x, flow.out_x);
    EXPECT_EQ(read.in_x, flow.in_x);
    EXPECT_EQ(read.outx_cts_flow, flow.cts);
  }
}

TEST_F(PtyTest, AnyRateTheDriverTakesIsTheRateTheLineRuns) {
  for (uint32_t rate : {250000u, 1000000u, 31250u, 115200u, 300u}) {
    SCOPED_TRACE(rate);
    CloseSerialDevice(std::move(options_));
    options_ = nullptr;
    ASSERT_EQ(OpenWith(std::to_string(rate) + USUAL_SUFFIX), ERR_OK);
    EXPECT_EQ(SlaveRate(), rate);
  }
}

TEST_F(PtyTest, StopBitsTheLineCannotMakeExactlyAreRefusedAndNothingStaysOpen) {
  for (std::string settings : {"9600,N,8,1.5,CD,CS,DS", "9600,N,5,2,CD,CS,DS"}) {
    SCOPED_TRACE(settings);
    EXPECT_EQ(OpenWith(settings), ERR_REFUSED);
    EXPECT_EQ(options_, nullptr);
  }
  EXPECT_EQ(OpenWith("9600" + USUAL_SUFFIX), ERR_OK);
}

// A name as Linux users write it, relative to /dev, opens that device and
// only that one; anything else cannot be opened (2), so the error screen shows.
TEST_F(PtyTest, ANameBelowDevOpensThatDeviceAndNoOtherName) {
  ASSERT_EQ(path_.rfind("/dev/", 0), 0u);
  const std::string relative = path_.substr(5);  // pts/N
  ASSERT_EQ(OpenSerialDevice(relative + ":9600" + USUAL_SUFFIX, OPEN_MODE_RECORDS, ACCESS_NONE,
                             &options_),
            ERR_OK);
  EXPECT_EQ(WriteSerialPort(Port(), "High", 4), ERR_OK);
  EXPECT_EQ(ReadMaster(4), "High");
  CloseSerialDevice(std::move(options_));
  options_ = nullptr;

  for (std::string head :
       {"../dev/" + relative, "pts/../" + relative, std::string("PTS/0"),
        std::string("ttyACM-none"), std::string("null"), std::string("shm"), std::string("..")}) {
    SCOPED_TRACE(head);
    EXPECT_EQ(
        OpenSerialDevice(head + ":9600" + USUAL_SUFFIX, OPEN_MODE_RECORDS, ACCESS_NONE, &options_),
        ERR_CANNOT_OPEN);
    EXPECT_EQ(options_, nullptr);
  }
}

#ifdef __linux__
// Every field of a line's settings, rates included, as text to compare.
std::string Settings(const termios2& line) {
  char text[128];
  std::snprintf(text, sizeof text, "iflag %o oflag %o cflag %o lflag %o rates %u %u cc",
                line.c_iflag, line.c_oflag, line.c_cflag, line.c_lflag, line.c_ispeed,
                line.c_ospeed);
  std::string all = text;
  for (cc_t c : line.c_cc) {
    all += ' ';
    all += std::to_string(c);
  }
  return all;
}

TEST_F(PtyTest, ClosingThePortPutsBackTheSettingsTheLineHadBeforeTheOpen) {
  // A cooked, echoing terminal at a rate with no B* constant (MIDI's).
  termios2 before{};
  ASSERT_EQ(ioctl(slave_, TCGETS2, &before), 0);
  ASSERT_NE(before.c_lflag & ECHO, 0u);
  before.c_cflag = (before.c_cflag & ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT))) | BOTHER |
                   (BOTHER << IBSHIFT);
  before.c_ispeed = before.c_ospeed = 31250;
  ASSERT_EQ(ioctl(slave_, TCSETS2, &before), 0);
  ASSERT_EQ(ioctl(slave_, TCGETS2, &before), 0);

  ASSERT_EQ(OpenWith("19200" + USUAL_SUFFIX), ERR_OK);
  EXPECT_EQ(WriteSerialPort(Port(), "High", 4), ERR_OK);
  EXPECT_EQ(SlaveRate(), 19200u);
  EXPECT_EQ(SlaveLine().c_lflag & (ECHO | ICANON), 0u);
  CloseSerialDevice(std::move(options_));
  options_ = nullptr;

  termios2 after{};
  ASSERT_EQ(ioctl(slave_, TCGETS2, &after), 0);
  EXPECT_EQ(Settings(after), Settings(before));
  EXPECT_EQ(ReadMaster(4), "High");
}
#endif

// The user's own terminal, the consoles and pseudo-terminal masters are
// terminals too, but no serial line: each is refused unopened, and the
// reason says so.
TEST_F(PtyTest, ATerminalThatIsNoSerialLineIsRefusedAsNotASerialPort) {
  for (std::string path : {std::string("/dev/ptmx"), std::string("/dev/tty"),
                           "/proc/self/fd/" + std::to_string(master_)}) {
    SCOPED_TRACE(path);
    comm_open_failure = CommOpenFailure{};
    EXPECT_EQ(
        OpenSerialDevice(path + ":9600" + USUAL_SUFFIX, OPEN_MODE_RECORDS, ACCESS_NONE, &options_),
        ERR_CANNOT_OPEN);
    EXPECT_EQ(options_, nullptr);
    EXPECT_EQ(PortFailureLine(), "hoverlink: cannot open " + path + ": not a serial port");
  }
  // The pseudo-terminal's own slave is the line every test here uses.
  EXPECT_EQ(OpenWith("9600" + USUAL_SUFFIX), ERR_OK);
}

// `echo $(tty):9600 > hoverlink.ini` names the user's own terminal by its
// pts name: refused by its device numbers whichever descriptor of 0 to 2
// holds it, and as the controlling terminal with none of them.
TEST_F(PtyTest, TheUsersOwnTerminalIsRefusedUnderItsPtsName) {
  const std::string refused = "hoverlink: cannot open " + path_ + ": not a serial port";
  for (int fd = 0; fd <= 2; ++fd) {
    SCOPED_TRACE(fd);
    int saved = dup(fd);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(dup2(slave_, fd), fd);
    ErrorCode code = OpenWith("9600" + USUAL_SUFFIX);
    ASSERT_EQ(dup2(saved, fd), fd);
    close(saved);
    EXPECT_EQ(code, ERR_CANNOT_OPEN);
    EXPECT_EQ(options_, nullptr);
    EXPECT_EQ(PortFailureLine(), refused);
  }

  // A session of its own whose controlling terminal is the line, and no
  // descriptor of 0 to 2 on it.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int terminal = -1;
    if (setsid() < 0 || (terminal = open(path_.c_str(), O_RDWR)) < 0 ||
        ioctl(terminal, TIOCSCTTY, 0) != 0) {
      _exit(2);
    }
    close(terminal);
    std::unique_ptr<SerialOptions> options;
    ErrorCode code =
        OpenSerialDevice(path_ + ":9600" + USUAL_SUFFIX, OPEN_MODE_RECORDS, ACCESS_NONE, &options);
    _exit(code == ERR_CANNOT_OPEN && PortFailureLine() == refused ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(OpenWith("9600" + USUAL_SUFFIX), ERR_OK) << "a pts nobody here holds opens";
}

// Another reader of the same tty (a program that had it open first, a modem
// prober after a replug) may take the bytes a take has counted. The take
// never waits for them: with the board quiet after its bursts, each take ends.
TEST_F(PtyTest, ASecondReaderTakingTheBytesFirstNeverHoldsTheTake) {
  ASSERT_EQ(OpenWith("9600" + USUAL_SUFFIX), ERR_OK);
  fcntl(slave_, F_SETFL, fcntl(slave_, F_GETFL) | O_NONBLOCK);
  std::atomic<bool> stop{false};
  std::thread other([&] {
    char sink[256];
    while (!stop) {
      pollfd wait{slave_, POLLIN, 0};
      if (poll(&wait, 1, 5) > 0 && read(slave_, sink, sizeof sink) < 0) continue;
    }
  });
  constexpr int TAKES = 300;
  std::atomic<int> takes{0};
  std::string taken;
  std::thread taker([&] {
    for (int i = 0; i < TAKES; ++i) {
      TakeSerialInput(Port(), &taken);
      ++takes;
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  for (int i = 0; i < TAKES; ++i) {
    WriteMaster("reading 12\r\n");
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  // The board is quiet from here on.
  auto quiet = std::chrono::steady_clock::now();
  while (takes < TAKES && SecondsSince(quiet) < 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  bool ended = takes == TAKES;
  stop = true;
  other.join();
  // A take still waiting is let go by bytes no other reader takes.
  while (takes < TAKES) {
    WriteMaster(std::string(64, 'x'));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  taker.join();
  EXPECT_TRUE(ended) << "a take still waited " << SecondsSince(quiet)
                     << " s after the board went quiet";
}

// A board that says one byte, then a line: each take has what came, a lone
// byte as much as a line.
TEST_F(PtyTest, ATakeOfWhatArrivedHasALoneByteAsWellAsALine) {
  ASSERT_EQ(OpenWith("9600" + USUAL_SUFFIX), ERR_OK);
  for (const std::string said : {">", "LED on\r\n"}) {
    SCOPED_TRACE(said);
    WriteMaster(said);
    pollfd wait{slave_, POLLIN, 0};
    ASSERT_EQ(poll(&wait, 1, 5000), 1);
    std::string taken;
    EXPECT_EQ(TakeSerialInput(Port(), &taken), ERR_OK);
    EXPECT_EQ(taken, said);
  }
}

// A board at 1,000,000 baud prints without a pause (100 kB/s), and the pass
// takes its bytes once every 100 ms: none of its writes is refused, and every
// byte arrives in order. A pseudo-terminal holds about 12 kB, so a take of
// one count a pass (at most 4095 bytes) falls behind within a second.
TEST_F(PtyTest, ABoardTalkingAtOneMegabaudNeverHasAWriteRefused) {
  ASSERT_EQ(OpenWith("1000000" + USUAL_SUFFIX), ERR_OK);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  std::string said;
  for (int number = 0; said.size() < 300000; ++number)
    said += "reading " + std::to_string(number) + "\r\n";
  std::atomic<bool> stop{false};
  std::atomic<int> refused{0};
  std::atomic<size_t> offered{0};
  std::thread board([&] {
    auto start = std::chrono::steady_clock::now();
    size_t sent = 0;
    while (!stop && sent < said.size()) {
      size_t due = std::min(said.size(), static_cast<size_t>(SecondsSince(start) * 100000));
      if (due > sent) {
        ssize_t took = write(master_, said.data() + sent, due - sent);
        size_t taken = took > 0 ? static_cast<size_t>(took) : 0;
        if (taken < due - sent) ++refused;
        sent = due;  // a refused byte is lost, as a USB-serial chip loses it
      }
      offered = sent;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  std::string taken;
  auto start = std::chrono::steady_clock::now();
  while (SecondsSince(start) < 1.5) {
    TakeSerialInput(Port(), &taken);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  stop = true;
  board.join();
  TakeSerialInput(Port(), &taken);
  EXPECT_EQ(refused, 0);
  EXPECT_GT(taken.size(), 120000u);  // 1.5 s at 100 kB/s, with room for a slow start
  EXPECT_TRUE(taken == said.substr(0, taken.size())) << "the bytes arrive whole and in order";
}

// At a slow rate the last word takes longer on the wire than the close's
// old quarter second: 8 bytes at 1200 baud are 67 ms. The settings come
// back only after it, and the close still ends within about a second.
TEST_F(PtyTest, TheCloseRestoresTheSettingsOnlyAfterTheLastWordsWireTime) {
  ASSERT_EQ(OpenWith("1200" + USUAL_SUFFIX), ERR_OK);
  std::atomic<double> restored_after{-1};
  auto written = std::chrono::steady_clock::now();
  ASSERT_EQ(WriteSerialPort(Port(), "\b\b\b\bHigh", 8), ERR_OK);
  std::thread watcher([&] {
    while (SecondsSince(written) < 3) {
      if (SlaveRate() != 1200) {
        restored_after = SecondsSince(written);
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  EXPECT_EQ(ReadMaster(8), "\b\b\b\bHigh");
  CloseSerialDevice(std::move(options_));
  options_ = nullptr;
  double closed_after = SecondsSince(written);
  watcher.join();
  EXPECT_GE(restored_after, 8 * 10 / 1200.0);
  EXPECT_LT(closed_after, 1.5);
}

// Once the driver holds nothing more, the close waits the last word's wire
// time and no longer: at 115200 baud a few milliseconds, not the close's limit.
TEST_F(PtyTest, ACloseAfterTheLineHasTakenEverythingWaitsOnlyTheWireTime) {
  ASSERT_EQ(OpenWith("115200" + USUAL_SUFFIX), ERR_OK);
  ASSERT_EQ(WriteSerialPort(Port(), "\b\b\b\bHigh", 8), ERR_OK);
  EXPECT_EQ(ReadMaster(8), "\b\b\b\bHigh");
  auto start = std::chrono::steady_clock::now();
  CloseSerialDevice(std::move(options_));
  options_ = nullptr;
  EXPECT_LT(SecondsSince(start), 0.5);
}

// A line that sends nothing written to it never lets the settings back, and
// nothing is read of its state: the close of a port never written waits for
// nothing.
TEST_F(PtyTest, ThePortsCloseWithNothingWrittenDoesNotWait) {
  ASSERT_EQ(OpenWith("300" + USUAL_SUFFIX), ERR_OK);
  auto start = std::chrono::steady_clock::now();
  CloseSerialDevice(std::move(options_));
  options_ = nullptr;
  EXPECT_LT(SecondsSince(start), 0.2);
}

TEST_F(PtyTest, ARateOfZeroIsRefused) {
  EXPECT_EQ(OpenWith("0" + USUAL_SUFFIX), ERR_REFUSED);
  EXPECT_EQ(options_, nullptr);
}

TEST_F(PtyTest, APathThatIsNoOpenableTerminalCannotBeOpened) {
  char file[] = "/tmp/hoverlink-not-a-tty-XXXXXX";
  int fd = mkstemp(file);
  ASSERT_GE(fd, 0);
  close(fd);
  for (std::string path : {std::string("/nonexistent/ttyACM0"), std::string("/dev/null"),
                           std::string(file), std::string("/tmp")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(
        OpenSerialDevice(path + ":9600" + USUAL_SUFFIX, OPEN_MODE_RECORDS, ACCESS_NONE, &options_),
        ERR_CANNOT_OPEN);
    EXPECT_EQ(options_, nullptr);
  }
  unlink(file);
}

TEST_F(PtyTest, APortAlreadyOpenCannotBeOpenedAgainUntilItIsClosed) {
  ASSERT_EQ(OpenWith("9600" + USUAL_SUFFIX), ERR_OK);
  std::unique_ptr<SerialOptions> second;
  EXPECT_EQ(
      OpenSerialDevice(path_ + ":9600" + USUAL_SUFFIX, OPEN_MODE_RECORDS, ACCESS_NONE, &second),
      ERR_CANNOT_OPEN);
  EXPECT_EQ(second, nullptr);
  // The first is untouched by the refused second open.
  EXPECT_EQ(WriteSerialPort(Port(), "Low", 3), ERR_OK);
  EXPECT_EQ(ReadMaster(3), "Low");

  CloseSerialDevice(std::move(options_));
  options_ = nullptr;
  EXPECT_EQ(OpenWith("9600" + USUAL_SUFFIX), ERR_OK);
}

// A port that is not open reaches no descriptor at all: not even the
// program's standard input, here a terminal that would answer.
TEST_F(PtyTest, NoCallOnAPortThatIsNotOpenReachesTheStandardInput) {
  int saved = dup(0);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(dup2(slave_, 0), 0);
  WriteMaster("x");
  CommState state;
  bool got_state = CommGetState(nullptr, &state);
  bool set_state = CommSetState(nullptr, state);
  char byte = 0;
  uint32_t got = 0;
  bool read = CommReadArrived(nullptr, &byte, 1, &got);
  ASSERT_EQ(dup2(saved, 0), 0);
  close(saved);
  EXPECT_FALSE(got_state);
  EXPECT_FALSE(set_state);
  EXPECT_FALSE(read);
  EXPECT_EQ(got, 0u);
}

#ifdef __linux__
// The tty_nr field of a process's stat file packs the controlling terminal's
// device as the kernel does: minor's low byte, then the 12-bit major, then
// the minor's upper bits. A name may hold spaces and parentheses.
TEST(ProcessTerminal, EachControllingTerminalIsReadAsItsDeviceNumbers) {
  char file[] = "/tmp/hoverlink-stat-XXXXXX";
  int fd = mkstemp(file);
  ASSERT_GE(fd, 0);
  close(fd);
  struct Case {
    const char* what;
    const char* name;
    unsigned int tty_nr;
    bool has_terminal;
    unsigned int major, minor;
  } cases[] = {
      {"a shell on pts/5", "bash", (136u << 8) | 5u, true, 136, 5},
      {"a getty on ttyUSB0", "agetty", 188u << 8, true, 188, 0},
      {"a getty on ttyUSB300", "agetty", (188u << 8) | 0x2Cu | (0x100u << 12), true, 188, 300},
      {"a getty on ttyACM1", "agetty", (166u << 8) | 1u, true, 166, 1},
      {"a terminal on a major the kernel gave out, past 255", "agetty", 508u << 8, true, 508, 0},
      {"a name with spaces and a parenthesis", "tmux: server) (x", (136u << 8) | 7u, true, 136, 7},
      {"a daemon with no terminal", "cron", 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::FILE* stat = std::fopen(file, "w");
    ASSERT_NE(stat, nullptr);
    std::fprintf(stat, "4242 (%s) S 1 4242 4242 %u 4242 4194560 97 0 0 0\n", c.name, c.tty_nr);
    std::fclose(stat);
    dev_t device = 0;
    ASSERT_EQ(ProcessTerminal(file, &device), c.has_terminal);
    if (c.has_terminal) {
      EXPECT_EQ(major(device), c.major);
      EXPECT_EQ(minor(device), c.minor);
    }
  }
  unlink(file);
}
#endif

// Opened by a caller whose standard input is closed, a port may get
// descriptor 0, and is a port like any other: set up, written, read, closed.
TEST_F(PtyTest, APortOnDescriptorZeroIsOpenedWrittenAndReadLikeAnyOther) {
  int saved = dup(0);
  ASSERT_GE(saved, 0);
  close(0);
  ErrorCode opened = OpenWith("9600" + USUAL_SUFFIX);
  int fd = -1;
  ErrorCode wrote = ERR_TRANSFER, took = ERR_TRANSFER;
  std::string taken;
  if (opened == ERR_OK) {
    fd = PosixCommFd(Port()->handle.get());
    wrote = WriteSerialPort(Port(), "High", 4);
    WriteMaster("ok");
    for (int i = 0; i < 200 && taken.size() < 2; ++i) {
      took = TakeSerialInput(Port(), &taken);
      usleep(10000);
    }
    CloseSerialDevice(std::move(options_));
    options_ = nullptr;
  }
  ASSERT_EQ(dup2(saved, 0), 0);
  close(saved);
  ASSERT_EQ(opened, ERR_OK) << "the open was refused";
  EXPECT_EQ(fd, 0);
  EXPECT_EQ(wrote, ERR_OK);
  EXPECT_EQ(ReadMaster(4), "High");
  EXPECT_EQ(took, ERR_OK);
  EXPECT_EQ(taken, "ok");
}

// A line only its owner may open, though its group may too when the group is
// root's: joining root's group is no advice to give.
TEST_F(PtyTest, ALineOfRootsGroupIsNamedAsItsOwnersAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the line to root's group";
  ASSERT_EQ(chown(path_.c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(path_.c_str(), 0660), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0) _exit(2);
    std::unique_ptr<SerialOptions> options;
    ErrorCode code =
        OpenSerialDevice(path_ + ":9600" + USUAL_SUFFIX, OPEN_MODE_RECORDS, ACCESS_NONE, &options);
    const std::string expected =
        "hoverlink: cannot open " + path_ + ": Permission denied; only its owner root may open it";
    if (code != ERR_CANNOT_OPEN) _exit(3);
    _exit(PortFailureLine() == expected ? 0 : 4);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// Other programs that each hold a shared lock on the line: the screen's
// reason names the one, and the line beside it names three of four.
TEST_F(PtyTest, ALockedLineNamesAtMostThreeOfTheProgramsHoldingIt) {
  std::vector<pid_t> holders;
  auto hold = [&holders, this] {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test that fails leaves no holder behind
      int held = open(path_.c_str(), O_RDWR | O_NOCTTY);
      if (held < 0 || flock(held, LOCK_SH) != 0) _exit(2);
      if (write(ready[1], "x", 1) != 1) _exit(2);
      pause();
      _exit(0);
    }
    holders.push_back(child);
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
  };
  hold();
  EXPECT_EQ(OpenWith("9600" + USUAL_SUFFIX), ERR_CANNOT_OPEN);
  EXPECT_EQ(PortFailureShort(), path_.substr(5) + ": in use by comm_posix_test");
  for (int i = 0; i < 3; ++i) hold();

  EXPECT_EQ(OpenWith("9600" + USUAL_SUFFIX), ERR_CANNOT_OPEN);
  const std::string line = PortFailureLine();
  const std::string head = "hoverlink: cannot open " + path_ + ": locked by ";
  EXPECT_EQ(line.rfind(head, 0), 0u) << line;
  int named = 0;
  for (size_t at = line.find("process "); at != std::string::npos;
       at = line.find("process ", at + 1)) {
    pid_t pid = static_cast<pid_t>(std::atoi(line.c_str() + at + 8));
    EXPECT_NE(std::find(holders.begin(), holders.end(), pid), holders.end()) << line;
    ++named;
  }
  EXPECT_EQ(named, 3) << line;
  for (pid_t child : holders) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
}

namespace {
void Interrupted(int) {}
}  // namespace

// A signal that interrupts a read's wait leaves the wait to go on for the
// rest of its time: the read still ends at its time-out with what has come.
TEST_F(PtyTest, AReadInterruptedByASignalStillEndsAtItsTimeOut) {
  OwnedCommPort handle(CommOpen(path_, COMM_ACCESS_READ | COMM_ACCESS_WRITE), CommClose);
  ASSERT_NE(handle.get(), nullptr);
  ASSERT_TRUE(CommSetTimeouts(handle.get(), CommTimeouts{0, 0, 400, 0, 0}));
  // In a child, which a read that never ends cannot take the test with it.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct sigaction action {};
    action.sa_handler = Interrupted;
    sigaction(SIGALRM, &action, nullptr);
    itimerval once{};
    once.it_value.tv_usec = 100000;
    setitimer(ITIMER_REAL, &once, nullptr);
    char buffer[10];
    uint32_t got = 99;
    bool read = CommRead(handle.get(), buffer, sizeof buffer, &got);
    _exit(read && got == 0 ? 0 : 1);
  }
  int status = -1;
  auto start = std::chrono::steady_clock::now();
  while (waitpid(child, &status, WNOHANG) == 0 && SecondsSince(start) < 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  double spent = SecondsSince(start);
  if (spent >= 5) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  EXPECT_LT(spent, 5) << "the read went on past its time-out";
  EXPECT_GE(spent, 0.35);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// Runs this one test again as the unprivileged user nobody; true when it passed.
bool PassesAsNobody(const char* test_name) {
  char self[PATH_MAX] = {};
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return false;
  std::string command = "setpriv --reuid=" + std::to_string(NOBODY) +
                        " --regid=" + std::to_string(NOBODY) + " --clear-groups -- '" +
                        std::string(self, static_cast<size_t>(length)) +
                        "' --gtest_filter=" + test_name + " 2>&1";
  FILE* run = popen(command.c_str(), "r");
  if (run == nullptr) return false;
  std::string output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, run) != nullptr) output += buffer;
  int status = pclose(run);
  EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Root opens a line held with TIOCEXCL all the same, so the holders are
// tried as a user without privileges, the way the program usually runs.
TEST(ExclusiveOpen, AsAUserALineHeldByTiocexclAloneOrByFlockAloneCannotBeOpened) {
  if (geteuid() == 0) {
    if (system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "no setpriv";
    EXPECT_TRUE(PassesAsNobody(
        "ExclusiveOpen.AsAUserALineHeldByTiocexclAloneOrByFlockAloneCannotBeOpened"));
    return;
  }
  enum Holder { NONE, TIOCEXCL_ONLY, FLOCK_ONLY, HOVERLINK };
  struct Row {
    const char* name;
    Holder holder;
    ErrorCode expected;
  } rows[] = {
      {"a plain open", NONE, ERR_OK},
      {"TIOCEXCL alone", TIOCEXCL_ONLY, ERR_CANNOT_OPEN},
      {"flock alone", FLOCK_ONLY, ERR_CANNOT_OPEN},
      {"another hoverlink", HOVERLINK, ERR_CANNOT_OPEN},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    const std::string text = std::string(name) + ":9600" + USUAL_SUFFIX;
    int held = -1;
    std::unique_ptr<SerialOptions> holder;
    if (row.holder == HOVERLINK) {
      ASSERT_EQ(OpenSerialDevice(text, OPEN_MODE_RECORDS, ACCESS_NONE, &holder), ERR_OK);
      // A program that neither locks nor asks for exclusion is kept out too.
      errno = 0;
      EXPECT_EQ(open(name, O_RDWR | O_NOCTTY | O_NONBLOCK), -1);
      EXPECT_EQ(errno, EBUSY);
    } else {
      held = open(name, O_RDWR | O_NOCTTY);
      ASSERT_GE(held, 0);
      if (row.holder == TIOCEXCL_ONLY) {
        ASSERT_EQ(ioctl(held, TIOCEXCL), 0);
      }
      if (row.holder == FLOCK_ONLY) {
        ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
      }
    }

    std::unique_ptr<SerialOptions> options;
    EXPECT_EQ(OpenSerialDevice(text, OPEN_MODE_RECORDS, ACCESS_NONE, &options), row.expected);
    CloseSerialDevice(std::move(options));
    options = nullptr;

    // Once the holder lets go, the line opens.
    CloseSerialDevice(std::move(holder));
    if (held >= 0) {
      ioctl(held, TIOCNXCL);
      close(held);
    }
    EXPECT_EQ(OpenSerialDevice(text, OPEN_MODE_RECORDS, ACCESS_NONE, &options), ERR_OK);
    CloseSerialDevice(std::move(options));
    close(slave);
    close(master);
  }
}

TEST_F(PtyTest, AWaitForDsrFailsAtOnceOnALineWithoutModemStatus) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(OpenWith("9600,N,8,1,CD,CS,DS1000"), ERR_REFUSED);
  EXPECT_LT(SecondsSince(start), 0.9);
  EXPECT_EQ(options_, nullptr);
  EXPECT_EQ(OpenWith("9600" + USUAL_SUFFIX), ERR_OK);  // the failed open let go of it
}

TEST_F(PtyTest, WritesFailOnceTheOtherSideHasClosedWithoutHanging) {
  ASSERT_EQ(OpenWith("9600" + USUAL_SUFFIX), ERR_OK);
  close(master_);
  master_ = -1;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WriteSerialPort(Port(), "\b\b\b\bHigh", 8), ERR_TRANSFER);
  EXPECT_TRUE(Port()->device_gone) << "a hung-up line is a device gone";
  EXPECT_EQ(WriteSerialPort(Port(), "\b\b\b\bLow", 7), ERR_TRANSFER);
  EXPECT_LT(SecondsSince(start), 5);
  uint32_t count = 4;
  char buffer[4];
  EXPECT_EQ(ReadSerialPort(Port(), buffer, &count), ERR_TRANSFER);
  EXPECT_LT(SecondsSince(start), 5);
}

// Only the take runs while the pointer rests: it must see the hang-up too,
// whether the far end closed (a read fails, EIO) or the line was hung up (a
// read gives 0, as a tty does once its device has gone), and a quiet line
// that is still there must not look like one.
TEST_F(PtyTest, ATakeFindsTheDeviceGoneOnceTheLineHasHungUp) {
  for (bool far_end_closes : {true, false}) {
    SCOPED_TRACE(far_end_closes ? "the far end closed" : "the line hung up");
    TearDown();
    SetUp();
    ASSERT_EQ(OpenWith("9600" + USUAL_SUFFIX), ERR_OK);
    std::string taken;
    EXPECT_EQ(TakeSerialInput(Port(), &taken), ERR_OK);
    EXPECT_FALSE(Port()->device_gone) << "a quiet line is still there";
    if (far_end_closes) {
      close(master_);
      master_ = -1;
    } else if (ioctl(slave_, TIOCVHANGUP) != 0) {
      continue;  // a hang-up needs CAP_SYS_ADMIN
    }
    EXPECT_EQ(TakeSerialInput(Port(), &taken), ERR_TRANSFER);
    EXPECT_TRUE(Port()->device_gone) << "a hung-up line is a device gone";
  }
}

// Each open reads every process's stat, looking for a session whose
// terminal the line is: at start-up, and once a second while a board is
// away. None of it may stay open.
TEST_F(PtyTest, OpensAndClosesLeaveNoDescriptorBehind) {
  auto descriptors = [] {
    auto entries = std::filesystem::directory_iterator("/proc/self/fd");
    return std::distance(std::filesystem::begin(entries), std::filesystem::end(entries));
  };
  auto before = descriptors();
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Reopen("9600" + USUAL_SUFFIX), ERR_OK);
  CloseSerialDevice(std::move(options_));
  options_ = nullptr;
  EXPECT_EQ(descriptors(), before);
}

TEST_F(PtyTest, AWriteNobodyDrainsFailsInAboutASecondAndThePortStaysUsable) {
  ASSERT_EQ(OpenWith("9600" + USUAL_SUFFIX), ERR_OK);
  const std::string block(4096, 'x');
  ErrorCode code = ERR_OK;
  double failed_after = 0;
  for (int i = 0; i < 1024 && code == ERR_OK; ++i) {
    auto start = std::chrono::steady_clock::now();
    code = WriteSerialPort(Port(), block.data(), static_cast<uint32_t>(block.size()));
    failed_after = SecondsSince(start);
  }
  EXPECT_EQ(code, ERR_TRANSFER);
  EXPECT_GT(failed_after, 0.5);
  EXPECT_LT(failed_after, 5);
  EXPECT_FALSE(Port()->device_gone) << "a line that stops reading is still there";

  // Once the master reads again the next write goes through.
  char sink[4096];
  while (true) {
    pollfd wait{master_, POLLIN, 0};
    if (poll(&wait, 1, 200) <= 0 || read(master_, sink, sizeof sink) <= 0) break;
  }
  EXPECT_EQ(WriteSerialPort(Port(), "Low", 3), ERR_OK);
}

// The monitor loop writes a message in two parts: a board that stopped
// reading must cost it one wait, not one for each part.
TEST_F(PtyTest, AfterAWriteGaveUpTheNextFailsAtOnceWhileTheLineStillTakesNothing) {
  ASSERT_EQ(OpenWith("9600" + USUAL_SUFFIX), ERR_OK);
  const std::string block(4096, 'x');
  ErrorCode code = ERR_OK;
  for (int i = 0; i < 1024 && code == ERR_OK; ++i)
    code = WriteSerialPort(Port(), block.data(), static_cast<uint32_t>(block.size()));
  ASSERT_EQ(code, ERR_TRANSFER);

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WriteSerialPort(Port(), "\b\b\b\b", 4), ERR_TRANSFER);
  EXPECT_EQ(WriteSerialPort(Port(), "High", 4), ERR_TRANSFER);
  EXPECT_LT(SecondsSince(start), 0.5);
  EXPECT_FALSE(Port()->device_gone);
}

TEST_F(PtyTest, ReadsKeepToTheTimeOutsLastSetOnTheHandle) {
  constexpr uint32_t MAXDWORD = 0xFFFFFFFFu;
  struct Row {
    CommTimeouts timeouts;  // interval, multiplier, constant (writes unused)
    std::string waiting;
    uint32_t count;
    std::string read;
    double min_seconds, max_seconds;
  } rows[] = {
      {{MAXDWORD, 0, 0}, "", 10, "", 0, 5},
      {{MAXDWORD, 0, 0}, "abc", 10, "abc", 0, 5},
      // A byte that has come ends the read long before the constant.
      {{MAXDWORD, MAXDWORD, 3000}, "a", 10, "a", 0, 1.5},
      {{MAXDWORD, MAXDWORD, 300}, "", 10, "", 0.25, 5},
      {{0, 0, 300}, "", 10, "", 0.25, 5},
      {{0, 10, 100}, "ab", 5, "ab", 0.1, 5},
      {{50, 0, 0}, "abc", 10, "abc", 0.04, 5},
      {{0, 0, 0}, "abcdef", 4, "abcd", 0, 5},
  };
  OwnedCommPort handle(CommOpen(path_, COMM_ACCESS_READ | COMM_ACCESS_WRITE), CommClose);
  ASSERT_NE(handle.get(), nullptr);
  // The state as read is taken back as it is, and makes the line raw.
  CommState state;
  ASSERT_TRUE(CommGetState(handle.get(), &state));
  ASSERT_TRUE(CommSetState(handle.get(), state));
  CommTimeouts initial{1, 1, 1, 1, 1};
  ASSERT_TRUE(CommGetTimeouts(handle.get(), &initial));
  EXPECT_EQ(initial.read_interval + initial.read_total_multiplier + initial.read_total_constant +
                initial.write_total_multiplier + initial.write_total_constant,
            0u);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.timeouts.read_interval) + "," +
                 std::to_string(row.timeouts.read_total_multiplier) + "," +
                 std::to_string(row.timeouts.read_total_constant) + " " + row.waiting);
    ASSERT_TRUE(CommSetTimeouts(handle.get(), row.timeouts));
    CommTimeouts now;
    ASSERT_TRUE(CommGetTimeouts(handle.get(), &now));
    EXPECT_EQ(now.read_total_constant, row.timeouts.read_total_constant);
    if (!row.waiting.empty()) {
      WriteMaster(row.waiting);
      pollfd wait{slave_, POLLIN, 0};
      ASSERT_EQ(poll(&wait, 1, 5000), 1);
    }
    char buffer[16] = {};
    uint32_t got = 99;
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(CommRead(handle.get(), buffer, row.count, &got));
    double spent = SecondsSince(start);
    EXPECT_EQ(std::string(buffer, got), row.read);
    EXPECT_GE(spent, row.min_seconds);
    EXPECT_LT(spent, row.max_seconds);
    tcflush(slave_, TCIFLUSH);  // what the row left unread
  }
}

}  // namespace

// A line whose driver keeps every size and parity (fake_uart): each is set
// exactly and read back as the Win32 codes, 5 bits with 1.5 stop bits too.
class UartTest : public PtyTest {
 protected:
  void SetUp() override {
    ResetFakeUart();
    fake_uart.keeps_line_settings = true;
    PtyTest::SetUp();
  }
  void TearDown() override {
    PtyTest::TearDown();
    ResetFakeUart();
  }
};

TEST_F(UartTest, EverySizeAndParityIsSetAndReadBack) {
  struct Row {
    std::string settings;
    tcflag_t cflag;  // within CSIZE|PARENB|PARODD|CSTOPB|CMSPAR
    uint8_t byte_size, parity, stop_bits;
    bool parity_check;
  } rows[] = {
      {"9600,N,5,1,CD,CS,DS", CS5, 5, COMM_NOPARITY, COMM_ONESTOPBIT, false},
      {"9600,N,5,1.5,CD,CS,DS", CS5 | CSTOPB, 5, COMM_NOPARITY, COMM_ONE5STOPBITS, false},
      {"9600,E,6,1,CD,CS,DS", CS6 | PARENB, 6, COMM_EVENPARITY, COMM_ONESTOPBIT, false},
      {"9600,O,7,2,CD,CS,DS,PE", CS7 | PARENB | PARODD | CSTOPB, 7, COMM_ODDPARITY,
       COMM_TWOSTOPBITS, true},
      {"9600,E,7,1,CD,CS,DS", CS7 | PARENB, 7, COMM_EVENPARITY, COMM_ONESTOPBIT, false},
      {"9600,N,8,2,CD,CS,DS", CS8 | CSTOPB, 8, COMM_NOPARITY, COMM_TWOSTOPBITS, false},
#ifdef CMSPAR
      {"9600,M,8,1,CD,CS,DS", CS8 | PARENB | PARODD | CMSPAR, 8, COMM_MARKPARITY, COMM_ONESTOPBIT,
       false},
      {"9600,S,5,1,CD,CS,DS", CS5 | PARENB | CMSPAR, 5, COMM_SPACEPARITY, COMM_ONESTOPBIT, false},
#endif
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.settings);
    ASSERT_EQ(Reopen(row.settings), ERR_OK);
    termios line{};
    ASSERT_EQ(tcgetattr(PosixCommFd(Port()->handle.get()), &line), 0);
    EXPECT_EQ(line.c_cflag & FRAME_FLAGS, row.cflag);
    EXPECT_EQ((line.c_iflag & INPCK) != 0, row.parity_check);
    CommState state;
    ASSERT_TRUE(CommGetState(Port()->handle.get(), &state));
    EXPECT_EQ(state.byte_size, row.byte_size);
    EXPECT_EQ(state.parity, row.parity);
    EXPECT_EQ(state.stop_bits, row.stop_bits);
    EXPECT_EQ(state.parity_enable, row.parity_check ? 1 : 0);
  }
}

TEST_F(UartTest, EachModemLineTheDriverReportsIsItsOwnStatusBitAndNoOther) {
  OwnedCommPort handle(CommOpen(path_, COMM_ACCESS_READ | COMM_ACCESS_WRITE), CommClose);
  ASSERT_NE(handle, nullptr);
  struct Row {
    int lines;
    uint32_t status;
  } rows[] = {
      {0, 0},
      {TIOCM_CAR, 0x80},
      {TIOCM_DSR, 0x20},
      {TIOCM_CTS, 0x10},
      {TIOCM_RNG, 0x40},
      {TIOCM_DTR | TIOCM_RTS, 0},  // our own lines, not the board's
      {TIOCM_CAR | TIOCM_DSR | TIOCM_CTS | TIOCM_RNG, 0xF0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.lines);
    fake_uart.modem_lines = row.lines;
    uint32_t status = 99;
    ASSERT_TRUE(CommGetModemStatus(handle.get(), &status));
    EXPECT_EQ(status, row.status);
  }
}

TEST_F(UartTest, AWriteTheDriverTakesOneByteAtATimeArrivesWholeAndInOrder) {
  ASSERT_EQ(OpenWith("9600" + USUAL_SUFFIX), ERR_OK);
  fake_uart.one_byte_fd = PosixCommFd(Port()->handle.get());
  EXPECT_EQ(WriteSerialPort(Port(), "\b\b\b\bHigh", 8), ERR_OK);
  EXPECT_EQ(ReadMaster(8), "\b\b\b\bHigh");
  EXPECT_EQ(fake_uart.one_byte_writes, 7);  // the last byte was one already
  const std::string bytes = EveryByte();
  EXPECT_EQ(WriteSerialPort(Port(), bytes.data(), static_cast<uint32_t>(bytes.size())), ERR_OK);
  EXPECT_EQ(ReadMaster(bytes.size()), bytes);
}

#ifdef __linux__
// A system without the kernel's termios2 (qemu's user mode answers ENOSYS,
// WSL1 and sandboxes ENOTTY or EINVAL; some take TCGETS2 and refuse only
// TCSETS2): the standard rates open on plain termios and the line is put back
// at close, and a rate only termios2 can set is refused, saying so.
class NoTermios2Test : public UartTest {};

TEST_F(NoTermios2Test, StandardRatesOpenAndArePutBackAndAnOddRateIsRefusedSayingWhy) {
  struct Row {
    int get_error, set_error;
  } rows[] = {{ENOSYS, ENOSYS}, {ENOTTY, ENOTTY}, {EINVAL, EINVAL}, {0, EINVAL}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << "TCGETS2 " << row.get_error << ", TCSETS2 " << row.set_error);
    fake_uart.termios2_get_error = row.get_error;
    fake_uart.termios2_set_error = row.set_error;
    termios before = SlaveLine();  // cooked and echoing
    ASSERT_EQ(cfsetispeed(&before, B4800), 0);
    ASSERT_EQ(cfsetospeed(&before, B4800), 0);
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &before), 0);

    ASSERT_EQ(Reopen("115200" + USUAL_SUFFIX), ERR_OK);
    termios opened = SlaveLine();
    EXPECT_EQ(cfgetospeed(&opened), static_cast<speed_t>(B115200));
    EXPECT_EQ(opened.c_lflag & (ECHO | ICANON), 0u);
    CommState state;
    ASSERT_TRUE(CommGetState(Port()->handle.get(), &state));
    EXPECT_EQ(state.baud_rate, 115200u);
    EXPECT_EQ(WriteSerialPort(Port(), "High", 4), ERR_OK);
    EXPECT_EQ(ReadMaster(4), "High");
    CloseSerialDevice(std::move(options_));
    options_ = nullptr;
    termios after = SlaveLine();
    EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B4800));
    EXPECT_EQ(after.c_lflag & (ECHO | ICANON), before.c_lflag & (ECHO | ICANON));

    for (uint32_t rate : {250000u, 31250u}) {
      EXPECT_EQ(Reopen(std::to_string(rate) + USUAL_SUFFIX), ERR_REFUSED);
      EXPECT_EQ(options_, nullptr);
      EXPECT_EQ(LineSettingsRefusal(), "this system cannot set " + std::to_string(rate) + " baud");
    }
  }
  // A refusal of another kind after it gives no reason.
  EXPECT_EQ(Reopen("250000" + USUAL_SUFFIX), ERR_REFUSED);
  EXPECT_EQ(Reopen("9600,N,8,1.5,CD,CS,DS"), ERR_REFUSED);
  EXPECT_EQ(LineSettingsRefusal(), "");
}
#endif

// A driver whose poll promises room its write then refuses: the write gives up
// at its time limit, and the next, on a line that took nothing, at once.
TEST_F(UartTest, AWriteRefusedThoughPollPromisedRoomGivesUpAndTheNextFailsAtOnce) {
  ASSERT_EQ(OpenWith("9600" + USUAL_SUFFIX), ERR_OK);
  fake_uart.refusing_fd = PosixCommFd(Port()->handle.get());
  fake_uart.refuse_until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WriteSerialPort(Port(), "\b\b\b\b", 4), ERR_TRANSFER);
  EXPECT_GT(SecondsSince(start), 0.5);
  EXPECT_LT(SecondsSince(start), 3);
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(WriteSerialPort(Port(), "High", 4), ERR_TRANSFER);
  EXPECT_LT(SecondsSince(start), 0.5);
  EXPECT_FALSE(Port()->device_gone);
  fake_uart.refusing_fd = -1;
  EXPECT_EQ(WriteSerialPort(Port(), "Low", 3), ERR_OK) << "the line takes bytes again";
  EXPECT_EQ(ReadMaster(3), "Low");
}
