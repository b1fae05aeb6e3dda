#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

TEST_PACKAGES=(clang libgtest-dev libgmock-dev xvfb xauth xdotool openbox wmctrl x11-utils x11-apps
  imagemagick socat)
install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
jobs=$(nproc)

stage() { printf '\n=== %s\n' "$*"; }

stage "Linux build with g++, unit and end-to-end tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DHOVERLINK_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

stage "Linux build with clang, unit tests"
cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DHOVERLINK_WERROR=ON \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-clang -j"$jobs"
(cd build-clang && ctest --output-on-failure -j"$jobs" -LE e2e)
