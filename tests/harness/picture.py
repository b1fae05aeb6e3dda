"""The program's picture as the tests see it: the square's colours, pixels
of RGB screenshots, and the check that a picture shows the square."""
from harness.waiting import wait_for

GREEN = (0, 128, 0)  # the fill with the pointer inside
GREY = (64, 64, 64)  # the fill with the pointer outside
WHITE = (255, 255, 255)  # the outline, at 70 and 250
BLACK = (0, 0, 0)  # the background

# Pixels of the 320x320 picture that tell the square: its outline at 70 and
# 250 on each side, the fill within, and the background around it.
OUTLINE = ((70, 70), (250, 250), (70, 160), (250, 160), (160, 70), (160, 250), (250, 71))
FILL = ((71, 71), (160, 160), (249, 249), (71, 249))
BACKGROUND = ((69, 69), (251, 251), (69, 160), (251, 160), (0, 0), (319, 319), (300, 20))
CENTRE = (160, 160)


def rgb(colour):
    """A colour as one 0xRRGGBB number."""
    red, green, blue = colour
    return red << 16 | green << 8 | blue


def crop(shot, shot_width, left, top, width, height, scale=1):
    """RGB bytes of a width x height picture whose pixels are scale x scale
    squares of shot, from (left, top) on."""
    rows = []
    for y in range(height):
        start = ((top + y * scale) * shot_width + left) * 3
        row = shot[start:start + width * scale * 3]
        rows.append(row if scale == 1 else
                    b"".join(row[x * scale * 3:x * scale * 3 + 3] for x in range(width)))
    return b"".join(rows)


def pixel(shot, x, y):
    offset = (y * 320 + x) * 3
    return tuple(shot[offset:offset + 3])


def assert_square(test, picture, fill, timeout=3, step=0.05, why="", whole=True, hidden=()):
    """Checks in test that the picture shows the square filled with fill.
    picture is a 320x320 RGB picture, or a call that takes one: it is then
    taken again until its centre is fill, for up to timeout seconds. whole
    checks the outline, the fill's corners and the background too; pixels
    in hidden are left out (where a screen may show the pointer)."""
    prefix = f"{why}: " if why else ""
    if callable(picture):
        def drawn():
            shot = picture()
            return pixel(shot, *CENTRE) == fill and shot
        shot = wait_for(drawn, timeout, step)
        test.assertTrue(shot, f"{prefix}the square is not filled {fill}")
    else:
        shot = picture
    if not whole:
        return
    for points, colour, what in ((OUTLINE, WHITE, "outline"), (FILL, fill, "fill"),
                                 (BACKGROUND, BLACK, "background")):
        for x, y in points:
            if (x, y) not in hidden:
                test.assertEqual(pixel(shot, x, y), colour, f"{prefix}{what} at {x},{y}")


def shows_error_screen(shot, four_rows):
    """Whether the 320x320 RGB shot shows the error screen's four rows as
    four_rows (a picture of them alone, rendered by the window core or drawn
    from the font) shows them, and the empty row below them. The rows the
    program adds under that, the reason and this machine's own ports, are
    left to the tests of them."""
    drawn = len(four_rows.rstrip(b"\x00"))
    rows = min(40, (drawn + TEXT_ROW_BYTES - 1) // TEXT_ROW_BYTES + 1)
    return same_top_rows(shot, four_rows, rows)


TEXT_ROW_BYTES = 8 * 320 * 3  # one row of text cells in a 320x320 RGB picture


def same_top_rows(shot, picture, rows):
    """Whether two 320x320 RGB pictures agree in their top rows of text cells."""
    end = rows * TEXT_ROW_BYTES
    return len(shot) == len(picture) and shot[:end] == picture[:end]
