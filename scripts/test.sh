#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

TEST_PACKAGES=(clang libgtest-dev libgmock-dev googletest xvfb xauth xdotool openbox wmctrl x11-utils
  x11-apps imagemagick socat libxtst-dev g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 wine wine64 wine32:i386
  libclang-rt-14-dev valgrind)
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
# One after the other: each run picks its own X display from the same range.
python3 tests/wine/run_wine_e2e.py build-win32/hoverlink.exe
python3 tests/wine/run_wine_e2e.py build-win64/hoverlink.exe

stage "Windows zip"
mkdir -p dist
bash packaging/windows/make_zip.sh build-win32 dist/hoverlink-win32.zip
bash packaging/windows/make_zip.sh build-win64 dist/hoverlink-win64.zip

# The sanitizers stop at their first report, and a leak in the program ends it
# with a status other than 0, which the end-to-end tests catch.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

stage "AddressSanitizer and UndefinedBehaviorSanitizer build (clang), every test"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DHOVERLINK_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS=-fno-sanitize-recover=all >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ctest --output-on-failure -j"$jobs")

stage "ThreadSanitizer build (clang), every test"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DHOVERLINK_SANITIZE=thread >/dev/null
cmake --build build-tsan -j"$jobs"
(cd build-tsan && ctest --output-on-failure -j"$jobs")

stage "valgrind memcheck of the program: the error screen and the monitor loop"
HOVERLINK=build/hoverlink python3 tests/valgrind/memcheck.py

stage "Fuzzing: the configuration line and the port text 60 s each, the text printer 180 s"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DHOVERLINK_FUZZ=ON -DHOVERLINK_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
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
