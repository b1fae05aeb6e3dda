"""libX11 (and libXss) through ctypes, for what no X client command does:
requests sent as a pager sends them, and the screen saver's state."""
import ctypes

from harness.waiting import wait_for

def open_display(x):
    """libX11 through ctypes and a connection of the test's own to its server.
    A busy server can turn a connection away for a moment: it is asked again
    until it takes one."""
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = wait_for(lambda: xlib.XOpenDisplay(x.env["DISPLAY"].encode()), 30, step=0.1)
    if not display:
        raise RuntimeError("no connection to the test's X server")
    return xlib, display


def send_net_close_window(x, window, timestamp, source):
    """A _NET_CLOSE_WINDOW request to the window manager, as a pager or a
    taskbar sends it (source 2) or an application (source 1)."""
    xlib, display = open_display(x)
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.c_void_p]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                    ("pad", ctypes.c_long * 24)]  # an XEvent is 24 longs at least

    try:
        event = ClientMessage()
        event.type = 33  # ClientMessage
        event.send_event = 1
        event.window = int(window)
        event.message_type = xlib.XInternAtom(display, b"_NET_CLOSE_WINDOW", 0)
        event.format = 32
        event.data[0] = timestamp
        event.data[1] = source
        mask = (1 << 19) | (1 << 20)  # SubstructureNotify | SubstructureRedirect
        xlib.XSendEvent(display, xlib.XDefaultRootWindow(display), 0, mask, ctypes.byref(event))
        xlib.XSync(display, 0)
    finally:
        xlib.XCloseDisplay(display)


def destroy_window(x, window):
    """Destroys a window from a connection of the test's own, as any client may."""
    xlib, display = open_display(x)
    xlib.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    try:
        xlib.XDestroyWindow(display, int(window, 0))
        xlib.XSync(display, 0)
    finally:
        xlib.XCloseDisplay(display)


def screen_saver_active(x):
    """Whether the X server's screen saver is on now (XScreenSaverQueryInfo)."""
    xss = ctypes.CDLL("libXss.so.1")

    class Info(ctypes.Structure):
        _fields_ = [("window", ctypes.c_ulong), ("state", ctypes.c_int), ("kind", ctypes.c_int),
                    ("til_or_since", ctypes.c_ulong), ("idle", ctypes.c_ulong),
                    ("event_mask", ctypes.c_ulong)]

    xss.XScreenSaverQueryInfo.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Info)]
    xlib, display = open_display(x)
    try:
        info = Info()
        if not xss.XScreenSaverQueryInfo(display, xlib.XDefaultRootWindow(display),
                                         ctypes.byref(info)):
            raise RuntimeError("no MIT-SCREEN-SAVER extension")
        return info.state == 1  # ScreenSaverOn
    finally:
        xlib.XCloseDisplay(display)
