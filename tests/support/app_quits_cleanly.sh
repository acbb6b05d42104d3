#!/usr/bin/env bash
# The real application, unlocked and quit as a user would (the unlock probe types the password and quits once the
# list is drawn), must exit 0: the unlocked key lives in locked memory that is gone once static objects go, so a
# wallet left to them crashed every quit after an unlock.
#   app_quits_cleanly.sh ORVI ORVI_CLI
set -euo pipefail
app=$1
cli=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
password='Correct#Horse9'

phrase=$("$cli" mnemonic)
printf '%s\n%s\n' "$phrase" "$password" | "$cli" --data-dir "$dir" init >/dev/null
for title in Alpha Beta; do
    printf '%s\n%s\n' "$password" "{\"category\":\"login\",\"title\":\"$title\",\"fields\":[]}" |
        "$cli" --data-dir "$dir" add >/dev/null
done
# Straight to the list: no sync screen in between.
"$cli" --data-dir "$dir" set "sync confirmed" true
"$cli" --data-dir "$dir" set sync false

status=0
out=$(ORVI_DATA_DIR="$dir" ORVI_BENCH_UNLOCK="$password" QT_QPA_PLATFORM=offscreen timeout 120 "$app" 2>&1) || status=$?
if ! grep -q '^list-drawn-ms ' <<<"$out"; then
    echo "the application never drew the list:"
    echo "$out"
    exit 1
fi
if [ "$status" -ne 0 ]; then
    echo "the application exited with status $status after an unlock:"
    echo "$out" | tail -20
    exit 1
fi
echo "unlocked, drew the list and quit with status 0"
