#include "platform/window/window_sdl_x11.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/window/window_layout.h"

namespace {

void (*server_lost)() = nullptr;

int OnIoError(Display*) {
  server_lost();
  return 0;  // not reached
}

int OnRefusal(Display*, XErrorEvent*) { return 0; }

// On X only a window manager makes a window full screen; without one SDL
// would take the request as done and draw for a screen the window never got.
bool WindowManagerFillsScreen(Display* display) {
  Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
  Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
  if (supported == 0 || fullscreen == 0) return false;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 1024, False, XA_ATOM,
                         &type, &format, &count, &left, &data) != Success)
    return false;
  bool found = false;
  if (data != nullptr && type == XA_ATOM && format == 32) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);  // format 32 comes as longs
    found = std::find(atoms, atoms + count, fullscreen) != atoms + count;
  }
  if (data != nullptr) XFree(data);
  return found;
}

// Xwayland names itself with an extension from version 23.1 on; before, its
// input devices carry its name ("xwayland-pointer:13").
bool OnXwayland(Display* display) {
  int opcode, first_event, first_error;
  if (XQueryExtension(display, "XWAYLAND", &opcode, &first_event, &first_error)) return true;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &first_event, &first_error))
    return false;
  int count = 0;
  XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
  bool found = false;
  for (int i = 0; i < count && !found; ++i)
    found = devices[i].name != nullptr && std::strncmp(devices[i].name, "xwayland-", 9) == 0;
  if (devices != nullptr) XIFreeDeviceInfo(devices);
  return found;
}

// The active monitors of screen, as RandR 1.5 lists them, and which of them
// is the primary (the first when none is); none from an older server.
std::vector<AreaRect> RandrMonitors(Display* display, int screen, int* primary) {
  std::vector<AreaRect> monitors;
  *primary = 0;
  int first_event, first_error;
  int major = 0;
  int minor = 0;
  if (!XRRQueryExtension(display, &first_event, &first_error) ||
      !XRRQueryVersion(display, &major, &minor) || major * 100 + minor < 105)
    return monitors;
  int count = 0;
  XRRMonitorInfo* found = XRRGetMonitors(display, RootWindow(display, screen), True, &count);
  for (int i = 0; i < count; ++i) {
    if (found[i].primary) *primary = i;
    monitors.push_back(AreaRect{found[i].x, found[i].y, found[i].width, found[i].height});
  }
  if (found != nullptr) XRRFreeMonitors(found);
  return monitors;
}

}  // namespace

XPlace PlaceXWindow(int width, int height) {
  XPlace place;
  XInitThreads();  // as SDL has Xlib, before the process's first connection
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return place;
  // Xlib's own handler ends the process for a refused request.
  XErrorHandler before = XSetErrorHandler(OnRefusal);
  int screen = DefaultScreen(display);
  place.several_screens = ScreenCount(display) > 1;
  int monitor = 0;
  std::vector<AreaRect> monitors = RandrMonitors(display, screen, &monitor);
  if (monitors.empty())
    monitors.push_back(
        AreaRect{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)});
  ::Window root, child;
  int x, y, window_x, window_y;
  unsigned int buttons;
  // False when the pointer is on another screen.
  if (XQueryPointer(display, RootWindow(display, screen), &root, &child, &x, &y, &window_x,
                    &window_y, &buttons))
    monitor = MonitorAt(monitors.data(), static_cast<int>(monitors.size()), x, y);
  AreaPoint corner = CentredOn(monitors[monitor], width, height);
  place.known = true;
  place.x = corner.x;
  place.y = corner.y;
  XSync(display, False);  // any refusal comes while the handler is ours
  XSetErrorHandler(before);
  XCloseDisplay(display);
  return place;
}

XScreen LearnXScreen(SDL_Window* window) {
  XScreen x;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return x;
  x.display = info.info.x11.display;
  x.window = info.info.x11.window;
  x.connection = ConnectionNumber(x.display);
  x.fills_screen = WindowManagerFillsScreen(x.display);
  x.enters_can_be_stale = OnXwayland(x.display);
  int first_event, first_error;
  if (!XQueryExtension(x.display, "XInputExtension", &x.input_opcode, &first_event, &first_error))
    x.input_opcode = -1;
  x.pointer_known = !x.enters_can_be_stale;  // the window is new: the first enter is yet to come
  return x;
}

void ReadXPointerEvent(XScreen& x, const XEvent& event) {
  // SDL asks for XInput motion on the root window, and then the server sends
  // a motion over the window only that way: any such motion means the server
  // has heard from the compositor where the pointer really is.
  if (event.type == GenericEvent && event.xcookie.extension == x.input_opcode &&
      event.xcookie.evtype == XI_Motion)
    x.pointer_known = true;
  if (event.xany.window != x.window) return;
  if (event.type == LeaveNotify) x.next_enter_stale = event.xcrossing.detail == NotifyAncestor;
  if (event.type == EnterNotify && x.enters_can_be_stale && x.next_enter_stale)
    x.pointer_known = false;
  if (event.type == MotionNotify) x.pointer_known = true;
}

bool QueryXPointer(const XScreen& x, int* pointer_x, int* pointer_y, int* screen_x, int* screen_y) {
  if (x.display == nullptr || !x.pointer_known) return false;
  ::Window root, child;
  int root_x, root_y;
  unsigned int buttons;
  if (!XQueryPointer(x.display, x.window, &root, &child, &root_x, &root_y, pointer_x, pointer_y,
                     &buttons))
    return false;
  if (screen_x != nullptr) *screen_x = root_x;
  if (screen_y != nullptr) *screen_y = root_y;
  return true;
}

bool WaitForXOrWake(const XScreen& x, int wake_fd, uint32_t ms) {
  pollfd waits[2] = {{x.connection, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  poll(waits, 2, static_cast<int>(ms));
  uint64_t count;
  if ((waits[1].revents & POLLIN) && read(wake_fd, &count, sizeof count) < 0)
    count = 0;  // only emptied, never used
  return (waits[0].revents & POLLIN) != 0;
}

void OnXServerLost(void (*lost)()) {
  server_lost = lost;
  XSetIOErrorHandler(OnIoError);  // global to Xlib
}

void SurviveXRefusals() {
  // SDL's own handlers for the requests it expects to fail put back the one
  // in force, this one, when they are done.
  XSetErrorHandler(OnRefusal);
}

void AwaitXAnswers(const XScreen& x) {
  if (x.display != nullptr) XSync(x.display, False);
}

bool XWindowDestroyed(const XScreen& x, const XEvent& event) {
  return event.type == DestroyNotify && event.xdestroywindow.window == x.window;
}

int XWindowDepth(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes)) return 0;
  return attributes.depth;
}
