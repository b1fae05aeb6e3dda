// The bench's hands and eyes on the X server. Needs Xlib and XTest.
//   x_driver input          reads commands on stdin, one a line:
//                             move WINDOW X Y   pointer to window pixel X,Y
//                             key KEYSYM        press and release a key
//                             watch WINDOW X Y RRGGBB  wait until window pixel
//                                               X,Y shows the colour (hex)
//                           and answers each with the CLOCK_MONOTONIC time, in
//                           seconds, at which the server had processed it (for
//                           watch: had shown the colour; "timeout" after 2 s).
//   x_driver start PROGRAM  execs PROGRAM and prints, in ms from just before the
//                           exec, when its window was viewable and when the
//                           square was first whole on the screen; then kills it.
// Built by run_bench.py with a direct compiler call; not part of the program.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr long PROBE_STEP_NS = 250'000;  // between two looks at the screen
constexpr double START_TIMEOUT_S = 10.0;
constexpr double WATCH_TIMEOUT_S = 2.0;
// The square's row through its middle: outline, fill, outline.
constexpr int SQUARE_ROW = 160;
constexpr int SQUARE_LEFT = 70;
constexpr int SQUARE_RIGHT = 250;
constexpr unsigned long WHITE = 0xFFFFFF;
constexpr unsigned long GREY = 0x404040;
constexpr unsigned long GREEN = 0x008000;

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A window that goes away between two requests is no reason to stop.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// After XSync returns the server has carried out every request before it,
// so the event it made is already on its way to the program.
void Answer(Display* display) {
  XSync(display, False);
  std::printf("%.6f\n", Now());
  std::fflush(stdout);
}

int RunInput(Display* display) {
  char line[256];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    unsigned long window = 0;
    int x = 0;
    int y = 0;
    char name[64] = {};
    if (std::sscanf(line, "move %lu %d %d", &window, &x, &y) == 3) {
      int root_x = 0;
      int root_y = 0;
      ::Window child = 0;
      XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &root_x, &root_y,
                            &child);
      XTestFakeMotionEvent(display, DefaultScreen(display), root_x, root_y, CurrentTime);
      Answer(display);
    } else if (unsigned long color = 0;
               std::sscanf(line, "watch %lu %d %d %lx", &window, &x, &y, &color) == 4) {
      const timespec step{0, PROBE_STEP_NS};
      double began = Now();
      bool shown = false;
      while (!shown && Now() - began < WATCH_TIMEOUT_S) {
        XImage* pixel = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        shown = pixel != nullptr && (XGetPixel(pixel, 0, 0) & 0xFFFFFF) == color;
        if (pixel != nullptr) XDestroyImage(pixel);
        if (!shown) nanosleep(&step, nullptr);
      }
      if (shown)
        std::printf("%.6f\n", Now());
      else
        std::printf("timeout\n");
      std::fflush(stdout);
    } else if (std::sscanf(line, "key %63s", name) == 1) {
      KeyCode code = XKeysymToKeycode(display, XStringToKeysym(name));
      if (code == 0) {
        std::printf("error unknown key %s\n", name);
        std::fflush(stdout);
        continue;
      }
      XTestFakeKeyEvent(display, code, True, CurrentTime);
      Answer(display);
      XTestFakeKeyEvent(display, code, False, CurrentTime);
      XSync(display, False);
    } else {
      std::printf("error %s", line);
      std::fflush(stdout);
    }
  }
  return 0;
}

// A 32-bit property of a window as an array; nullptr when it has none.
unsigned long* CardinalProperty(Display* display, ::Window window, Atom name, Atom type,
                                unsigned long* count) {
  Atom actual = 0;
  int format = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  *count = 0;
  if (XGetWindowProperty(display, window, name, 0, 4096, False, type, &actual, &format, count,
                         &left, &data) != Success)
    return nullptr;
  if (data != nullptr && (actual != type || format != 32)) {
    XFree(data);
    return nullptr;
  }
  return reinterpret_cast<unsigned long*>(data);
}

// The managed window of process pid, or 0 while there is none yet.
::Window FindWindowOf(Display* display, pid_t pid) {
  static const Atom CLIENT_LIST = XInternAtom(display, "_NET_CLIENT_LIST", False);
  static const Atom WM_PID = XInternAtom(display, "_NET_WM_PID", False);
  unsigned long count = 0;
  unsigned long* clients =
      CardinalProperty(display, DefaultRootWindow(display), CLIENT_LIST, XA_WINDOW, &count);
  ::Window found = 0;
  for (unsigned long i = 0; clients != nullptr && i < count && found == 0; ++i) {
    unsigned long pid_count = 0;
    unsigned long* owner = CardinalProperty(display, clients[i], WM_PID, XA_CARDINAL, &pid_count);
    if (owner != nullptr && pid_count == 1 && static_cast<pid_t>(owner[0]) == pid)
      found = clients[i];
    if (owner != nullptr) XFree(owner);
  }
  if (clients != nullptr) XFree(clients);
  return found;
}

bool WindowViewable(Display* display, ::Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// The square is whole on the screen: outline, fill of either colour, outline.
bool SquareShown(Display* display, ::Window window) {
  XImage* row = XGetImage(display, window, SQUARE_LEFT, SQUARE_ROW, SQUARE_RIGHT - SQUARE_LEFT + 1,
                          1, AllPlanes, ZPixmap);
  if (row == nullptr) return false;
  auto rgb = [row](int x) { return XGetPixel(row, x - SQUARE_LEFT, 0) & 0xFFFFFF; };
  unsigned long middle = rgb((SQUARE_LEFT + SQUARE_RIGHT) / 2);
  bool shown = rgb(SQUARE_LEFT) == WHITE && rgb(SQUARE_RIGHT) == WHITE &&
               (middle == GREY || middle == GREEN) && rgb(SQUARE_LEFT + 1) == middle &&
               rgb(SQUARE_RIGHT - 1) == middle;
  XDestroyImage(row);
  return shown;
}

int RunStart(Display* display, const char* program) {
  double exec_at = Now();
  pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 1;
  }
  if (child == 0) {
    if (freopen("/dev/null", "w", stdout) == nullptr ||
        freopen("/dev/null", "w", stderr) == nullptr)
      _exit(127);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  double viewable_ms = -1;
  double frame_ms = -1;
  ::Window window = 0;
  const timespec step{0, PROBE_STEP_NS};
  while (frame_ms < 0 && Now() - exec_at < START_TIMEOUT_S) {
    if (window == 0) window = FindWindowOf(display, child);
    if (window != 0 && viewable_ms < 0 && WindowViewable(display, window))
      viewable_ms = (Now() - exec_at) * 1000.0;
    if (viewable_ms >= 0 && SquareShown(display, window)) frame_ms = (Now() - exec_at) * 1000.0;
    if (frame_ms < 0) nanosleep(&step, nullptr);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  if (frame_ms < 0) {
    std::printf("timeout viewable %.3f\n", viewable_ms);
    return 1;
  }
  std::printf("viewable %.3f\nframe %.3f\n", viewable_ms, frame_ms);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (std::strcmp(argv[1], "start") == 0 && argc < 3)) {
    std::fprintf(stderr, "usage: x_driver input | x_driver start PROGRAM\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x_driver: cannot open the display\n");
    return 1;
  }
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    std::fprintf(stderr, "x_driver: the server has no XTest\n");
    return 1;
  }
  XSetErrorHandler(IgnoreError);
  int status = std::strcmp(argv[1], "start") == 0 ? RunStart(display, argv[2]) : RunInput(display);
  XCloseDisplay(display);
  return status;
}
