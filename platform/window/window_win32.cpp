// Win32 window backend. Needs user32, gdi32 and kernel32, nothing else.
// The backend checklist of window_backend.h:
//   [x] window thread
//   [x] sleeps at rest
//   [x] presents changed rows
//   [x] pointer and activation
//   [x] typed characters
//   [x] extended keys
//   [x] close key
//   [x] full screen
//   [x] Maximize
//   [ ] display mode
//   [x] DPI
//   [x] icon: the executable's, drawn by app/windows/make_icon.cpp
//   [x] screen saver
//   [x] bell
//   [-] end signals: Windows has no such signals
//   [x] no window
//   [x] placement
// The window thread waits in MsgWaitForMultipleObjectsEx on the core's
// present event; during a drag or an open window menu a 10 ms timer presents.
#define NOMINMAX
#include <windows.h>
#include <windowsx.h>

#include <atomic>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/window.h"
#include "platform/window/window_backend.h"
#include "platform/window/window_keys.h"
#include "platform/window/window_layout.h"
#include "platform/window/window_switch.h"

namespace {

constexpr char CLASS_NAME[] = "HoverlinkWindow";
constexpr char ICON_NAME[] = "HOVERLINK";  // the icon resource of hoverlink.rc
constexpr DWORD WINDOWED_STYLE =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD FULL_SCREEN_STYLE = WS_POPUP;
// While a modal loop (a drag, the window menu) runs the messages, the core's
// present requests are not waited on: a window timer presents meanwhile.
constexpr UINT_PTR MODAL_PRESENT_TIMER = 1;
constexpr UINT MODAL_PRESENT_INTERVAL_MS = 10;
// How often a full-screen size the window manager cut down is asked for again.
constexpr int FULL_SCREEN_ASKS = 3;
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
  RECT full_screen_rect;  // the monitor it fills
  int full_screen_asks_left;
  DWORD full_screen_settles_at;  // no more asking after this
  SwitchHold hold;  // the pointer across the last full-screen switch
  int dpi;  // of the monitor the window is on
  PictureLayout layout;  // the picture in the client area
  bool screen_saver_switched_off;
};
WindowState state{};
uint32_t frame[WINDOW_WIDTH * WINDOW_HEIGHT];  // the picture as last presented

std::atomic<int> bells_waiting{0};

// Functions of later Windows versions, looked up at run time so that the
// program still starts on earlier ones.
template <typename Function>
Function Later(const char* name) {
  HMODULE user32 = GetModuleHandleA("user32.dll");
  FARPROC found = user32 != nullptr ? GetProcAddress(user32, name) : nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

// The DPI of the monitor the window is on (Windows 10), or the system's.
int WindowDpi(HWND hwnd) {
  static const auto for_window = Later<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  if (for_window != nullptr && hwnd != nullptr) {
    UINT dpi = for_window(hwnd);
    if (dpi != 0) return static_cast<int>(dpi);
  }
  HDC screen = GetDC(nullptr);
  int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : BASE_DPI;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : BASE_DPI;
}

// The outer size of a window whose client area holds the picture at the
// scale that dpi allows; the frame in that DPI's own metrics where Windows
// can say (10 and later).
SIZE WindowedSize(int dpi) {
  static const auto adjust_for_dpi =
      Later<BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
  int scale = DpiScale(dpi);
  RECT outer{0, 0, WINDOW_WIDTH * scale, WINDOW_HEIGHT * scale};
  if (adjust_for_dpi == nullptr || !adjust_for_dpi(&outer, WINDOWED_STYLE, FALSE, 0, dpi))
    AdjustWindowRectEx(&outer, WINDOWED_STYLE, FALSE, 0);
  return SIZE{outer.right - outer.left, outer.bottom - outer.top};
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
  // Asked back, so that the change has reached the display before the
  // program ends: Wine's X driver only queues it.
  BOOL saver_active = FALSE;
  SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &saver_active, 0);
  state.screen_saver_switched_off = false;
}

