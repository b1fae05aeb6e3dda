// Ending the process.
#pragma once

// Ends the process at once with the status; does not return.
[[noreturn]] void EndProcess(int status);
