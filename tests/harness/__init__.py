"""What the end-to-end tests, the soak and the benchmarks share, one module
a job: the X server (xserver), ctypes Xlib (xlib), the serial lines and the
board behind them (lines), the program and its test cases (program, with
launcher naming what runs it), the picture and the square (picture), the
window's icons (icons), /proc probes (probes), the bounds every wait uses
(waiting), ending helper processes (processes), private mount namespaces
(mounts), the font's picture of text (glyphs), and the Wayland and Wine
sessions (wayland_session, wine_session). Found through PYTHONPATH, which
names tests/."""
