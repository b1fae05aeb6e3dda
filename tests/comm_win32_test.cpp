// The Win32 serial backend as Windows sees it: the serial connection and
// comm_win32.cpp run for real, and recording stand-ins for the kernel32
// calls take each call and its arguments and answer as a scripted driver
// would. Runs under wine with the other Windows tests; the clock is the
// scripted one, so modem waits take no time.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/port_recovery.h"
#include "platform/comm/comm_win32_calls.h"
#include "platform/port_failure.h"
#include "serial/serial_port.h"
#include "tests/fake_clock.h"

namespace {

// The same option list that MakePortSpec appends to a configuration line. Tests that need one more
// option, such as ,TB512 or ,IR5, put it after this text.
const std::string SUFFIX = ",N,8,1,CD,CS,DS,OP,BIN";
// Only the recorders receive this value, so it need not be a real handle. The expected lines below
// spell it out as 0x1234, so the two must change together.
const HANDLE PORT_HANDLE = reinterpret_cast<HANDLE>(0x1234);

// The longest result is 0x and eight digits, as unsigned long has 32 bits on Windows. That and the
// closing NUL fit in the 16 bytes.
std::string Hex(unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lX", value);
  return text;
}

// Each pair becomes a blank, the name, an equals sign and the decimal value, so the result can
// follow a call's name directly: {"in", 5} gives " in=5".
std::string Fields(const std::vector<std::pair<const char*, unsigned long>>& fields) {
  std::string out;
  for (const auto& [name, value] : fields)
    out += std::string(" ") + name + "=" + std::to_string(value);
  return out;
}

// Every DCB field by its own name.
std::string DescribeDcb(const DCB& d) {
  // The character fields pass through unsigned char because a plain char may be signed: a byte of
  // 0x80 or above would otherwise widen to a huge number.
  return Fields({{"DCBlength", d.DCBlength},
                 {"BaudRate", d.BaudRate},
                 {"fBinary", d.fBinary},
                 {"fParity", d.fParity},
                 {"fOutxCtsFlow", d.fOutxCtsFlow},
                 {"fOutxDsrFlow", d.fOutxDsrFlow},
                 {"fDtrControl", d.fDtrControl},
                 {"fDsrSensitivity", d.fDsrSensitivity},
                 {"fTXContinueOnXoff", d.fTXContinueOnXoff},
                 {"fOutX", d.fOutX},
                 {"fInX", d.fInX},
                 {"fErrorChar", d.fErrorChar},
                 {"fNull", d.fNull},
                 {"fRtsControl", d.fRtsControl},
                 {"fAbortOnError", d.fAbortOnError},
                 {"XonLim", d.XonLim},
                 {"XoffLim", d.XoffLim},
                 {"ByteSize", d.ByteSize},
                 {"Parity", d.Parity},
                 {"StopBits", d.StopBits},
                 {"XonChar", static_cast<unsigned char>(d.XonChar)},
                 {"XoffChar", static_cast<unsigned char>(d.XoffChar)},
                 {"ErrorChar", static_cast<unsigned char>(d.ErrorChar)},
                 {"EofChar", static_cast<unsigned char>(d.EofChar)},
                 {"EvtChar", static_cast<unsigned char>(d.EvtChar)}});
}

// Both the recorder and the expected lines go through this function, so the two sides can differ
// only in the numbers and not in the wording.
std::string DescribeTimeouts(const COMMTIMEOUTS& t) {
  return Fields({{"ReadIntervalTimeout", t.ReadIntervalTimeout},
                 {"ReadTotalTimeoutMultiplier", t.ReadTotalTimeoutMultiplier},
                 {"ReadTotalTimeoutConstant", t.ReadTotalTimeoutConstant},
                 {"WriteTotalTimeoutMultiplier", t.WriteTotalTimeoutMultiplier},
                 {"WriteTotalTimeoutConstant", t.WriteTotalTimeoutConstant}});
}

// A driver whose every field differs from what the open sets, so that a field
// left alone and a field that is set are told apart.
DCB DriverDcb() {
  // Value-initialised, so the members that are not set below are zero and two calls give the same
  // answer.
  DCB d{};
  // 28 on Windows, the number that UsualDcb and GET_STATE write out.
  d.DCBlength = sizeof(DCB);
  d.BaudRate = 1200;
  d.fBinary = 0;
  d.fParity = 1;
  d.fOutxCtsFlow = 1;
  d.fOutxDsrFlow = 1;
  d.fDtrControl = DTR_CONTROL_HANDSHAKE;
  d.fDsrSensitivity = 1;
  d.fTXContinueOnXoff = 1;
  d.fOutX = 1;
  d.fInX = 1;
  d.fErrorChar = 1;
  d.fNull = 1;
  d.fRtsControl = RTS_CONTROL_TOGGLE;
  d.fAbortOnError = 1;
  d.XonLim = 11;
  d.XoffLim = 22;
  d.ByteSize = 5;
  d.Parity = MARKPARITY;
  d.StopBits = TWOSTOPBITS;
  d.XonChar = 0x11;
  d.XoffChar = 0x13;
  d.ErrorChar = '?';
  d.EofChar = 0x1A;
  d.EvtChar = 'E';
  return d;
}

// The line settings that the program's own port text (COM3:9600 and the
// suffix) asks for over DriverDcb: the table of the line settings, field by field.
DCB UsualDcb() {
  // Starting from the driver's answer is what tests the untouched fields: fTXContinueOnXoff,
  // fErrorChar, XonLim, XoffLim and the five characters are not assigned below, so the open must
  // hand them back as GetCommState reported them.
  DCB d = DriverDcb();
  d.DCBlength = 28;
  d.BaudRate = 9600;
  d.fBinary = 1;
  d.fParity = 0;
  d.fOutxCtsFlow = 0;
  d.fOutxDsrFlow = 0;
  // The DCB leaves DTR down; the open raises it afterwards with the EscapeCommFunction call that
  // RAISE_DTR expects.
  d.fDtrControl = DTR_CONTROL_DISABLE;
  d.fDsrSensitivity = 0;
  d.fOutX = 0;
  d.fInX = 0;
  d.fNull = 0;
  d.fAbortOnError = 0;
  d.fRtsControl = RTS_CONTROL_HANDSHAKE;
  d.ByteSize = 8;
  d.Parity = NOPARITY;
  d.StopBits = ONESTOPBIT;
  return d;
}

// What the scripted driver answers, and which call it refuses.
struct Driver {
  std::string refuse;  // the name of the call that fails, or ""
  DWORD refusal = ERROR_GEN_FAILURE;  // the error it fails with
  COMMPROP properties{};
  COMMTIMEOUTS timeouts{1, 2, 3, 4, 5};
  DCB dcb = DriverDcb();
  DWORD modem_status = 0;
  DWORD input_waiting = 0;
  DWORD write_short_by = 0;  // WriteFile takes this many bytes fewer
  DWORD read_gives = 1;  // ReadFile reads at most this many bytes
  bool reads_take_the_input = false;  // ReadFile takes from input_waiting, no more than it holds
  std::vector<DWORD> output_queued;  // cbOutQue at each ClearCommError; the last one stays
};

// The recorders are plain functions reached through pointers and can carry no state of their own,
// so the script and the record are kept at file level. SetUp resets these three variables.
Driver driver;
std::vector<std::string> calls;  // a run of identical calls is kept once
std::vector<DWORD>
    modem_reads_at_ms;  // ms on the scripted clock since its start, at each status read

// A modem wait polls the status in steps of 1 ms, so a wait of 2000 ms would otherwise add some
// two thousand equal lines. The price is that the record cannot tell one call from several equal
// ones in a row; modem_reads_at_ms keeps an entry for each status read.
void Record(const std::string& call) {
  if (calls.empty() || calls.back() != call) calls.push_back(call);
}

std::string On(HANDLE handle) { return " handle=" + Hex(reinterpret_cast<uintptr_t>(handle)); }

BOOL Answer(const char* name) {
  if (driver.refuse == name) {
    SetLastError(driver.refusal);
    return FALSE;
  }
  return TRUE;
}

HANDLE WINAPI RecordCreateFile(LPCSTR path, DWORD access, DWORD share,
                               LPSECURITY_ATTRIBUTES security, DWORD creation, DWORD flags,
                               HANDLE templ) {
  // Recorded before the answer is chosen, as in the other recorders, so a refused call appears in
  // the record too.
  Record(std::string("CreateFileA path=") + path + " access=" + Hex(access) +
         " share=" + Hex(share) + " security=" + (security ? "given" : "null") +
         " creation=" + std::to_string(creation) + " flags=" + Hex(flags) +
         " template=" + (templ ? "given" : "null"));
  // CreateFileA reports failure with INVALID_HANDLE_VALUE and not with null, so a backend that
  // tested for null would take the refusal for an open port.
  return Answer("CreateFileA") ? PORT_HANDLE : INVALID_HANDLE_VALUE;
}

// The close does not ask Answer, so a script cannot make it fail.
BOOL WINAPI RecordCloseHandle(HANDLE handle) {
  Record("CloseHandle" + On(handle));
  return TRUE;
}

BOOL WINAPI RecordGetCommProperties(HANDLE handle, LPCOMMPROP properties) {
  Record("GetCommProperties" + On(handle));
  // A refused query returns before the output is written, so the caller's structure keeps whatever
  // it held.
  if (!Answer("GetCommProperties")) return FALSE;
  *properties = driver.properties;
  return TRUE;
}

BOOL WINAPI RecordSetupComm(HANDLE handle, DWORD in_queue, DWORD out_queue) {
  Record("SetupComm" + On(handle) + " in=" + std::to_string(in_queue) +
         " out=" + std::to_string(out_queue));
  return Answer("SetupComm");
}

BOOL WINAPI RecordGetCommTimeouts(HANDLE handle, LPCOMMTIMEOUTS timeouts) {
  Record("GetCommTimeouts" + On(handle));
  if (!Answer("GetCommTimeouts")) return FALSE;
  *timeouts = driver.timeouts;
  return TRUE;
}

// Only recorded: driver.timeouts is not changed. The numbers expected at the close are therefore
// the ones that GetCommTimeouts gave the backend earlier.
BOOL WINAPI RecordSetCommTimeouts(HANDLE handle, LPCOMMTIMEOUTS timeouts) {
  Record("SetCommTimeouts" + On(handle) + DescribeTimeouts(*timeouts));
  return Answer("SetCommTimeouts");
}

BOOL WINAPI RecordGetCommState(HANDLE handle, LPDCB dcb) {
  // DCBlength is noted before the answer overwrites the structure, because Windows wants the
  // caller to fill it in before the call. Reading it later would show the driver's value instead.
  Record("GetCommState" + On(handle) + " DCBlength=" + std::to_string(dcb->DCBlength));
  if (!Answer("GetCommState")) return FALSE;
  *dcb = driver.dcb;
  return TRUE;
}

// Takes the whole DCB as the backend passes it, and leaves driver.dcb alone, so the state to put
// back stays the one first reported.
BOOL WINAPI RecordSetCommState(HANDLE handle, LPDCB dcb) {
  Record("SetCommState" + On(handle) + DescribeDcb(*dcb));
  return Answer("SetCommState");
}

BOOL WINAPI RecordEscapeCommFunction(HANDLE handle, DWORD function) {
  Record("EscapeCommFunction" + On(handle) + " function=" + std::to_string(function));
  return Answer("EscapeCommFunction");
}

BOOL WINAPI RecordGetCommModemStatus(HANDLE handle, LPDWORD status) {
  Record("GetCommModemStatus" + On(handle));
  // The clock gives seconds as a floating-point sum, and adding 0.5 rounds to the nearest
  // millisecond: 0.3009999 s becomes 301, where plain truncation would give 300. The time is taken
  // before the answer, so a refused read counts as well.
  modem_reads_at_ms.push_back(static_cast<DWORD>(FakeElapsedSeconds() * 1000.0 + 0.5));
  if (!Answer("GetCommModemStatus")) return FALSE;
  *status = driver.modem_status;
  return TRUE;
}

BOOL WINAPI RecordClearCommError(HANDLE handle, LPDWORD errors, LPCOMSTAT stat) {
  Record("ClearCommError" + On(handle) + " errors=" + (errors ? "given" : "null") +
         " stat=" + (stat ? "given" : "null"));
  if (!Answer("ClearCommError")) return FALSE;
  *errors = 0;
  *stat = COMSTAT{};
  stat->cbInQue = driver.input_waiting;
  if (!driver.output_queued.empty()) {
    stat->cbOutQue = driver.output_queued.front();
    if (driver.output_queued.size() > 1) driver.output_queued.erase(driver.output_queued.begin());
  }
  return TRUE;
}

BOOL WINAPI RecordWriteFile(HANDLE handle, LPCVOID bytes, DWORD count, LPDWORD written,
                            LPOVERLAPPED overlapped) {
  // The bytes are taken by count and not up to a NUL, so a write of no bytes shows as an empty
  // text with count=0.
  Record("WriteFile" + On(handle) +
         " bytes=" + std::string(static_cast<const char*>(bytes), count) +
         " count=" + std::to_string(count) + " written=" + (written ? "given" : "null") +
         " overlapped=" + (overlapped ? "given" : "null"));
  // A short write still returns TRUE: for three bytes with write_short_by 1, the written count is
  // 2, and the backend has to compare the numbers itself. write_short_by must not exceed count, as
  // the unsigned subtraction would wrap.
  if (!Answer("WriteFile")) return FALSE;
  *written = count - driver.write_short_by;
  return TRUE;
}

BOOL WINAPI RecordReadFile(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD read,
                           LPOVERLAPPED overlapped) {
  Record("ReadFile" + On(handle) + " count=" + std::to_string(count) +
         " read=" + (read ? "given" : "null") + " overlapped=" + (overlapped ? "given" : "null"));
  if (!Answer("ReadFile")) return FALSE;
  DWORD given = std::min(count, driver.read_gives);
  if (driver.reads_take_the_input) {
    given = std::min(given, driver.input_waiting);
    driver.input_waiting -= given;
  }
  std::fill_n(static_cast<char*>(buffer), given, 'A');
  *read = given;
  return TRUE;
}

// The expected calls, written as the recording writes them.
std::string Create(const std::string& path, DWORD access) {
  return "CreateFileA path=" + path + " access=" + Hex(access) +
         " share=0x0 security=null creation=3 flags=0x0 template=null";
}
const std::string PROPERTIES = "GetCommProperties handle=0x1234";
std::string SetupQueues(DWORD in, DWORD out) {
  return "SetupComm handle=0x1234 in=" + std::to_string(in) + " out=" + std::to_string(out);
}
const std::string GET_TIMEOUTS = "GetCommTimeouts handle=0x1234";
std::string SetTimeouts(COMMTIMEOUTS t) {
  return "SetCommTimeouts handle=0x1234" + DescribeTimeouts(t);
}
const std::string GET_STATE = "GetCommState handle=0x1234 DCBlength=28";
std::string SetState(const DCB& d) { return "SetCommState handle=0x1234" + DescribeDcb(d); }
const std::string RAISE_DTR = "EscapeCommFunction handle=0x1234 function=5";  // SETDTR
const std::string MODEM = "GetCommModemStatus handle=0x1234";
const std::string CLOSE = "CloseHandle handle=0x1234";
const std::string QUERY = "ClearCommError handle=0x1234 errors=given stat=given";
const std::string SLEEP = "Sleep";  // a sleep of the scripted clock
constexpr DWORD READ_WRITE = GENERIC_READ | GENERIC_WRITE;

// The close of a port opened over the scripted driver: the line state and
// the time-outs the driver first reported are put back, then the handle closed.
const std::vector<std::string> USUAL_CLOSE = {
    "SetCommState handle=0x1234" + DescribeDcb(DriverDcb()),
    "SetCommTimeouts handle=0x1234" + DescribeTimeouts({1, 2, 3, 4, 5}), CLOSE};

// The usual open from CreateFileA to the DTR raise, with the driver's queue
// sizes (none current, 2048 at most for output) and time-outs kept.
std::vector<std::string> UsualOpen(const std::string& path, const DCB& dcb) {
  // The order matters: the state and time-outs are read before they are set, so that the close has
  // the old values to put back. The input queue is 16384 because the scripted driver reports
  // neither a current nor a largest input size.
  return {Create(path, READ_WRITE),
          PROPERTIES,
          SetupQueues(16384, 2048),
          GET_TIMEOUTS,
          SetTimeouts({1, 2, 3, 4, 5}),
          GET_STATE,
          SetState(dcb),
          RAISE_DTR};
}

// Applies the changes from left to right to a fresh copy of UsualDcb, so a row of the table states
// only where it differs. Without arguments it is UsualDcb itself.
template <typename... Changes>
DCB Usual(Changes... changes) {
  DCB d = UsualDcb();
  (changes(d), ...);
  return d;
}

// One text with a line for each call, so a mismatch can be read as a whole. No calls give the
// empty text.
std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

class CommWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = comm_win32_calls;
    comm_win32_calls = CommWin32Calls{
        .create_file = RecordCreateFile,
        .close_handle = RecordCloseHandle,
        .get_comm_properties = RecordGetCommProperties,
        .setup_comm = RecordSetupComm,
        .get_comm_timeouts = RecordGetCommTimeouts,
        .set_comm_timeouts = RecordSetCommTimeouts,
        .get_comm_state = RecordGetCommState,
        .set_comm_state = RecordSetCommState,
        .escape_comm_function = RecordEscapeCommFunction,
        .get_comm_modem_status = RecordGetCommModemStatus,
        .clear_comm_error = RecordClearCommError,
        .write_file = RecordWriteFile,
        .read_file = RecordReadFile,
    };
    driver = Driver{};
    driver.properties.dwMaxTxQueue = 2048;
    calls.clear();
    modem_reads_at_ms.clear();
    ResetFakeClock();
    fake_clock.on_sleep = [](uint32_t) { Record(SLEEP); };
  }
  void TearDown() override { comm_win32_calls = saved_; }

  // Opens the text with mode 1 and access 0, as the program does.
  ErrorCode Open(const std::string& text, std::unique_ptr<SerialOptions>* options,
                 uint32_t mode = 1, uint32_t access = 0) {
    ErrorCode code = OpenSerialDevice(text, mode, access, options);
    // Checked on success too: when the DTR raise is refused, Answer leaves ERROR_GEN_FAILURE
    // behind, yet the open returns ERR_OK and the last error must say the same.
    EXPECT_EQ(GetLastError(), code) << "the result is also the thread's last error";
    return code;
  }

 private:
  CommWin32Calls saved_{};
};

