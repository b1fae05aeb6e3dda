#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

# The format first, in about a second, before the long installs and builds.
install_missing clang-format
bash scripts/format.sh --check

TEST_PACKAGES=(clang libgtest-dev libgmock-dev googletest xvfb xauth xdotool openbox wmctrl x11-utils
  x11-xserver-utils x11-xkb-utils libxss1
  x11-apps imagemagick socat libxtst-dev g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 wine wine64 wine32:i386
  libclang-rt-14-dev valgrind sway xwayland grim libwayland-bin libxkbcommon-dev)
install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
jobs=$(nproc)

stage() { printf '\n=== %s\n' "$*"; }

# Configures, builds and tests one preset of CMakePresets.json; its display
# name titles the stage. Windows tests run one at a time under wine; the
# three timed fuzz runs side by side even on two cores.
preset_stage() {
  local preset=$1 parallel=(-j"$jobs")
  stage "$(cmake --list-presets | sed -n "s/^ *\"$preset\" *- //p")"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  case $preset in
    win*) parallel=() ;;
    fuzz) parallel=(-j"$((jobs > 3 ? jobs : 3))") ;;
  esac
  ctest --preset "$preset" "${parallel[@]}"
}

# Every preset, in this order: each is built and its tests run. The
# sanitizer and fuzzer options live in the presets.
for preset in release clang win32 win64 asan tsan fuzz; do
  preset_stage "$preset"
  case $preset in win*) bash tests/wine/check_imports.sh "build-$preset/hoverlink.exe" ;; esac
done

stage "Archives: the Windows zips and the Linux tarball"
mkdir -p dist
bash packaging/make_archive.sh windows build-win32 dist/hoverlink-win32.zip
bash packaging/make_archive.sh windows build-win64 dist/hoverlink-win64.zip
bash packaging/make_archive.sh linux build "dist/hoverlink-linux-$(uname -m).tar.gz"

# The scripts from here on find the test harness, tests/harness, through
# PYTHONPATH, as ctest's end-to-end tests do.
export PYTHONPATH="$PWD/tests${PYTHONPATH:+:$PYTHONPATH}"

stage "valgrind memcheck of the program: the error screen and the monitor loop"
HOVERLINK=build/hoverlink python3 tests/valgrind/memcheck.py

stage "Soak: the pointer in and out of the square at random for 60 s"
python3 tests/soak.py --program build/hoverlink --seconds 60

stage "Benchmark smoke run (the figures themselves: bench/README.md)"
python3 bench/run_bench.py build/hoverlink --quick
python3 bench/wine_idle.py build-win32/hoverlink.exe --quick
python3 bench/wayland_idle.py build/hoverlink --quick
