// The four lines of advice shown when the port cannot be opened, and below
// them what the user needs next: why, and the boards there are.
#pragma once
#include <string>
#include <vector>

#include "platform/ports.h"

// Prints the screen at the text cursor; port_head is the port text up to and
// including its first colon, or empty.
void PrintErrorScreen(const std::string& port_head);

// Below the four rows, which it never moves: an empty row, the short reason
// (" ttyACM5: no such port"), over as many rows as it takes and with a row
// of its own after each line end in it, then " Boards here:" (" Ports
// here:" when not every port is a USB device) and a row for each port
// (" ttyACM0  Arduino Uno"), or " No serial ports found". Each port's row is cut to the 40 columns;
// a control byte in any row is shown as "?"; rows that would not fit above the last row are left
// out, so the screen never scrolls.
void PrintErrorDetails(const std::string& reason, const std::vector<FoundPort>& ports);
