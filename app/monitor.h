// The hover monitor loop: pointer in the square means High on the line.
#pragma once
#include <cstdint>

#include "app/app_state.h"
#include "app/square.h"

constexpr char MESSAGE_PREFIX[] = "\b\b\b\b";  // ahead of each state word
constexpr int32_t PASS_PAUSE_MS = 100;

// -1 when the point lies strictly inside the square, else 0.
int32_t IsInsideBox(int32_t x, int32_t y);

// One pass: sample the pointer, tell the board of a change (not while its
// port is held), take what the board has sent, redraw the square, end the
// program on a key, tend a lost port, pause.
void MonitorPass(AppState* state);
