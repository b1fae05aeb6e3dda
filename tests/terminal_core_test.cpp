// The terminal core over a terminal of the test's own: one that the test can
// stop (a reader that stopped, a paused console), that can hold writes back
// (a background job), and that keeps what each stream took, and a clock of
// the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/terminal.h"
#include "platform/terminal/terminal_backend.h"
#include "platform/terminal/terminal_text.h"

namespace {

struct FakeTerminal {
  std::mutex lock;
  std::condition_variable changed;
  bool stopped = false;  // takes nothing until let go
  TerminalWrite answer = TERMINAL_WRITTEN;  // once it takes
  std::deque<TerminalWrite> next_answers;  // answered first, one a write, before `answer`
  std::string taken[TERMINAL_STREAMS];  // what each stream took, in order
  std::string offered[TERMINAL_STREAMS];  // what each stream was offered
  int writes_begun = 0;
  int writes_done = 0;
};

// Never torn down, as the core's own state: the writer may still be in it as
// the test program ends.
FakeTerminal& terminal = *new FakeTerminal;

using Clock = std::chrono::steady_clock;

// The core's clock: it moves only when a test moves it.
std::atomic<double> clock_seconds{1000.0};

// Waits up to 10 s for the terminal to come to a state.
bool WaitFor(const std::function<bool()>& state) {
  std::unique_lock<std::mutex> hold(terminal.lock);
  return terminal.changed.wait_for(hold, std::chrono::seconds(10), state);
}

// Runs work on a thread of its own; false when it has not returned within
// 10 s, so that a call that waits on the terminal fails the test instead of
// hanging it. The thread is left to finish once the terminal is let go.
bool ReturnsAtOnce(std::function<void()> work) {
  auto done = std::make_shared<bool>(false);
  std::thread([work, done] {
    work();
    std::lock_guard<std::mutex> hold(terminal.lock);
    *done = true;
    terminal.changed.notify_all();
  }).detach();
  return WaitFor([done] { return *done; });
}

void LetGo() {
  std::lock_guard<std::mutex> hold(terminal.lock);
  terminal.stopped = false;
  terminal.changed.notify_all();
}

class TerminalCoreTest : public testing::Test {
 protected:
  void SetUp() override {
    // What an earlier test waited for is written by now; a write it left
    // stopped ends once let go.
    ASSERT_TRUE(WaitFor([] { return terminal.writes_begun == terminal.writes_done; }));
    std::lock_guard<std::mutex> hold(terminal.lock);
    terminal.answer = TERMINAL_WRITTEN;
    terminal.next_answers.clear();
    for (std::string& taken : terminal.taken) taken.clear();
    for (std::string& offered : terminal.offered) offered.clear();
    terminal.writes_begun = terminal.writes_done = 0;
  }
  void TearDown() override { LetGo(); }

  void Answer(TerminalWrite answer) {
    std::lock_guard<std::mutex> hold(terminal.lock);
    terminal.answer = answer;
  }

