"""The window's icons as it gives them to the window manager."""
from harness.picture import BLACK, GREEN, WHITE, rgb

def window_icons(run_out, window):
    """{side: rows of 0xAARRGGBB} of the icons the window gives the window
    manager (_NET_WM_ICON); empty when it gives none. run_out runs an X
    client and gives its output."""
    out = run_out(["xprop", "-id", window, "-f", "_NET_WM_ICON", "32c", " = $0+\n",
                   "_NET_WM_ICON"]).decode()
    _, _, values = out.partition(" = ")
    numbers = [int(v) for v in values.replace("\n", "").split(",") if v.strip().isdigit()]
    icons = {}
    while len(numbers) >= 2:
        width, height = numbers[0], numbers[1]
        pixels, numbers = numbers[2:2 + width * height], numbers[2 + width * height:]
        if width == height and len(pixels) == width * height:
            icons[width] = [pixels[row * width:(row + 1) * width] for row in range(height)]
    return icons


# The window's 64x64 icon, 0xAARRGGBB, as (rows, runs of (pixels, colour)),
# top to bottom: the square from 70 to 250 of 320 lands on 14 to 50, its
# outline 2 pixels wide (one in 32 of the side).
ICON_BLACK, ICON_WHITE, ICON_GREEN = 0xFF000000, 0xFFFFFFFF, 0xFF008000
WINDOW_ICON_64 = (
    (14, ((64, ICON_BLACK),)),
    (2, ((14, ICON_BLACK), (37, ICON_WHITE), (13, ICON_BLACK))),
    (33, ((14, ICON_BLACK), (2, ICON_WHITE), (33, ICON_GREEN), (2, ICON_WHITE), (13, ICON_BLACK))),
    (2, ((14, ICON_BLACK), (37, ICON_WHITE), (13, ICON_BLACK))),
    (13, ((64, ICON_BLACK),)),
)


def pixel_rows(runs):
    """The rows of pixels that a table such as WINDOW_ICON_64 spells out."""
    return [[colour for count, colour in row for _ in range(count)]
            for height, row in runs for _ in range(height)]


def shows_the_square(rows):
    """True when an icon's middle row and column cross black, the white
    outline, the green fill, the outline again and black: the square."""
    side = len(rows)
    middle = side // 2

    def runs(line):
        colours = [pixel & 0xFFFFFF for pixel in line]
        return [c for i, c in enumerate(colours) if i == 0 or colours[i - 1] != c]

    square = [rgb(BLACK), rgb(WHITE), rgb(GREEN), rgb(WHITE), rgb(BLACK)]
    return runs(rows[middle]) == square and runs([row[middle] for row in rows]) == square
