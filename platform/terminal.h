// The user's terminal: the one way the program reaches the user who started
// it, besides the window. app/ and the backends write to it only here.
// ShowOnTerminal and TellUser never wait on the terminal: a writer thread of
// the terminal core's own writes, and what a terminal that stopped reading
// cannot take in time is left out (terminal/terminal_backend.h).
#pragma once
#include <string>

// Shows what the board sent on standard output, when that was a terminal as
// the program started; otherwise nothing. The text is the board's bytes as
// they come; the caller hands over whole pieces (never half a UTF-8
// character or half a colour sequence). LF, CR, TAB and BS act as they do on
// a serial terminal, colour sequences (ESC [ digits and semicolons m) pass,
// every other control byte is shown as \xNN, and nothing is added, so a
// piece may end in the middle of a line. When the terminal takes less than
// the board says, the oldest pieces are left out whole, so that it shows what
// the board says now; a line of the program's own, on a fresh line, says how
// many of the board's bytes were left out there. The colour is put back
// before each line of the program's own.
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
// handed has been written, but no more than a few hundred ms in all, however
// often it is called. A terminal that takes nothing never holds the end. The
// board's text then ends with the colour put back and, when it stopped in
// the middle of a line, a line end. It also runs by itself at exit, however
// the program ends.
void EndTerminal();
