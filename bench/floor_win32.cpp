// The floor of hoverlink.exe's idle cost under Wine: a bare 320x320 window
// with a GetMessage loop, and a pass thread that fills the square into a
// picture and sleeps 50 ms twice, ten times a second; nothing else. Built by
// wine_idle.py with one mingw call; not part of the program. Ends when its
// window is closed.
#include <windows.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr int SIDE = 320;
constexpr int BOX_MIN = 70;
constexpr int BOX_MAX = 250;
constexpr uint32_t GREEN = 0xFF008000;

}  // namespace

uint32_t picture[SIDE * SIDE];  // not static: the stores must stay

namespace {

LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

DWORD WINAPI Passes(void*) {
  for (;;) {
    for (int y = BOX_MIN; y <= BOX_MAX; ++y)
      std::fill(picture + y * SIDE + BOX_MIN, picture + y * SIDE + BOX_MAX + 1, GREEN);
    Sleep(50);
    Sleep(50);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = Procedure;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  window_class.lpszClassName = "FloorWindow";
  RegisterClassA(&window_class);
  RECT outer{0, 0, SIDE, SIDE};
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  AdjustWindowRect(&outer, style, FALSE);
  HWND hwnd = CreateWindowA("FloorWindow", "floor_win32", style, CW_USEDEFAULT, CW_USEDEFAULT,
                            outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                            instance, nullptr);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  CreateThread(nullptr, 0, Passes, nullptr, 0, nullptr);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}
