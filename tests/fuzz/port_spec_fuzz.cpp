// Feeds arbitrary bytes to ParsePortSpec and checks what any result must
// satisfy: a sane record or a clean refusal, the last error value, and two
// rewrites of the text that may not change the outcome (a trailing comma and
// the case of its letters).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/last_error.h"
#include "serial/port_spec.h"

namespace {

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "port_spec_fuzz: %s\n", what);
    std::abort();
  }
}

// Parses, checks the invariants of one result and keeps it for comparison.
struct Outcome {
  ErrorCode result;
  SerialOptions record;
};

Outcome ParseAndCheck(const PortSpec& text) {
  SetLastErrorCode(0xBAD);
  auto options = std::make_unique<SerialOptions>();  // the parse must clear it
  Outcome outcome{ParsePortSpec(text, &options), {}};
  Require(LastErrorCode() == outcome.result, "last error value is not the result");
  if (outcome.result != ERR_OK) {
    Require(outcome.result == ERR_REFUSED, "a refusal that is not 1");
    Require(options == nullptr, "a refusal left a record");
    return outcome;
  }
  Require(options != nullptr, "success without a record");
  const SerialOptions& r = *options;
  Require(r.serial_port == nullptr, "a parsed record already holds a port");
  Require(r.parity <= 4, "parity code out of range");
  Require(r.stop_bits <= 2, "stop-bit code out of range");
  Require(r.device_name.size() <= 139, "device name longer than 139");
  Require(r.device_name.find('\0') == std::string::npos, "NUL inside the device name");
  if (r.port_number != 0) {
    Require(r.device_name == "COM" + std::to_string(r.port_number) + ":",
            "numbered port without its COM name");
  }
  for (uint32_t flag :
       {r.suppress_rts, r.text_mode, r.parity_check, r.dtr_control, r.fe_flag, r.me_flag}) {
    Require(flag <= 1, "a flag that is not 0 or 1");
  }
  outcome.record = std::move(*options);
  return outcome;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Every field but the name, which keeps the case it was written in.
bool SameSettings(const SerialOptions& a, const SerialOptions& b) {
  return a.port_number == b.port_number && a.baud_rate == b.baud_rate &&
         a.data_bits == b.data_bits && a.parity == b.parity && a.stop_bits == b.stop_bits &&
         a.cts_timeout_ms == b.cts_timeout_ms && a.dsr_timeout_ms == b.dsr_timeout_ms &&
         a.cd_timeout_ms == b.cd_timeout_ms && a.open_timeout_ms == b.open_timeout_ms &&
         a.suppress_rts == b.suppress_rts && a.text_mode == b.text_mode &&
         a.parity_check == b.parity_check && a.dtr_control == b.dtr_control &&
         a.fe_flag == b.fe_flag && a.me_flag == b.me_flag && a.ir_value == b.ir_value &&
         a.tx_buffer_size == b.tx_buffer_size && a.rx_buffer_size == b.rx_buffer_size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PortSpec text(reinterpret_cast<const char*>(data), size);
  Outcome plain = ParseAndCheck(text);

  // A trailing comma ends the last token and nothing more. Texts of 3 bytes
  // or fewer are refused for their length, which the comma would change.
  if (text.size() > 3) {
    Outcome comma = ParseAndCheck(text + ",");
    Require(comma.result == plain.result, "a trailing comma changed the result");
    Require(plain.result != ERR_OK || (SameSettings(comma.record, plain.record) &&
                                       comma.record.device_name == plain.record.device_name),
            "a trailing comma changed the record");
  }

  // Heads and keywords ignore case; only a written name keeps it.
  PortSpec lower = text;
  for (char& c : lower) c = Lower(c);
  Outcome lowered = ParseAndCheck(lower);
  Require(lowered.result == plain.result, "letter case changed the result");
  Require(plain.result != ERR_OK ||
              (SameSettings(lowered.record, plain.record) &&
               SameIgnoringCase(lowered.record.device_name, plain.record.device_name)),
          "letter case changed the record");
  return 0;
}
