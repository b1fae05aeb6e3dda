// Why the serial port would not open, told to the user who started the
// program, beside the error screen.
#pragma once
#include <string>

// A first line for hoverlink.ini that names a port, in the platform's terms.
extern const char PORT_LINE_EXAMPLE[];

// One short line, without a line end, about the last port open that failed
// (CommOpen): the device path tried, the system's reason and what may help
// (the serial ports there are, the group to join, the program holding the
// port). Empty when no open has failed.
std::string PortFailureLine();

// The same in a few words, for the error screen: the port as hoverlink.ini
// names it and what is wrong ("ttyACM5: no such port"), and, after a line
// end that starts a row of its own, the fix where there is one in so few
// words ("join group dialout and log in again"). Empty when no open has
// failed.
std::string PortFailureShort();

// Why the last port that opened refused its line settings, in a few words,
// when the system says more than that it refused them ("this system cannot
// set 250000 baud"). Empty otherwise.
std::string LineSettingsRefusal();
