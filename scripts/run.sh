#!/usr/bin/env bash
# Sets everything up, builds and launches Orvi.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR="${ORVI_BUILD_DIR:-build}"
if [ -x "$BUILD_DIR/src/app/orvi" ]; then
    exec "$BUILD_DIR/src/app/orvi" "$@"
fi
exec "$BUILD_DIR/src/cli/orvi-cli" --help
