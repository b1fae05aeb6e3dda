// The portable terminal core: ShowOnTerminal, TellUser and EndTerminal over
// a bounded queue that one writer thread empties into the backend, and
// AnswerUser, which writes at once. The program's thread only escapes, takes
// the lock for a moment and goes on; the writer alone waits on the terminal.
// The board's text is live: when the terminal lags, its oldest pieces are
// left out, so the terminal shows what the board says now. What is left out
// is counted, and the writer says how much where it was, once the terminal
// takes output again. No line of the program's own is painted by the board's
// colour, and the board's text ends on a line of its own.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/clock.h"
#include "platform/terminal.h"
#include "platform/terminal/terminal_backend.h"
#include "platform/terminal/terminal_text.h"

namespace {

constexpr char COLOUR_RESET[] = "\x1b[0m";

enum PieceKind {
  PIECE_TEXT,  // bytes to write
  PIECE_LEFT_OUT,  // the place of a run of pieces left out
  PIECE_END,  // the program ends: the board's text closed off
};

// What a piece of the board's text leaves the terminal's colour as.
enum Colour { COLOUR_AS_IT_WAS, COLOUR_SET, COLOUR_PLAIN };

struct Piece {
  TerminalStream stream;
  PieceKind kind;
  std::string bytes;  // escaped, as written
  size_t caller_bytes;  // as handed over: what a note counts
  double queued_at;
  Colour colour;
};

struct TerminalCore {
  std::mutex lock;
  std::condition_variable work;  // a piece was queued
  std::condition_variable idle;  // the queue is empty and nothing is being written
  std::deque<Piece> pieces;
  size_t queued_bytes = 0;
  bool writing = false;
  bool writer_started = false;
  bool ending = false;
  std::chrono::steady_clock::time_point end_by;  // once ending
};

// Made once and never torn down: a writer still blocked in a write as the
// program ends must not find it destroyed under it by the static destructors.
TerminalCore& Core() {
  static TerminalCore* core = new TerminalCore;
  return *core;
}

// The last colour sequence in escaped text, as the terminal is left by it.
Colour ColourAfter(const std::string& bytes) {
  size_t last = bytes.rfind('\x1b');
  if (last == std::string::npos) return COLOUR_AS_IT_WAS;
  size_t end = last + ColourSequenceLength(bytes, last);
  for (size_t i = last + 2; i + 1 < end; ++i) {
    if (bytes[i] != '0' && bytes[i] != ';') return COLOUR_SET;
  }
  return COLOUR_PLAIN;
}

// Leaves out the oldest piece of the board's text, if it was queued before
// stale_before, merging its count into the place of those left out just
// before it. False when there is no such piece.
bool LeaveOutOldest(TerminalCore& core, double stale_before) {
  Piece* place = nullptr;
  for (auto piece = core.pieces.begin(); piece != core.pieces.end(); ++piece) {
    if (piece->stream != TERMINAL_BOARD_TEXT) continue;
    if (piece->kind == PIECE_LEFT_OUT) {
      place = &*piece;
    } else if (piece->kind == PIECE_TEXT) {
      if (piece->queued_at >= stale_before) return false;
      core.queued_bytes -= piece->bytes.size();
      if (place != nullptr) {
        place->caller_bytes += piece->caller_bytes;
        core.pieces.erase(piece);
      } else {
        piece->kind = PIECE_LEFT_OUT;
        piece->bytes.clear();
      }
      return true;
    }
  }
  return false;
}

// The writer's own; no other thread touches these.
size_t left_out[TERMINAL_STREAMS] = {};  // not told yet, for the queued streams
bool board_at_line_start = true;
bool board_coloured = false;

// What closes off the board's text before a line of the program's own:
// the colour reset, and a line end where a line was left open.
std::string BoardClosed() {
  return std::string(board_coloured ? COLOUR_RESET : "") + (board_at_line_start ? "" : "\n");
}

TerminalWrite WriteBoard(const std::string& bytes, Colour colour) {
  TerminalWrite result = TerminalWriteBytes(TERMINAL_BOARD_TEXT, bytes.data(), bytes.size());
  if (result == TERMINAL_WRITTEN && !bytes.empty()) {
    board_at_line_start = bytes.back() == '\n';
    if (colour != COLOUR_AS_IT_WAS) board_coloured = colour == COLOUR_SET;
  }
  return result;
}

// Writes the note of what was left out, if any, before anything else goes to
// the stream: WRITTEN when there was none to write, or it went out.
TerminalWrite NoteLeftOut(TerminalStream stream) {
  if (left_out[stream] == 0) return TERMINAL_WRITTEN;
  std::string note = "hoverlink: " + std::to_string(left_out[stream]) +
                     " bytes left out here: the terminal did not take them\n";
  TerminalWrite result = stream == TERMINAL_BOARD_TEXT
                             ? WriteBoard(BoardClosed() + note, COLOUR_PLAIN)
                             : TerminalWriteBytes(stream, note.data(), note.size());
  if (result != TERMINAL_HELD) left_out[stream] = 0;  // told, or no one left to tell
  return result;
}

void Write(const Piece& piece) {
  TerminalStream stream = piece.stream;
  if (piece.kind == PIECE_END) {
    NoteLeftOut(TERMINAL_USER_LINES);
    if (NoteLeftOut(TERMINAL_BOARD_TEXT) != TERMINAL_WRITTEN) return;
    std::string closed = BoardClosed();
    if (!closed.empty()) WriteBoard(closed, COLOUR_PLAIN);
    return;
  }
  if (piece.kind == PIECE_LEFT_OUT) {
    left_out[stream] += piece.caller_bytes;
    NoteLeftOut(stream);
    return;
  }
  // The user's lines share the terminal with the board's text.
  if (stream == TERMINAL_USER_LINES && board_coloured) WriteBoard(COLOUR_RESET, COLOUR_PLAIN);
  TerminalWrite result = NoteLeftOut(stream);
  if (result == TERMINAL_WRITTEN) {
    result = stream == TERMINAL_BOARD_TEXT
                 ? WriteBoard(piece.bytes, piece.colour)
                 : TerminalWriteBytes(stream, piece.bytes.data(), piece.bytes.size());
  }
  if (result == TERMINAL_HELD) left_out[stream] += piece.caller_bytes;
}

void WriterRuns() {
  TerminalWriterStarts();
  TerminalCore& core = Core();
  std::unique_lock<std::mutex> hold(core.lock);
  for (;;) {
    core.work.wait(hold, [&core] { return !core.pieces.empty(); });
    // The pieces of one stream queued one after another go out in one write.
    Piece piece = std::move(core.pieces.front());
    core.pieces.pop_front();
    while (piece.kind == PIECE_TEXT && !core.pieces.empty()) {
      Piece& next = core.pieces.front();
      if (next.stream != piece.stream || next.kind != PIECE_TEXT ||
          piece.bytes.size() + next.bytes.size() > TERMINAL_WRITE_BYTES) {
        break;
      }
      piece.bytes += next.bytes;
      piece.caller_bytes += next.caller_bytes;
      if (next.colour != COLOUR_AS_IT_WAS) piece.colour = next.colour;
      core.pieces.pop_front();
    }
    core.queued_bytes -= piece.bytes.size();
    core.writing = true;
    hold.unlock();
    Write(piece);
    hold.lock();
    core.writing = false;
    if (core.pieces.empty()) core.idle.notify_all();
  }
}

// With the core's lock held: the writer runs from the first piece on.
bool WriterStarted(TerminalCore& core) {
  if (core.writer_started) return true;
  try {
    std::thread(WriterRuns).detach();
  } catch (const std::system_error&) {
    return false;  // no thread to write with: nothing can be shown
  }
  core.writer_started = true;
  // Whichever way the program ends (a return from main, an exit() of a
  // library's), what was queued gets its bounded time to go out.
  std::atexit(EndTerminal);
  return true;
}

void Queue(TerminalStream stream, std::string bytes, size_t caller_bytes) {
  TerminalCore& core = Core();
  std::lock_guard<std::mutex> hold(core.lock);
  if (!WriterStarted(core)) return;
  double now = MonotonicSeconds();
  if (stream == TERMINAL_BOARD_TEXT) {
    // The queue holds the last second or so of the board's talk: once the
    // board goes quiet, its last words are still there to show.
    while (LeaveOutOldest(core, now - TERMINAL_QUEUE_AGE_S)) {
    }
    while (core.queued_bytes + bytes.size() > TERMINAL_QUEUE_BYTES &&
           LeaveOutOldest(core, std::numeric_limits<double>::infinity())) {
    }
  }
  if (core.queued_bytes + bytes.size() > TERMINAL_QUEUE_BYTES) {
    // Runs left out one after another count as one place.
    if (!core.pieces.empty() && core.pieces.back().kind == PIECE_LEFT_OUT &&
        core.pieces.back().stream == stream) {
      core.pieces.back().caller_bytes += caller_bytes;
    } else {
      core.pieces.push_back({stream, PIECE_LEFT_OUT, "", caller_bytes, 0, COLOUR_AS_IT_WAS});
    }
  } else {
    core.queued_bytes += bytes.size();
    Colour colour = stream == TERMINAL_BOARD_TEXT ? ColourAfter(bytes) : COLOUR_AS_IT_WAS;
    core.pieces.push_back({stream, PIECE_TEXT, std::move(bytes), caller_bytes, now, colour});
  }
  core.work.notify_one();
}

}  // namespace

