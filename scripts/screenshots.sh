#!/usr/bin/env bash
# Screenshots of every screen the end-to-end journeys pass, at 1280x800 and 700x900, in the light and the dark
# theme, taken under a virtual X
# server (Material renders fully there, unlike on the offscreen platform). Each journey runs on its own private
# D-Bus session bus; the cloud journeys get a local S3 server of their own on port 4599, the IPFS journey a local
# IPFS node on port 45151.
# Usage: scripts/screenshots.sh [build dir] [output dir]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${1:-build}"
OUT_DIR="${2:-screenshots}"
S3_PORT=4599
S3_DIR="$(mktemp -d)"
IPFS_PORT=45151
IPFS_DIR="$(mktemp -d)"

mapfile -t TESTS < <(find "$BUILD_DIR/tests" -maxdepth 1 -type f -name 'tst_e2e_*' -executable | sort)
[ "${#TESTS[@]}" -gt 0 ] || { echo "build the end-to-end tests first: ninja -C $BUILD_DIR" >&2; exit 1; }

stop_servers() {
    bash "$ROOT/tests/support/s3rver.sh" stop "$S3_DIR" >/dev/null
    bash "$ROOT/tests/support/ipfs_node.sh" stop "$IPFS_DIR" >/dev/null
    rm -rf "$S3_DIR" "$IPFS_DIR"
}
trap stop_servers EXIT
bash "$ROOT/tests/support/s3rver.sh" start "$S3_DIR" "$S3_PORT" orvi-shots >/dev/null
bash "$ROOT/tests/support/ipfs_node.sh" start "$IPFS_DIR" "$IPFS_PORT" >/dev/null

for theme in light dark; do
    for size in 1280x800 700x900; do
        dir="$OUT_DIR/$theme/$size"
        mkdir -p "$dir"
        for test in "${TESTS[@]}"; do
            name="$(basename "$test")"
            ORVI_SCREENSHOT_DIR="$(cd "$dir" && pwd)" ORVI_SCREENSHOT_SIZE="${size/x/,}" QT_QPA_PLATFORM=xcb \
                ORVI_SCREENSHOT_THEME="${theme/light/}" \
                ORVI_TEST_S3_ENDPOINT="http://127.0.0.1:$S3_PORT" ORVI_TEST_S3_BUCKET=orvi-shots \
                ORVI_TEST_IPFS_URL="http://127.0.0.1:$IPFS_PORT" \
                xvfb-run -a -s "-screen 0 ${size}x24" dbus-run-session -- "$test" >"$dir/$name.log" 2>&1 || {
                echo "$name failed at $size in the $theme theme, see $dir/$name.log" >&2
                exit 1
            }
        done
        echo "screenshots in $dir"
    done
done
