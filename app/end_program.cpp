/*
 * Shuts down in a fixed order: window, held board text, port, and the process last.
 */
#include "app/end_program.h"

#include <utility>

#include "app/board_replies.h"
#include "platform/process.h"
#include "platform/window.h"
#include "serial/serial_port.h"

void CloseOpenPort(AppState* state) {
  ShowHeldBoardReplies(&state->board_replies);
  CloseSerialDevice(std::move(state->open_port));
}

void EndProgram(AppState* state, int status) {
  CloseWindow();
  // Must come before EndProcess, after which nothing here runs.
  CloseOpenPort(state);
  EndProcess(status);
}
