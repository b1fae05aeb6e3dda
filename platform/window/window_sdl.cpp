// The window on Linux: SDL2 (video; audio from the first bell), under X
// libX11 and libXi (window_sdl_x11.cpp, window_x11_keys.cpp), under Wayland
// libwayland-client for the wait (window_sdl_wayland.cpp). The backend
// checklist of window_backend.h:
//   [x] window thread
//   [x] sleeps at rest
//   [x] presents changed rows
//   [x] pointer and activation
//   [x] typed characters
//   [x] extended keys
//   [x] close key
//   [x] full screen
//   [x] Maximize (only where the window manager offers it)
//   [ ] display mode
//   [ ] DPI: SDL's own scaling is off
//   [x] icon
//   [x] screen saver
//   [x] bell
//   [x] end signals
//   [x] no window
//   [x] placement on X, DISPLAY's screen and the pointer's monitor (RandR);
//       none on Wayland, where a client cannot place itself
// And beyond it: Wayland natively (a size of its own that tiling compositors
// float) and through Xwayland (an enter counts once the pointer has moved);
// on X a refused request costs only itself, and a window destroyed by
// another client ends the program as its close button does.
#include <SDL.h>
#include <SDL_syswm.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/os/end_signals.h"
#include "platform/process.h"
#include "platform/window.h"
#include "platform/window/window_backend.h"
#include "platform/window/window_layout.h"
#include "platform/window/window_sdl_bell.h"
#include "platform/window/window_sdl_keys.h"
#include "platform/window/window_sdl_wayland.h"
#include "platform/window/window_sdl_x11.h"
#include "platform/window/window_switch.h"
#include "platform/window/window_x11_keys.h"

#include <X11/Xlib.h>

namespace {

constexpr uint32_t LOOP_WAIT_MS = 10;  // off X and Wayland: how often to look for changed rows
// Without an event the thread pumps SDL's events only this often at rest: SDL
// resets X's screen saver from its pump every 30 s, and nothing else needs it.
constexpr uint32_t PUMP_AT_REST_MS = 10000;
// Until the window is ready (SHOW_WAIT), and while the bell's device is open
// (QuietBell closes it), the thread comes round sooner.
constexpr uint32_t PUMP_WHILE_BUSY_MS = 1000;
constexpr auto SHOW_WAIT = std::chrono::seconds(2);  // a broken window manager never hangs start-up
constexpr int LOST_DISPLAY_GRACE_MS = 1000;  // for the main thread to end by itself
// SDL's start-up on X waits without end for the window to be mapped, and a
// window manager busy starting up itself may lose the request. The loop runs
// within SHOW_WAIT of SDL's start, so a window not ready by then never comes.
constexpr auto START_LIMIT = std::chrono::seconds(10);
constexpr auto END_WAIT = std::chrono::seconds(2);  // for the thread to let go of SDL at close
constexpr int MIN_DEPTH = 15;  // bits per pixel of the shallowest display SDL draws on

// What the main thread and the window thread share about the window's life.
struct Session {
  // Lock order: this lock, then the core's (window_core.lock); OpenWindow
  // resets the core while holding it. Never the other way round.
  std::mutex lock;
  std::condition_variable shown;
  std::thread thread;
  std::condition_variable ended;
  bool ready = false;  // the window is up and black, or will never be
  bool opened = false;  // and it is up
  bool stop_requested = false;
  bool display_lost = false;
  bool finished = false;  // the window thread has returned
};
Session session;
// Given before OpenWindow and read by the window thread it starts.
struct ProgramIcon {
  std::vector<uint32_t> pixels;
  int width = 0;
  int height = 0;
} program_icon;
std::atomic<bool> stop_flag{false};  // read by the window loop without the lock
std::atomic<bool> bell_pending{false};
// Written by WakeWindow, read by the window thread's wait; -1 where eventfd
// fails, and then the thread looks every LOOP_WAIT_MS.
const int wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

void WakeWindow() {
  uint64_t one = 1;
  if (wake_fd >= 0 && write(wake_fd, &one, sizeof one) < 0) {
    // The counter is full: the thread has been woken already.
  }
}

// Window thread only.
struct Screen {
  SDL_Window* window = nullptr;
  SDL_Surface* picture = nullptr;  // wraps frame
  SDL_Cursor* arrow = nullptr;
  bool screen_saver_was_enabled = false;
  bool repaint_all = true;
  XScreen x;  // SDL's X connection, when it is on X
  WaylandScreen wayland;  // SDL's Wayland connection, when it is on Wayland
  int mouse_x = -1;  // the pointer in window pixels, as last seen
  int mouse_y = -1;
  bool mouse_stale = true;  // the window moved or changed size under the pointer
  SwitchHold hold;  // the pointer across the last full-screen switch
  int seen_at_x = -1;  // the pointer on the screen at its last motion over the window
  int seen_at_y = -1;
  uint32_t frame[WINDOW_WIDTH * WINDOW_HEIGHT];  // the core's picture as last taken
  KeyReader keys;
  XKeyState x_keys;  // on X: Alt and AltGr as the server saw them
  SdlBell bell;  // opened at the first bell
};
Screen screen;

void SignalReady(bool opened) {
  std::lock_guard<std::mutex> hold(session.lock);
  session.ready = true;
  session.opened = opened;
  session.shown.notify_all();
}

// Xlib calls this inside a call of the window thread once the X server is gone.
// Returning would let Xlib exit(1), so it never returns: it hands the main
// thread a close key and gives it a moment to end the program normally.
[[noreturn]] void OnDisplayLost() {
  bool stopping;
  {
    std::lock_guard<std::mutex> hold(session.lock);
    session.display_lost = true;
    stopping = session.stop_requested;
    session.ready = true;
    session.shown.notify_all();
  }
  if (stopping) _exit(EXIT_STATUS);  // CloseWindow is joining this thread: the program is ending
  CorePushKey(CLOSE_KEY);
  std::this_thread::sleep_for(std::chrono::milliseconds(LOST_DISPLAY_GRACE_MS));
  _exit(EXIT_STATUS);
}

// Only a real desktop counts as a display: unless SDL_VIDEODRIVER asks for
// something else, SDL may not fall back to its offscreen or dummy drivers, and
// Wayland is tried only where a compositor could be (else libwayland would
// print a complaint of its own).
void ChooseVideoDrivers() {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked != nullptr && *asked != 0) return;
  bool wayland =
      std::getenv("WAYLAND_DISPLAY") != nullptr || std::getenv("XDG_RUNTIME_DIR") != nullptr;
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, wayland ? "x11,wayland" : "x11", SDL_HINT_OVERRIDE);
}

