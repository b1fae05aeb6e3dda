// Win32 window backend. Needs user32, gdi32 and kernel32, nothing else.
// Implemented: the window on a thread of its own that sleeps until a message
// comes or the core asks for a present (so not at all while the picture stays
// as it is), pointer and activation, typed and extended keys,
// the close command as the close key, maximise and Alt+Enter as a full-screen
// toggle (integer scale, centred), screen saver off while open, Beep for BEL.
// Missing: full screen keeps the display mode (a borderless window covers the
// monitor); a DPI change while the window is open is not followed.
#define NOMINMAX
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/window.h"
#include "platform/window_core.h"

namespace {

constexpr char CLASS_NAME[] = "HoverlinkWindow";
constexpr DWORD WINDOWED_STYLE =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD FULL_SCREEN_STYLE = WS_POPUP;
// While a modal loop (a drag, the window menu) runs the messages, the present
// timer is not waited on: a window timer presents meanwhile.
constexpr UINT_PTR MODAL_PRESENT_TIMER = 1;
constexpr UINT MODAL_PRESENT_INTERVAL_MS = 10;
// Posted by CloseWindow: the window thread destroys its window and ends.
constexpr UINT WM_CLOSE_REQUEST = WM_APP + 1;

// The main thread's side: written by OpenWindow and CloseWindow only.
HANDLE window_thread = nullptr;
HANDLE window_ready = nullptr;
// Set by the window thread before it signals window_ready; null when no window.
HWND window_handle = nullptr;
// Made by OpenWindow and kept for the process's life: an auto-reset event that
// the core sets when it wants a present, and the window thread waits on.
HANDLE present_wanted = nullptr;

// The window thread's side: touched on that thread only.
struct WindowState {
  bool active;  // activated and not minimised
  bool pointer_in_client;
  bool tracking_leave;  // a WM_MOUSELEAVE has been asked for
  int client_x;  // last pointer position in client pixels
  int client_y;
  bool full_screen;
  RECT windowed_rect;  // where to go back to from full screen
  int scale;  // screen pixels per picture pixel
  int offset_x;  // client position of the picture's top-left pixel
  int offset_y;
  bool screen_saver_switched_off;
};
WindowState state{};
uint32_t frame[WINDOW_WIDTH * WINDOW_HEIGHT];  // the picture as last presented

std::atomic<int> bells_waiting{0};

// Without this a scaled desktop would stretch the 320 pixels blurrily; looked
// up at run time because systems before Vista lack it.
void DeclareDpiAware() {
  using SetAwareFunction = BOOL(WINAPI*)();
  HMODULE user32 = GetModuleHandleA("user32.dll");
  if (user32 == nullptr) return;
  FARPROC found = GetProcAddress(user32, "SetProcessDPIAware");
  if (found == nullptr) return;
  reinterpret_cast<SetAwareFunction>(reinterpret_cast<void (*)()>(found))();
}

void SwitchOffScreenSaver() {
  BOOL saver_active = FALSE;
  if (!SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &saver_active, 0)) return;
  // Not written to the user's profile, so after a crash the saver comes back
  // at the next logon at the latest.
  if (saver_active && SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0)) {
    state.screen_saver_switched_off = true;
  }
}

void RestoreScreenSaver() {
  if (!state.screen_saver_switched_off) return;
  SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
  state.screen_saver_switched_off = false;
}

// Where the picture lies in the client area: 1:1 at the origin in a window,
// the largest whole scale that fits, centred, in full screen.
void UpdateLayout(HWND hwnd) {
  state.scale = 1;
  state.offset_x = 0;
  state.offset_y = 0;
  RECT client;
  if (!state.full_screen || !GetClientRect(hwnd, &client)) return;
  int width = client.right - client.left;
  int height = client.bottom - client.top;
  int scale = std::min(width / WINDOW_WIDTH, height / WINDOW_HEIGHT);
  state.scale = scale < 1 ? 1 : scale;
  state.offset_x = (width - WINDOW_WIDTH * state.scale) / 2;
  state.offset_y = (height - WINDOW_HEIGHT * state.scale) / 2;
}

// Copies picture rows first to last (inclusive) from the frame to the screen.
void BlitRows(HDC dc, int first, int last) {
  int rows = last - first + 1;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = WINDOW_WIDTH;
  info.bmiHeader.biHeight = -rows;  // top-down, so row 0 of the bits is the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;  // 0xAARRGGBB is the DIB's own B, G, R, x order
  info.bmiHeader.biCompression = BI_RGB;
  const uint32_t* bits = frame + first * WINDOW_WIDTH;
  if (!state.full_screen) {
    SetDIBitsToDevice(dc, 0, first, WINDOW_WIDTH, rows, 0, 0, 0, rows, bits, &info,
                      DIB_RGB_COLORS);
    return;
  }
  SetStretchBltMode(dc, COLORONCOLOR);  // whole pixels, no smoothing
  StretchDIBits(dc, state.offset_x, state.offset_y + first * state.scale,
                WINDOW_WIDTH * state.scale, rows * state.scale, 0, 0, WINDOW_WIDTH, rows, bits,
                &info, DIB_RGB_COLORS, SRCCOPY);
}

