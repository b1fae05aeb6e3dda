// PlayBell for tests: counts the rings and lets a test look on while one rings.
#pragma once
#include <functional>

extern int fake_bell_rings;
extern std::function<void()> on_fake_bell;  // called on each ring, if set

// No rings counted, no hook.
void ResetFakeBell();
