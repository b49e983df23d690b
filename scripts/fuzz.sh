#!/usr/bin/env bash
# Runs every fuzz target of a build folder for a bounded time on its seed corpus
# (fuzz/seeds/<target>/). A crash leaves its input in the build folder and fails the run.
# The mutations follow a fixed seed (PICBOARD_FUZZ_SEED, default 1), so that the suite's runs
# take the same path as far as the time allows; PICBOARD_FUZZ_SEED=0 lets libFuzzer pick one
# each run, for searching.
set -euo pipefail
dir=$1
seconds=${2:-20}
seed=${PICBOARD_FUZZ_SEED:-1}
status=0
shopt -s nullglob
for target in "$dir"/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue # not the autogen folders
  name=$(basename "$target")
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  [ -d "fuzz/seeds/$name" ] && cp -n fuzz/seeds/"$name"/* "$corpus"/ 2>/dev/null || true
  echo "fuzz: $name for ${seconds}s"
  if ! QT_QPA_PLATFORM=offscreen "$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
      -timeout=5 -seed="$seed" -artifact_prefix="$dir/$name-" "$corpus" >"$dir/$name.log" 2>&1; then
    echo "fuzz: $name FAILED"; tail -40 "$dir/$name.log"; status=1
  fi
done
exit $status
