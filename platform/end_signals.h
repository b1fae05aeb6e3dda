// The signals that ask a program to end: SIGINT, SIGTERM, SIGHUP (the
// terminal that started it went away) and SIGQUIT. The window takes each as
// its close command, so the program ends the usual way, with status 0.
#pragma once

// Installs the handlers; each marks the signal and wakes the window thread.
void CatchEndSignals();
// True once after one or more of the signals came.
bool TakeEndSignal();