// Whether SDL may take its X driver, the first it tries unless told otherwise.
bool SdlMayUseX() {
  const char* drivers = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return drivers == nullptr || *drivers == 0 || std::strstr(drivers, "x11") != nullptr;
}

void ReportNoWindow(const std::string& reason) {
  CoreReportNoWindow(WindowTitle(ExecutablePath()), reason);
}

// Where the picture sits in the window as it is now; the window is the
// picture's own size unless it fills the screen.
PictureLayout CurrentLayout() {
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(screen.window, &w, &h);
  return FullScreenLayout(w, h);
}

// The picture pixel under a window position, false for one off the picture
// (the bars around a full-screen picture, or a captured pointer dragged
// outside the window).
bool PicturePixel(int x, int y, int* picture_x, int* picture_y) {
  return AreaToPicture(CurrentLayout(), x, y, picture_x, picture_y);
}

// The pointer in screen pixels, asked of the X server; false off X.
bool PointerOnScreen(int* x, int* y) {
  int window_x = 0;
  int window_y = 0;
  return QueryXPointer(screen.x, &window_x, &window_y, x, y);
}

void UpdatePointer() {
  // A window that moves or changes size under a resting pointer gets no
  // motion event: ask the server where the pointer is now.
  if (screen.mouse_stale) QueryXPointer(screen.x, &screen.mouse_x, &screen.mouse_y);
  screen.mouse_stale = false;
  uint32_t flags = SDL_GetWindowFlags(screen.window);
  bool active =
      (flags & SDL_WINDOW_INPUT_FOCUS) && !(flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN));
  int x = -1;
  int y = -1;
  int screen_x = 0;
  int screen_y = 0;
  bool held_off = screen.hold.holding && !screen.hold.over_picture &&
                  PointerOnScreen(&screen_x, &screen_y) &&
                  SwitchHoldKeeps(screen.hold, screen_x, screen_y, SDL_GetTicks());
  if (active && !held_off && SDL_GetMouseFocus() == screen.window && screen.x.pointer_known &&
      PicturePixel(screen.mouse_x, screen.mouse_y, &x, &y))
    CoreSetPointer(true, x, y);
  else
    CoreSetPointer(false, -1, -1);
}

