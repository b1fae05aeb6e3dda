// The POSIX terminal backend's answers to the command line, written on the
// caller's own thread into a pipe (hoverlink --list | head -1).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/terminal/terminal_backend.h"

namespace {

bool PipeBlocked() {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, SIGPIPE) == 1;
}

bool PipePending() {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE) == 1;
}

// Standard output is the write end of a pipe while it lives.
class AnswersIntoAPipe : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(ends_), 0);
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    ASSERT_GE(saved_, 0);
    ASSERT_EQ(dup2(ends_[1], STDOUT_FILENO), STDOUT_FILENO);
    close(ends_[1]);
  }
  void TearDown() override {
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    if (ends_[0] >= 0) close(ends_[0]);
  }
  int ends_[2] = {-1, -1};
  int saved_ = -1;
};

TEST_F(AnswersIntoAPipe, AReaderGoneIsToldAndTheCallersSignalsAreLeftAsTheyWere) {
  ASSERT_FALSE(PipeBlocked());
  const std::string answer = "hoverlink 1.2.0\n";
  EXPECT_EQ(TerminalWriteBytes(TERMINAL_ANSWERS, answer.data(), answer.size()), TERMINAL_WRITTEN);
  char got[64] = {};
  EXPECT_EQ(read(ends_[0], got, sizeof got), static_cast<ssize_t>(answer.size()));
  EXPECT_EQ(std::string(got), answer);
  EXPECT_FALSE(PipeBlocked()) << "an answer left SIGPIPE blocked";

  close(ends_[0]);
  ends_[0] = -1;
  // Without the block this would end the test program.
  EXPECT_EQ(TerminalWriteBytes(TERMINAL_ANSWERS, answer.data(), answer.size()), TERMINAL_GONE);
  EXPECT_FALSE(PipeBlocked()) << "an answer to no reader left SIGPIPE blocked";
  EXPECT_FALSE(PipePending()) << "the SIGPIPE the write raised was left to come";
}

}  // namespace
