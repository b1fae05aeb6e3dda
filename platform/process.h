// Ending the process, and the terminal it was started from.
#pragma once
#include <string>

// The status the program ends with on every path, a lost window included.
constexpr int EXIT_STATUS = 0;

// Ends the process at once with the status; does not return.
[[noreturn]] void EndProcess(int status);

// Shows one line, control bytes escaped as in the line that says why a port
// would not open, and a line end, on standard output when that was a
// terminal as the program started; otherwise nothing. On POSIX it drops the
// line rather than wait for a terminal that takes nothing (one stopped with
// Ctrl+S, say).
void ShowOnTerminal(const std::string& line);

// The standard streams: on POSIX, each of descriptors 0, 1 and 2 that the
// program was started without is /dev/null before main, and before any
// other static initialiser of the program, runs (process_posix.cpp). So no
// descriptor opened later (the window's wake-up, the X connection, the port)
// takes a stream's number and gets what is written to that stream. Windows
// never gives a new handle a standard stream's place.
