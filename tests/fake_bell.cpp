/*
 * Keeps rings and present requests in globals a test can read; a cancel clears only the flag, so
 * the count still shows how many presents were asked for.
 */
#include "tests/fake_bell.h"

#include "platform/window/window_backend.h"

int fake_bell_rings = 0;
std::function<void()> on_fake_bell;
bool fake_present_asked = false;
int fake_presents_asked = 0;

void ResetFakeBell() {
  fake_bell_rings = 0;
  on_fake_bell = nullptr;
  fake_present_asked = false;
  fake_presents_asked = 0;
}

void SchedulePresent() {
  fake_present_asked = true;
  ++fake_presents_asked;
}

void CancelPresent() { fake_present_asked = false; }

void PlayBell() {
  ++fake_bell_rings;
  if (on_fake_bell) on_fake_bell();
}
