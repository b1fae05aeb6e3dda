// The seam between the portable terminal core (terminal_core.cpp: the queue,
// the writer thread, the escaping and the note of what was left out) and a
// terminal backend (terminal_posix.cpp, terminal_win32.cpp). A backend only
// finds where each stream goes and writes bytes there. TerminalFound is asked
// on the program's thread, and never changes. TerminalWriteBytes is called on
// the core's writer thread, but for the answers to the command line, which
// come before the window and any pass, and which the program's thread writes
// itself, waiting as long as it takes.
#pragma once
#include <cstddef>

// The streams of platform/terminal.h.
enum TerminalStream {
  TERMINAL_BOARD_TEXT = 0,  // ShowOnTerminal's: standard output
  TERMINAL_USER_LINES = 1,  // TellUser's: standard error
  TERMINAL_ANSWERS = 2,  // AnswerUser's: standard output, also a pipe or a file
  TERMINAL_STREAMS = 3,  // how many there are
};

// What a write came to.
enum TerminalWrite {
  TERMINAL_WRITTEN,  // every byte was taken
  TERMINAL_HELD,  // the terminal may not be written now: counted as left out
  TERMINAL_GONE,  // there is no one there any more: dropped, nobody to tell
};

// A backend's checklist ----------------------------------------------------------
// What every backend does. Each backend's header comment lists these rows by
// name, marked [x] done, [ ] not yet or [-] no such thing on its system.
//   found at start: where each stream goes is settled before main, from what
//     the program was started with, so that a port or a window opened later
//     on a standard stream's number is never taken for the terminal. The
//     board's text goes only to a terminal; the user's lines and the
//     answers go to whatever the program was handed (a file, a pipe), or
//     the terminal it was started from.
//   a stopped terminal: TerminalWriteBytes may wait as long as the terminal
//     does (a reader that stopped, a paused console): it waits on the writer
//     thread only. It writes every byte before it returns, or answers GONE.
//   a background job: a job the shell put in the background, on a terminal
//     set to stop such jobs' output (stty tostop), is never stopped: the
//     write answers HELD, and the job is never sent SIGTTOU.
//   gone: a terminal hung up or a pipe with no reader answers GONE, at once,
//     every time; the program is never ended by it (SIGPIPE), on the writer
//     thread nor on the program's, whose answers may go to a pipe that
//     closes (hoverlink --help | head -1).
//   colour: the board's text holds colour sequences (ESC [ digits and
//     semicolons m) as the only raw ESC bytes; a terminal that cannot show
//     colour gets the text without them.
//   console control: while the program is attached to a console that is not
//     its own, Ctrl+C and Ctrl+Break there never end it, and the console's
//     closing ends it as the close command does.

// A backend implements -----------------------------------------------------------

// True when the stream has somewhere to go (found at start). The answer
// never changes during the run.
bool TerminalFound(TerminalStream stream);

// Called once on the writer thread, before its first write: what the thread
// needs of its own (on POSIX, the signals a write must never raise).
void TerminalWriterStarts();

// Writes size bytes to the stream, all of them, waiting as long as it takes;
// LF is the line end, and a backend whose terminal wants another writes that.
TerminalWrite TerminalWriteBytes(TerminalStream stream, const char* bytes, size_t size);

// The core's terms ----------------------------------------------------------------

// What the program hands the writer and it has not written yet may take up
// this much. The board's text is live: its oldest pieces give way to a new
// one, and so do those queued more than TERMINAL_QUEUE_AGE_S before it; what
// the program says itself is left out when it does not fit. What is left out is counted in the
// caller's bytes, and a note says how many at the place where they were.
constexpr size_t TERMINAL_QUEUE_BYTES = 65536;
constexpr double TERMINAL_QUEUE_AGE_S = 1.0;

// The most one write hands the backend, so that a slow terminal is never
// handed text older than a moment by the time it takes the last of it.
constexpr size_t TERMINAL_WRITE_BYTES = 4096;

// How long EndTerminal waits, at most, for the queue to be written, however
// often it is called.
constexpr int TERMINAL_END_WAIT_MS = 300;
