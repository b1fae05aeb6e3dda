// EndProcess for tests: instead of ending the test program it throws, so a
// test can watch the program end and read the status it ended with.
#pragma once

struct ProcessEnded {
  int status;
};
