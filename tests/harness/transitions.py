"""One table of the window's transitions, run by one driver on both
backends: what a taskbar, a window manager and a user's hands do to the
window, and what must follow on the wire, on the square and for the pointer.

A row is: the state it starts from (windowed or full screen, active,
minimised or behind another window, and where the pointer rests), the
action, the word expected on the line (exact bytes, or b"" for none), the
square's colour after it (None where the window cannot be seen), and where
the pointer ends up: where it was ("unmoved") or over the same picture
pixel ("its pixel"). Rows follow one another on one running program: each
starts where the row before left the window, or the driver first brings
it there.

A backend is a record of the actions it has, by the names the rows use; a
row whose action a backend lacks is not run there. Its fields:
  name: "linux" or "wine"
  screen: (width, height) of the X screen
  actions: {action name: function(program)}
  activate: function(program) bringing a minimised or inactive window back
  left_out (optional): names of rows not to run, although their actions exist
  desk (optional): how the driver reaches the screen, the pointer and the
    window's place; an X server's (XDesk) unless given
The driver itself makes Alt+Enter, the pointer's moves and the window's
moves (as a user's drag ends), which every backend has.
"""
import time

from harness.picture import GREEN, GREY
from harness.program import HIGH, LOW
from harness.waiting import wait_for
from harness.xserver import active_window, frame_of, pointer_position

SQUARE = (70, 250)  # the outline's picture columns and rows; strictly inside is 71..249
QUIET = 1.0  # no byte for this long: the line has settled
WORD_COMES = 10  # seconds for an expected word, under load

# The places a pointer rests, by name: a picture pixel, the title bar, a
# screen point on a full-screen bar that the windowed square will cover.
POINTER_PLACES = {
    "square": ("pixel", 100, 200),  # off the centre, where a wrong scale shows
    # Off the centre too, and on the screen both in the window and in full
    # screen on a screen as small as 240x320 or 300x200.
    "visible square": ("pixel", 120, 120),
    "picture": ("pixel", 30, 30),  # on the picture, outside the square
    "title": ("title",),
    "bar": ("bar",),
}


class Row:
    def __init__(self, what, start, pointer, action, word, colour, ends, after):
        self.what = what
        self.start = start  # "windowed", "full", "minimised", "minimised full", "behind", "behind full"
        self.pointer = pointer
        self.action = action
        self.word = word
        self.colour = colour
        self.ends = ends  # "unmoved" or "its pixel"
        self.after = after  # the state the action leaves


TABLE = [
    Row("minimise with the pointer on the square",
        "windowed", "square", "minimise", LOW, None, "unmoved", "minimised"),
    Row("restore by a taskbar click, the pointer resting where the square was",
        "minimised", "square", "taskbar click", HIGH, GREEN, "unmoved", "windowed"),
    Row("minimise again",
        "windowed", "square", "minimise", LOW, None, "unmoved", "minimised"),
    Row("restore by the window manager's activation",
        "minimised", "square", "activate", HIGH, GREEN, "unmoved", "windowed"),
    Row("minimise once more",
        "windowed", "square", "minimise", LOW, None, "unmoved", "minimised"),
    Row("restore by SC_RESTORE",
        "minimised", "square", "SC_RESTORE", HIGH, GREEN, "unmoved", "windowed"),
    Row("maximise from normal: full screen, no word",
        "windowed", "square", "maximise", b"", GREEN, "its pixel", "full"),
    Row("maximise in full screen: back, no word",
        "full", "square", "maximise", b"", GREEN, "its pixel", "windowed"),
    Row("minimise before the taskbar's Maximize",
        "windowed", "square", "minimise", LOW, None, "unmoved", "minimised"),
    Row("maximise from minimised: back in full screen, over its pixel",
        "minimised", "square", "maximise", HIGH, GREEN, "its pixel", "full"),
    Row("Alt+Enter out of full screen with the pointer on the square",
        "full", "square", "Alt+Enter", b"", GREEN, "its pixel", "windowed"),
    Row("Alt+Enter into full screen with the pointer on the square",
        "windowed", "square", "Alt+Enter", b"", GREEN, "its pixel", "full"),
    Row("Alt+Tab away in full screen",
        "full", "square", "Alt+Tab away", LOW, GREY, "unmoved", "behind full"),
    Row("Alt+Tab back to full screen",
        "behind full", "square", "Alt+Tab back", HIGH, GREEN, "unmoved", "full"),
    Row("minimise in full screen",
        "full", "square", "minimise", LOW, None, "unmoved", "minimised full"),
    Row("restore to full screen by a taskbar click",
        "minimised full", "square", "taskbar click", HIGH, GREEN, "unmoved", "full"),
    # The pointer is put back only while it is where the switch left it.
    Row("Alt+Enter back, the pointer off the square at once, then a window move",
        "full", "square", "Alt+Enter, off the square, window move", LOW, GREY, "unmoved",
        "windowed"),
    Row("a window move that brings the square under a resting pointer",
        "windowed", "picture", "window move onto the pointer", HIGH, GREEN, "unmoved", "windowed"),
    Row("Alt+Tab away",
        "windowed", "square", "Alt+Tab away", LOW, GREY, "unmoved", "behind"),
    Row("Alt+Tab back",
        "behind", "square", "Alt+Tab back", HIGH, GREEN, "unmoved", "windowed"),
    Row("Alt+Enter with the pointer on the title bar, over the full-screen square to be",
        "windowed", "title", "Alt+Enter", b"", GREY, "unmoved", "full"),
    Row("Alt+Enter back with the pointer on a bar, over the windowed square to be",
        "full", "bar", "Alt+Enter", b"", GREY, "unmoved", "windowed"),
    # Ways back to a window that was out of sight, the pointer resting all
    # along (SWAY_ONLY_ROWS).
    Row("a switch to another workspace",
        "windowed", "square", "workspace away", LOW, None, "unmoved", "behind"),
    Row("back to its workspace",
        "behind", "square", "workspace back", HIGH, GREEN, "unmoved", "windowed"),
    Row("another window opens over the pointer and takes the focus",
        "windowed", "square", "a window opens over it", LOW, GREY, "unmoved", "behind"),
    Row("the window over the pointer closes",
        "behind", "square", "the window over it closes", HIGH, GREEN, "unmoved", "windowed"),
]

