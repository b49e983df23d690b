#!/usr/bin/env bash
# Fails when an if/for/while/else body in src/ has no braces. Uses clang-tidy with the
# compile commands of a configured build folder: check-braces.sh BUILD_DIR [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
fix=${2:-}
args=(-p "$build" -quiet --checks='-*,readability-braces-around-statements'
  --warnings-as-errors='*' --header-filter="$PWD/src/.*")
[ "$fix" = "--fix" ] && args+=(--fix)
if git ls-files -z 'src/*.cpp' | xargs -0 -n 4 -P "$(nproc)" clang-tidy "${args[@]}" \
    >"$build/braces.log" 2>&1; then
  echo "braces: every body in src/ has braces"
else
  grep -E "warning:|error:" "$build/braces.log" | sort -u | head -40
  exit 1
fi