// Where the picture lies in the client area: at the origin at the DPI's
// scale in a window, the largest whole scale that fits, centred, in full screen.
void UpdateLayout(HWND hwnd) {
  state.layout = WindowedLayout(DpiScale(state.dpi));
  RECT client;
  if (!state.full_screen || !GetClientRect(hwnd, &client)) return;
  state.layout = FullScreenLayout(client.right - client.left, client.bottom - client.top);
}

// Copies picture rows first to last (inclusive) from the frame to the screen.
// GDI cuts them to the client area, which on a screen smaller than the
// picture shows its middle.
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
  const PictureLayout& at = state.layout;
  if (at.scale == 1) {
    SetDIBitsToDevice(dc, at.left, at.top + first, WINDOW_WIDTH, rows, 0, 0, 0, rows, bits, &info,
                      DIB_RGB_COLORS);
    return;
  }
  SetStretchBltMode(dc, COLORONCOLOR);  // whole pixels, no smoothing
  StretchDIBits(dc, at.left, at.top + first * at.scale, WINDOW_WIDTH * at.scale, rows * at.scale, 0,
                0, WINDOW_WIDTH, rows, bits, &info, DIB_RGB_COLORS, SRCCOPY);
}

// The black bands around the scaled picture in full screen.
void PaintBorders(HWND hwnd, HDC dc) {
  RECT client;
  if (!state.full_screen || !GetClientRect(hwnd, &client)) return;
  auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  int left = state.layout.left;
  int top = state.layout.top;
  int right = left + WINDOW_WIDTH * state.layout.scale;
  int bottom = top + WINDOW_HEIGHT * state.layout.scale;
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

// A pointer that leaves the window brings it no message of its own but the
// WM_MOUSELEAVE that TrackMouseEvent asks for, which Wine emulates with a
// timer that wakes the window thread every 400 ms and costs about as much as
// the rest of the program at rest. A leave is asked for only while the pointer
// lies in the core's pointer zone, the one place where a stale position reads
// otherwise than none; a pointer that leaves from anywhere else reads as it
// did, outside.
void TrackLeave(HWND hwnd) {
  int x = -1;
  int y = -1;
  bool wanted = state.pointer_in_client &&
                AreaToPicture(state.layout, state.client_x, state.client_y, &x, &y) &&
                CorePointerInZone(x, y);
  if (wanted == state.tracking_leave) return;
  TRACKMOUSEEVENT track{};
  track.cbSize = sizeof track;
  track.dwFlags = wanted ? TME_LEAVE : TME_LEAVE | TME_CANCEL;
  track.hwndTrack = hwnd;
  if (TrackMouseEvent(&track) != FALSE) state.tracking_leave = wanted;
}

// Hands the core the pointer in picture pixels, or nothing when the window is
// inactive or minimised or the pointer is off the picture.
void ReportPointer(HWND hwnd) {
  int x = -1;
  int y = -1;
  POINT at{};
  bool held_off = state.hold.holding && !state.hold.over_picture && GetCursorPos(&at) &&
                  SwitchHoldKeeps(state.hold, at.x, at.y, GetTickCount());
  if (state.active && !held_off && state.pointer_in_client && !IsIconic(hwnd) &&
      AreaToPicture(state.layout, state.client_x, state.client_y, &x, &y)) {
    CoreSetPointer(true, x, y);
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
  TrackLeave(hwnd);
}

// Puts the pointer over the middle of a picture pixel.
void MovePointerTo(HWND hwnd, int picture_x, int picture_y) {
  int x = 0;
  int y = 0;
  PictureToArea(state.layout, picture_x, picture_y, &x, &y);
  POINT at{x, y};
  if (!ClientToScreen(hwnd, &at) || !SetCursorPos(at.x, at.y)) return;
  if (GetCursorPos(&at)) NotePutBack(state.hold, at.x, at.y);
}

// A move or resize after a switch, most often the window manager placing the
// window late: the pointer back over its pixel, unless the user has moved it.
void KeepPointerOverSwitchPixel(HWND hwnd) {
  POINT at{};
  if (!state.hold.holding || !state.hold.over_picture || !GetCursorPos(&at) ||
      !SwitchHoldKeeps(state.hold, at.x, at.y, GetTickCount()))
    return;
  MovePointerTo(hwnd, state.hold.pixel_x, state.hold.pixel_y);
}

// A window manager that still saw the windowed window's fixed size when the
// full-screen size was asked for keeps the window at that size: ask again,
// a few times, while the switch settles.
void KeepFillingScreen(HWND hwnd) {
  RECT now;
  if (!state.full_screen || state.full_screen_asks_left <= 0 ||
      static_cast<int32_t>(GetTickCount() - state.full_screen_settles_at) > 0 || IsIconic(hwnd) ||
      !GetWindowRect(hwnd, &now) || EqualRect(&now, &state.full_screen_rect))
    return;
  --state.full_screen_asks_left;
  const RECT& area = state.full_screen_rect;
  SetWindowPos(hwnd, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
               SWP_NOOWNERZORDER | SWP_NOACTIVATE);
}

void SetFullScreen(HWND hwnd, bool full_screen) {
  if (state.full_screen == full_screen) return;
  // The pointer stays over the picture pixel it was over, so that the switch
  // alone never moves it into the square or out of it; anywhere else it
  // counts as off the picture until it moves. A pointer that left from
  // off the square brought no WM_MOUSELEAVE, so where it is now is looked up.
  TakeCursorPosition(hwnd);
  int picture_x = 0;
  int picture_y = 0;
  bool over_picture =
      state.pointer_in_client &&
      AreaToPicture(state.layout, state.client_x, state.client_y, &picture_x, &picture_y);
  POINT pointer{};
  bool pointer_known = GetCursorPos(&pointer) != FALSE;
  if (full_screen) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetWindowRect(hwnd, &state.windowed_rect) ||
        !GetMonitorInfoA(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor)) {
      return;
    }
    state.full_screen_rect = monitor.rcMonitor;
    state.full_screen_asks_left = FULL_SCREEN_ASKS;
    state.full_screen_settles_at = GetTickCount() + SWITCH_SETTLE_MS;
  }
  state.hold = SwitchHold{};
  if (pointer_known)
    StartSwitchHold(state.hold, over_picture, picture_x, picture_y, pointer.x, pointer.y,
                    GetTickCount());
  state.full_screen = full_screen;
  const RECT& area = full_screen ? state.full_screen_rect : state.windowed_rect;
  SetWindowLongPtrA(hwnd, GWL_STYLE,
                    (full_screen ? FULL_SCREEN_STYLE : WINDOWED_STYLE) | WS_VISIBLE);
  SetWindowPos(hwnd, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
               SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
  UpdateLayout(hwnd);
  InvalidateRect(hwnd, nullptr, FALSE);
  KeepPointerOverSwitchPixel(hwnd);
  TakeCursorPosition(hwnd);
  ReportPointer(hwnd);
}

// The window moved to a monitor of another DPI, or the DPI changed.
void OnDpiChanged(HWND hwnd, int dpi) {
  if (dpi == state.dpi) return;
  state.dpi = dpi;
  if (!state.full_screen) {
    SIZE size = WindowedSize(dpi);
    RECT now;
    if (GetWindowRect(hwnd, &now))
      SetWindowPos(hwnd, nullptr, now.left, now.top, size.cx, size.cy,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  UpdateLayout(hwnd);
  InvalidateRect(hwnd, nullptr, FALSE);
  TakeCursorPosition(hwnd);
  ReportPointer(hwnd);
}

// The extended key of a virtual key, if it is one (F10 is not).
std::optional<ExtendedKey> ExtendedKeyOf(WPARAM virtual_key) {
  switch (virtual_key) {
    case VK_HOME: return ExtendedKey::HOME;
    case VK_UP: return ExtendedKey::UP;
    case VK_PRIOR: return ExtendedKey::PAGE_UP;
    case VK_LEFT: return ExtendedKey::LEFT;
    case VK_RIGHT: return ExtendedKey::RIGHT;
    case VK_END: return ExtendedKey::END;
    case VK_DOWN: return ExtendedKey::DOWN;
    case VK_NEXT: return ExtendedKey::PAGE_DOWN;
    case VK_INSERT: return ExtendedKey::INSERT;
    case VK_DELETE: return ExtendedKey::DEL;
    case VK_F11: return ExtendedKey::F11;
    case VK_F12: return ExtendedKey::F12;
    default: break;
  }
  if (virtual_key >= VK_F1 && virtual_key <= VK_F9)
    return static_cast<ExtendedKey>(static_cast<int>(ExtendedKey::F1) + (virtual_key - VK_F1));
  return std::nullopt;
}

void OnKeyDown(WPARAM virtual_key) {
  std::optional<ExtendedKey> key = ExtendedKeyOf(virtual_key);
  // Ctrl+Alt (AltGr) combinations arrive here rather than as system keys.
  if (!key || GetKeyState(VK_MENU) < 0) return;
  CorePushKey(ExtendedKeyEntry(*key));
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
    default: return false;
  }
}

LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: PaintAll(hwnd); return 0;
    case WM_ERASEBKGND: return 1;  // WM_PAINT covers every pixel
    case WM_TIMER:
      if (wparam == MODAL_PRESENT_TIMER) PresentChangedRows(hwnd);
      return 0;
    case WM_ENTERSIZEMOVE:
    case WM_ENTERMENULOOP:
      SetTimer(hwnd, MODAL_PRESENT_TIMER, MODAL_PRESENT_INTERVAL_MS, nullptr);
      break;
    case WM_EXITSIZEMOVE:
    case WM_EXITMENULOOP: KillTimer(hwnd, MODAL_PRESENT_TIMER); break;
    case WM_MOUSEMOVE:
      state.pointer_in_client = true;
      state.client_x = GET_X_LPARAM(lparam);
      state.client_y = GET_Y_LPARAM(lparam);
      TrackLeave(hwnd);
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
      if (wparam != SIZE_MINIMIZED) {
        KeepFillingScreen(hwnd);
        KeepPointerOverSwitchPixel(hwnd);
        TakeCursorPosition(hwnd);
      }
      ReportPointer(hwnd);
      return 0;
    case WM_MOVE:
      // Also the restored window put in its place by the window manager,
      // only now the window under the pointer (WindowFromPoint).
      if (IsIconic(hwnd)) return 0;
      // A full-screen switch's SetWindowPos, and Wine's late placement, send
      // WM_MOVE before WM_SIZE: with the layout of the size before, the
      // pointer would be put back, and read, off its pixel until WM_SIZE.
      UpdateLayout(hwnd);
      KeepPointerOverSwitchPixel(hwnd);
      TakeCursorPosition(hwnd);
      ReportPointer(hwnd);
      return 0;
    case WM_CHAR: CorePushKey(std::string(1, static_cast<char>(wparam))); return 0;
    case WM_KEYDOWN: OnKeyDown(wparam); return 0;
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
        case SC_CLOSE: CorePushKey(CLOSE_KEY); return 0;
        case SC_MAXIMIZE:
          // The taskbar's Maximize of a minimised window: back first, so
          // that the place to return to is the window's own, then full screen.
          if (IsIconic(hwnd)) {
            ShowWindow(hwnd, SW_RESTORE);
            SetFullScreen(hwnd, true);
          } else {
            SetFullScreen(hwnd, !state.full_screen);
          }
          return 0;
        case SC_KEYMENU:
          // Alt or F10 alone would enter menu mode and eat the keys after it.
          if (lparam != ' ') return 0;
          break;
        default: break;
      }
      break;
    case WM_CLOSE:  // also sent by other programs asking the window to close
      CorePushKey(CLOSE_KEY);
      return 0;
    case WM_DPICHANGED: OnDpiChanged(hwnd, LOWORD(wparam)); return 0;
    case WM_CLOSE_REQUEST:
      SetFullScreen(hwnd, false);
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      KillTimer(hwnd, MODAL_PRESENT_TIMER);
      PostQuitMessage(0);
      return 0;
    default: break;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// The program's icon at a size, or the standard one where it is missing.
HICON ProgramIcon(HINSTANCE instance, int side) {
  auto icon = static_cast<HICON>(LoadImageA(instance, ICON_NAME, IMAGE_ICON, side, side, 0));
  return icon != nullptr ? icon : LoadIconA(nullptr, IDI_APPLICATION);
}

// The work area of the monitor that holds the pointer: there the user is.
RECT PointersWorkArea() {
  POINT pointer{0, 0};
  GetCursorPos(&pointer);  // where it fails, the primary monitor's corner
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoA(MonitorFromPoint(pointer, MONITOR_DEFAULTTONEAREST), &monitor))
    return monitor.rcWork;
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

// Where a window of this outer size opens in work.
POINT CentredCorner(const RECT& work, int width, int height) {
  AreaPoint at = CentredOn(
      AreaRect{work.left, work.top, work.right - work.left, work.bottom - work.top}, width, height);
  return POINT{at.x, at.y};
}

// Centres the window in work again at its size now, which the DPI of the
// monitor it opened on may have changed.
void CentreAgain(HWND hwnd, const RECT& work) {
  RECT now;
  if (!GetWindowRect(hwnd, &now)) return;
  POINT at = CentredCorner(work, now.right - now.left, now.bottom - now.top);
  if (at.x != now.left || at.y != now.top)
    SetWindowPos(hwnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND MakeWindow(const RECT& work) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = WindowProcedure;
  window_class.hInstance = instance;
  window_class.hIcon = ProgramIcon(instance, GetSystemMetrics(SM_CXICON));  // taskbar and Alt+Tab
  window_class.hIconSm = ProgramIcon(instance, GetSystemMetrics(SM_CXSMICON));  // title bar
  window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  window_class.lpszClassName = CLASS_NAME;
  if (!RegisterClassExA(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return nullptr;
  }

  state.dpi = WindowDpi(nullptr);
  SIZE outer = WindowedSize(state.dpi);
  int width = outer.cx;
  int height = outer.cy;
  POINT at = CentredCorner(work, width, height);

  std::string title = WindowTitle(ExecutablePath());
  return CreateWindowExA(0, CLASS_NAME, title.c_str(), WINDOWED_STYLE, at.x, at.y, width, height,
                         nullptr, nullptr, instance, nullptr);
}

void ReportNoWindow(const char* reason, DWORD error) {
  CoreReportNoWindow(WindowTitle(ExecutablePath()),
                     std::string(reason) + " (error " + std::to_string(error) + ")");
}

DWORD WINAPI WindowThread(LPVOID) {
  RECT work = PointersWorkArea();
  HWND hwnd = MakeWindow(work);
  if (hwnd == nullptr) {
    ReportNoWindow("Windows cannot make it", GetLastError());
    SetEvent(window_ready);
    return 0;
  }
  // The monitor the window opened on may not have the system's DPI.
  state.dpi = 0;
  OnDpiChanged(hwnd, WindowDpi(hwnd));
  CentreAgain(hwnd, work);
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
bool OpenWindow(int, int, int, int, uint32_t, int) {
  if (window_thread != nullptr) return window_handle != nullptr;
  CoreReset();
  state = WindowState{};
  state.dpi = BASE_DPI;
  state.layout = WindowedLayout(1);
  window_handle = nullptr;
  if (present_wanted == nullptr) present_wanted = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  window_ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (window_ready != nullptr) {
    window_thread = CreateThread(nullptr, 0, WindowThread, nullptr, 0, nullptr);
  }
  if (window_thread == nullptr) {
    ReportNoWindow("its thread cannot be started", GetLastError());
  } else {
    // The thread's end counts as ready too, should it fail before signalling.
    HANDLE waits[2] = {window_ready, window_thread};
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  }
  if (window_ready != nullptr) CloseHandle(window_ready);
  window_ready = nullptr;
  return window_handle != nullptr;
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

// The executable carries the same picture as its icon resource, drawn at
// build time at each size Windows asks for (app/windows/make_icon.cpp); the
// window class takes it from there, sharp at every size, so the one size
// handed over here is not needed.
void SetWindowIcon(const uint32_t*, int, int) {}

void PlayBell() {
  if (bells_waiting.fetch_add(1) > 0) return;  // the running bell thread plays it
  HANDLE bell = CreateThread(nullptr, 0, BellThread, nullptr, 0, nullptr);
  if (bell == nullptr) {
    bells_waiting = 0;
  } else {
    CloseHandle(bell);
  }
}
