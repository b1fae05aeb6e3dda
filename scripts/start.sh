#!/usr/bin/env bash
# Installs what is missing, builds build/hoverlink and starts it.
# With no hoverlink.ini of your own beside the program, it offers the boards
# plugged in and writes build/hoverlink.ini for the one you pick; with none
# (or no terminal to ask at), it runs on a virtual serial line instead and
# shows in this terminal every message it sends.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing "${BUILD_PACKAGES[@]}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DHOVERLINK_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" >/dev/null

exec python3 scripts/virtual_line.py build/hoverlink