// Where rows first to last of the picture go on the surface.
SDL_Rect RowsOnScreen(const PictureLayout& layout, int first, int last) {
  return SDL_Rect{layout.left, layout.top + first * layout.scale, WINDOW_WIDTH * layout.scale,
                  (last - first + 1) * layout.scale};
}

// Copies rows first to last of the picture to the surface, scaled.
void BlitRows(SDL_Surface* surface, const PictureLayout& layout, int first, int last) {
  SDL_Rect from{0, first, WINDOW_WIDTH, last - first + 1};
  SDL_Rect to = RowsOnScreen(layout, first, last);
  if (layout.scale == 1)
    SDL_BlitSurface(screen.picture, &from, surface, &to);
  else
    SDL_BlitScaled(screen.picture, &from, surface, &to);  // nearest neighbour: no blur
}

// Puts the rows that changed on the screen; true when it did. frame always
// holds the whole picture, so a repaint after exposure or a new size needs
// nothing new from the core.
bool Present() {
  int first = 0;
  int last = 0;
  bool taken = CoreTakeChangedRows(screen.frame, &first, &last);
  if (!taken && !screen.repaint_all) return false;
  SDL_Surface* surface = SDL_GetWindowSurface(screen.window);
  if (surface == nullptr) return false;
  PictureLayout layout = FullScreenLayout(surface->w, surface->h);
  if (screen.repaint_all) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    BlitRows(surface, layout, 0, WINDOW_HEIGHT - 1);
    SDL_UpdateWindowSurface(screen.window);
    screen.repaint_all = false;
    return true;
  }
  BlitRows(surface, layout, first, last);  // SDL's blits clip by themselves
  // SDL hands an update rectangle to X as it is, and X refuses one that
  // reaches outside the window (a screen smaller than the picture).
  AreaRect shown = RowsInArea(layout, first, last, surface->w, surface->h);
  if (shown.width == 0) return true;
  SDL_Rect rows{shown.x, shown.y, shown.width, shown.height};
  SDL_UpdateWindowSurfaceRects(screen.window, &rows, 1);
  return true;
}

// SDL keeps the pointer at its old window position, which at the new scale
// (or once the window is back in its place) is over another part of the
// picture: put it back over the same pixel, unless the user has moved it.
void KeepPointerOverSwitchPixel() {
  int at_x = 0;
  int at_y = 0;
  if (!screen.hold.holding || !screen.hold.over_picture || !PointerOnScreen(&at_x, &at_y) ||
      !SwitchHoldKeeps(screen.hold, at_x, at_y, SDL_GetTicks()))
    return;
  int to_x = 0;
  int to_y = 0;
  PictureToArea(CurrentLayout(), screen.hold.pixel_x, screen.hold.pixel_y, &to_x, &to_y);
  SDL_WarpMouseInWindow(screen.window, to_x, to_y);
  if (PointerOnScreen(&at_x, &at_y)) NotePutBack(screen.hold, at_x, at_y);
}