void ShowOnTerminal(const std::string& text) {
  if (text.empty() || !TerminalFound(TERMINAL_BOARD_TEXT)) return;
  Queue(TERMINAL_BOARD_TEXT, TerminalSafeText(text), text.size());
}

void TellUser(const std::string& line) {
  if (line.empty() || !TerminalFound(TERMINAL_USER_LINES)) return;
  Queue(TERMINAL_USER_LINES, TerminalSafe(line) + "\n", line.size() + 1);
}

void AnswerUser(const std::string& line) {
  if (!TerminalFound(TERMINAL_ANSWERS)) return;
  std::string text = TerminalSafe(line) + "\n";
  TerminalWriteBytes(TERMINAL_ANSWERS, text.data(), text.size());
}

void EndTerminal() {
  TerminalCore& core = Core();
  std::unique_lock<std::mutex> hold(core.lock);
  if (!core.writer_started) return;
  // However often the end is asked for (the program's own end, then the
  // exit's), it waits once.
  if (!core.ending) {
    core.ending = true;
    core.end_by =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(TERMINAL_END_WAIT_MS);
    core.pieces.push_back({TERMINAL_BOARD_TEXT, PIECE_END, "", 0, 0, COLOUR_AS_IT_WAS});
    core.work.notify_one();
  }
  core.idle.wait_until(hold, core.end_by, [&core] { return core.pieces.empty() && !core.writing; });
}