// Each row opens a port, compares the whole record with the expected calls, then closes it and
// compares the calls of the close on their own. Order, arguments and extra calls are all part of
// the comparison.
TEST_F(CommWin32Test, EachPortTextGivesItsCallsInOrderWithTheirArguments) {
  struct Case {
    const char* name;
    std::string text;
    std::function<void(Driver&)> driver_change;  // may be empty
    std::vector<std::string> expected;
  };
  // An empty function, which the loop tests for before calling it.
  const auto no_change = std::function<void(Driver&)>();
  const std::vector<Case> cases = {
      {"the program's own port", "COM3:9600" + SUFFIX, no_change, UsualOpen("COM3", Usual())},
      {"port 12 through the device namespace", "COM12:19200" + SUFFIX, no_change,
       UsualOpen("\\\\.\\COM12", Usual([](DCB& d) { d.BaudRate = 19200; }))},
      {"a name without a number opens the device of that name", "CNCA0:9600" + SUFFIX, no_change,
       UsualOpen("\\\\.\\CNCA0", Usual())},
      {"COM: opens COM1:", "COM:9600" + SUFFIX, no_change, UsualOpen("COM1:", Usual())},
      {"odd parity, 7 bits, 2 stop bits, RTS off, DTR control on, text mode",
       "COM3:4800,O,7,2,CD,CS,DS,OP,RS,DT,ASC", no_change,
       UsualOpen("COM3", Usual([](DCB& d) {
                   d.BaudRate = 4800;
                   d.Parity = ODDPARITY;
                   d.ByteSize = 7;
                   d.StopBits = TWOSTOPBITS;
                   d.fRtsControl = RTS_CONTROL_DISABLE;
                   d.fDtrControl = DTR_CONTROL_ENABLE;
                   // ASC stands where the other rows have BIN or nothing, and clears fBinary.
                   d.fBinary = 0;
                 }))},
      {"even parity with checking, 1.5 stop bits", "COM3:9600,PE,8,1.5,CD,CS,DS,OP", no_change,
       UsualOpen("COM3", Usual([](DCB& d) {
                   d.Parity = EVENPARITY;
                   // PE asks for checking as well as even parity. The rows with a plain O, S or M
                   // leave fParity at 0.
                   d.fParity = 1;
                   d.StopBits = ONE5STOPBITS;
                 }))},
      {"space parity", "COM3:9600,S,8,1,CD,CS,DS,OP", no_change,
       UsualOpen("COM3", Usual([](DCB& d) { d.Parity = SPACEPARITY; }))},
      {"mark parity", "COM3:9600,M,8,1,CD,CS,DS,OP", no_change,
       UsualOpen("COM3", Usual([](DCB& d) { d.Parity = MARKPARITY; }))},
      {"CTS flow control sets the read interval and clears the read totals",
       "COM3:9600,N,8,1,CD,CS500,DS,OP",
       no_change,
       {Create("COM3", READ_WRITE), PROPERTIES, SetupQueues(16384, 2048), GET_TIMEOUTS,
        SetTimeouts({500, 0, 0, 4, 5}), GET_STATE,
        SetState(Usual([](DCB& d) { d.fOutxCtsFlow = 1; })), RAISE_DTR}},
      {"queue sizes asked for replace the driver's",
       "COM3:9600" + SUFFIX + ",TB512,RB256",
       no_change,
       {Create("COM3", READ_WRITE), PROPERTIES, SetupQueues(256, 512), GET_TIMEOUTS,
        SetTimeouts({1, 2, 3, 4, 5}), GET_STATE, SetState(Usual()), RAISE_DTR}},
      {"current queue sizes come before the largest ones",
       "COM3:9600" + SUFFIX,
       [](Driver& d) {
         // The current size is taken first, then the largest, then 16384. Here the input side
         // reports 1024 and 4096 and gets 1024, while the output side reports two zeros and gets
         // 16384.
         d.properties.dwCurrentRxQueue = 1024;
         d.properties.dwMaxRxQueue = 4096;
         d.properties.dwCurrentTxQueue = 0;
         d.properties.dwMaxTxQueue = 0;
       },
       {Create("COM3", READ_WRITE), PROPERTIES, SetupQueues(1024, 16384), GET_TIMEOUTS,
        SetTimeouts({1, 2, 3, 4, 5}), GET_STATE, SetState(Usual()), RAISE_DTR}},
      {"carrier and DSR up: one status read each, DSR sensitivity on",
       "COM3:9600,N,8,1,CD300,CS,DS700,OP",
       [](Driver& d) { d.modem_status = MS_RLSD_ON | MS_DSR_ON; },
       [] {
         // Both lines are up, so each wait ends at its first read. The two reads are equal calls
         // in a row, which Record keeps as one, hence the single MODEM line.
         auto open = UsualOpen("COM3", Usual([](DCB& d) { d.fDsrSensitivity = 1; }));
         open.push_back(MODEM);
         return open;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Must follow SetUp, which replaces the whole driver and would undo the change.
    if (c.driver_change) c.driver_change(driver);
    std::unique_ptr<SerialOptions> options;
    ASSERT_EQ(Open(c.text, &options), ERR_OK);
    EXPECT_EQ(Join(calls), Join(c.expected));
    ASSERT_NE(options->serial_port, nullptr);
    // Drops the calls of the open, so that the next comparison sees the close alone.
    calls.clear();
    // The options are moved in, so the close takes over their ownership along with the port.
    CloseSerialDevice(std::move(options));
    EXPECT_EQ(Join(calls), Join(USUAL_CLOSE));
  }
}

TEST_F(CommWin32Test, ThePortNumberIsRecordedAs1WhenTheTextGaveNone) {
  std::unique_ptr<SerialOptions> options;
  // This name has no digits to take a port number from.
  ASSERT_EQ(Open("modem:9600" + SUFFIX, &options), ERR_OK);
  EXPECT_EQ(options->serial_port->port_number, 1u);
  CloseSerialDevice(std::move(options));
}

// Mode 1 ignores the access code: codes 0 and 1 both open for reading and writing. With mode 0,
// code 1 gives reading, 2 writing, and 0 and 3 both. Code 7 gives no rights at all, and the open
// still goes ahead.
TEST_F(CommWin32Test, TheAccessCodeChoosesTheRightsUnlessTheModeAsksForRecords) {
  struct Case {
    uint32_t mode;
    uint32_t access;
    DWORD rights;
  };
  for (const Case& c : std::vector<Case>{{1, 0, READ_WRITE},
                                         {1, 1, READ_WRITE},
                                         {0, 0, READ_WRITE},
                                         {0, 1, GENERIC_READ},
                                         {0, 2, GENERIC_WRITE},
                                         {0, 3, READ_WRITE},
                                         {0, 7, 0}}) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " access " + std::to_string(c.access));
    // This loop does not call SetUp, so without the clearing calls.front() would still be the
    // CreateFileA of the first row.
    calls.clear();
    std::unique_ptr<SerialOptions> options;
    ASSERT_EQ(Open("COM3:9600" + SUFFIX, &options, c.mode, c.access), ERR_OK);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), Create("COM3", c.rights));
    CloseSerialDevice(std::move(options));
  }
}

