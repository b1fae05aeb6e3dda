// PlayBell for tests: counts the rings and lets a test look on while one rings.
// Also the backend's present requests, as a flag and a count, and a pointer
// that needs no look.
#pragma once
#include <functional>

extern int fake_bell_rings;
extern std::function<void()> on_fake_bell;  // called on each ring, if set
extern bool fake_present_asked;  // SchedulePresent called, CancelPresent not since
extern int fake_presents_asked;  // SchedulePresent calls

// No rings counted, no hook, no present asked for.
void ResetFakeBell();