void SwitchFullScreen() {
  if (!screen.x.fills_screen) return;
  // Asked of the server: SDL's own idea of the pointer may lag behind, or
  // have lost the window's pointer focus across a minimise.
  int x = 0;
  int y = 0;
  int window_x = 0;
  int window_y = 0;
  int at_x = 0;
  int at_y = 0;
  bool known = QueryXPointer(screen.x, &window_x, &window_y, &at_x, &at_y);
  if (!known) {
    window_x = screen.mouse_x;
    window_y = screen.mouse_y;
  }
  bool focused = (SDL_GetWindowFlags(screen.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
  bool over = (known ? focused : SDL_GetMouseFocus() == screen.window) &&
              PicturePixel(window_x, window_y, &x, &y);
  bool full = (SDL_GetWindowFlags(screen.window) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(screen.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  // SDL itself puts the pointer back at its old window position: a pointer
  // off the picture goes back to its place on the screen, and the hold
  // starts from wherever the switch left it.
  if (!over && known) SDL_WarpMouseGlobal(at_x, at_y);
  screen.hold = SwitchHold{};
  if (PointerOnScreen(&at_x, &at_y))
    StartSwitchHold(screen.hold, over, x, y, at_x, at_y, SDL_GetTicks());
  KeepPointerOverSwitchPixel();
  screen.repaint_all = true;
  screen.mouse_stale = true;
}

void HandleWindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_EXPOSED:
      screen.repaint_all = true;
      screen.mouse_stale = true;  // the window may have changed under a resting pointer
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      screen.repaint_all = true;
      screen.mouse_stale = true;
      KeepPointerOverSwitchPixel();
      break;
    case SDL_WINDOWEVENT_MOVED:
      screen.mouse_stale = true;
      KeepPointerOverSwitchPixel();
      break;
    case SDL_WINDOWEVENT_ENTER: screen.mouse_stale = true; break;
    case SDL_WINDOWEVENT_LEAVE:
      screen.seen_at_x = screen.seen_at_y = -1;  // elsewhere now: left alone
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      // SDL leaves full screen for a minimised window and puts the pointer
      // at its old window position in the windowed place: back where it was.
      if ((SDL_GetWindowFlags(screen.window) & SDL_WINDOW_FULLSCREEN) && screen.seen_at_x >= 0)
        SDL_WarpMouseGlobal(screen.seen_at_x, screen.seen_at_y);
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      // Maximise means full screen; the window itself keeps its size.
      if (!(SDL_GetWindowFlags(screen.window) & SDL_WINDOW_FULLSCREEN)) {
        SDL_RestoreWindow(screen.window);
        SwitchFullScreen();
      }
      break;
    case SDL_WINDOWEVENT_CLOSE: {
      // On X the request itself, read just before, has been judged already.
      bool alt_f4 =
          screen.x.display != nullptr ? screen.x_keys.close_is_alt_f4 : CloseFromAltF4(screen.keys);
      screen.x_keys.close_is_alt_f4 = false;
      if (!alt_f4) CorePushKey(CLOSE_KEY);
      break;
    }
    default: break;
  }
}

// Sets *exposed when the event is an exposure of the window.
void HandleEvent(const SDL_Event& event, bool* exposed) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED) *exposed = true;
      HandleWindowEvent(event.window);
      break;
    case SDL_MOUSEMOTION: {
      screen.mouse_x = event.motion.x;
      screen.mouse_y = event.motion.y;
      int window_x = 0;
      int window_y = 0;
      SDL_GetWindowPosition(screen.window, &window_x, &window_y);
      screen.seen_at_x = window_x + event.motion.x;
      screen.seen_at_y = window_y + event.motion.y;
      break;
    }
    case SDL_QUIT:  // the session or the system asks the program to end
      CorePushKey(CLOSE_KEY);
      break;
    case SDL_SYSWMEVENT:
      if (event.syswm.msg->subsystem == SDL_SYSWM_X11) {
        // The program ends as on its close button: what it asks of the gone
        // window until then is refused, and costs nothing.
        if (XWindowDestroyed(screen.x, event.syswm.msg->msg.x11.event)) CorePushKey(CLOSE_KEY);
        ReadXPointerEvent(screen.x, event.syswm.msg->msg.x11.event);
        ReadXEvent(screen.x.display, screen.x.window, event.syswm.msg->msg.x11.event, screen.keys,
                   screen.x_keys);
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT: {
      std::vector<std::string> entries;
      if (ReadKeyEvent(screen.keys, event, entries)) SwitchFullScreen();
      for (const std::string& entry : entries) CorePushKey(entry);
      break;
    }
    default: break;
  }
}

// Raw key events go by as SDL dispatches them, their data valid only then.
int WatchXEvent(void*, SDL_Event* event) {
  if (event->type == SDL_SYSWMEVENT && event->syswm.msg->subsystem == SDL_SYSWM_X11)
    ReadRawKeyEvent(screen.x.display, event->syswm.msg->msg.x11.event, screen.x_keys);
  return 0;
}

// The icon given with SetWindowIcon, for the title bar and taskbar.
void SetProgramIcon() {
  if (program_icon.pixels.empty()) return;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      program_icon.pixels.data(), program_icon.width, program_icon.height, 32,
      program_icon.width * static_cast<int>(sizeof(uint32_t)), SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(screen.window, icon);  // copied by SDL
  SDL_FreeSurface(icon);
}