// The black bands around the scaled picture in full screen.
void PaintBorders(HWND hwnd, HDC dc) {
  RECT client;
  if (!state.full_screen || !GetClientRect(hwnd, &client)) return;
  auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  int left = state.offset_x;
  int top = state.offset_y;
  int right = left + WINDOW_WIDTH * state.scale;
  int bottom = top + WINDOW_HEIGHT * state.scale;
  RECT bands[4] = {{client.left, client.top, client.right, top},
                   {client.left, bottom, client.right, client.bottom},
                   {client.left, top, left, bottom},
                   {right, top, client.right, bottom}};
  for (const RECT& band : bands) FillRect(dc, &band, black);
}

void PresentChangedRows(HWND hwnd) {
  int first = 0;
  int last = 0;
  if (!CoreTakeChangedRows(frame, &first, &last)) return;
  HDC dc = GetDC(hwnd);
  if (dc == nullptr) return;
  BlitRows(dc, first, last);
  ReleaseDC(hwnd, dc);
}

void PaintAll(HWND hwnd) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  if (dc == nullptr) return;
  int first = 0;
  int last = 0;
  CoreTakeChangedRows(frame, &first, &last);  // bring the frame up to date
  PaintBorders(hwnd, dc);
  BlitRows(dc, 0, WINDOW_HEIGHT - 1);
  EndPaint(hwnd, &paint);
}

void StartLeaveTracking(HWND hwnd) {
  if (state.tracking_leave) return;
  TRACKMOUSEEVENT track{};
  track.cbSize = sizeof track;
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = hwnd;
  state.tracking_leave = TrackMouseEvent(&track) != FALSE;
}

// Hands the core the pointer in picture pixels, or nothing when the window is
// inactive or minimised or the pointer is off the picture.
void ReportPointer(HWND hwnd) {
  bool reportable = state.active && state.pointer_in_client && !IsIconic(hwnd);
  int dx = state.client_x - state.offset_x;
  int dy = state.client_y - state.offset_y;
  if (dx < 0 || dy < 0 || dx >= WINDOW_WIDTH * state.scale || dy >= WINDOW_HEIGHT * state.scale) {
    reportable = false;
  }
  if (reportable) {
    CoreSetPointer(true, dx / state.scale, dy / state.scale);
  } else {
    CoreSetPointer(false, -1, -1);
  }
}

// Activation and layout changes bring no WM_MOUSEMOVE, so the pointer is
// looked up: a pointer resting over the picture counts again at once.
void TakeCursorPosition(HWND hwnd) {
  state.pointer_in_client = false;
  POINT screen;
  RECT client;
  if (!GetCursorPos(&screen) || !GetClientRect(hwnd, &client)) return;
  POINT inside = screen;
  if (!ScreenToClient(hwnd, &inside)) return;
  if (!PtInRect(&client, inside) || WindowFromPoint(screen) != hwnd) return;
  state.pointer_in_client = true;
  state.client_x = inside.x;
  state.client_y = inside.y;
  StartLeaveTracking(hwnd);
}

void SetFullScreen(HWND hwnd, bool full_screen) {
  if (state.full_screen == full_screen) return;
  if (full_screen) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetWindowRect(hwnd, &state.windowed_rect) ||
        !GetMonitorInfoA(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor)) {
      return;
    }
    const RECT& area = monitor.rcMonitor;
    state.full_screen = true;
    SetWindowLongPtrA(hwnd, GWL_STYLE, FULL_SCREEN_STYLE | WS_VISIBLE);
    SetWindowPos(hwnd, HWND_TOP, area.left, area.top, area.right - area.left,
                 area.bottom - area.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
  } else {
    const RECT& area = state.windowed_rect;
    state.full_screen = false;
    SetWindowLongPtrA(hwnd, GWL_STYLE, WINDOWED_STYLE | WS_VISIBLE);
    SetWindowPos(hwnd, HWND_TOP, area.left, area.top, area.right - area.left,
                 area.bottom - area.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
  }
  UpdateLayout(hwnd);
  InvalidateRect(hwnd, nullptr, FALSE);
  TakeCursorPosition(hwnd);
  ReportPointer(hwnd);
}

