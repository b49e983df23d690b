#!/usr/bin/env bash
# Runs every fuzz target of a build folder on its seeds (fuzz/seeds/<target>/). A crash, a
# leak, a sanitizer report or an input slower than the time limit fails the run and leaves
# the input in the build folder.
#   fuzz.sh DIR          the suite's run: every seed, then a fixed number of executions a
#                        target (PICBOARD_FUZZ_RUNS, default 20000), from the seeds alone, so
#                        that every run repeats the last on any machine, busy or idle; the
#                        targets run side by side, one a core
#   fuzz.sh DIR SECONDS  a search: every target for SECONDS, growing DIR/corpus/<target>
# The mutations follow a fixed seed (PICBOARD_FUZZ_SEED, default 1); PICBOARD_FUZZ_SEED=0
# lets libFuzzer pick one each run, for searching.
set -euo pipefail
dir=$1
seconds=${2:-}
runs=${PICBOARD_FUZZ_RUNS:-20000}
seed=${PICBOARD_FUZZ_SEED:-1}
# The time one input may take. A search takes an input slower than 5 s as a finding. The
# suite's runs allow 60 s, as the suite must not fail for a busy machine: the slowest input
# of its runs (a seed of the EMF target) took 0.9 s under the sanitizers with every core
# of the machine busy.
if [ -n "$seconds" ]; then timeout=5; else timeout=${PICBOARD_FUZZ_TIMEOUT:-60}; fi
shopt -s nullglob

# Runs one target; its output goes to DIR/<target>.log.
run_target() {
  local target=$1 name corpus budget seeds
  name=$(basename "$target")
  if [ -n "$seconds" ]; then
    corpus="$dir/corpus/$name"
    mkdir -p "$corpus"
    budget=(-max_total_time="$seconds")
    echo "fuzz: $name for ${seconds}s"
  else
    corpus="$dir/corpus-suite/$name"
    rm -rf "$corpus"
    mkdir -p "$corpus"
  fi
  [ -d "fuzz/seeds/$name" ] && cp -n fuzz/seeds/"$name"/* "$corpus"/ 2>/dev/null || true
  if [ -z "$seconds" ]; then
    # libFuzzer counts the seeds' executions among its runs.
    seeds=$(find "$corpus" -type f | wc -l)
    budget=(-runs=$((seeds + runs)))
    echo "fuzz: $name, $seeds seeds and $runs runs"
  fi
  if ! QT_QPA_PLATFORM=offscreen "$target" "${budget[@]}" -rss_limit_mb=2048 \
      -timeout="$timeout" -seed="$seed" -artifact_prefix="$dir/$name-" "$corpus" >"$dir/$name.log" 2>&1; then
    echo "fuzz: $name FAILED"; tail -40 "$dir/$name.log"; return 1
  fi
}

targets=()
for target in "$dir"/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] && targets+=("$target") # not the autogen folders
done

status=0
if [ -n "$seconds" ]; then
  for target in "${targets[@]}"; do run_target "$target" || status=1; done
  exit $status
fi
# The suite's run: the targets side by side, one a core and at most eight at once, so that
# their memory (each under its -rss_limit_mb) stays within the machine's.
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
