#!/bin/sh
# Runs a GoogleTest program under wine, as ctest's command for the Windows
# unit tests. Wine 8 can end a process by SIGSEGV in its own teardown, once
# main has returned: the exit's signal to the process's threads meets a
# thread that is only starting (about once in 20 runs of the unit tests on a
# busy machine). A run whose verdict is out, every test passed, then counts
# as passed; a failed test, or a crash before the verdict, still fails.
# Usage: tests/wine/gtest_under_wine.sh program.exe [arguments ...]
said=$(mktemp) || exit 1
wine "$@" >"$said" 2>&1
status=$?
cat "$said"
if [ "$status" -eq 139 ] && grep -q '^\[  PASSED  \] [0-9]* tests\{0,1\}\.' "$said" &&
  ! grep -q '^\[  FAILED  \]' "$said"; then
  echo "gtest_under_wine.sh: wine ended the process by SIGSEGV after its verdict"
  status=0
fi
rm -f "$said"
exit "$status"
