#!/usr/bin/env bash
# Fails when a tracked C++ source differs from the repository's .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "format: every tracked source follows .clang-format"
