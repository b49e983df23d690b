#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite: the layout and format checks,
# unit and in-process GUI tests (offscreen), real-window tests under an Xvfb of our own, the
# same unit tests built with AddressSanitizer and UndefinedBehaviorSanitizer, the tests of
# threaded code built with ThreadSanitizer, and fuzz runs of a fixed number of executions.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
jobs=$(nproc)

status=0
./scripts/check-includes.sh || status=1
./scripts/check-format.sh || status=1

# Line tables are all the suite's stack traces need; full debug information would cost a
# fifth of the build time.
lines='-O2 -g1 -DNDEBUG'
./scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$lines"
./scripts/check-braces.sh build || status=1
# One instrumented build serves the sanitizer run of the tests and the fuzz targets.
./scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$lines" \
  -DPICBOARD_SANITIZE=ON -DPICBOARD_FUZZ=ON -DPICBOARD_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang

# The tests of the load's threads, with ThreadSanitizer: GCC's, as clang 14's stops at the
# fork of QProcess. Only those tests are built there.
./scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$lines" \
  -DPICBOARD_TSAN=ON -DPICBOARD_BENCH=OFF

# An X server for the real-window tests, on a free display, stopped on exit.
display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
# -noreset: a server resets when its last client leaves, and refuses the next program that
# connects meanwhile (between two tests, or two starts of one test).
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
# It answers within a second here; up to 60 s are allowed for a busy machine.
for _ in $(seq 600); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done

PICBOARD_E2E_DISPLAY="$display" ctest --test-dir build --output-on-failure -j "$jobs" || status=1
ctest --test-dir build-asan --output-on-failure -j "$jobs" -L unit || status=1
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L tsan || status=1
# Every seed, then a fixed number of executions a target: the same work on any machine.
./scripts/fuzz.sh build-asan || status=1
exit $status
