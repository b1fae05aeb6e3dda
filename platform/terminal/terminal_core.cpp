// The portable terminal core: ShowOnTerminal, TellUser and EndTerminal over
// a bounded queue that one writer thread empties into the backend, and
// AnswerUser, which writes at once. The
// program's thread only escapes, takes the lock for a moment and goes on;
// the writer alone waits on the terminal. What does not fit in the queue,
// and what the backend holds back, is counted, and the writer says how much
// once the terminal takes output again.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/terminal.h"
#include "platform/terminal/terminal_backend.h"
#include "platform/terminal/terminal_text.h"

namespace {

// Text to write, or (bytes empty) the place of a run of pieces left out.
struct Piece {
  TerminalStream stream;
  std::string bytes;
  size_t left_out;
};

struct TerminalCore {
  std::mutex lock;
  std::condition_variable work;  // a piece was queued
  std::condition_variable idle;  // the queue is empty and nothing is being written
  std::deque<Piece> pieces;
  size_t queued_bytes = 0;
  bool writing = false;
  bool writer_started = false;
};

// Made once and never torn down: a writer still blocked in a write as the
// program ends must not find it destroyed under it by the static destructors.
TerminalCore& Core() {
  static TerminalCore* core = new TerminalCore;
  return *core;
}

// The writer's own; no other thread touches these.
size_t left_out[TERMINAL_ANSWERS] = {0, 0};  // for the queued streams
bool board_text_at_line_start = true;

std::string LeftOutNote(TerminalStream stream) {
  std::string note = stream == TERMINAL_BOARD_TEXT && !board_text_at_line_start ? "\n" : "";
  return note + "hoverlink: " + std::to_string(left_out[stream]) +
         " bytes left out here: the terminal did not take them\n";
}

// Writes the note of what was left out, if any, before anything else goes to
// the stream: WRITTEN when there was none to write, or it went out.
TerminalWrite NoteLeftOut(TerminalStream stream) {
  if (left_out[stream] == 0) return TERMINAL_WRITTEN;
  std::string note = LeftOutNote(stream);
  TerminalWrite result = TerminalWriteBytes(stream, note.data(), note.size());
  if (result == TERMINAL_HELD) return result;
  left_out[stream] = 0;  // told, or no one left to tell
  if (result == TERMINAL_WRITTEN && stream == TERMINAL_BOARD_TEXT) board_text_at_line_start = true;
  return result;
}

void Write(const Piece& piece) {
  TerminalStream stream = piece.stream;
  if (piece.bytes.empty()) {
    left_out[stream] += piece.left_out;
    NoteLeftOut(stream);
    return;
  }
  TerminalWrite result = NoteLeftOut(stream);
  if (result == TERMINAL_WRITTEN) {
    result = TerminalWriteBytes(stream, piece.bytes.data(), piece.bytes.size());
  }
  if (result == TERMINAL_HELD) left_out[stream] += piece.bytes.size();
  if (result == TERMINAL_WRITTEN && stream == TERMINAL_BOARD_TEXT) {
    board_text_at_line_start = piece.bytes.back() == '\n';
  }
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
    while (!piece.bytes.empty() && !core.pieces.empty() &&
           core.pieces.front().stream == piece.stream && !core.pieces.front().bytes.empty()) {
      piece.bytes += core.pieces.front().bytes;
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

void Queue(TerminalStream stream, std::string bytes) {
  TerminalCore& core = Core();
  std::lock_guard<std::mutex> hold(core.lock);
  if (!core.writer_started) {
    try {
      std::thread(WriterRuns).detach();
    } catch (const std::system_error&) {
      return;  // no thread to write with: nothing can be shown
    }
    core.writer_started = true;
    // Whichever way the program ends (a return from main, an exit() of a
    // library's), what was queued gets its bounded time to go out.
    std::atexit(EndTerminal);
  }
  if (core.queued_bytes + bytes.size() > TERMINAL_QUEUE_BYTES) {
    // Runs left out one after another count as one place.
    if (!core.pieces.empty() && core.pieces.back().bytes.empty() &&
        core.pieces.back().stream == stream) {
      core.pieces.back().left_out += bytes.size();
    } else {
      core.pieces.push_back({stream, "", bytes.size()});
    }
  } else {
    core.queued_bytes += bytes.size();
    core.pieces.push_back({stream, std::move(bytes), 0});
  }
  core.work.notify_one();
}

}  // namespace

void ShowOnTerminal(const std::string& text) {
  if (text.empty() || !TerminalFound(TERMINAL_BOARD_TEXT)) return;
  Queue(TERMINAL_BOARD_TEXT, TerminalSafeText(text));
}

void TellUser(const std::string& line) {
  if (line.empty() || !TerminalFound(TERMINAL_USER_LINES)) return;
  Queue(TERMINAL_USER_LINES, TerminalSafe(line) + "\n");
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
  core.idle.wait_for(hold, std::chrono::milliseconds(TERMINAL_END_WAIT_MS),
                     [&core] { return core.pieces.empty() && !core.writing; });
}
