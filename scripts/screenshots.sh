#!/usr/bin/env bash
# Takes the README's pictures of the main screens (docs/screenshots/*.png):
# builds the tree, installs it into a temporary prefix with the demonstration
# data and drives the program on a virtual screen, with openbox drawing the
# title bars, through the end-to-end harness (tests/e2e). Run it by hand after a screen changed; commit the result.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build}
jobs=${QUORIX_BUILD_JOBS:-$(nproc)}

scripts/install-deps.sh --for test
if [[ ! -f $build_dir/CMakeCache.txt ]]; then
  cmake -S . -B "$build_dir" -G Ninja
fi
cmake --build "$build_dir" -j"$jobs"

PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 tests/e2e/take_screenshots.py \
  --build-dir "$build_dir" --cmake "$(command -v cmake)" --screenshots docs/screenshots \
  --window-manager
echo "screenshots.sh: pictures written to docs/screenshots/"
# The web pages at a phone's width, from the browser test's road.
PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 tests/e2e/test_web_road.py \
  --build-dir "$build_dir" --cmake "$(command -v cmake)" --screenshots docs/screenshots
echo "screenshots.sh: the web pages' pictures written to docs/screenshots/web-*.png"
