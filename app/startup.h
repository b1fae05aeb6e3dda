// Start-up: the window, the configuration line and the port.
#pragma once

#include "app/app_state.h"

constexpr int ERROR_PAUSE_MS = 10000;

// Returns only with the port open (state->open_port) and the window showing
// its black picture; otherwise shows the error screen, waits and ends the
// program.
void StartUp(AppState* state);
