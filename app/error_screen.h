// The four lines of advice shown when the port cannot be opened.
#pragma once
#include <string>

// Prints the screen at the text cursor; port_head is the port text up to and
// including its first colon, or empty.
void PrintErrorScreen(const std::string& port_head);
