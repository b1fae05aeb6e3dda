// The user's terminal: the one way the program reaches the user who started
// it, besides the window. app/ and the backends write to it only here.
#pragma once
#include <string>

// Shows what the board sent on standard output, when that was a terminal as
// the program started; otherwise nothing. The text is the board's bytes as
// they come, in whole pieces (never half a UTF-8 character): LF, CR and TAB
// act as they do on a serial terminal, every other control byte is shown as
// \xNN, and nothing is added, so a piece may end in the middle of a line.
void ShowOnTerminal(const std::string& text);

// Writes one line, every control byte escaped, and a line end where the user
// who started the program reads: stderr; on Windows, when no stderr was
// handed over, the console of the program that started it, and nowhere when
// there is none (Explorer).
void TellUser(const std::string& line);

// Writes one line, every control byte escaped, and a line end on standard
// output, for the answers to --list, --help and --version; on Windows, when
// no standard output was handed over, the console of the program that
// started it, and nowhere when there is none.
void AnswerUser(const std::string& line);
