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
DAEMON_NAME=s3rver
DAEMON_NOUN=server
DAEMON_STOP_SECONDS=5
DAEMON_START_TIMEOUT_SECONDS=30
# shellcheck source=daemon.sh
source "$ROOT/tests/support/daemon.sh"

daemon_is_ours() {
    [ -r "/proc/$1/cmdline" ] || return 1
    tr '\0' ' ' <"/proc/$1/cmdline" | grep -q "s3rver.js"
}

start() {
    local dir="$1" port="$2" bucket="${3:-orvi-test}"
    [[ "$port" =~ ^[0-9]+$ ]] || die "port must be a number: $port"
    daemon_require_script "$SERVER_JS"

    mkdir -p "$dir"
    daemon_stop "$dir"
    daemon_require_free_ports "$port"
    rm -rf "$dir/data"
    mkdir -p "$dir/data"

    # Without the legacy provider, s3rver's continuation tokens (paged listings) fail with 500 on OpenSSL 3.
    daemon_launch "$dir" "$port" env NODE_OPTIONS=--openssl-legacy-provider node "$SERVER_JS" \
        --directory "$dir/data" --address 127.0.0.1 --port "$port" \
        --configure-bucket "$bucket" --no-vhost-buckets
    echo "s3rver: pid $DAEMON_PID, http://127.0.0.1:$port, bucket $bucket, data $dir/data"
}

case "${1:-}" in
start)
    [ $# -ge 3 ] || die "usage: $0 start DIR PORT [BUCKET]"
    start "$2" "$3" "${4:-}"
    ;;
stop)
    [ $# -ge 2 ] || die "usage: $0 stop DIR"
    daemon_stop "$2"
    ;;
*)
    die "usage: $0 start DIR PORT [BUCKET] | stop DIR"
    ;;
esac
