#!/bin/sh
# One timed fuzz run: fuzzer, seed folder, seconds. The fuzzer works on a copy
# of the seeds, so what it adds never lands in the tree; a finding's input is
# kept and named.
set -eu
fuzzer=$1 seeds=$2 seconds=$3
work=$(mktemp -d)
mkdir "$work/corpus"
cp "$seeds"/* "$work/corpus/"
if "$fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$work/finding-" "$work/corpus" >"$work/log" 2>&1; then
  echo "$(basename "$fuzzer"): $(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")" \
    "executions in ${seconds} s, no finding"
  rm -rf "$work"
else
  tail -n 40 "$work/log"
  echo "$(basename "$fuzzer"): a finding, input kept in $work"
  exit 1
fi
