#!/usr/bin/env bash
# Fails when a C++ source under src, tests, bench or fuzz is not in the form .clang-format gives it.
# Fix with: find src tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check-format.sh: clang-format is missing (scripts/setup.sh installs it)" >&2; exit 1; }
find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run --Werror
