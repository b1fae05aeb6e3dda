// The port text: a head up to the first ':' names the port, and the
// comma-separated fields after it give the line settings (fields 1-4) and the
// keyword options (fields 5 on). Every byte up to the text's length counts; a
// NUL is an ordinary byte that fits no number, keyword or name.
#include "serial/port_spec.h"

#include <string_view>

#include "platform/last_error.h"

namespace {

constexpr size_t DEVICE_NAME_MAX = 139;  // bytes of device_name; a longer name is refused
constexpr uint64_t NUMBER_MAX = 4294967295u;
// Beyond this an exponent cannot bring a stop-bit literal back to 1, 1.5 or 2,
// whatever the token's length; holding it here keeps the arithmetic in range.
constexpr int64_t EXPONENT_LIMIT = 1'000'000'000'000;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The white space a number may start with: the C locale's set.
bool IsWhiteSpace(char c) { return IsBlank(c) || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char UpperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// `text` starts with `word` (upper case), letters compared without regard to case.
bool StartsWithWord(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (UpperCase(text[i]) != word[i]) return false;
  }
  return true;
}

bool IsWord(std::string_view text, std::string_view word) {
  return text.size() == word.size() && StartsWithWord(text, word);
}

// Optional white space, an optional sign and at least one digit, filling all
// of `text`. A minus negates modulo 2^32; a digit run above 4294967295 reads
// as 4294967295 with either sign.
bool ReadNumber(std::string_view text, uint32_t* value) {
  size_t i = 0;
  while (i < text.size() && IsWhiteSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  size_t first_digit = i;
  uint64_t magnitude = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
    if (magnitude > NUMBER_MAX) magnitude = NUMBER_MAX + 1;  // saturated, stays above
  }
  if (i == first_digit || i != text.size()) return false;
  if (magnitude > NUMBER_MAX) {
    *value = static_cast<uint32_t>(NUMBER_MAX);
  } else {
    uint32_t digits = static_cast<uint32_t>(magnitude);
    *value = negative ? 0u - digits : digits;
  }
  return true;
}

// A keyword's number: the rest of its token, where nothing at all reads as 0.
bool ReadKeywordNumber(std::string_view rest, uint32_t* value) {
  if (rest.empty()) {
    *value = 0;
    return true;
  }
  return ReadNumber(rest, value);
}

// Field 4: a decimal literal (sign, digits with an optional point and
// fraction, optional exponent) filling the token, whose value is exactly 1,
// 1.5 or 2. The value is judged from the digits, not from a rounded double, so
// 1.0000000000000000001 is refused. Hex forms, inf and nan are no literals here.
bool ReadStopBits(std::string_view token, uint32_t* stop_bits) {
  size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  std::string digits;  // integer and fraction digits, the point left out
  for (; i < token.size() && IsDigit(token[i]); ++i) digits += token[i];
  int64_t fraction_digits = 0;
  if (i < token.size() && token[i] == '.') {
    for (++i; i < token.size() && IsDigit(token[i]); ++i, ++fraction_digits) digits += token[i];
  }
  if (digits.empty()) return false;
  int64_t exponent = 0;
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    bool negative_exponent = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
      negative_exponent = token[i++] == '-';
    }
    size_t first_digit = i;
    for (; i < token.size() && IsDigit(token[i]); ++i) {
      exponent = exponent * 10 + (token[i] - '0');
      if (exponent > EXPONENT_LIMIT) exponent = EXPONENT_LIMIT;
    }
    if (i == first_digit) return false;
    if (negative_exponent) exponent = -exponent;
  }
  if (i != token.size()) return false;

  // value = significant digits * 10^scale
  size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos || negative) return false;  // zero or below zero
  size_t last = digits.find_last_not_of('0');
  std::string_view significant(digits.data() + first, last - first + 1);
  int64_t scale = exponent - fraction_digits + static_cast<int64_t>(digits.size() - 1 - last);
  if (significant == "1" && scale == 0) {
    *stop_bits = 0;
  } else if (significant == "15" && scale == -1) {
    *stop_bits = 1;
  } else if (significant == "2" && scale == 0) {
    *stop_bits = 2;
  } else {
    return false;
  }
  return true;
}

bool ReadParity(std::string_view token, SerialOptions* record) {
  struct ParityWord {
    const char* word;
    uint32_t parity;
  };
  static constexpr ParityWord PARITY_WORDS[] = {
      {"N", 0}, {"E", 1}, {"PE", 1}, {"O", 2}, {"S", 3}, {"M", 4},
  };
  for (const ParityWord& entry : PARITY_WORDS) {
    if (IsWord(token, entry.word)) {
      record->parity = entry.parity;
      if (IsWord(token, "PE")) record->parity_check = 1;
      return true;
    }
  }
  return false;
}

