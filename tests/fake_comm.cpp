/*
 * Answers the comm calls from one global record, fake_comm, which a test fills with replies and
 * failures and reads back afterwards. Most calls go through Answer, which logs the name, checks
 * that the port is live and applies the scripted failure; the modem status read makes the same
 * check without the log. Opening adds a port to the live set and closing removes it, so later use
 * counts as stale. The saved line state runs alongside: the first successful CommGetState stores
 * it, CommPutBackInstead may replace it, and CommClose records it. Modem status follows the fake
 * clock, so it changes only as that clock moves.
 */
#include "tests/fake_comm.h"

#include <algorithm>
#include <cstring>

#include "platform/comm/comm_paths.h"
#include "tests/fake_clock.h"

FakeComm fake_comm;

// Drops the port records too, so a port pointer from before the reset must not be used after it.
void ResetFakeComm() { fake_comm = FakeComm{}; }

std::string FakeCommCalls() {
  std::string joined;
  for (const std::string& call : fake_comm.calls) {
    if (!joined.empty()) joined += ' ';
    joined += call;
  }
  return joined;
}

namespace {

// Records the call; false when the port is not open or the call is set to fail.
bool Answer(const char* call, CommPort* port, bool fails) {
  // Logged before the checks, so failed and stale calls show up in the list as well.
  fake_comm.calls.push_back(call);
  if (fake_comm.live_handles.count(port) == 0) {
    ++fake_comm.stale_handle_calls;
    return false;
  }
  return !fails;
}

}  // namespace

std::string CommDevicePath(uint32_t port_number, const std::string& device_name) {
  return WindowsCommPath(port_number, device_name);
}

CommPort* CommOpen(const std::string& path, uint32_t access) {
  fake_comm.calls.push_back("Open");
  fake_comm.opened_path = path;
  fake_comm.opened_access = access;
  if (fake_comm.open_fails) return nullptr;
  // A deque leaves its elements in place as it grows, so earlier port pointers stay valid as keys.
  CommPort* port = &fake_comm.ports.emplace_back();
  fake_comm.live_handles.insert(port);
  return port;
}

void CommClose(CommPort* port) {
  // A second close stops here, so a line is put back once per port.
  if (!Answer("Close", port, false)) return;
  fake_comm.live_handles.erase(port);
  auto line = fake_comm.put_back.find(port);
  if (line != fake_comm.put_back.end()) fake_comm.put_back_at_close.push_back(line->second);
}

CommSavedLine CommLineToPutBack(const CommPort* port) {
  CommSavedLine line;
  auto state = fake_comm.put_back.find(port);
  if (state == fake_comm.put_back.end()) return line;
  static_assert(sizeof(CommState) <= sizeof line.bytes);
  line.saved = true;
  std::memcpy(line.bytes, &state->second, sizeof state->second);
  return line;
}

void CommPutBackInstead(CommPort* port, const CommSavedLine& line) {
  if (!line.saved) return;
  CommState state;
  std::memcpy(&state, line.bytes, sizeof state);
  // Plain assignment overrides a state already kept, and the emplace in CommGetState will not undo
  // it.
  fake_comm.put_back[port] = state;
}

bool CommGetProperties(CommPort* port, CommProperties* properties) {
  if (!Answer("GetProperties", port, fake_comm.get_properties_fails)) return false;
  *properties = fake_comm.properties;
  return true;
}

bool CommSetupQueues(CommPort* port, uint32_t rx_bytes, uint32_t tx_bytes) {
  // Stored before the answer, so a test sees the sizes asked for even when the call fails.
  fake_comm.queue_rx = rx_bytes;
  fake_comm.queue_tx = tx_bytes;
  return Answer("SetupQueues", port, fake_comm.setup_queues_fails);
}

bool CommGetTimeouts(CommPort* port, CommTimeouts* timeouts) {
  if (!Answer("GetTimeouts", port, fake_comm.get_timeouts_fails)) return false;
  *timeouts = fake_comm.timeouts;
  return true;
}

