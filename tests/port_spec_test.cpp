// The port text parser against one table of texts and the records (or
// refusals) they give.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/last_error.h"
#include "serial/port_spec.h"

using namespace std::string_literals;

namespace {

// The fixed settings the program appends to its configured line.
const std::string SUFFIX = ",N,8,1,CD,CS,DS,OP,BIN";

// A parsed record; the member defaults are the parser's own defaults.
struct Expected {
  // A head that numbers a port above 0 comes back as COM, the number without leading zeros, and a
  // colon: COM03:9600 gives COM3: and ser:9600 gives COM1:. Other heads keep their text up to the
  // first colon and lose the colon, with case and blanks as written, so com0:9600 gives com0.
  std::string device_name;
  // 0 marks a head that numbers no port: COM, COM0 and names such as PORT. A head number must fit
  // 32 bits: 4294967295 is taken and 4294967296 refused, whereas an option number that large
  // saturates.
  uint32_t port_number = 0;
  // Option numbers wrap or saturate and get no range check. -1 becomes 4294967295 and -4294967295
  // becomes 1, while a digit run above 32 bits stops at 4294967295 with or without a minus. An
  // empty field 1 keeps 300.
  uint32_t baud_rate = 300;
  // Field 3, read as field 1 is, so -8 gives 2^32 - 8 = 4294967288. A successful parse therefore
  // does not mean that the record holds a usable number of data bits.
  uint32_t data_bits = 7;
  // Codes for field 2: 0 for N, 1 for E or PE, 2 for O, 3 for S and 4 for M. Case does not matter.
  // The default is even, so a text with an empty field 2 does not mean no parity.
  uint32_t parity = 1;
  // Codes: 0 is one stop bit, 1 is one and a half, 2 is two. With field 4 empty the baud rate
  // decides: up to 110 gives 2, or 1 with five data bits, and 111 gives 0. Hence a row such as
  // AB:1, at 1 baud, has to expect 2. A filled field 4 overrides this and must equal 1, 1.5 or 2
  // exactly, in any decimal spelling: 15e-1 passes, while 1.0000000000000000001 is refused
  // although a double would round it to 1.
  uint32_t stop_bits = 0;
  // A text without CS keeps 1000, but a bare CS means 0, so the usual record has to override this
  // default. With a number the last one wins: CS5,CS-1 leaves 4294967295.
  uint32_t cts_timeout_ms = 1000;
  // DS behaves as CS does: left out it means 1000, while DS and DS0 both mean 0.
  uint32_t dsr_timeout_ms = 1000;
  // The number after a prefix keyword may start with a blank, so CD 200 gives 200. A blank inside
  // the digits, as in 96 00, is refused.
  uint32_t cd_timeout_ms = 0;
  // OP takes a number as CS does: op5 gives 5. A bare OP gives 0, which is also the default.
  uint32_t open_timeout_ms = 0;
  // RS is matched whole and takes no number, so RS1 is refused instead of being read as RS with a
  // value.
  uint32_t suppress_rts = 0;
  // LF and ASC turn this on and BIN turns it off. The last of them wins, so BIN,LF ends as 1 and
  // ASC,BIN as 0.
  uint32_t text_mode = 0;
  // PE sets this from field 2 and from the keyword fields alike. Only in field 2 does it choose
  // even parity too: 9600,N,8,1,PE keeps parity 0 and just turns checking on.
  uint32_t parity_check = 0;
  uint32_t dtr_control = 0;
  uint32_t fe_flag = 0;
  uint32_t me_flag = 0;
  // The parser accepts IR1 and stores it here. The refusal of such a record comes later, when the
  // port is opened.
  uint32_t ir_value = 0;
  // 0 means that the text named no size, which leaves the choice of queue size to the open.
  uint32_t tx_buffer_size = 0;
  uint32_t rx_buffer_size = 0;
};

// The program's usual line, COM3:9600 with the suffix.
const Expected USUAL = {.device_name = "COM3:",
                        .port_number = 3,
                        .baud_rate = 9600,
                        .data_bits = 8,
                        .parity = 0,
                        .cts_timeout_ms = 0,
                        .dsr_timeout_ms = 0};
// An empty optional stands for a refused text. It has to be defined above CASES, as SUFFIX and
// USUAL are: these objects are built at start-up in their order in the file, and a table placed
// first would copy them before they exist.
const std::optional<Expected> REFUSED;

struct Case {
  // GoogleTest takes letters, digits and underscores here, and two rows with one name stop the
  // suite from registering.
  const char* behaviour;  // also the test's name
  // Texts holding a NUL need the s suffix on their literal. Without it COM3:9600\0,N,8,1 would end
  // at the NUL, arrive as COM3:9600 and be accepted, so the row would no longer test the NUL.
  PortSpec text;
  // A row names just the members its text changes. The others keep the defaults of Expected and
  // are compared as well, so a keyword that disturbs a neighbouring setting makes its row fail.
  std::optional<Expected> expected;
};

// A failing row shows its text rather than its bytes in memory.
void PrintTo(const Case& c, std::ostream* os) { *os << testing::PrintToString(c.text); }

// Makes heads that sit exactly on the length limit. 139 times P is taken and 140 refused; COM with
// 136 zeros is also 139 bytes, which shows that the limit holds for COM heads that number no port.
std::string Repeat(char c, size_t count) { return std::string(count, c); }

// One case a line, as a table reads.
// clang-format off
const Case CASES[] = {
    // Heads
    {"usual_line_gives_the_worked_record", "COM3:9600" + SUFFIX, USUAL},
    {"lower_case_heads_and_keywords_read_alike", "com3:9600,n,8,1,cd,cs,ds,op,bin", USUAL},
    {"leading_zeros_leave_the_com_name", "COM03:9600", Expected{.device_name = "COM3:", .port_number = 3, .baud_rate = 9600}},
    {"ser_head_is_com1", "ser:9600", Expected{.device_name = "COM1:", .port_number = 1, .baud_rate = 9600}},
    {"com_without_digits_is_port_0", "COM:9600", Expected{.device_name = "COM", .baud_rate = 9600}},
    {"com0_keeps_its_text", "com0:9600", Expected{.device_name = "com0", .baud_rate = 9600}},
    {"leading_blank_makes_a_named_head", " COM3:9600", Expected{.device_name = " COM3", .baud_rate = 9600}},
    {"any_other_name_is_port_0", "PORT:9600", Expected{.device_name = "PORT", .baud_rate = 9600}},
    {"four_bytes_are_enough", "AB:1", Expected{.device_name = "AB", .baud_rate = 1, .stop_bits = 2}},
    {"three_bytes_are_refused", "A:1", REFUSED},
    {"empty_text_is_refused", "", REFUSED},
    {"com_then_comma_is_refused", "COM3,9600", REFUSED},
    {"com_then_letter_is_refused", "COMA:9600", REFUSED},
    {"text_without_colon_is_refused", "COM3", REFUSED},
    {"named_head_up_to_first_colon", "/dev/ttyUSB0:9600", Expected{.device_name = "/dev/ttyUSB0", .baud_rate = 9600}},
    {"colon_in_the_options_is_refused", "PORT:9600:1", REFUSED},
    {"name_of_139_bytes_is_taken", Repeat('P', 139) + ":9600", Expected{.device_name = Repeat('P', 139), .baud_rate = 9600}},
    {"name_of_140_bytes_is_refused", Repeat('P', 140) + ":9600", REFUSED},
    {"com0_name_of_139_bytes_is_taken", "COM" + Repeat('0', 136) + ":", Expected{.device_name = "COM" + Repeat('0', 136)}},
    {"com0_name_of_140_bytes_is_refused", "COM" + Repeat('0', 137) + ":", REFUSED},
    {"largest_head_number_is_taken", "COM4294967295:", Expected{.device_name = "COM4294967295:", .port_number = 4294967295u}},
    {"head_number_above_32_bits_is_refused", "COM4294967296:9600", REFUSED},
    {"head_number_far_above_32_bits_is_refused", "COM99999999999999999999:9600", REFUSED},
    {"nul_in_the_name_is_refused", "PO\0RT:9600"s, REFUSED},
    {"nul_in_the_options_is_refused", "COM3:9600\0,N,8,1"s, REFUSED},

    // Field splitting
    {"blanks_around_tokens_are_dropped", "COM3: \t9600 ,N\t, 8 ,\t1 ", Expected{.device_name = "COM3:", .port_number = 3, .baud_rate = 9600, .data_bits = 8, .parity = 0}},
    {"blank_inside_a_token_is_refused", "COM3:96 00", REFUSED},
    {"empty_fields_keep_their_defaults", "COM3:,,,,RS", Expected{.device_name = "COM3:", .port_number = 3, .suppress_rts = 1}},
    {"trailing_comma_changes_nothing", "COM3:9600,N,8,1,", Expected{.device_name = "COM3:", .port_number = 3, .baud_rate = 9600, .data_bits = 8, .parity = 0}},
    {"carriage_return_is_no_blank", "COM3:9600\r" + SUFFIX, REFUSED},

    // Numbers
    {"plus_sign_is_taken", "COM1:+9600", Expected{.device_name = "COM1:", .port_number = 1, .baud_rate = 9600}},
    {"minus_wraps_modulo_2_to_32", "COM1:-1,,-8", Expected{.device_name = "COM1:", .port_number = 1, .baud_rate = 4294967295u, .data_bits = 4294967288u}},
    {"minus_of_the_largest_run_is_1", "COM1:-4294967295", Expected{.device_name = "COM1:", .port_number = 1, .baud_rate = 1, .stop_bits = 2}},
    {"long_digit_runs_saturate", "COM1:99999999999999999999,,4294967296", Expected{.device_name = "COM1:", .port_number = 1, .baud_rate = 4294967295u, .data_bits = 4294967295u}},
    {"long_negative_runs_saturate", "COM1:-99999999999999999999", Expected{.device_name = "COM1:", .port_number = 1, .baud_rate = 4294967295u}},
    {"number_may_start_with_other_white_space", "COM1:\v9600", Expected{.device_name = "COM1:", .port_number = 1, .baud_rate = 9600}},
    {"lone_sign_is_refused", "COM1:-", REFUSED},
    {"letters_after_digits_are_refused", "COM1:9600baud", REFUSED},

    // Parity
    {"pe_in_field_2_is_even_with_checking", "COM3:9600,PE,8,1", Expected{.device_name = "COM3:", .port_number = 3, .baud_rate = 9600, .data_bits = 8, .parity = 1, .parity_check = 1}},
    {"pe_in_field_5_only_turns_on_checking", "COM3:9600,N,8,1,PE", Expected{.device_name = "COM3:", .port_number = 3, .baud_rate = 9600, .data_bits = 8, .parity = 0, .parity_check = 1}},
    {"o_is_odd_parity", "COM3:,o", Expected{.device_name = "COM3:", .port_number = 3, .parity = 2}},
    {"s_is_space_parity", "COM3:,S", Expected{.device_name = "COM3:", .port_number = 3, .parity = 3}},
    {"m_is_mark_parity", "COM3:,M", Expected{.device_name = "COM3:", .port_number = 3, .parity = 4}},
    {"other_parity_word_is_refused", "COM3:9600,NO", REFUSED},

    // Stop bits
    {"stop_bits_1_5", "COM3:9600,N,8,1.5", Expected{.device_name = "COM3:", .port_number = 3, .baud_rate = 9600, .data_bits = 8, .parity = 0, .stop_bits = 1}},
    {"stop_bits_1_50", "COM3:9600,N,8,1.50", Expected{.device_name = "COM3:", .port_number = 3, .baud_rate = 9600, .data_bits = 8, .parity = 0, .stop_bits = 1}},
    {"stop_bits_with_exponent", "COM3:9600,N,8,15e-1", Expected{.device_name = "COM3:", .port_number = 3, .baud_rate = 9600, .data_bits = 8, .parity = 0, .stop_bits = 1}},
    {"stop_bits_2_overrides_the_rule", "COM3:9600,N,8,+0.2E+1", Expected{.device_name = "COM3:", .port_number = 3, .baud_rate = 9600, .data_bits = 8, .parity = 0, .stop_bits = 2}},
    {"stop_bits_1_0_overrides_the_rule", "COM3:110,N,8,1.0", Expected{.device_name = "COM3:", .port_number = 3, .baud_rate = 110, .data_bits = 8, .parity = 0, .stop_bits = 0}},
    // Two exponent digits, and a byte after them that is no digit.
    {"stop_bits_with_two_exponent_digits", "COM3:9600,N,8,10000000000e-10", Expected{.device_name = "COM3:", .port_number = 3, .baud_rate = 9600, .data_bits = 8, .parity = 0, .stop_bits = 0}},
    {"stop_bits_exponent_followed_by_a_symbol_is_refused", "COM3:9600,N,8,1e1&", REFUSED},
    {"stop_bits_3_is_refused", "COM3:9600,N,8,3", REFUSED},
    {"stop_bits_minus_1_is_refused", "COM3:9600,N,8,-1", REFUSED},
    {"stop_bits_near_1_is_refused", "COM3:9600,N,8,1.0000000000000000001", REFUSED},
    {"stop_bits_huge_exponent_is_refused", "COM3:9600,N,8,1e99999999999999999999", REFUSED},
    {"stop_bits_hex_float_is_refused", "COM3:9600,N,8,0x1p0", REFUSED},
    {"stop_bits_without_digits_is_refused", "COM3:9600,N,8,.e1", REFUSED},
    {"stop_bits_bare_exponent_is_refused", "COM3:9600,N,8,1e", REFUSED},
    {"keyword_in_field_4_is_refused", "COM1:9600,N,8,CS", REFUSED},

    // The stop-bit rule
    {"no_options_give_the_defaults", "COM1:", Expected{.device_name = "COM1:", .port_number = 1}},
    {"slow_line_gets_two_stop_bits", "COM1:110", Expected{.device_name = "COM1:", .port_number = 1, .baud_rate = 110, .stop_bits = 2}},
    {"slow_five_bit_line_gets_one_and_a_half", "COM1:110,,5", Expected{.device_name = "COM1:", .port_number = 1, .baud_rate = 110, .data_bits = 5, .stop_bits = 1}},
    {"above_110_gets_one_stop_bit", "COM1:111,,5", Expected{.device_name = "COM1:", .port_number = 1, .baud_rate = 111, .data_bits = 5, .stop_bits = 0}},
    {"empty_field_4_leaves_the_rule", "COM1:110,,8,,RS", Expected{.device_name = "COM1:", .port_number = 1, .baud_rate = 110, .data_bits = 8, .stop_bits = 2, .suppress_rts = 1}},

    // Keywords
    {"keyword_numbers", "COM3:9600,N,8,1,CS250,DS0,TB4096", Expected{.device_name = "COM3:", .port_number = 3, .baud_rate = 9600, .data_bits = 8, .parity = 0, .cts_timeout_ms = 250, .dsr_timeout_ms = 0, .tx_buffer_size = 4096}},
    {"every_other_keyword", "COM3:,,,,dt,FE,Me,op5,RB64,CD 200,IR1,RS,LF", Expected{.device_name = "COM3:", .port_number = 3, .cd_timeout_ms = 200, .open_timeout_ms = 5, .suppress_rts = 1, .text_mode = 1, .dtr_control = 1, .fe_flag = 1, .me_flag = 1, .ir_value = 1, .rx_buffer_size = 64}},
    {"last_keyword_wins", "COM3:,,,,CS5,CS-1,ASC,BIN", Expected{.device_name = "COM3:", .port_number = 3, .cts_timeout_ms = 4294967295u, .text_mode = 0}},
    {"lf_after_bin_is_text_mode", "COM3:9600,N,8,1,BIN,LF", Expected{.device_name = "COM3:", .port_number = 3, .baud_rate = 9600, .data_bits = 8, .parity = 0, .text_mode = 1}},
    {"prefix_with_bad_number_is_refused", "COM3:9600,N,8,1,CS,CSX", REFUSED},
    {"prefix_is_not_tried_against_later_keywords", "COM3:9600,N,8,1,RBS", REFUSED},
    {"prefix_with_lone_sign_is_refused", "COM3:9600,N,8,1,CS+", REFUSED},
    {"unknown_keyword_is_refused", "COM3:9600,N,8,1,XY", REFUSED},
    {"exact_keyword_with_more_is_refused", "COM3:9600,N,8,1,RS1", REFUSED},

    // Lines from the configuration file, with the suffix
    {"empty_configured_line_is_refused", SUFFIX, REFUSED},
    {"configured_settings_shift_the_suffix", "COM3:9600,N,8,1" + SUFFIX, REFUSED},
    {"configured_trailing_comma_shifts_the_suffix", "COM3:9600," + SUFFIX, REFUSED},
    {"configured_trailing_blanks_change_nothing", "COM3:9600 \t" + SUFFIX, USUAL},
    {"configured_bare_head_takes_the_suffix", "COM3:" + SUFFIX, Expected{.device_name = "COM3:", .port_number = 3, .data_bits = 8, .parity = 0, .cts_timeout_ms = 0, .dsr_timeout_ms = 0}},
    {"configured_head_without_colon_is_refused", "COM3" + SUFFIX, REFUSED},
};
// clang-format on

class PortSpecTable : public testing::TestWithParam<Case> {};

// Each row starts from a wrong last error and a filled record, so success and refusal both have to
// overwrite what was there. The result must come back twice, as the return value and as the last
// error.
TEST_P(PortSpecTable, ReadsTheTextAsExpected) {
  const Case& c = GetParam();
  SetLastErrorCode(0xBAD);  // neither result, so a stale value shows
  auto options = std::make_unique<SerialOptions>();  // the parse must clear it
  ErrorCode result = ParsePortSpec(c.text, &options);
  // A refused text leaves no record to compare, so the row ends here once the pointer has been
  // seen to be emptied.
  if (!c.expected) {
    EXPECT_EQ(result, ERR_REFUSED);
    EXPECT_EQ(LastErrorCode(), ERR_REFUSED);
    EXPECT_EQ(options, nullptr);
    return;
  }
  ASSERT_EQ(result, ERR_OK);
  EXPECT_EQ(LastErrorCode(), ERR_OK);
  // This must be an ASSERT, since the lines below dereference the record and a null one would
  // crash the whole test program instead of failing one row.
  ASSERT_NE(options, nullptr);
  const Expected& e = *c.expected;
  // Parsing opens nothing. The port is attached to the record by a later open, so it has to be
  // null at this point.
  EXPECT_EQ(options->serial_port, nullptr);
  // The members are compared one at a time so that a failure names the setting that differs.
  EXPECT_EQ(options->device_name, e.device_name);
  EXPECT_EQ(options->port_number, e.port_number);
  EXPECT_EQ(options->baud_rate, e.baud_rate);
  EXPECT_EQ(options->data_bits, e.data_bits);
  EXPECT_EQ(options->parity, e.parity);
  EXPECT_EQ(options->stop_bits, e.stop_bits);
  EXPECT_EQ(options->cts_timeout_ms, e.cts_timeout_ms);
  EXPECT_EQ(options->dsr_timeout_ms, e.dsr_timeout_ms);
  EXPECT_EQ(options->cd_timeout_ms, e.cd_timeout_ms);
  EXPECT_EQ(options->open_timeout_ms, e.open_timeout_ms);
  EXPECT_EQ(options->suppress_rts, e.suppress_rts);
  EXPECT_EQ(options->text_mode, e.text_mode);
  EXPECT_EQ(options->parity_check, e.parity_check);
  EXPECT_EQ(options->dtr_control, e.dtr_control);
  EXPECT_EQ(options->fe_flag, e.fe_flag);
  EXPECT_EQ(options->me_flag, e.me_flag);
  EXPECT_EQ(options->ir_value, e.ir_value);
  EXPECT_EQ(options->tx_buffer_size, e.tx_buffer_size);
  EXPECT_EQ(options->rx_buffer_size, e.rx_buffer_size);
  options.reset();
}

// The generated name ends in the row's behaviour, as in
// Texts/PortSpecTable.ReadsTheTextAsExpected/com0_keeps_its_text, so a single text can be run with
// a filter.
INSTANTIATE_TEST_SUITE_P(Texts, PortSpecTable, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.behaviour);
                         });

// The text is acceptable by itself, which leaves the null pointer as the one reason to refuse. The
// parser has to check it before storing through it, and still record the refusal as the last
// error.
TEST(PortSpec, a_missing_record_pointer_is_refused_and_recorded) {
  SetLastErrorCode(0);
  EXPECT_EQ(ParsePortSpec("COM3:9600", nullptr), ERR_REFUSED);
  EXPECT_EQ(LastErrorCode(), ERR_REFUSED);
}

}  // namespace
