#!/usr/bin/env bash
# Starts and stops the local S3 server (npm s3rver) that the S3 tests talk to.
#
#   s3rver.sh start DIR PORT [BUCKET]   fresh data in DIR/data, bucket BUCKET (default "orvi-test"),
#                                       listening on 127.0.0.1:PORT; returns once the port answers
#   s3rver.sh stop DIR                  stops the server started with the same DIR
#
# The server is started with node directly: killing an npx wrapper would leave the server running.
# Its PID is kept in DIR/s3rver.pid and its output in DIR/s3rver.log.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
SERVER_JS="$ROOT/node_modules/s3rver/bin/s3rver.js"
START_TIMEOUT_SECONDS=30

die() {
    echo "s3rver.sh: $*" >&2
    exit 1
}

port_answers() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Only a PID that still runs our server counts: after a reboot or a crash the number may belong to another process.
running_pid() {
    local pidfile="$1/s3rver.pid" pid
    [ -f "$pidfile" ] || return 1
    pid="$(cat "$pidfile")"
    [[ "$pid" =~ ^[0-9]+$ ]] || return 1
    [ -r "/proc/$pid/cmdline" ] || return 1
    tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q "s3rver.js" || return 1
    echo "$pid"
}

stop() {
    local dir="$1" pid
    if ! pid="$(running_pid "$dir")"; then
        rm -f "$dir/s3rver.pid"
        return 0
    fi
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$dir/s3rver.pid"
}

start() {
    local dir="$1" port="$2" bucket="${3:-orvi-test}" pid
    [[ "$port" =~ ^[0-9]+$ ]] || die "port must be a number: $port"
    command -v node >/dev/null || die "node is not installed (scripts/setup.sh installs it)"
    [ -f "$SERVER_JS" ] || die "$SERVER_JS is missing: run scripts/setup.sh (npm install)"

    mkdir -p "$dir"
    stop "$dir"
    if port_answers "$port"; then
        die "port $port on 127.0.0.1 is already in use by another process"
    fi
    rm -rf "$dir/data"
    mkdir -p "$dir/data"

    # Without the legacy provider, s3rver's continuation tokens (paged listings) fail with 500 on OpenSSL 3.
    NODE_OPTIONS=--openssl-legacy-provider node "$SERVER_JS" \
        --directory "$dir/data" --address 127.0.0.1 --port "$port" \
        --configure-bucket "$bucket" --no-vhost-buckets \
        >"$dir/s3rver.log" 2>&1 </dev/null &
    pid=$!
    echo "$pid" >"$dir/s3rver.pid"

    local deadline=$((SECONDS + START_TIMEOUT_SECONDS))
    until port_answers "$port"; do
        if ! kill -0 "$pid" 2>/dev/null; then
            rm -f "$dir/s3rver.pid"
            die "the server exited during start-up; its log:"$'\n'"$(cat "$dir/s3rver.log")"
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            stop "$dir"
            die "the server did not answer on port $port within ${START_TIMEOUT_SECONDS}s"
        fi
        sleep 0.1
    done
    echo "s3rver: pid $pid, http://127.0.0.1:$port, bucket $bucket, data $dir/data"
}

case "${1:-}" in
start)
    [ $# -ge 3 ] || die "usage: $0 start DIR PORT [BUCKET]"
    start "$2" "$3" "${4:-}"
    ;;
stop)
    [ $# -ge 2 ] || die "usage: $0 stop DIR"
    stop "$2"
    ;;
*)
    die "usage: $0 start DIR PORT [BUCKET] | stop DIR"
    ;;
esac