// Window thread: SDL comes up, makes the window or says why not. True when
// there is a window to run.
bool StartSdl() {
  // Hints first: they are read when the video subsystem starts.
  SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");  // switched off by hand, to restore it
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");  // a desktop tool, not a game
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");  // the close command is a key only
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // ours take them all alike
  ChooseVideoDrivers();
  OnXServerLost(OnDisplayLost);
  XPlace place;
  if (SdlMayUseX()) place = PlaceXWindow(WINDOW_WIDTH, WINDOW_HEIGHT);
  if (place.several_screens) SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    ReportNoWindow(std::string("no X server or Wayland compositor to show it (") + SDL_GetError() +
                   ")");
    SDL_Quit();  // the hints set above are SDL's to free, start or no start
    return false;
  }
  // Read at the first window surface. X's plain surface needs no GPU; SDL's
  // Wayland driver has none and draws the surface through a texture.
  if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SurviveXRefusals();
  }
  // A Wayland client cannot place itself: there SDL's driver ignores the place.
  screen.window = SDL_CreateWindow(WindowTitle(ExecutablePath()).c_str(),
                                   place.known ? place.x : SDL_WINDOWPOS_CENTERED,
                                   place.known ? place.y : SDL_WINDOWPOS_CENTERED, WINDOW_WIDTH,
                                   WINDOW_HEIGHT, SDL_WINDOW_SHOWN);
  if (screen.window != nullptr) {
    // The size fixed to the compositor too, before the first picture maps
    // the window: a tiling compositor floats such a window at its own size,
    // where it would otherwise stretch it over a tile. SDL's Wayland driver
    // sends the limits only once the window is shown; on X they are sent
    // with the window already.
    SDL_SetWindowMinimumSize(screen.window, WINDOW_WIDTH, WINDOW_HEIGHT);
    SDL_SetWindowMaximumSize(screen.window, WINDOW_WIDTH, WINDOW_HEIGHT);
    screen.picture = SDL_CreateRGBSurfaceWithFormatFrom(
        screen.frame, WINDOW_WIDTH, WINDOW_HEIGHT, 32, WINDOW_WIDTH * sizeof(uint32_t),
        SDL_PIXELFORMAT_RGB888);  // 0xAARRGGBB with the top byte ignored
  }
  if (screen.window == nullptr || screen.picture == nullptr ||
      SDL_GetWindowSurface(screen.window) == nullptr) {
    std::string error = SDL_GetError();
    // SDL draws on 15 bits or more; below, it only says it knows no such pixels.
    int depth = screen.window != nullptr ? XWindowDepth(screen.window) : 0;
    if (depth > 0 && depth < MIN_DEPTH)
      error = "the display's depth is " + std::to_string(depth) + " bits; the window needs " +
              std::to_string(MIN_DEPTH) + " or more";
    if (screen.window != nullptr) SDL_DestroyWindow(screen.window);
    SDL_FreeSurface(screen.picture);
    screen.window = nullptr;
    screen.picture = nullptr;
    SDL_Quit();
    ReportNoWindow(error);
    return false;
  }
  SDL_SetSurfaceBlendMode(screen.picture, SDL_BLENDMODE_NONE);
  SetProgramIcon();
  screen.arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  if (screen.arrow != nullptr) SDL_SetCursor(screen.arrow);
  screen.screen_saver_was_enabled = SDL_IsScreenSaverEnabled();
  SDL_DisableScreenSaver();
  SDL_RaiseWindow(screen.window);
  SDL_SetWindowInputFocus(screen.window);  // without a window manager nobody else gives it
  return true;
}

void StopSdl() {
  SDL_DelEventWatch(WatchXEvent, nullptr);
  QuietBell(screen.bell, true);
  if (SDL_GetWindowFlags(screen.window) & SDL_WINDOW_FULLSCREEN)
    SDL_SetWindowFullscreen(screen.window, 0);
  SDL_DestroyWindow(screen.window);
  SDL_FreeSurface(screen.picture);
  if (screen.arrow != nullptr) SDL_FreeCursor(screen.arrow);
  AwaitXAnswers(screen.x);
  screen.window = nullptr;
  screen.picture = nullptr;
  screen.arrow = nullptr;
  if (screen.screen_saver_was_enabled) SDL_EnableScreenSaver();
  SDL_Quit();
}

// Learns how SDL reaches the screen, and on X what the window needs of it.
void LearnDisplay() {
  screen.x = LearnXScreen(screen.window);
  screen.wayland = LearnWaylandScreen(screen.window);
  bool on_x = screen.x.display != nullptr;
  // The X events themselves, for the key state behind SDL's key and close events.
  if (on_x) {
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    WatchRawKeys(screen.x.display, screen.x_keys);
    SDL_AddEventWatch(WatchXEvent, nullptr);
  }
}

// Waits for X or Wayland events, a wake-up (changed rows, a bell, the stop)
// or the time to pump again; true when SDL's events are worth reading.
bool WaitForEvents(uint32_t pump_in_ms) {
  if (wake_fd >= 0 && screen.x.connection >= 0)
    return WaitForXOrWake(screen.x, wake_fd, pump_in_ms);
  if (wake_fd >= 0 && screen.wayland.connection >= 0)
    return WaitForWaylandOrWake(screen.wayland, wake_fd, pump_in_ms);
  return SDL_WaitEventTimeout(nullptr, std::min(pump_in_ms, LOOP_WAIT_MS)) == 1;
}

