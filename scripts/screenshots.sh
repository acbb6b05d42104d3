#!/usr/bin/env bash
# Screenshots of the onboarding and access screens at 1280x800 and 700x900, taken by the end-to-end journey under
# a virtual X server (Material renders fully there, unlike on the offscreen platform).
# Usage: scripts/screenshots.sh [build dir] [output dir]
set -euo pipefail
BUILD_DIR="${1:-build}"
OUT_DIR="${2:-screenshots}"
TEST="$BUILD_DIR/tests/tst_e2e_onboarding"
[ -x "$TEST" ] || { echo "build tst_e2e_onboarding first: ninja -C $BUILD_DIR tst_e2e_onboarding" >&2; exit 1; }

for size in 1280x800 700x900; do
    dir="$OUT_DIR/$size"
    mkdir -p "$dir"
    ORVI_SCREENSHOT_DIR="$(cd "$dir" && pwd)" ORVI_SCREENSHOT_SIZE="${size/x/,}" QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 ${size}x24" "$TEST" >"$dir/run.log" 2>&1 || {
        echo "journey failed at $size, see $dir/run.log" >&2
        exit 1
    }
    echo "screenshots in $dir"
done
