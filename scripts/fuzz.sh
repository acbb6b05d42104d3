#!/usr/bin/env bash
# Fuzzes the readers of untrusted bytes (fuzz/) with libFuzzer: builds the clang fuzz build in build-fuzz/ (or
# $ORVI_FUZZ_BUILD_DIR), runs each target for SECONDS on a scratch copy of its corpus and prints a table of
# executions, coverage and crashes. A crash input is copied into fuzz/corpus/<target>/, where the corpus replay of
# every normal test run keeps it as a regression input, and makes the script exit non-zero.
#
#   scripts/fuzz.sh SECONDS [TARGET...]      (targets as named in fuzz/CMakeLists.txt; all by default)
#
# ORVI_FUZZ_JOBS: parallel compile jobs (default: the number of CPUs). Builds and runs at the lowest priority.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: scripts/fuzz.sh SECONDS [TARGET...]" >&2
    exit 2
fi
shift
all_targets=$(sed -n '/^set(ORVI_FUZZ_TARGETS/,/)/p' fuzz/CMakeLists.txt | sed 's/set(ORVI_FUZZ_TARGETS//; s/)//' |
    tr -s ' \n' '\n' | grep -v '^$')
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
    mapfile -t targets <<<"$all_targets"
fi
for t in "${targets[@]}"; do
    grep -qx "$t" <<<"$all_targets" || { echo "fuzz.sh: no fuzz target named $t" >&2; exit 2; }
done

# clang and its libFuzzer runtime, on top of what scripts/setup.sh installs.
APT_PACKAGES=(clang libfuzzer-14-dev)
missing=()
for p in "${APT_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

BUILD_DIR="${ORVI_FUZZ_BUILD_DIR:-build-fuzz}"
# -O1 and line tables: the usual fuzzing trade of speed against build time; asserts stay on.
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DORVI_FUZZ=ON -DORVI_BUILD_TESTS=OFF -DORVI_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" >/dev/null
nice -n 19 ninja -C "$BUILD_DIR" -j"${ORVI_FUZZ_JOBS:-$(nproc)}" "${targets[@]/#/fuzz_}"

work=$(mktemp -d "${TMPDIR:-/tmp}/orvi-fuzz-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The targets that unpack archives or write settings do it in fresh folders under TMPDIR; memory is quicker for that.
run_tmp="${TMPDIR:-/tmp}"
[ -d /dev/shm ] && [ -w /dev/shm ] && run_tmp=/dev/shm

rows=()
failed=0
for t in "${targets[@]}"; do
    mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
    cp -r "fuzz/corpus/$t/." "$work/$t/corpus/"
    log="$work/$t/log"
    echo "== $t: ${seconds}s" >&2
    # The limits: one input may take 30 s and allocate 512 MiB at once; a few KB of input that wants more is a fault.
    TMPDIR="$run_tmp" nice -n 19 "$BUILD_DIR/fuzz/fuzz_$t" "$work/$t/corpus" -max_total_time="$seconds" \
        -artifact_prefix="$work/$t/artifacts/" -print_final_stats=1 -timeout=30 -rss_limit_mb=2048 \
        -malloc_limit_mb=512 -detect_leaks=1 >"$log" 2>&1 || true
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    # A target that crashes on a seed prints no coverage line: no match must not end the script before the crash is
    # kept and reported.
    cov=$({ grep -o 'cov: [0-9]*' "$log" || true; } | tail -1 | cut -d' ' -f2)
    crashes=0
    for a in "$work/$t/artifacts"/*; do
        [ -f "$a" ] || continue
        case "$(basename "$a")" in slow-unit-*) continue ;; esac
        crashes=$((crashes + 1))
        cp "$a" "fuzz/corpus/$t/"
        echo "$t: $(basename "$a") kept in fuzz/corpus/$t/" >&2
        grep -m1 -E 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' "$log" >&2 || true
    done
    [ "$crashes" -gt 0 ] && failed=1 && cp "$log" "$BUILD_DIR/fuzz-$t.log" && echo "$t: the whole log is in $BUILD_DIR/fuzz-$t.log" >&2
    rows+=("$(printf '%-14s %12s %9s %8s' "$t" "${execs:-?}" "${cov:-?}" "$crashes")")
done

printf '%-14s %12s %9s %8s\n' target executions coverage crashes
printf '%s\n' "${rows[@]}"
exit "$failed"
