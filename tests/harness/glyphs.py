"""The window's text as the font says it looks, for checking screenshots
against: the glyphs come from the glyph table's source, not from the program."""
import os
import re

FONT_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform",
                           "window", "font8x8.cpp")
SIZE = 320
CELL = 8
COLUMNS = ROWS = SIZE // CELL
WHITE = b"\xff\xff\xff"


def read_font(path=FONT_SOURCE):
    """The 256 glyphs, eight row bytes each (bit 7 the left pixel), in byte
    order: the table holds one {0x.., ...} line a glyph."""
    glyph_line = re.compile(r"^\s*\{((?:\s*0x[0-9A-Fa-f]{2}\s*,?){8})\}\s*,")
    glyphs = []
    with open(path) as source:
        for line in source:
            found = glyph_line.match(line)
            if found:
                glyphs.append(bytes(int(value, 16) for value in found.group(1).split(",")
                                    if value.strip()))
    if len(glyphs) != 256:
        raise RuntimeError(f"{path}: {len(glyphs)} glyphs, not 256")
    return glyphs


def text_picture(rows, font=None):
    """The 320x320 RGB picture of a fresh window showing these text rows from
    row 1, column 1: white glyph dots, black everywhere else. Each row is at
    most 40 bytes and holds no control byte."""
    font = font or read_font()
    if len(rows) > ROWS:
        raise ValueError("more rows than the window has")
    picture = bytearray(SIZE * SIZE * 3)
    for row, text in enumerate(rows):
        data = text.encode("latin-1") if isinstance(text, str) else text
        if len(data) > COLUMNS:
            raise ValueError(f"row {row + 1} is longer than {COLUMNS} cells")
        for column, byte in enumerate(data):
            for dy, bits in enumerate(font[byte]):
                y = row * CELL + dy
                for dx in range(CELL):
                    if bits & (0x80 >> dx):
                        offset = (y * SIZE + column * CELL + dx) * 3
                        picture[offset:offset + 3] = WHITE
    return bytes(picture)
