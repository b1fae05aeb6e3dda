#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

TEST_PACKAGES=(clang libgtest-dev libgmock-dev googletest xvfb xauth xdotool openbox wmctrl x11-utils
  x11-xserver-utils x11-xkb-utils libxss1
  x11-apps imagemagick socat libxtst-dev g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 wine wine64 wine32:i386
  libclang-rt-14-dev valgrind sway xwayland grim libwayland-bin libxkbcommon-dev)
install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
jobs=$(nproc)

stage() { printf '\n=== %s\n' "$*"; }

# Configures, builds and tests one preset of CMakePresets.json; its display
# name titles the stage. Windows tests run one at a time under wine.
preset_stage() {
  local preset=$1 parallel=(-j"$jobs")
  stage "$(cmake --list-presets | sed -n "s/^ *\"$preset\" *- //p")"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  case $preset in win*) parallel=() ;; esac
  ctest --preset "$preset" "${parallel[@]}"
}

for preset in release clang win32 win64; do
  preset_stage "$preset"
  case $preset in win*) bash tests/wine/check_imports.sh "build-$preset/hoverlink.exe" ;; esac
done

stage "Archives: the Windows zips and the Linux tarball"
mkdir -p dist
bash packaging/make_archive.sh windows build-win32 dist/hoverlink-win32.zip
bash packaging/make_archive.sh windows build-win64 dist/hoverlink-win64.zip
bash packaging/make_archive.sh linux build "dist/hoverlink-linux-$(uname -m).tar.gz"

# The sanitizers stop at their first report, and a leak in the program ends it
# with a status other than 0, which the end-to-end tests catch. The asan and
# tsan test presets hold the same settings for a run by hand; exported here,
# they reach the fuzzers too.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

for preset in asan tsan; do
  preset_stage "$preset"
done

stage "valgrind memcheck of the program: the error screen and the monitor loop"
HOVERLINK=build/hoverlink python3 tests/valgrind/memcheck.py

stage "Fuzzing: the configuration line and the port text 60 s each, the text printer 180 s"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs"
fuzz_dir=$(mktemp -d)
fuzzers=()
# The text printer's inputs scroll the whole picture many times over, so it
# runs longer for a fair number of executions; the others stop after 60 s.
for run in config_line:60 port_spec:60 text_printer:180; do
  target=${run%%:*}
  # A copy of the seeds, so what the fuzzer adds never lands in the tree.
  mkdir "$fuzz_dir/$target"
  cp tests/fuzz/corpus/"$target"/* "$fuzz_dir/$target/"
  build-fuzz/tests/fuzz/"${target}_fuzz" -max_total_time="${run#*:}" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$fuzz_dir/$target-" "$fuzz_dir/$target" >"$fuzz_dir/$target.log" 2>&1 &
  fuzzers+=("$target:$!")
done
fuzz_failed=0
for entry in "${fuzzers[@]}"; do
  target=${entry%%:*}
  if wait "${entry#*:}"; then
    printf '%-13s %s executions, no finding\n' "$target" \
      "$(sed -n 's/^stat::number_of_executed_units: *//p' "$fuzz_dir/$target.log")"
  else
    echo "$target: a finding (input kept in $fuzz_dir)"
    tail -n 40 "$fuzz_dir/$target.log"
    fuzz_failed=1
  fi
done
[ "$fuzz_failed" -eq 0 ] && rm -rf "$fuzz_dir"
[ "$fuzz_failed" -eq 0 ]

stage "Soak: the pointer in and out of the square at random for 60 s"
python3 tests/soak.py --program build/hoverlink --seconds 60

stage "Benchmark smoke run (the figures themselves: bench/README.md)"
python3 bench/run_bench.py build/hoverlink --quick
python3 bench/wine_idle.py build-win32/hoverlink.exe --quick
python3 bench/wayland_idle.py build/hoverlink --quick
