#!/usr/bin/env bash
# Runs a command on a virtual X server of its own (Xvfb, 1400 x 1000), for the tests that need a real window system.
# The server chooses a free display number itself and reports it (-displayfd), so tests started side by side never
# race for one the way `xvfb-run -a` can.
# Usage: xvfb_session.sh COMMAND [ARGUMENT...]
set -euo pipefail
dir="$(mktemp -d)"
Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
# The number arrives once the server accepts clients.
for _ in $(seq 200); do
    [ -s "$dir/display" ] && break
    kill -0 "$server" 2>/dev/null || { cat "$dir/log" >&2; exit 1; }
    sleep 0.1
done
[ -s "$dir/display" ] || { echo "Xvfb reported no display" >&2; cat "$dir/log" >&2; exit 1; }
DISPLAY=":$(head -n 1 "$dir/display")" "$@"
