// Ending the process.
#pragma once

// The status the program ends with on every path, a lost window included.
constexpr int EXIT_STATUS = 0;

// Ends the process at once with the status; does not return.
[[noreturn]] void EndProcess(int status);
