// The one way the program ends.
#pragma once

#include "app/app_state.h"

// Shows what its board said that is still held, then closes the open port,
// if any, and forgets it.
void CloseOpenPort(AppState* state);

// Closes the window (leaving full screen, restoring the screen saver), closes
// a port still open, and ends the process with the status.
[[noreturn]] void EndProgram(AppState* state, int status);