// The second byte of an extended key's entry: the key's set-1 scan code, from
// a fixed table so that it does not depend on what the keyboard driver sends.
// 0 for a key that gives no extended entry (F10 among them).
char ExtendedKeyCode(WPARAM virtual_key) {
  switch (virtual_key) {
    case VK_HOME: return 0x47;
    case VK_UP: return 0x48;
    case VK_PRIOR: return 0x49;
    case VK_LEFT: return 0x4B;
    case VK_RIGHT: return 0x4D;
    case VK_END: return 0x4F;
    case VK_DOWN: return 0x50;
    case VK_NEXT: return 0x51;
    case VK_INSERT: return 0x52;
    case VK_DELETE: return 0x53;
    case VK_F11: return 0x57;
    case VK_F12: return 0x58;
    default: break;
  }
  if (virtual_key >= VK_F1 && virtual_key <= VK_F9) {
    return static_cast<char>(0x3B + (virtual_key - VK_F1));
  }
  return 0;
}

void OnKeyDown(WPARAM virtual_key) {
  char code = ExtendedKeyCode(virtual_key);
  // Ctrl+Alt (AltGr) combinations arrive here rather than as system keys.
  if (code == 0 || GetKeyState(VK_MENU) < 0) return;
  CorePushKey(std::string{'\xFF', code});
}

// Keys held with Alt, and F10. Returns true when the key is used up here.
bool OnSystemKeyDown(HWND hwnd, WPARAM virtual_key, LPARAM flags) {
  bool alt_down = (flags & (1L << 29)) != 0;
  bool repeat = (flags & (1L << 30)) != 0;
  switch (virtual_key) {
    case VK_RETURN:
      if (alt_down && !repeat) SetFullScreen(hwnd, !state.full_screen);
      return true;
    case VK_F4:  // swallowed, so Alt+F4 never becomes the close command
    case VK_F10:  // swallowed, so it neither gives a key nor enters menu mode
      return true;
    default:
      return false;
  }
}

LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      PaintAll(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers every pixel
    case WM_TIMER:
      if (wparam == MODAL_PRESENT_TIMER) PresentChangedRows(hwnd);
      return 0;
    case WM_ENTERSIZEMOVE:
    case WM_ENTERMENULOOP:
      SetTimer(hwnd, MODAL_PRESENT_TIMER, MODAL_PRESENT_INTERVAL_MS, nullptr);
      break;
    case WM_EXITSIZEMOVE:
    case WM_EXITMENULOOP:
      KillTimer(hwnd, MODAL_PRESENT_TIMER);
      break;
    case WM_MOUSEMOVE:
      state.pointer_in_client = true;
      state.client_x = GET_X_LPARAM(lparam);
      state.client_y = GET_Y_LPARAM(lparam);
      StartLeaveTracking(hwnd);
      ReportPointer(hwnd);
      return 0;
    case WM_MOUSELEAVE:
      state.tracking_leave = false;
      state.pointer_in_client = false;
      ReportPointer(hwnd);
      return 0;
    case WM_ACTIVATE:
      state.active = LOWORD(wparam) != WA_INACTIVE && HIWORD(wparam) == 0;
      if (state.active) TakeCursorPosition(hwnd);
      ReportPointer(hwnd);
      break;  // the default gives the window the keyboard focus
    case WM_SIZE:
      UpdateLayout(hwnd);
      if (wparam != SIZE_MINIMIZED) TakeCursorPosition(hwnd);
      ReportPointer(hwnd);
      return 0;
    case WM_CHAR:
      CorePushKey(std::string(1, static_cast<char>(wparam)));
      return 0;
    case WM_KEYDOWN:
      OnKeyDown(wparam);
      return 0;
    case WM_SYSKEYDOWN:
      if (OnSystemKeyDown(hwnd, wparam, lparam)) return 0;
      break;
    case WM_SYSCHAR:
      // Alt+Space still opens the window menu; every other Alt key gives
      // nothing, not even the default beep.
      if (wparam == ' ') break;
      return 0;
    case WM_SYSCOMMAND:
      switch (wparam & 0xFFF0) {
        case SC_CLOSE:
          CorePushKey(CLOSE_KEY);
          return 0;
        case SC_MAXIMIZE:
          SetFullScreen(hwnd, !state.full_screen);
          return 0;
        case SC_KEYMENU:
          // Alt or F10 alone would enter menu mode and eat the keys after it.
          if (lparam != ' ') return 0;
          break;
        default:
          break;
      }
      break;
    case WM_CLOSE:  // also sent by other programs asking the window to close
      CorePushKey(CLOSE_KEY);
      return 0;
    case WM_CLOSE_REQUEST:
      SetFullScreen(hwnd, false);
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      KillTimer(hwnd, MODAL_PRESENT_TIMER);
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

HWND MakeWindow() {
  DeclareDpiAware();
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = WindowProcedure;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  window_class.hIconSm = window_class.hIcon;
  window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  window_class.lpszClassName = CLASS_NAME;
  if (!RegisterClassExA(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return nullptr;
  }

  RECT outer{0, 0, WINDOW_WIDTH, WINDOW_HEIGHT};
  AdjustWindowRectEx(&outer, WINDOWED_STYLE, FALSE, 0);
  int width = outer.right - outer.left;
  int height = outer.bottom - outer.top;
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  // Centred in the work area, but never with the title bar off its top or left.
  int x = std::max(work.left, work.left + (work.right - work.left - width) / 2);
  int y = std::max(work.top, work.top + (work.bottom - work.top - height) / 2);

  std::string title = WindowTitle(ExecutablePath());
  return CreateWindowExA(0, CLASS_NAME, title.c_str(), WINDOWED_STYLE, x, y, width, height,
                         nullptr, nullptr, instance, nullptr);
}

DWORD WINAPI WindowThread(LPVOID) {
  HWND hwnd = MakeWindow();
  if (hwnd == nullptr) {
    std::fprintf(stderr, "hoverlink: no window can be made (error %lu)\n",
                 static_cast<unsigned long>(GetLastError()));
    CorePushKey(CLOSE_KEY);
    SetEvent(window_ready);
    return 0;
  }
  UpdateLayout(hwnd);
  SwitchOffScreenSaver();
  ShowWindow(hwnd, SW_SHOWNORMAL);
  SetForegroundWindow(hwnd);
  UpdateWindow(hwnd);  // paints the black picture before OpenWindow returns
  GdiFlush();
  window_handle = hwnd;
  SetEvent(window_ready);

  // Asleep until a message comes or the core wants a present.
  MSG message;
  for (bool running = true; running;) {
    DWORD woke = MsgWaitForMultipleObjectsEx(present_wanted != nullptr ? 1 : 0, &present_wanted,
                                             INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0 && present_wanted != nullptr) PresentChangedRows(hwnd);
    while (running && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      running = message.message != WM_QUIT;
      TranslateMessage(&message);  // makes the WM_CHAR of typed keys
      DispatchMessageA(&message);
    }
  }
  RestoreScreenSaver();
  UnregisterClassA(CLASS_NAME, GetModuleHandleA(nullptr));
  return 0;
}

DWORD WINAPI BellThread(LPVOID) {
  // Plays the bells asked for while it runs too, one after the other.
  do {
    Beep(1000, 250);
  } while (bells_waiting.fetch_sub(1) > 1);
  return 0;
}

}  // namespace

// The size, depth, page and refresh arguments are those of the one window this
// program asks for; the picture is always WINDOW_WIDTH by WINDOW_HEIGHT.
void OpenWindow(int, int, int, int, uint32_t, int) {
  if (window_thread != nullptr) return;
  CoreReset();
  state = WindowState{};
  state.scale = 1;
  window_handle = nullptr;
  if (present_wanted == nullptr) present_wanted = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  window_ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (window_ready != nullptr) {
    window_thread = CreateThread(nullptr, 0, WindowThread, nullptr, 0, nullptr);
  }
  if (window_thread == nullptr) {
    std::fprintf(stderr, "hoverlink: no window thread can be started (error %lu)\n",
                 static_cast<unsigned long>(GetLastError()));
    CorePushKey(CLOSE_KEY);
  } else {
    // The thread's end counts as ready too, should it fail before signalling.
    HANDLE waits[2] = {window_ready, window_thread};
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  }
  if (window_ready != nullptr) CloseHandle(window_ready);
  window_ready = nullptr;
}

void CloseWindow() {
  if (window_thread == nullptr) return;
  if (window_handle != nullptr) {
    // A window message, unlike a thread message, also reaches the thread while
    // a modal loop (the window being dragged, its menu open) runs.
    while (!PostMessageA(window_handle, WM_CLOSE_REQUEST, 0, 0) &&
           WaitForSingleObject(window_thread, 10) == WAIT_TIMEOUT) {
    }
  }
  WaitForSingleObject(window_thread, INFINITE);
  CloseHandle(window_thread);
  window_thread = nullptr;
  window_handle = nullptr;
}

void SchedulePresent() {
  if (present_wanted != nullptr) SetEvent(present_wanted);
}

void CancelPresent() {
  if (present_wanted != nullptr) ResetEvent(present_wanted);
}

void PlayBell() {
  if (bells_waiting.fetch_add(1) > 0) return;  // the running bell thread plays it
  HANDLE bell = CreateThread(nullptr, 0, BellThread, nullptr, 0, nullptr);
  if (bell == nullptr) {
    bells_waiting = 0;
  } else {
    CloseHandle(bell);
  }
}