// Keywords in the order they are tried; the first match decides. A prefix
// form takes the first two letters and a number (or nothing) after them; an
// exact form sets its field to `value`.
struct Keyword {
  const char* word;
  bool takes_number;
  uint32_t SerialOptions::*field;
  uint32_t value;
};
constexpr Keyword KEYWORDS[] = {
    {"CS", true, &SerialOptions::cts_timeout_ms, 0},
    {"DS", true, &SerialOptions::dsr_timeout_ms, 0},
    {"CD", true, &SerialOptions::cd_timeout_ms, 0},
    {"OP", true, &SerialOptions::open_timeout_ms, 0},
    {"TB", true, &SerialOptions::tx_buffer_size, 0},
    {"RB", true, &SerialOptions::rx_buffer_size, 0},
    {"RS", false, &SerialOptions::suppress_rts, 1},
    {"LF", false, &SerialOptions::text_mode, 1},
    {"ASC", false, &SerialOptions::text_mode, 1},
    {"BIN", false, &SerialOptions::text_mode, 0},
    {"PE", false, &SerialOptions::parity_check, 1},
    {"DT", false, &SerialOptions::dtr_control, 1},
    {"FE", false, &SerialOptions::fe_flag, 1},
    {"ME", false, &SerialOptions::me_flag, 1},
    {"IR", true, &SerialOptions::ir_value, 0},
};

bool ReadKeyword(std::string_view token, SerialOptions* record) {
  for (const Keyword& keyword : KEYWORDS) {
    if (keyword.takes_number) {
      // A matching prefix with a bad number refuses the token outright.
      if (StartsWithWord(token, keyword.word)) {
        return ReadKeywordNumber(token.substr(2), &(record->*keyword.field));
      }
    } else if (IsWord(token, keyword.word)) {
      record->*keyword.field = keyword.value;
      return true;
    }
  }
  return false;
}

bool ReadField(size_t field, std::string_view token, SerialOptions* record, bool* stop_bits_given) {
  switch (field) {
    case 1: return ReadNumber(token, &record->baud_rate);
    case 2: return ReadParity(token, record);
    case 3: return ReadNumber(token, &record->data_bits);
    case 4: return *stop_bits_given = ReadStopBits(token, &record->stop_bits);
    default: return ReadKeyword(token, record);
  }
}

// Fills port_number and device_name; *option_start is the index after the
// head's colon.
bool ReadHead(std::string_view text, SerialOptions* record, size_t* option_start) {
  if (StartsWithWord(text, "SER:")) {
    record->port_number = 1;
    record->device_name = "COM1:";
    *option_start = 4;
    return true;
  }
  if (text.size() <= 3) return false;
  if (StartsWithWord(text, "COM")) {
    size_t i = 3;
    uint64_t number = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      number = number * 10 + static_cast<uint64_t>(text[i] - '0');
      if (number > NUMBER_MAX) return false;  // no such port_number
    }
    if (i == text.size() || text[i] != ':') return false;
    record->port_number = static_cast<uint32_t>(number);
    record->device_name =
        number != 0 ? "COM" + std::to_string(number) + ":" : std::string(text.substr(0, i));
    *option_start = i + 1;
  } else {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    record->port_number = 0;
    record->device_name = std::string(text.substr(0, colon));
    *option_start = colon + 1;
  }
  // The name reaches the OS as a C string: it must not be cut short by a NUL.
  return record->device_name.size() <= DEVICE_NAME_MAX &&
         record->device_name.find('\0') == std::string::npos;
}

// The record is built on the stack and handed out only whole, so a refusal
// leaves nothing allocated.
ErrorCode Parse(std::string_view text, std::unique_ptr<SerialOptions>* options) {
  SerialOptions record;
  record.baud_rate = 300;
  record.parity = 1;
  record.data_bits = 7;
  record.cts_timeout_ms = 1000;
  record.dsr_timeout_ms = 1000;

  size_t pos = 0;
  if (!ReadHead(text, &record, &pos)) return ERR_REFUSED;

  bool stop_bits_given = false;
  for (size_t field = 1;; ++field) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos == text.size()) break;
    if (text[pos] == ',') {  // an empty field keeps its default
      ++pos;
      continue;
    }
    size_t comma = text.find(',', pos);
    size_t end = comma == std::string_view::npos ? text.size() : comma;
    size_t token_end = end;
    while (token_end > pos && IsBlank(text[token_end - 1])) --token_end;
    if (!ReadField(field, text.substr(pos, token_end - pos), &record, &stop_bits_given)) {
      return ERR_REFUSED;
    }
    pos = comma == std::string_view::npos ? text.size() : comma + 1;
  }

  if (!stop_bits_given) {
    if (record.baud_rate > 110) {
      record.stop_bits = 0;
    } else if (record.data_bits == 5) {
      record.stop_bits = 1;
    } else {
      record.stop_bits = 2;
    }
  }
  *options = std::make_unique<SerialOptions>(std::move(record));
  return ERR_OK;
}

}  // namespace

ErrorCode ParsePortSpec(const PortSpec& spec, std::unique_ptr<SerialOptions>* options) {
  ErrorCode result = ERR_REFUSED;
  if (options != nullptr) {
    options->reset();
    result = Parse(spec, options);
  }
  SetLastErrorCode(result);
  return result;
}
