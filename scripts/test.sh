#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

# The format first, in about a second, before the long installs and builds.
install_missing clang-format
bash scripts/format.sh --check

# llvm holds llvm-symbolizer, with which the sanitizers name the lines of a report.
TEST_PACKAGES=(clang libgtest-dev libgmock-dev googletest xvfb xauth xdotool openbox wmctrl x11-utils
  x11-xserver-utils x11-xkb-utils libxss1
  x11-apps imagemagick socat tio libxtst-dev
  libclang-rt-14-dev llvm valgrind sway xwayland grim libwayland-bin libxkbcommon-dev
  dpkg-dev lintian desktop-file-utils man-db groff-base debootstrap)
# The Windows builds (mingw-w64, tried under Wine) and the arm64 cross build
# (tried under qemu, with the arm64 libraries of BUILD_PACKAGES beside this
# machine's) are made on an amd64 machine only: on any other, a Raspberry Pi
# say, Wine has no 32-bit Windows to run and the native build is the arm64
# one already.
presets=(release clang asan tsan fuzz)
if [ "$(dpkg --print-architecture)" != amd64 ]; then
  echo "Not an amd64 machine: the Windows and arm64 cross stages are left out"
else
  presets=(release clang win32 win64 arm64 asan tsan fuzz)
  TEST_PACKAGES+=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
    binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 wine wine64 wine32:i386 nsis icoutils liblnk-utils
    crossbuild-essential-arm64 qemu-user libsdl2-dev:arm64 libx11-dev:arm64 libxi-dev:arm64
    libxrandr-dev:arm64 libwayland-dev:arm64)
fi
install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
jobs=$(nproc)

# Each title with the seconds since the start: where the run's time goes.
stage() { printf '\n=== %s (at %d s)\n' "$*" "$SECONDS"; }

# Configures, builds and tests one preset of CMakePresets.json; its display
# name titles the stage. The end-to-end tests spend most of their time
# waiting (on the program's hold after an open, a board's restart, a window
# manager), so twice as many run as there are cores, but no more than eight:
# beyond that a big machine only crowds its X servers and Wine servers. The
# fuzzers keep a core busy each, and two run side by side even on one core.
preset_stage() {
  local preset=$1 parallel=(-j"$((2 * jobs < 8 ? 2 * jobs : 8))")
  stage "$(cmake --list-presets | sed -n "s/^ *\"$preset\" *- //p")"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  case $preset in
    fuzz) parallel=(-j"$((jobs > 2 ? jobs : 2))") ;;
  esac
  ctest --preset "$preset" "${parallel[@]}"
}

# The scripts outside ctest find the test harness, tests/harness, through
# PYTHONPATH, as ctest's end-to-end tests do.
export PYTHONPATH="$PWD/tests${PYTHONPATH:+:$PYTHONPATH}"

# The soak and the benchmarks' smoke run mostly wait, as the end-to-end tests
# do, so each runs beside the stages after the one that builds what it needs;
# its output is shown under its title once those are done. Each runs in a
# process group of its own, which the script's end takes down with it.
beside=()
trap 'for entry in "${beside[@]}"; do kill -- "-${entry%%|*}" 2>/dev/null || :; done' EXIT
run_beside() {  # title, shell command
  local title=$1 log
  log=$(mktemp)
  setsid bash -c "$2" >"$log" 2>&1 </dev/null &
  beside+=("$!|$title|$log")
}
finish_beside() {
  local entry pid title log failed=()
  for entry in "${beside[@]}"; do
    IFS='|' read -r pid title log <<<"$entry"
    stage "$title"
    wait "$pid" || failed+=("$title")
    cat "$log"
    rm -f "$log"
  done
  beside=()
  if [ ${#failed[@]} -gt 0 ]; then
    printf 'failed: %s\n' "${failed[@]}"
    return 1
  fi
}

# Every preset, in this order: each is built and its tests run. The
# sanitizer and fuzzer options live in the presets.
for preset in "${presets[@]}"; do
  preset_stage "$preset"
  case $preset in
    clang) run_beside "Soak: the pointer in and out of the square at random for 60 s" \
             "python3 tests/soak.py --program build/hoverlink --seconds 60" ;;
    win32) run_beside "Benchmark smoke run (the figures themselves: bench/README.md)" \
             "set -e; python3 bench/run_bench.py build/hoverlink --quick
              python3 bench/wine_idle.py build-win32/hoverlink.exe --quick
              python3 bench/wayland_idle.py build/hoverlink --quick" ;;
  esac
  case $preset in win*) bash tests/wine/check_imports.sh "build-$preset/hoverlink.exe" ;; esac
done

stage "Archives: the Windows zips and installer and the Linux tarball"
mkdir -p dist
if [[ " ${presets[*]} " == *" win32 "* ]]; then
  bash packaging/make_archive.sh windows build-win32 dist/hoverlink-win32.zip
  bash packaging/make_archive.sh windows build-win64 dist/hoverlink-win64.zip
  bash packaging/make_archive.sh windows-installer build-win32 dist/hoverlink-setup.exe
fi
bash packaging/make_archive.sh linux build "dist/hoverlink-linux-$(uname -m).tar.gz"

stage "Debian packages: their contents and lintian"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
deb="dist/hoverlink_${version}_$(dpkg --print-architecture).deb"
bash packaging/make_archive.sh deb build "$deb"
python3 packaging/deb/check_deb.py "$deb"
if [[ " ${presets[*]} " == *" arm64 "* ]]; then
  bash packaging/make_archive.sh deb build-arm64 "dist/hoverlink_${version}_arm64.deb"
  python3 packaging/deb/check_deb.py "dist/hoverlink_${version}_arm64.deb"
fi

stage "Release sums and the winget and scoop manifests made from them"
# Every release file this machine made; the manifests are made from the
# Windows ones.
release=("hoverlink-linux-$(uname -m).tar.gz" "$(basename "$deb")")
[ ! -f "dist/hoverlink_${version}_arm64.deb" ] || release+=("hoverlink_${version}_arm64.deb")
if [[ " ${presets[*]} " == *" win32 "* ]]; then
  release+=(hoverlink-win32.zip hoverlink-win64.zip hoverlink-setup.exe)
fi
(cd dist && sha256sum "${release[@]}" | tee SHA256SUMS)
if [[ " ${presets[*]} " == *" win32 "* ]]; then
  python3 packaging/windows/make_manifests.py --version "$version" dist
fi

# Installing it in a fresh Debian 12 root takes some 40 s, most of it
# debootstrap's download, so it runs beside the last stage. It needs root
# and a mount namespace of its own, which a container may not give.
if [ "$(id -u)" = 0 ] && unshare --mount true 2>/dev/null; then
  run_beside "The package installed in a fresh Debian 12 root and run by a user" \
    "bash packaging/test_deb.sh $deb"
else
  echo "packaging/test_deb.sh left out: it needs root and a mount namespace of its own"
fi

stage "valgrind memcheck of the program: the error screen and the monitor loop"
HOVERLINK=build/hoverlink python3 tests/valgrind/memcheck.py

finish_beside
printf '\n=== Every stage passed (%d s)\n' "$SECONDS"
