#!/usr/bin/env bash
# Installs what is missing, builds build/hoverlink and starts it.
# With no hoverlink.ini of your own beside the program, it offers the boards
# plugged in and writes build/hoverlink.ini for the one you pick, and uses it
# again while that board is there; with none (or no terminal to ask at), it
# runs on a virtual serial line instead, shows in this terminal every message
# it sends, and removes the file it wrote for that line when it ends. A
# hoverlink.ini you wrote yourself is used as it is and never touched.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing "${BUILD_PACKAGES[@]}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DHOVERLINK_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" >/dev/null

exec python3 scripts/virtual_line.py build/hoverlink