// Each refusal: its code, the calls up to it, and the handle closed again
// (not when it was the open itself that failed) after what the driver had
// reported so far is put back. A device whose properties, time-outs or line
// state cannot be read is no serial port, and the user's line says so.
TEST_F(CommWin32Test, EachFailingCallGivesItsCodeAndClosesWhatWasOpened) {
  const auto open = UsualOpen("COM3", Usual());
  const std::string restore_timeouts = SetTimeouts({1, 2, 3, 4, 5});
  const std::string restore_state = SetState(DriverDcb());
  // Takes the first count calls of the usual open, the refused one included, and adds what the
  // close is to do. up_to(3, {CLOSE}) is CreateFileA, GetCommProperties, SetupComm and
  // CloseHandle. The count must not exceed the eight calls of UsualOpen.
  auto up_to = [&](size_t count, std::vector<std::string> close) {
    std::vector<std::string> expected(open.begin(), open.begin() + count);
    expected.insert(expected.end(), close.begin(), close.end());
    return expected;
  };
  struct Case {
    const char* refuse;
    ErrorCode code;
    std::vector<std::string> expected;
  };
  // After the open itself, a failed query gives ERR_QUERY and a failed setting ERR_REFUSED. What
  // is put back grows with what was read: nothing until GetCommTimeouts has answered, then the
  // time-outs, and after GetCommState the line state as well, which goes first. In the last row
  // the put-back of the line state is refused too, and the time-outs and the close must still
  // follow.
  const std::vector<Case> cases = {
      {"CreateFileA", ERR_CANNOT_OPEN, up_to(1, {})},
      {"GetCommProperties", ERR_QUERY, up_to(2, {CLOSE})},
      {"SetupComm", ERR_REFUSED, up_to(3, {CLOSE})},
      {"GetCommTimeouts", ERR_QUERY, up_to(4, {CLOSE})},
      // The put-back time-outs are the call just made, which the record keeps once.
      {"SetCommTimeouts", ERR_REFUSED, up_to(5, {CLOSE})},
      {"GetCommState", ERR_QUERY, up_to(6, {restore_timeouts, CLOSE})},
      {"SetCommState", ERR_REFUSED, up_to(7, {restore_state, restore_timeouts, CLOSE})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refuse);
    SetUp();
    driver.refuse = c.refuse;
    auto options = std::make_unique<SerialOptions>();  // the open must clear it
    EXPECT_EQ(Open("COM3:9600" + SUFFIX, &options), c.code);
    EXPECT_EQ(options, nullptr);
    EXPECT_EQ(Join(calls), Join(c.expected));
    // The line for the user is checked only for failed queries, the rows where the device turns
    // out not to be a serial port.
    if (c.code == ERR_QUERY) {
      EXPECT_EQ(PortFailureLine(), "hoverlink: cannot open COM3: not a serial port");
    }
  }
}