# Run in the Wayland session only: where the window's way back goes through
# Xwayland's enters. On X and under Wine the rows above cover the same ground.
SWAY_ONLY_ROWS = {"a switch to another workspace", "back to its workspace",
                  "another window opens over the pointer and takes the focus",
                  "the window over the pointer closes"}


class XDesk:
    """The screen, the pointer and the window's place on an X server: what
    xdotool, xwininfo, xprop and ImageMagick tell and do."""

    knows_pointer = True  # where the pointer is can be asked

    def __init__(self, x):
        self.x = x

    def pointer(self):
        return pointer_position(self.x)

    def move_pointer(self, point):
        self.x.xdotool("mousemove", *point)

    def colour_at(self, point):
        raw = self.x.run_out(["import", "-window", "root", "-crop", f"1x1+{point[0]}+{point[1]}",
                              "-depth", "8", "rgb:-"])
        return tuple(raw[:3])

    def shown_and_active(self, program):
        """Whether the window is mapped, shown and the active one."""
        info = self.x.run_out(["xwininfo", "-id", program.window]).decode()
        return active_window(self.x) == int(program.window, 0) and "IsViewable" in info

    def frame_origin(self, program):
        """The corner that a move names: the frame's, for xdotool windowmove."""
        _, left, top, _ = frame_of(self.x, program.window)
        return left, top

    def move_frame(self, program, left, top):
        """xdotool windowmove names the frame's corner, or the client area's
        where the window asks for static gravity (as Wine's do); the driver
        corrects the move by where the client area went."""
        self.x.xdotool("windowmove", program.window, left, top)


# On a screen narrower or lower than the picture, full screen shows the
# picture's middle at scale 1, cut at the screen's edges; what shows of the
# square works as usual. A change of the square's colour there is the first
# update of part of the picture.
SMALL_SCREEN_TABLE = [
    Row("Alt+Enter into full screen on a screen smaller than the picture",
        "windowed", "visible square", "Alt+Enter", b"", GREEN, "its pixel", "full"),
    Row("Alt+Tab away from the cut picture",
        "full", "visible square", "Alt+Tab away", LOW, GREY, "unmoved", "behind full"),
    Row("Alt+Tab back to the cut picture",
        "behind full", "visible square", "Alt+Tab back", HIGH, GREEN, "unmoved", "full"),
    Row("Alt+Enter out of the cut picture",
        "full", "visible square", "Alt+Enter", b"", GREEN, "its pixel", "windowed"),
]


