// hoverlink: the mouse pointer over a square, as High and Low on a serial line.
#include "app/app_state.h"
#include "app/command_line.h"
#include "app/monitor.h"
#include "app/startup.h"

int main(int argc, char** argv) {
  if (AnswerCommandLine(argc, argv)) return 0;
  // Static, so that the port is closed even on an exit() that does not come
  // through EndProgram; its destructor runs after the window's exit handler,
  // which is registered later.
  static AppState state;
  StartUp(&state);
  for (;;) MonitorPass(&state);
}
