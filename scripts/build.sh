#!/usr/bin/env bash
# Configures and builds one build folder: build.sh DIR [cmake options...]
# The logs stay inside the build folder.
set -euo pipefail
dir=$1
shift
mkdir -p "$dir"
cmake -S . -B "$dir" -G Ninja "$@" >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; exit 1; }
ninja -C "$dir" >"$dir/build.log" 2>&1 || { grep -E "error|FAILED" -A5 "$dir/build.log" | head -80; exit 1; }