void WindowThread() {
  if (!StartSdl()) {
    SignalReady(false);
    return;
  }
  screen.repaint_all = true;
  screen.keys = KeyReader{};
  screen.x_keys = XKeyState{};
  screen.bell.failed = false;
  screen.mouse_stale = true;
  screen.hold = SwitchHold{};
  screen.seen_at_x = screen.seen_at_y = -1;
  LearnDisplay();
  // On X the window is visible only once the server has exposed it.
  bool wait_for_expose = screen.x.connection >= 0;
  bool ready = false;
  auto started = std::chrono::steady_clock::now();
  bool pump = true;
  uint32_t pumped_at = 0;
  while (!stop_flag.load()) {
    if (TakeEndSignal()) CorePushKey(CLOSE_KEY);
    bool exposed = false;
    bool handled = false;
    if (pump) {
      SDL_Event event;
      while (SDL_PollEvent(&event)) {
        HandleEvent(event, &exposed);
        handled = true;
      }
      if (handled) UpdatePointer();
      pumped_at = SDL_GetTicks();
    }
    bool drew = Present();
    if (!ready &&
        (exposed || !wait_for_expose || std::chrono::steady_clock::now() - started > SHOW_WAIT)) {
      ready = true;
      SignalReady(true);
    }
    bool rang = bell_pending.exchange(false);
    if (rang) RingBell(screen.bell);
    QuietBell(screen.bell, false);
    // Any call into SDL may have left X events in Xlib's queue, where the
    // socket no longer shows them: read the queue before waiting on it again.
    uint32_t since_pump = SDL_GetTicks() - pumped_at;
    uint32_t pump_every = ready && screen.bell.device == 0 ? PUMP_AT_REST_MS : PUMP_WHILE_BUSY_MS;
    pump = handled || drew || rang || since_pump >= pump_every;
    if (!pump) pump = WaitForEvents(pump_every - since_pump);
  }
  StopSdl();
}

}  // namespace

bool OpenWindow(int, int, int, int, uint32_t, int) {
  std::unique_lock<std::mutex> hold(session.lock);
  if (session.thread.joinable()) return session.opened;
  // The program may end through exit() without closing the window: the
  // thread must not be left joinable then (std::terminate), and the screen
  // saver and the display mode must still be given back.
  static bool closes_at_exit = false;
  if (!closes_at_exit) closes_at_exit = std::atexit(CloseWindow) == 0;
  CoreReset();
  CatchEndSignals(WakeWindow);
  session.ready = false;
  session.opened = false;
  session.stop_requested = false;
  session.display_lost = false;
  session.finished = false;
  stop_flag = false;
  session.thread = std::thread([] {
    WindowThread();
    std::lock_guard<std::mutex> hold(session.lock);
    session.finished = true;
    session.ended.notify_all();
  });
  if (session.shown.wait_for(hold, START_LIMIT, [] { return session.ready; }))
    return session.opened;
  hold.unlock();
  ReportNoWindow("the window system never showed it");
  return false;
}

void CloseWindow() {
  std::unique_lock<std::mutex> hold(session.lock);
  if (!session.thread.joinable()) return;
  session.stop_requested = true;
  stop_flag = true;
  WakeWindow();
  // The thread sits in Xlib's error handler and never comes back; or it is
  // the thread itself, ending the process from inside a library.
  if (session.display_lost || session.thread.get_id() == std::this_thread::get_id()) {
    session.thread.detach();
    return;
  }
  // A thread stuck inside SDL's start-up cannot be stopped, and exit() would
  // run Xlib's clean-up under it: the program ends here, with the status 0
  // it ends with on every path, as on a lost display.
  if (!session.ended.wait_for(hold, END_WAIT, [] { return session.finished; })) {
    std::fflush(nullptr);
    _exit(EXIT_STATUS);
  }
  hold.unlock();
  session.thread.join();
}

void SetWindowIcon(const uint32_t* pixels, int width, int height) {
  program_icon.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
  program_icon.width = width;
  program_icon.height = height;
}

void PlayBell() {
  bell_pending = true;
  WakeWindow();
}

void SchedulePresent() { WakeWindow(); }

// A wake-up already sent finds nothing to present, and costs no more than that.
void CancelPresent() {}
