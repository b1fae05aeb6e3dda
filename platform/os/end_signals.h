// The signals that ask a program to end: SIGINT, SIGTERM, SIGHUP (the
// terminal that started it went away) and SIGQUIT. The window takes each as
// its close command, so the program ends the usual way, with status 0.
#pragma once

// Installs the handlers; each marks the signal and calls wake, which must be
// safe in a signal handler, to wake the window thread.
void CatchEndSignals(void (*wake)());
// True once after one or more of the signals came.
bool TakeEndSignal();
