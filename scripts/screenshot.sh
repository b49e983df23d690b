#!/usr/bin/env bash
# Makes docs/screenshot.png anew with the real program under an Xvfb of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
./scripts/build.sh build
PICBOARD_E2E_TOOLS=build/tests bash tests/e2e/make_screenshot.sh build/picboard docs/screenshot.png
