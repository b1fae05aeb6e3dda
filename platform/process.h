// Ending the process, and the standard streams it was started with.
#pragma once
#include <string>

// The status the program ends with on every path, a lost window included.
constexpr int EXIT_STATUS = 0;

// Ends the process at once with the status; does not return.
[[noreturn]] void EndProcess(int status);

// The standard streams: on POSIX, each of descriptors 0, 1 and 2 that the
// program was started without is /dev/null before main, and before any
// other static initialiser of the program, runs (process_posix.cpp). So no
// descriptor opened later (the window's wake-up, the X connection, the port)
// takes a stream's number and gets what is written to that stream. Windows
// never gives a new handle a standard stream's place.