  void Stop() {
    std::lock_guard<std::mutex> hold(terminal.lock);
    terminal.stopped = true;
  }
  std::string Taken(TerminalStream stream) {
    std::lock_guard<std::mutex> hold(terminal.lock);
    return terminal.taken[stream];
  }
};

const std::string NOTE_END = " bytes left out here: the terminal did not take them\n";

std::string Note(size_t bytes) { return "hoverlink: " + std::to_string(bytes) + NOTE_END; }

// The end of text, to show where it differs.
std::string Tail(const std::string& text) {
  return text.substr(text.size() - std::min<size_t>(text.size(), 160));
}

TEST_F(TerminalCoreTest, AStoppedTerminalNeverHoldsTheCallerAndTheOldestTextGivesWay) {
  Stop();
  ShowOnTerminal("first\n");
  ASSERT_TRUE(WaitFor([] { return terminal.writes_begun == 1; }));
  // While the writer waits on the terminal: 65 lines of 1000 bytes and a
  // prompt fill 65 008 of the queue's 65 536 bytes; each of the three lines
  // after them pushes out the oldest line, and the last 528 bytes fill the
  // queue to the byte.
  const std::string line = std::string(999, 'a') + "\n";
  const std::string last = std::string(527, 'z') + "\n";
  auto numbered = [&line](int i) {
    std::string text = line;
    text[0] = static_cast<char>('0' + i % 10);
    return text;
  };
  ASSERT_TRUE(ReturnsAtOnce([&line, &last, &numbered] {
    for (int i = 0; i < 65; ++i) ShowOnTerminal(numbered(i));
    ShowOnTerminal("prompt> ");
    for (int i = 0; i < 3; ++i) ShowOnTerminal(line);
    ShowOnTerminal(last);
  })) << "a call waited on the stopped terminal";
  LetGo();
  ASSERT_TRUE(WaitFor([] { return terminal.taken[TERMINAL_BOARD_TEXT].ends_with("zz\n"); }))
      << Taken(TERMINAL_BOARD_TEXT).size() << " bytes taken";
  // The note stands where the three oldest lines were, on a line of its own.
  std::string expected = "first\n" + Note(3000);
  for (int i = 3; i < 65; ++i) expected += numbered(i);
  expected += "prompt> ";
  for (int i = 0; i < 3; ++i) expected += line;
  expected += last;
  std::string taken = Taken(TERMINAL_BOARD_TEXT);
  EXPECT_TRUE(taken == expected) << taken.size() << " bytes, ending in " << Tail(taken);
  EXPECT_EQ(Taken(TERMINAL_USER_LINES), "");
}

TEST_F(TerminalCoreTest, TheQueueHoldsTheLastSecondOfTheBoardsTalk) {
  Stop();
  ShowOnTerminal("first\n");
  ASSERT_TRUE(WaitFor([] { return terminal.writes_begun == 1; }));
  // Queued at 0 s, 0 s, 0.6 s and 1.2 s: the last second of the talk is
  // kept, however long the terminal then takes. What is left out counts as
  // the board sent it: 11 and 6 bytes.
  ShowOnTerminal("old \x1b[31m\x07\n");
  ShowOnTerminal("older\n");
  clock_seconds = clock_seconds + 0.6;
  ShowOnTerminal("recent\n");
  clock_seconds = clock_seconds + 0.6;
  ShowOnTerminal("now\n");
  TellUser("a line of the program's own waits as long as it takes");
  clock_seconds = clock_seconds + 0.6;
  LetGo();
  ASSERT_TRUE(WaitFor([] { return terminal.taken[TERMINAL_BOARD_TEXT].ends_with("now\n"); }));
  EXPECT_EQ(Taken(TERMINAL_BOARD_TEXT), "first\n" + Note(17) + "recent\nnow\n");
  ASSERT_TRUE(WaitFor([] { return !terminal.taken[TERMINAL_USER_LINES].empty(); }));
  EXPECT_EQ(Taken(TERMINAL_USER_LINES), "a line of the program's own waits as long as it takes\n");
}

TEST_F(TerminalCoreTest, TheProgramsOwnLinesThatDidNotFitAreNamedOnceTheTerminalTakesAgain) {
  Stop();
  TellUser("first");
  ASSERT_TRUE(WaitFor([] { return terminal.writes_begun == 1; }));
  // 65 lines of 1001 bytes fill 65 065 of the queue's 65 536 bytes: the user
  // is told what came first, and the five lines after them are left out.
  const std::string line(1000, 'w');
  for (int i = 0; i < 70; ++i) TellUser(line);
  LetGo();
  std::string expected = "first\n";
  for (int i = 0; i < 65; ++i) expected += line + "\n";
  expected += Note(5005);
  ASSERT_TRUE(WaitFor([&expected] { return terminal.taken[TERMINAL_USER_LINES] == expected; }))
      << Tail(Taken(TERMINAL_USER_LINES));
}

TEST_F(TerminalCoreTest, WritesHeldBackInTheBackgroundAreCountedAndNamedOnceTheTerminalTakesAgain) {
  Answer(TERMINAL_HELD);
  ShowOnTerminal("one\n");
  ShowOnTerminal("two\n");
  TellUser("why");
  // The writer may take the two pieces in one write or one after the other,
  // when the second is preceded by the note of the first, held back too.
  ASSERT_TRUE(WaitFor([] {
    const std::string& board = terminal.offered[TERMINAL_BOARD_TEXT];
    return (board.ends_with("two\n") || board.ends_with(NOTE_END)) &&
           terminal.offered[TERMINAL_USER_LINES].ends_with("why\n");
  }));
  Answer(TERMINAL_WRITTEN);
  ShowOnTerminal("three\n");
  ASSERT_TRUE(WaitFor([] { return terminal.taken[TERMINAL_BOARD_TEXT].ends_with("three\n"); }));
  EXPECT_EQ(Taken(TERMINAL_BOARD_TEXT), Note(8) + "three\n");
  // The user's line that was held is named where it would have been.
  TellUser("again");
  ASSERT_TRUE(WaitFor([] { return terminal.taken[TERMINAL_USER_LINES].ends_with("again\n"); }));
  EXPECT_EQ(Taken(TERMINAL_USER_LINES), Note(4) + "again\n");
}

// A note goes out on a line of its own; the one after it, when nothing of the
// board's came between, needs no line end to start on a fresh line.
TEST_F(TerminalCoreTest, ANoteRightAfterANoteStartsOnTheLineItLeft) {
  ShowOnTerminal("start\n");
  ASSERT_TRUE(WaitFor([] { return terminal.taken[TERMINAL_BOARD_TEXT] == "start\n"; }));
  {
    std::lock_guard<std::mutex> hold(terminal.lock);
    terminal.next_answers = {TERMINAL_HELD};
  }
  ShowOnTerminal("one\n");
  ASSERT_TRUE(WaitFor([] { return terminal.offered[TERMINAL_BOARD_TEXT].ends_with("one\n"); }));
  {
    std::lock_guard<std::mutex> hold(terminal.lock);
    terminal.next_answers = {TERMINAL_WRITTEN, TERMINAL_HELD};  // the note, then "two"
  }
  ShowOnTerminal("two");
  ASSERT_TRUE(WaitFor([] { return terminal.offered[TERMINAL_BOARD_TEXT].ends_with("two"); }));
  ShowOnTerminal("three\n");
  ASSERT_TRUE(WaitFor([] { return terminal.taken[TERMINAL_BOARD_TEXT].ends_with("three\n"); }));
  EXPECT_EQ(Taken(TERMINAL_BOARD_TEXT),
            "start\nhoverlink: 4" + NOTE_END + "hoverlink: 3" + NOTE_END + "three\n");
}

TEST_F(TerminalCoreTest, TheBoardsColourAndLineMotionPassAndEverythingElseIsEscaped) {
  struct Row {
    std::string sent, shown;
  } rows[] = {
      {"\x1b[31mERROR\x1b[0m ok \x1b[1;32mPASS\x1b[m\n",
       "\x1b[31mERROR\x1b[0m ok \x1b[1;32mPASS\x1b[m\n"},
      {"\x1b[2Jready\x1b]0;title\x07\x1b[H\n", "\\x1B[2Jready\\x1B]0;title\\x07\\x1B[H\n"},
      {"12\t34\r\n", "12\t34\r\n"},
      {"back\b\bX\n", "back\b\bX\n"},
      {std::string("nul\0 bell\x07\x7f\n", 12), "nul\\x00 bell\\x07\\x7F\n"},
      // Not colour: a sequence too long, one with other bytes, one never ended.
      {"\x1b[" + std::string(70, '1') + "m\n", "\\x1B[" + std::string(70, '1') + "m\n"},
      {"\x1b[?25l \x1b[31", "\\x1B[?25l \\x1B[31"},
  };
  std::string expected;
  for (const Row& row : rows) {
    ShowOnTerminal(row.sent);
    expected += row.shown;
  }
  ShowOnTerminal("\x1b[0m\n");
  expected += "\x1b[0m\n";
  ASSERT_TRUE(WaitFor([&expected] { return terminal.taken[TERMINAL_BOARD_TEXT] == expected; }))
      << Tail(Taken(TERMINAL_BOARD_TEXT));
  // The program's own lines pass no byte of control, colour neither.
  TellUser("cannot open /dev/\x1b]0;x\x07\tport \x1b[31m");
  ASSERT_TRUE(WaitFor([] { return !terminal.taken[TERMINAL_USER_LINES].empty(); }));
  EXPECT_EQ(Taken(TERMINAL_USER_LINES), "cannot open /dev/\\x1B]0;x\\x07\\x09port \\x1B[31m\n");
}

TEST_F(TerminalCoreTest, NoLineOfTheProgramsOwnIsPaintedByTheBoardsColour) {
  // Before a line told to the user, on the terminal the two streams share.
  ShowOnTerminal("\x1b[31mred, then ");
  TellUser("hoverlink: the port went away");
  ASSERT_TRUE(WaitFor([] { return !terminal.taken[TERMINAL_USER_LINES].empty(); }));
  EXPECT_EQ(Taken(TERMINAL_BOARD_TEXT), "\x1b[31mred, then \x1b[0m");
  // Where text is left out: the reset, a fresh line, and the note.
  ShowOnTerminal("\x1b[33myellow ");
  ASSERT_TRUE(WaitFor([] { return terminal.taken[TERMINAL_BOARD_TEXT].ends_with("yellow "); }));
  Stop();
  ShowOnTerminal("\x1b[32mgreen ");
  ASSERT_TRUE(WaitFor([] { return terminal.offered[TERMINAL_BOARD_TEXT].ends_with("green "); }));
  ShowOnTerminal("\x1b[34mblue\n");
  clock_seconds = clock_seconds + 2;
  ShowOnTerminal("plain\n");
  LetGo();
  ASSERT_TRUE(WaitFor([] { return terminal.taken[TERMINAL_BOARD_TEXT].ends_with("plain\n"); }));
  EXPECT_EQ(Taken(TERMINAL_BOARD_TEXT),
            "\x1b[31mred, then \x1b[0m\x1b[33myellow \x1b[32mgreen "
            "\x1b[0m\n" +
                Note(10) + "plain\n");
}

TEST_F(TerminalCoreTest, AnswersGoOutAtOnceAndAGoneTerminalIsNeverToldWhatItMissed) {
  Stop();
  ShowOnTerminal("queued\n");
  ASSERT_TRUE(WaitFor([] { return terminal.writes_begun == 1; }));
  LetGo();
  AnswerUser("COM3  Arduino Uno\x1b[2J");
  // The answer was written by the caller itself, before it returned.
  EXPECT_EQ(Taken(TERMINAL_ANSWERS), "COM3  Arduino Uno\\x1B[2J\n");
  ASSERT_TRUE(WaitFor([] { return terminal.taken[TERMINAL_BOARD_TEXT] == "queued\n"; }));

  Answer(TERMINAL_GONE);
  ShowOnTerminal("nobody reads this\n");
  TellUser("nor this");
  AnswerUser("nor this answer");
  ASSERT_TRUE(WaitFor([] { return terminal.offered[TERMINAL_USER_LINES].ends_with("this\n"); }));
  ASSERT_TRUE(WaitFor([] { return terminal.offered[TERMINAL_BOARD_TEXT].ends_with("this\n"); }));
  Answer(TERMINAL_WRITTEN);
  ShowOnTerminal("back\n");
  TellUser("again");
  ASSERT_TRUE(WaitFor([] { return terminal.taken[TERMINAL_USER_LINES] == "again\n"; }))
      << Taken(TERMINAL_USER_LINES);
  ASSERT_TRUE(WaitFor([] { return terminal.taken[TERMINAL_BOARD_TEXT] == "queued\nback\n"; }))
      << Taken(TERMINAL_BOARD_TEXT);
  EXPECT_EQ(Taken(TERMINAL_ANSWERS), "COM3  Arduino Uno\\x1B[2J\n");
}

TEST(TerminalText, ControlCharactersReachTheTerminalAsEscapesAndTextAsItIs) {
  struct Row {
    std::string line, shown;
  } rows[] = {
      {"hoverlink: cannot open /dev/ttyACM0", "hoverlink: cannot open /dev/ttyACM0"},
      {"\x1b[2J\x07\x7f", "\\x1B[2J\\x07\\x7F"},
      {std::string("a\0b", 3), "a\\x00b"},
      // C1 controls as raw bytes, at both ends of their range.
      {"\x80\x9b"
       "2J\x9d"
       "0;x\x9f",
       "\\x80\\x9B2J\\x9D0;x\\x9F"},
      // The same as UTF-8 characters (U+0080, U+009B CSI, U+009D OSC, U+009F),
      // as a UTF-16 hoverlink.ini is read too.
      {"\xc2\x80|\xc2\x9b"
       "2J|\xc2\x9d"
       "0;x|\xc2\x9f",
       "\\xC2\\x80|\\xC2\\x9B2J|\\xC2\\x9D0;x|\\xC2\\x9F"},
      // Text in other scripts is kept whole, even where its bytes fall in 80-9F.
      {"/home/j\xc3\xb3zef \xc2\xa0\xc4\x80\xe4\xb8\x9b\xf0\x9f\x98\x80",
       "/home/j\xc3\xb3zef \xc2\xa0\xc4\x80\xe4\xb8\x9b\xf0\x9f\x98\x80"},
      // A C1 byte that is part of no well-formed character: a cut or
      // overlong sequence, or a Latin-1 letter before it.
      {"\xe4\xb8", "\xe4\xb8"},
      {"\xe4\x9b", "\xe4\\x9B"},
      {"\xc2", "\xc2"},
      {"\xc1\x9b", "\xc1\\x9B"},
      {"\xe0\x82\x9b", "\xe0\\x82\\x9B"},
      {"\xe9\x9b", "\xe9\\x9B"},
      {"\xed\xa0\x80", "\xed\xa0\\x80"},
      // Bytes past F4 start no character, nor does plain ASCII.
      {"\xf5\x9b\x80\x80", "\xf5\\x9B\\x80\\x80"},
      {"x\x9b\x80\x80", "x\\x9B\\x80\\x80"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(TerminalSafe(row.line), row.shown) << row.shown;
  }
}

TEST(TerminalText, AConsoleWithoutColourShowsTheBoardsTextPlain) {
  struct Row {
    std::string sent, shown;
  } rows[] = {
      {"\x1b[31mERROR\x1b[0m ok\n", "ERROR ok\n"},
      {"\x1b[1;32mPASS\x1b[m \x1b[2J\n", "PASS \\x1B[2J\n"},
      {"\x1b[31", "\\x1B[31"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(WithoutColour(TerminalSafeText(row.sent)), row.shown) << row.shown;
  }
}

// Last, as the end comes once in a run: its one wait is spent by the first
// call, and a second call, as the exit's, waits no more.
TEST_F(TerminalCoreTest, TheEndWaitsOnceForWhatIsQueuedButNeverForATerminalStoppedForGood) {
  Stop();
  ShowOnTerminal("stuck\n");
  ASSERT_TRUE(WaitFor([] { return terminal.offered[TERMINAL_BOARD_TEXT].ends_with("stuck\n"); }));
  for (int i = 0; i < 10; ++i) ShowOnTerminal("line " + std::to_string(i) + "\n");
  ShowOnTerminal("\x1b[35mcolour, and no line end");
  TellUser("hoverlink: no window: no display");
  Clock::time_point began = Clock::now();
  ASSERT_TRUE(ReturnsAtOnce(EndTerminal)) << "the end waited on the stopped terminal";
  // A few hundred ms for what is queued, with room for a loaded machine.
  EXPECT_GE(Clock::now() - began, std::chrono::milliseconds(TERMINAL_END_WAIT_MS - 50));
  EXPECT_LT(Clock::now() - began, std::chrono::seconds(5));
  began = Clock::now();
  EndTerminal();
  EXPECT_LT(Clock::now() - began, std::chrono::milliseconds(150)) << "the end waited twice";

  // What was queued is still written once the terminal takes output again,
  // the board's text closed off.
  LetGo();
  const std::string closed = "line 9\n\x1b[35mcolour, and no line end\x1b[0m\n";
  ASSERT_TRUE(WaitFor([&closed] { return terminal.taken[TERMINAL_BOARD_TEXT].ends_with(closed); }))
      << Tail(Taken(TERMINAL_BOARD_TEXT));
  EXPECT_TRUE(Taken(TERMINAL_BOARD_TEXT).starts_with("stuck\nline 0\n"));
  EXPECT_EQ(Taken(TERMINAL_USER_LINES), "hoverlink: no window: no display\n");
}

}  // namespace

double MonotonicSeconds() { return clock_seconds; }

// The backend, as a test's own terminal.
bool TerminalFound(TerminalStream) { return true; }

void TerminalWriterStarts() {}

TerminalWrite TerminalWriteBytes(TerminalStream stream, const char* bytes, size_t size) {
  std::unique_lock<std::mutex> hold(terminal.lock);
  ++terminal.writes_begun;
  terminal.offered[stream].append(bytes, size);
  terminal.changed.notify_all();
  terminal.changed.wait(hold, [] { return !terminal.stopped; });
  TerminalWrite answer = terminal.answer;
  if (!terminal.next_answers.empty()) {
    answer = terminal.next_answers.front();
    terminal.next_answers.pop_front();
  }
  if (answer == TERMINAL_WRITTEN) terminal.taken[stream].append(bytes, size);
  ++terminal.writes_done;
  terminal.changed.notify_all();
  return answer;
}
