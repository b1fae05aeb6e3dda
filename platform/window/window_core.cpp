// The core's one state, its reset, and the two texts it gives a backend: the
// no-window line and the window title.
#include <algorithm>
#include "platform/terminal.h"
#include "platform/window/window_core_state.h"

// Equal key_head and key_tail mean an empty ring. The pixels start as zeros, not TEXT_BACKGROUND,
// until CoreReset fills them. The zone starts as the whole picture, its corners inclusive.
WindowCore window_core{.lock = {},
                       .pixels = {},
                       .changed_first_row = -1,
                       .changed_last_row = -1,
                       .cursor_row = 1,
                       .cursor_column = 1,
                       .keys = {},
                       .key_head = 0,
                       .key_tail = 0,
                       .key_hit = false,
                       .pointer_reportable = false,
                       .pointer_x = -1,
                       .pointer_y = -1,
                       .zone_left = 0,
                       .zone_top = 0,
                       .zone_right = WINDOW_WIDTH - 1,
                       .zone_bottom = WINDOW_HEIGHT - 1};

// Holds the lock throughout, so no other thread that takes it sees a half-reset state. The pointer
// zone is left as it was, so one set earlier outlasts the reset.
void CoreReset() {
  std::lock_guard<std::mutex> hold(window_core.lock);
  std::fill_n(window_core.pixels, WINDOW_WIDTH * WINDOW_HEIGHT, TEXT_BACKGROUND);
  CoreRowsRewritten(0, WINDOW_HEIGHT - 1);
  CoreResetPresents();
  window_core.cursor_row = 1;
  window_core.cursor_column = 1;
  for (std::string& key : window_core.keys) key.clear();
  window_core.key_head = 0;
  window_core.key_tail = 0;
  window_core.key_hit = false;
  window_core.pointer_reportable = false;
  window_core.pointer_x = -1;
  window_core.pointer_y = -1;
}

void CoreReportNoWindow(const std::string& program, const std::string& reason) {
  // A window system may fail without saying why; the line still gives one.
  TellUser(program +
           ": no window: " + (reason.empty() ? "the window system gave no reason" : reason));
  // CorePushKey takes the lock itself, and std::mutex is not recursive, so this function must be
  // called without it.
  CorePushKey(CLOSE_KEY);
}

std::string WindowTitle(const std::string& executable_path) {
  size_t separator = executable_path.find_last_of("/\\");
  std::string name =
      separator == std::string::npos ? executable_path : executable_path.substr(separator + 1);
  // Searched only after the directory is gone, so a dot in a folder name cuts nothing: my.dir/tool
  // gives tool, dir/tool.v2.exe gives tool.v2, and a name such as .tool gives an empty title.
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}
