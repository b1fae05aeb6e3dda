#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

TEST_PACKAGES=(clang libgtest-dev libgmock-dev googletest xvfb xauth xdotool openbox wmctrl x11-utils
  x11-apps imagemagick socat g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 wine wine64 wine32:i386)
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

for arch in win32:i686 win64:x86_64; do
  dir=build-${arch%%:*}
  stage "Windows build ${dir} (mingw-w64 ${arch#*:}), unit tests under wine"
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-${arch#*:}.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DHOVERLINK_WERROR=ON >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure)
  bash tests/wine/check_imports.sh "$dir/hoverlink.exe"
done

stage "Windows end-to-end under wine, 32-bit and 64-bit"
python3 tests/wine/run_wine_e2e.py build-win32/hoverlink.exe &
win32_e2e=$!
python3 tests/wine/run_wine_e2e.py build-win64/hoverlink.exe
wait "$win32_e2e"

stage "Windows zip"
mkdir -p dist
bash packaging/windows/make_zip.sh build-win32 dist/hoverlink-win32.zip
bash packaging/windows/make_zip.sh build-win64 dist/hoverlink-win64.zip
