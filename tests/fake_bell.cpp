#include "tests/fake_bell.h"

#include "platform/window_core.h"

int fake_bell_rings = 0;
std::function<void()> on_fake_bell;

void ResetFakeBell() {
  fake_bell_rings = 0;
  on_fake_bell = nullptr;
}

// No window thread to wake in the tests.
void WakeWindow() {}

void PlayBell() {
  ++fake_bell_rings;
  if (on_fake_bell) on_fake_bell();
}
