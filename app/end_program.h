// The one way the program ends.
#pragma once

#include "serial/serial_options.h"

// The application's open port, from a successful open until it is closed.
extern SerialOptions* open_port;

// Closes the open port, if any, and forgets it.
void CloseOpenPort();

// Closes the window (leaving full screen, restoring the screen saver), closes
// a port still open, and ends the process with the status.
[[noreturn]] void EndProgram(int status);