// The DOS devices, disks and volumes are refused by name, before any call;
// AUX is Windows' own name for COM1 and opens.
TEST_F(CommWin32Test, NamesOfDevicesThatAreNoSerialPortsAreRefusedBeforeAnyOpen) {
  // The mixed case shows that the names are compared without regard to case, and the last entry
  // that a device prefix already in the text does not hide the name.
  for (std::string head : {"NUL:", "con:", "PRN:", "LPT1:", "CONIN$:", "CONOUT$:",
                           "PhysicalDrive0:", "HarddiskVolume1:", "\\\\.\\nul:"}) {
    SCOPED_TRACE(head);
    SetUp();
    std::unique_ptr<SerialOptions> options;
    EXPECT_EQ(Open(head + "9600" + SUFFIX, &options), ERR_CANNOT_OPEN);
    EXPECT_EQ(options, nullptr);
    EXPECT_EQ(Join(calls), "");
    // Cuts the text down to the bare name. Without a backslash rfind gives npos, and npos + 1
    // wraps to 0, so the whole text is kept; "\\.\nul:" gives "nul:". The next line drops the
    // colon.
    std::string name = head.substr(head.rfind('\\') + 1);
    name.pop_back();
    // The message shows the device prefix once, whether or not the text already had it.
    EXPECT_EQ(PortFailureLine(), "hoverlink: cannot open \\\\.\\" + name + ": not a serial port");
  }
  SetUp();
  std::unique_ptr<SerialOptions> options;
  ASSERT_EQ(Open("AUX:9600" + SUFFIX, &options), ERR_OK);
  EXPECT_EQ(calls.front(), Create("\\\\.\\AUX", READ_WRITE));
  CloseSerialDevice(std::move(options));
}

