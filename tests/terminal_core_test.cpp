// The terminal core over a terminal of the test's own: one that the test can
// stop (a reader that stopped, a paused console), that can hold writes back
// (a background job), and that keeps what each stream took.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/terminal.h"
#include "platform/terminal/terminal_backend.h"

namespace {

struct FakeTerminal {
  std::mutex lock;
  std::condition_variable changed;
  bool stopped = false;  // takes nothing until let go
  TerminalWrite answer = TERMINAL_WRITTEN;  // once it takes
  std::deque<TerminalWrite> next_answers;  // answered first, one a write, before `answer`
  std::string taken[2];  // what each stream took, in order
  std::string offered[2];  // what each stream was offered
  int writes_begun = 0;
};

// Never torn down, as the core's own state: the writer may still be in it as
// the test program ends.
FakeTerminal& terminal = *new FakeTerminal;

using Clock = std::chrono::steady_clock;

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
    EndTerminal();  // what an earlier test queued is written by now
    std::lock_guard<std::mutex> hold(terminal.lock);
    terminal.answer = TERMINAL_WRITTEN;
    terminal.next_answers.clear();
    for (std::string& taken : terminal.taken) taken.clear();
    for (std::string& offered : terminal.offered) offered.clear();
    terminal.writes_begun = 0;
  }
  void TearDown() override { LetGo(); }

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

TEST_F(TerminalCoreTest, AStoppedTerminalNeverHoldsTheCallerAndWhatDidNotFitIsNamedOnAFreshLine) {
  Stop();
  ShowOnTerminal("first\n");
  ASSERT_TRUE(WaitFor([] { return terminal.writes_begun == 1; }));
  // While the writer waits on the terminal: 65 lines of 1000 bytes and a
  // prompt fill 65 008 of the queue's 65 536 bytes; three more lines do not
  // fit, and the short line after them does again.
  const std::string line = std::string(999, 'a') + "\n";
  ASSERT_TRUE(ReturnsAtOnce([&line] {
    for (int i = 0; i < 65; ++i) ShowOnTerminal(line);
    ShowOnTerminal("prompt> ");
    for (int i = 0; i < 3; ++i) ShowOnTerminal(line);
    ShowOnTerminal("late\n");
  })) << "a call waited on the stopped terminal";
  LetGo();
  ASSERT_TRUE(WaitFor([] { return terminal.taken[TERMINAL_BOARD_TEXT].ends_with("late\n"); }))
      << Taken(TERMINAL_BOARD_TEXT).size() << " bytes taken";
  std::string expected = "first\n";
  for (int i = 0; i < 65; ++i) expected += line;
  expected += "prompt> \nhoverlink: 3000" + NOTE_END + "late\n";
  std::string taken = Taken(TERMINAL_BOARD_TEXT);
  EXPECT_TRUE(taken == expected) << taken.size() << " bytes, ending in "
                                 << taken.substr(taken.size() -
                                                 std::min<size_t>(taken.size(), 120));
  EXPECT_EQ(Taken(TERMINAL_USER_LINES), "");
}

TEST_F(TerminalCoreTest, WritesHeldBackInTheBackgroundAreCountedAndNamedOnceTheTerminalTakesAgain) {
  {
    std::lock_guard<std::mutex> hold(terminal.lock);
    terminal.answer = TERMINAL_HELD;
  }
  ShowOnTerminal("one\n");
  ShowOnTerminal("two\n");
  TellUser("why");
  ASSERT_TRUE(WaitFor([] {
    return terminal.offered[TERMINAL_BOARD_TEXT].ends_with("two\n") &&
           terminal.offered[TERMINAL_USER_LINES].ends_with("why\n");
  }));
  {
    std::lock_guard<std::mutex> hold(terminal.lock);
    terminal.answer = TERMINAL_WRITTEN;
  }
  ShowOnTerminal("three\n");
  ASSERT_TRUE(WaitFor([] { return terminal.taken[TERMINAL_BOARD_TEXT].ends_with("three\n"); }));
  EXPECT_EQ(Taken(TERMINAL_BOARD_TEXT), "hoverlink: 8" + NOTE_END + "three\n");
  // The user's line that was held is named where it would have been.
  TellUser("again");
  ASSERT_TRUE(WaitFor([] { return terminal.taken[TERMINAL_USER_LINES].ends_with("again\n"); }));
  EXPECT_EQ(Taken(TERMINAL_USER_LINES), "hoverlink: 4" + NOTE_END + "again\n");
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

TEST_F(TerminalCoreTest, TheBoardsTextKeepsLineMotionAndTheUsersLineIsEscapedWhole) {
  ShowOnTerminal("12\t34\r\n\x1b[2Jready\x07\n");
  TellUser("cannot open /dev/\x1b]0;x\x07\tport");
  ASSERT_TRUE(WaitFor([] { return !terminal.taken[TERMINAL_USER_LINES].empty(); }));
  ASSERT_TRUE(WaitFor([] { return !terminal.taken[TERMINAL_BOARD_TEXT].empty(); }));
  EXPECT_EQ(Taken(TERMINAL_BOARD_TEXT), "12\t34\r\n\\x1B[2Jready\\x07\n");
  EXPECT_EQ(Taken(TERMINAL_USER_LINES), "cannot open /dev/\\x1B]0;x\\x07\\x09port\n");
}

TEST_F(TerminalCoreTest, TheEndWaitsForWhatIsQueuedButNotForATerminalStoppedForGood) {
  for (int i = 0; i < 10; ++i) ShowOnTerminal("line " + std::to_string(i) + "\n");
  TellUser("hoverlink: no window: no display");
  EndTerminal();
  EXPECT_TRUE(Taken(TERMINAL_BOARD_TEXT).ends_with("line 9\n")) << Taken(TERMINAL_BOARD_TEXT);
  EXPECT_EQ(Taken(TERMINAL_USER_LINES), "hoverlink: no window: no display\n");

  Stop();
  ShowOnTerminal("stuck\n");
  ASSERT_TRUE(WaitFor([] { return terminal.offered[TERMINAL_BOARD_TEXT].ends_with("stuck\n"); }));
  Clock::time_point began = Clock::now();
  ASSERT_TRUE(ReturnsAtOnce(EndTerminal)) << "the end waited on the stopped terminal";
  // A few hundred ms, with room for a loaded machine.
  EXPECT_LT(Clock::now() - began, std::chrono::seconds(5));
}

}  // namespace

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
  terminal.changed.notify_all();
  return answer;
}