bool CommSetTimeouts(CommPort* port, const CommTimeouts& timeouts) {
  fake_comm.timeouts_set = timeouts;
  return Answer("SetTimeouts", port, fake_comm.set_timeouts_fails);
}

bool CommGetState(CommPort* port, CommState* state) {
  fake_comm.state_length_at_get = state->length;
  if (!Answer("GetState", port, fake_comm.get_state_fails)) return false;
  fake_comm.put_back.emplace(port, fake_comm.state);  // kept from the first only
  uint32_t length = state->length;
  *state = fake_comm.state;
  state->length = length;  // the caller's DCBlength stays, as with the real call
  return true;
}

bool CommSetState(CommPort* port, const CommState& state) {
  fake_comm.state_set = state;
  return Answer("SetState", port, fake_comm.set_state_fails);
}

bool CommRaiseDtr(CommPort* port) { return Answer("RaiseDtr", port, fake_comm.raise_dtr_fails); }

bool CommGetModemStatus(CommPort* port, uint32_t* status) {
  // Not recorded in calls: a wait reads the status once a millisecond.
  ++fake_comm.modem_reads;
  if (fake_comm.live_handles.count(port) == 0) {
    ++fake_comm.stale_handle_calls;
    return false;
  }
  if (fake_comm.modem_status_fails || fake_clock.now_seconds >= fake_comm.modem_status_fails_at)
    return false;
  // The last change that is due wins, hence the time order. Times count from the clock's own
  // start, 260434.5678: a change at 5 is due at once, one at FAKE_CLOCK_START + 5 after five
  // seconds.
  for (const ModemChange& change : fake_comm.modem_changes) {
    if (change.at_seconds <= fake_clock.now_seconds) fake_comm.modem_status = change.status;
  }
  *status = fake_comm.modem_status;
  return true;
}

bool CommInputWaiting(CommPort* port, uint32_t* count) {
  if (!Answer("InputWaiting", port, fake_comm.input_waiting_fails)) return false;
  *count = fake_comm.input_waiting;
  return true;
}

bool CommWrite(CommPort* port, const void* bytes, uint32_t count, uint32_t* written) {
  if (!Answer("Write", port, fake_comm.write_fails)) return false;
  // With a limit of 4, a write of 10 bytes succeeds, records 4 and reports 4.
  uint32_t taken = std::min(count, fake_comm.write_takes_at_most);
  fake_comm.writes.push_back(taken == 0 ? std::string()
                                        : std::string(static_cast<const char*>(bytes), taken));
  *written = taken;
  return true;
}

namespace {

// A read of either kind: what read_data holds, up to the count; never a wait.
bool HandOut(const char* call, CommPort* port, void* buffer, uint32_t count, uint32_t* read) {
  *read = 0;
  fake_comm.read_counts.push_back(count);
  if (!Answer(call, port, fake_comm.read_fails)) return false;
  // With "abcdef" held and a count of 4, "abcd" goes out and "ef" stays for the next read. With
  // nothing held, the read succeeds with 0 bytes.
  size_t taken = std::min<size_t>(count, fake_comm.read_data.size());
  std::memcpy(buffer, fake_comm.read_data.data(), taken);
  fake_comm.read_data.erase(0, taken);
  *read = static_cast<uint32_t>(taken);
  return true;
}

}  // namespace

bool CommRead(CommPort* port, void* buffer, uint32_t count, uint32_t* read) {
  return HandOut("Read", port, buffer, count, read);
}

bool CommReadArrived(CommPort* port, void* buffer, uint32_t count, uint32_t* read) {
  return HandOut("ReadArrived", port, buffer, count, read);
}

bool CommDeviceGone() {
  // Worked out from the flags alone, not from the last call: a gone flag counts only while its
  // matching fails flag is set.
  return (fake_comm.write_fails && fake_comm.write_device_gone) ||
         (fake_comm.read_fails && fake_comm.read_device_gone);
}