// The refused call is still recorded, so the comparison shows that the raise was tried once and
// that nothing was undone because of it.
TEST_F(CommWin32Test, AFailedDtrRaiseIsIgnored) {
  driver.refuse = "EscapeCommFunction";
  std::unique_ptr<SerialOptions> options;
  ASSERT_EQ(Open("COM3:9600" + SUFFIX, &options), ERR_OK);
  EXPECT_EQ(Join(calls), Join(UsualOpen("COM3", Usual())));
  CloseSerialDevice(std::move(options));
}

TEST_F(CommWin32Test, ModemLinesThatStayDownFailTheOpenAfterTheirTimeOut) {
  struct Case {
    const char* name;
    std::string text;
    DWORD status;
    std::string refuse;
    DWORD gave_up_at_ms;  // the last status read, on the scripted clock
    std::vector<std::string> close;  // the calls after the last status read
  };
  const std::vector<Case> cases = {
      {"DSR down", "COM3:9600,N,8,1,CD,CS,DS2000,OP", 0, "", 2001, USUAL_CLOSE},
      // Carrier is waited on first; its failure ends the open before DSR.
      {"carrier and DSR down", "COM3:9600,N,8,1,CD300,CS,DS700,OP", 0, "", 301, USUAL_CLOSE},
      {"carrier down, the others up", "COM3:9600,N,8,1,CD300,CS,DS700,OP",
       MS_DSR_ON | MS_CTS_ON | MS_RING_ON, "", 301, USUAL_CLOSE},
      {"carrier up, DSR down", "COM3:9600,N,8,1,CD300,CS,DS700,OP", MS_RLSD_ON, "", 701,
       USUAL_CLOSE},
      // The wait runs after an earlier failure too, and its code wins; the
      // driver reported nothing to put back.
      {"properties unreadable and DSR down",
       "COM3:9600,N,8,1,CD,CS,DS500,OP",
       0,
       "GetCommProperties",
       501,
       {CLOSE}},
      {"modem status unreadable", "COM3:9600,N,8,1,CD,CS,DS500,OP", MS_DSR_ON, "GetCommModemStatus",
       0, USUAL_CLOSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    driver.modem_status = c.status;
    driver.refuse = c.refuse;
    std::unique_ptr<SerialOptions> options;
    EXPECT_EQ(Open(c.text, &options), ERR_REFUSED);
    // The last status read (one a millisecond, each followed by its sleep),
    // then the close: what the driver reported put back, and nothing waited for.
    auto last_read = std::find(calls.rbegin(), calls.rend(), MODEM);
    ASSERT_NE(last_read, calls.rend());
    EXPECT_EQ(Join(std::vector<std::string>(last_read.base(), calls.end())), Join(c.close));
    ASSERT_FALSE(modem_reads_at_ms.empty());
    // The clock's sum of 1 ms steps may round a step either way.
    EXPECT_GE(modem_reads_at_ms.back(), c.gave_up_at_ms);
    EXPECT_LE(modem_reads_at_ms.back(), c.gave_up_at_ms + 1);
  }
}

TEST_F(CommWin32Test, TransfersAndQueriesHandTheirArgumentsOn) {
  std::unique_ptr<SerialOptions> options;
  ASSERT_EQ(Open("COM3:9600" + SUFFIX, &options), ERR_OK);
  SerialPort* port = options->serial_port.get();

  struct Case {
    const char* name;
    std::string bytes;
    std::string refuse;
    DWORD short_by;
    ErrorCode code;
  };
  for (const Case& c : std::vector<Case>{{"a message", "\b\b\b\bHigh", "", 0, ERR_OK},
                                         {"zero bytes", "", "", 0, ERR_OK},
                                         {"a short write", "Low", "", 1, ERR_TRANSFER},
                                         {"a failed write", "Low", "WriteFile", 0, ERR_TRANSFER}}) {
    SCOPED_TRACE(c.name);
    calls.clear();
    driver.refuse = c.refuse;
    driver.write_short_by = c.short_by;
    EXPECT_EQ(WriteSerialPort(port, c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.code);
    EXPECT_EQ(GetLastError(), c.code);
    EXPECT_EQ(Join(calls), Join({"WriteFile handle=0x1234 bytes=" + c.bytes +
                                 " count=" + std::to_string(c.bytes.size()) +
                                 " written=given overlapped=null"}));
  }

  driver = Driver{};
  calls.clear();
  char buffer[8] = {};
  uint32_t count = sizeof buffer;
  EXPECT_EQ(ReadSerialPort(port, buffer, &count), ERR_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(buffer[0], 'A');
  driver.input_waiting = 42;
  uint64_t waiting = 0;
  EXPECT_EQ(QuerySerialInput(port, &waiting), ERR_OK);
  EXPECT_EQ(waiting, 42u);
  driver.refuse = "ClearCommError";
  EXPECT_EQ(QuerySerialInput(port, &waiting), ERR_REFUSED);
  EXPECT_EQ(SerialInputEnded(port), -1);
  EXPECT_EQ(Join(calls), Join({"ReadFile handle=0x1234 count=8 read=given overlapped=null",
                               "ClearCommError handle=0x1234 errors=given stat=given"}));

  // A port that has written asks whether its output queue is empty first,
  // then waits out the wire time of its last bytes.
  calls.clear();
  CloseSerialDevice(std::move(options));
  std::vector<std::string> close = {QUERY, SLEEP};
  close.insert(close.end(), USUAL_CLOSE.begin(), USUAL_CLOSE.end());
  EXPECT_EQ(Join(calls), Join(close));
}

// A take reads what has come with time-outs that return at once, set once
// for the port and kept until a read of another kind: a quiet line costs one
// ClearCommError, and the time-outs the open set hold for ReadSerialPort.
TEST_F(CommWin32Test, TakingTheInputReadsAtOnceUntilClearCommErrorCountsNone) {
  std::unique_ptr<SerialOptions> options;
  ASSERT_EQ(Open("COM3:9600" + SUFFIX, &options), ERR_OK);
  auto Read = [](DWORD count) {
    return "ReadFile handle=0x1234 count=" + std::to_string(count) + " read=given overlapped=null";
  };
  const std::string AT_ONCE = SetTimeouts({MAXDWORD, 0, 0, 4, 5});
  struct Row {
    DWORD waiting;
    std::vector<std::string> calls;
  } rows[] = {
      {0, {QUERY}},
      {5, {QUERY, AT_ONCE, Read(4096), QUERY}},
      {5000, {QUERY, Read(4096), QUERY, Read(4096), QUERY}},
  };
  driver.read_gives = 100000;
  driver.reads_take_the_input = true;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.waiting);
    calls.clear();
    driver.input_waiting = row.waiting;
    std::string taken;
    EXPECT_EQ(TakeSerialInput(options->serial_port.get(), &taken), ERR_OK);
    EXPECT_EQ(taken, std::string(row.waiting, 'A'));
    EXPECT_EQ(Join(calls), Join(row.calls));
  }
  calls.clear();
  driver.input_waiting = 3;
  char buffer[8];
  uint32_t count = sizeof buffer;
  EXPECT_EQ(ReadSerialPort(options->serial_port.get(), buffer, &count), ERR_OK);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(Join(calls), Join({SetTimeouts({1, 2, 3, 4, 5}), Read(8)}));

  driver.refuse = "ReadFile";
  driver.input_waiting = 3;
  std::string taken;
  EXPECT_EQ(TakeSerialInput(options->serial_port.get(), &taken), ERR_TRANSFER);
  driver.refuse = "";
  CloseSerialDevice(std::move(options));
}

// While the pointer rests only the take runs. The errors a USB port's driver
// gives once its board is unplugged, from ClearCommError or from ReadFile,
// close the port in that pass, as a write that met them does; a read that
// failed for another reason keeps it.
TEST_F(CommWin32Test, ATakeThatFindsTheDeviceRemovedClosesThePort) {
  struct Row {
    const char* call;
    DWORD error;
    bool closes;
  } rows[] = {
      {"ClearCommError", ERROR_BAD_COMMAND, true},
      {"ClearCommError", ERROR_DEVICE_REMOVED, true},
      {"ClearCommError", ERROR_ACCESS_DENIED, true},
      {"ReadFile", ERROR_OPERATION_ABORTED, true},
      {"ReadFile", ERROR_DEVICE_REMOVED, true},
      {"ReadFile", ERROR_NOT_READY, true},  // Wine's, once the Unix end has gone
      {"ClearCommError", ERROR_INVALID_PARAMETER, false},
      {"ReadFile", ERROR_SEM_TIMEOUT, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.call) + " " + std::to_string(row.error));
    std::unique_ptr<SerialOptions> options;
    ASSERT_EQ(Open("COM3:9600" + SUFFIX, &options), ERR_OK);
    driver.input_waiting = 5;
    driver.refuse = row.call;
    driver.refusal = row.error;
    calls.clear();
    std::string taken;
    PortRecovery recovery;
    EXPECT_EQ(TakeSerialInput(options->serial_port.get(), &taken), ERR_TRANSFER);
    ClosePortIfGone(options.get(), &recovery);
    driver.refuse = "";
    EXPECT_EQ(options->serial_port == nullptr, row.closes);
    EXPECT_EQ(calls.back() == CLOSE, row.closes);
    CloseSerialDevice(std::move(options));
  }
}

