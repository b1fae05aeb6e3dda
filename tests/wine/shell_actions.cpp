// The shell's window commands for the Wine tests: what a taskbar, Alt+Tab or
// a window's buttons do to the hoverlink window, one command a line on stdin,
// "done" (or "no window") on stdout after each.
//   minimize, restore, maximize: WM_SYSCOMMAND posted, as the buttons do
//   taskbar: a taskbar button's click (SC_RESTORE sent to a minimised window,
//            else activation)
//   show-restore: ShowWindow(SW_RESTORE), as a pager that restores and
//                 activates at once
//   foreground: SetForegroundWindow
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

bool Do(HWND hwnd, const char* command) {
  if (std::strcmp(command, "minimize") == 0)
    return PostMessageA(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  if (std::strcmp(command, "restore") == 0) return PostMessageA(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  if (std::strcmp(command, "maximize") == 0)
    return PostMessageA(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  if (std::strcmp(command, "taskbar") == 0) {
    if (IsIconic(hwnd)) {
      SendMessageA(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
      return true;
    }
    return SetForegroundWindow(hwnd);
  }
  if (std::strcmp(command, "show-restore") == 0) {
    ShowWindow(hwnd, SW_RESTORE);
    return true;
  }
  if (std::strcmp(command, "foreground") == 0) return SetForegroundWindow(hwnd);
  return false;
}

}  // namespace

int main() {
  char line[256];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    line[std::strcspn(line, "\r\n")] = 0;
    HWND hwnd = FindWindowA("HoverlinkWindow", nullptr);
    const char* answer = hwnd == nullptr ? "no window" : Do(hwnd, line) ? "done" : "failed";
    std::printf("%s\n", answer);
    std::fflush(stdout);
  }
  return 0;
}
