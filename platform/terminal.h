// The user's terminal: the one way the program reaches the user who started
// it, besides the window. app/ and the backends write to it only here.
// ShowOnTerminal and TellUser never wait on the terminal: a writer thread of
// the terminal core's own writes, and what a terminal that stopped reading cannot take
// in time is left out (terminal/terminal_backend.h).
#pragma once
#include <string>

// Shows what the board sent on standard output, when that was a terminal as
// the program started; otherwise nothing. The text is the board's bytes as
// they come, in whole pieces (never half a UTF-8 character): LF, CR and TAB
// act as they do on a serial terminal, every other control byte is shown as
// \xNN, and nothing is added, so a piece may end in the middle of a line.
// Pieces the terminal could not take are left out whole, and once it takes
// output again a line of the program's own, on a fresh line, says how many
// bytes were left out there.
void ShowOnTerminal(const std::string& text);

// Writes one line, every control byte escaped, and a line end where the user
// who started the program reads: stderr; on Windows, when no stderr was
// handed over, the console of the program that started it, and nowhere when
// there is none (Explorer).
void TellUser(const std::string& line);

// Writes one line, every control byte escaped, and a line end on standard
// output, for the answers to --list, --help and --version; on Windows, when
// no standard output was handed over, the console of the program that
// started it, and nowhere when there is none. It waits as long as the
// terminal does: the answers come before the window and any pass.
void AnswerUser(const std::string& line);

// As the program ends: waits until what ShowOnTerminal and TellUser were
// handed has been written, but no more than a few hundred ms. A terminal
// that takes nothing never holds the end. It also runs by itself at exit,
// however the program ends.
void EndTerminal();