// After a word, the line's settings come back only once the output queue is
// empty and the word has had its wire time at the line's speed: 8 bytes at
// 300 baud take 267 ms, and a FIFO's worth (16 bytes) 533 ms more. A queue
// that never empties still lets the close end within about a second.
TEST_F(CommWin32Test, TheCloseAfterAWordWaitsForTheQueueThenItsWireTime) {
  struct Row {
    const char* name;
    std::vector<DWORD> queued;
    uint32_t slept_at_least_ms;
    uint32_t slept_at_most_ms;
    std::vector<std::string> after_the_last_sleep;
  } rows[] = {
      {"a queue that empties", {8, 8, 0}, 267 + 533, 802, {}},
      {"a queue that never empties", {8}, 1000, 1001, {QUERY}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetUp();
    std::unique_ptr<SerialOptions> options;
    ASSERT_EQ(Open("COM3:300" + SUFFIX, &options), ERR_OK);
    ASSERT_EQ(WriteSerialPort(options->serial_port.get(), "\b\b\b\bHigh", 8), ERR_OK);
    driver.output_queued = row.queued;
    calls.clear();
    CloseSerialDevice(std::move(options));
    EXPECT_GE(FakeSleptMs(), row.slept_at_least_ms);
    EXPECT_LE(FakeSleptMs(), row.slept_at_most_ms);
    // Nothing is put back before the last sleep.
    auto last_sleep = std::find(calls.rbegin(), calls.rend(), SLEEP);
    ASSERT_NE(last_sleep, calls.rend());
    std::vector<std::string> tail = row.after_the_last_sleep;
    tail.insert(tail.end(), USUAL_CLOSE.begin(), USUAL_CLOSE.end());
    EXPECT_EQ(Join(std::vector<std::string>(last_sleep.base(), calls.end())), Join(tail));
    EXPECT_EQ(calls.front(), QUERY);
  }
}

TEST_F(CommWin32Test, ANonZeroIrValueOpensNothing) {
  std::unique_ptr<SerialOptions> options;
  // The option itself is understood as a refusal: the result is ERR_REFUSED and no kernel32 call
  // is made, so there is nothing to close.
  EXPECT_EQ(Open("COM3:9600" + SUFFIX + ",IR5", &options), ERR_REFUSED);
  EXPECT_TRUE(calls.empty());
}

}  // namespace
