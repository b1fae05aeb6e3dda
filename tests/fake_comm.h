// A scripted stand-in for platform/comm.h, linked instead of a real backend.
// A test sets what the "driver" answers and which calls fail, then reads back
// what the code under test asked for. Paths follow the Win32 rules.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/comm.h"

// The fake's record of an open port. The fake keeps every record it made
// until the next reset, so that a call on a closed port can be seen and
// counted rather than reach freed memory.
struct CommPort {};

// From at_seconds on (fake clock time), the modem status reads as status.
struct ModemChange {
  double at_seconds;
  uint32_t status;
};

struct FakeComm {
  // What the driver answers.
  CommProperties properties;
  CommTimeouts timeouts;
  CommState state;
  uint32_t modem_status = 0;
  std::vector<ModemChange> modem_changes;  // in time order
  uint32_t input_waiting = 0;
  uint32_t write_takes_at_most = UINT32_MAX;  // a smaller value makes writes short
  std::string read_data;  // handed out by reads (Read, ReadArrived), front first

  // Calls that fail.
  bool open_fails = false;
  bool get_properties_fails = false;
  bool setup_queues_fails = false;
  bool get_timeouts_fails = false;
  bool set_timeouts_fails = false;
  bool get_state_fails = false;
  bool set_state_fails = false;
  bool raise_dtr_fails = false;
  bool modem_status_fails = false;
  double modem_status_fails_at = 1e9;  // fake clock time from which it fails
  bool input_waiting_fails = false;
  bool write_fails = false;
  bool read_fails = false;

  // What was asked, in order of the calls: "Open GetProperties ...".
  std::vector<std::string> calls;
  std::string opened_path;
  uint32_t opened_access = 0;
  uint32_t queue_rx = 0;
  uint32_t queue_tx = 0;
  CommTimeouts timeouts_set;
  uint32_t state_length_at_get = 0;  // DCBlength as handed to CommGetState
  CommState state_set;
  std::vector<std::string> writes;  // the bytes of each write, one entry a call
  std::vector<uint32_t> read_counts;  // the count each read (Read, ReadArrived) asked for
  int modem_reads = 0;

  // Ports: every open makes a new one. A call on a port that is not open
  // (closed, or never made) is counted and fails.
  std::deque<CommPort> ports;  // every port made, open or closed
  std::set<const CommPort*> live_handles;
  int stale_handle_calls = 0;

  // With write_fails: the failure is a device that is gone (CommDeviceGone).
  bool write_device_gone = false;
  // With read_fails: the same for reads.
  bool read_device_gone = false;

  // The line each port puts back at close: the state of its first GetState,
  // unless CommPutBackInstead handed it another; and what each close put back.
  std::map<const CommPort*, CommState> put_back;
  std::vector<CommState> put_back_at_close;
};

extern FakeComm fake_comm;

// A fresh driver: nothing fails, nothing recorded, no handle live.
void ResetFakeComm();
// The recorded calls joined with single spaces.
std::string FakeCommCalls();