class Driver:
    """Runs TABLE's rows on one program and one line for a backend, from a
    test case (for its assertions)."""

    def __init__(self, test, backend, program, line):
        self.test = test
        self.backend = backend
        self.program = program
        self.line = line
        self.desk = backend.get("desk") or XDesk(program.x)
        self.state = "windowed"
        self.windowed_origin = None

    # -- where things are --------------------------------------------------

    def full_screen_layout(self):
        width, height = self.backend["screen"]
        scale = max(1, min(width // 320, height // 320))
        return scale, (width - 320 * scale) // 2, (height - 320 * scale) // 2

    def layout(self):
        """(scale, left, top) of the picture on the screen now."""
        left, top, width, height = self.program.client_area()
        if (width, height) == tuple(self.backend["screen"]):
            return self.full_screen_layout()
        return width // 320, left, top

    def screen_point(self, picture_x, picture_y, layout=None):
        scale, left, top = layout or self.layout()
        return left + picture_x * scale + scale // 2, top + picture_y * scale + scale // 2

    def picture_pixel(self, point, layout=None):
        scale, left, top = layout or self.layout()
        x, y = point
        if not (left <= x < left + 320 * scale and top <= y < top + 320 * scale):
            return None
        return (x - left) // scale, (y - top) // scale

    def wait_in_place(self):
        """Waits for a windowed window to be back where it was: a window
        manager may animate the way back from minimised."""
        if self.state != "windowed" or self.windowed_origin is None:
            return
        back = wait_for(lambda: self.program.client_area()[:2] == self.windowed_origin, WORD_COMES)
        self.test.assertTrue(back, f"the window came back at {self.program.client_area()}, "
                                   f"not at {self.windowed_origin}")

    def in_square(self, pixel):
        return pixel is not None and all(SQUARE[0] < v < SQUARE[1] for v in pixel)

    def square_colour(self):
        return self.desk.colour_at(self.screen_point(160, 160))

    # -- the line ----------------------------------------------------------

    def wait_quiet(self):
        """Waits until no byte has come for QUIET seconds, counted from the
        call at the earliest; returns what came."""
        since = time.monotonic()

        def quiet():
            with self.line._lock:
                last = self.line.received[-1][0] if self.line.received else 0
            return time.monotonic() - max(last, since) >= QUIET
        wait_for(quiet, 30, step=0.1)
        return self.line.take()

    # -- bringing the window to a row's start --------------------------------

    def wait_full(self, full):
        size = tuple(self.backend["screen"])
        ok = wait_for(lambda: (self.program.client_area()[2:] == size) == full, WORD_COMES)
        self.test.assertTrue(ok, f"the window is {self.program.client_area()}, "
                                 f"{'not ' if full else ''}full screen")

    def alt_enter(self):
        full = self.state.endswith("full")
        self.program.key("alt+Return")
        self.wait_full(not full)

    def bring(self, state):
        """Brings the window from the state it is in to "windowed" or "full"."""
        if state == self.state:
            return
        if self.state.startswith(("minimised", "behind")):
            self.backend["activate"](self.program)
            self.state = "full" if self.state.endswith("full") else "windowed"
            self.wait_full(self.state == "full")
            self.test.assertTrue(wait_for(lambda: self.desk.shown_and_active(self.program),
                                          WORD_COMES),
                                 "the window did not come back active")
            self.wait_in_place()
        if state.endswith("full") != self.state.endswith("full"):
            self.alt_enter()
            self.state = "full" if self.state == "windowed" else "windowed"
        self.test.assertIn(state, ("windowed", "full"),
                           "the table leads into minimised and behind states by its rows")

    def arrange(self, row):
        """Brings the window to row.start and the pointer to row.pointer."""
        if row.pointer == "bar":
            # The windowed square half below the full-screen picture, so that
            # a bar lies over it.
            self.bring("windowed")
            scale, left, top = self.full_screen_layout()
            self.move_client_to(left + 320 * scale // 2 - 160, top + 320 * scale - 100)
            self.windowed_origin = self.program.client_area()[:2]
        self.bring(row.start)
        if row.pointer is not None:
            self.place_pointer(row)
        self.wait_quiet()

    def place_pointer(self, row):
        place = POINTER_PLACES[row.pointer]
        if place[0] == "pixel":
            if self.state.startswith(("minimised", "behind")):
                return  # the row before left it resting there
            self.desk.move_pointer(self.screen_point(place[1], place[2]))
        elif place[0] == "title":
            # The window moved so that its title bar lies over the square that
            # full screen will show there.
            scale, left, top = self.full_screen_layout()
            centre_x, centre_y = self.screen_point(160, 160, (scale, left, top))
            self.move_client_to(centre_x - 160, centre_y + 12)
            client_left, client_top, _, _ = self.program.client_area()
            title = (client_left + 160, client_top - 8)
            self.test.assertTrue(self.in_square(self.picture_pixel(title, (scale, left, top))),
                                 f"the title bar at {title} is not over the square to be")
            self.desk.move_pointer(title)
        elif place[0] == "bar":
            # A bar of the full-screen picture where the windowed square lies.
            layout = self.full_screen_layout()
            wx, wy = self.windowed_origin
            bars = [(wx + dx, wy + dy) for dy in range(80, 250, 10) for dx in range(80, 250, 10)
                    if self.picture_pixel((wx + dx, wy + dy), layout) is None]
            self.test.assertTrue(bars, f"the windowed square at {wx},{wy} lies on the "
                                       "full-screen picture: no bar over it")
            self.desk.move_pointer(bars[0])

    def move_client_to(self, left, top):
        """Moves the window so that its client area's corner is at (left, top),
        the move corrected by where the client area went."""
        now_left, now_top, _, _ = self.program.client_area()
        frame_left, frame_top = self.desk.frame_origin(self.program)
        to_x, to_y = frame_left + left - now_left, frame_top + top - now_top
        for _ in range(3):
            if (now_left, now_top) == (left, top):
                return
            self.desk.move_frame(self.program, to_x, to_y)
            wait_for(lambda: self.program.client_area()[:2] != (now_left, now_top), 2)
            now_left, now_top, _, _ = self.program.client_area()
            to_x, to_y = to_x + left - now_left, to_y + top - now_top
        self.test.assertEqual(self.program.client_area()[:2], (left, top), "the window's move")

    # -- the actions the driver composes itself ------------------------------

    def compose(self, action):
        """The action as a function, which returns where it left the pointer
        itself, if it moved it; None where the backend lacks the action."""
        if action == "Alt+Enter":
            return lambda: self.program.key("alt+Return")
        if action == "Alt+Enter, off the square, window move":
            def back_off_and_move():
                self.program.key("alt+Return")
                self.wait_full(False)
                off = self.screen_point(30, 30)
                self.desk.move_pointer(off)
                left, top, _, _ = self.program.client_area()
                self.move_client_to(left + 40, top + 30)
                return off
            return back_off_and_move
        if action == "window move onto the pointer":
            def onto():
                px, py = self.desk.pointer()
                self.move_client_to(px - 160, py - 160)
            return onto
        own = self.backend["actions"].get(action)
        return (lambda: own(self.program)) if own else None

    # -- one row -------------------------------------------------------------

    def run(self, row):
        act = self.compose(row.action)
        if act is None:
            return False
        self.arrange(row)
        if self.state == "windowed":
            self.windowed_origin = self.program.client_area()[:2]
        before_point = self.desk.pointer()
        before_pixel = self.picture_pixel(before_point)
        put = act()
        self.state = row.after
        if row.after in ("windowed", "full"):
            self.wait_full(row.after == "full")
        if row.word:
            wait_for(lambda: len(self.line.peek()) >= len(row.word), WORD_COMES)
        # The window manager's late placement comes within the settling time.
        time.sleep(2.5 if row.ends == "its pixel" else 0.5)
        got = self.wait_quiet()
        self.test.assertEqual(got, row.word, f"the word on the line, after {self.line.data()[-60:]!r}")
        if not self.desk.knows_pointer:
            pass
        elif row.ends == "unmoved":
            self.test.assertEqual(self.desk.pointer(), put or before_point, "the pointer moved")
        elif row.ends == "its pixel":
            moved = wait_for(lambda: self.picture_pixel(self.desk.pointer()) == before_pixel,
                             WORD_COMES)
            self.test.assertTrue(moved, f"the pointer at {self.desk.pointer()} is not over "
                                        f"pixel {before_pixel} of {self.layout()}")
        if row.colour is not None:
            shown = wait_for(lambda: self.square_colour() == row.colour, 5)
            self.test.assertTrue(shown, f"the square is {self.square_colour()}")
        return True


def run_table(test, backend, program, line, table=TABLE):
    """Every row of table the backend has an action for, in order; the
    names of the rows left out."""
    driver = Driver(test, backend, program, line)
    # The line takes no word in its first seconds: the table starts after.
    wait_for(lambda: time.monotonic() - program.window_appeared > 3, 5)
    left_out = []
    for row in table:
        with test.subTest(row.what):
            if row.what in backend.get("left_out", ()) or not driver.run(row):
                left_out.append(row.what)
    return left_out
