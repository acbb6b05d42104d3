#!/usr/bin/env bash
# Starts and stops the local IPFS node (npm ipfs, the JavaScript node with the /api/v0 RPC) that the IPFS tests
# talk to.
#
#   ipfs_node.sh start DIR PORT   a fresh repository in DIR/repo, offline, the RPC API on 127.0.0.1:PORT (its
#                                 gateway on PORT+1 and its gRPC on PORT+2, both loopback); returns once the API
#                                 answers
#   ipfs_node.sh stop DIR         stops the node started with the same DIR
#
# The node joins no network: no swarm addresses, no bootstrap peers, no MDNS, no routing. Its PID is kept in
# DIR/ipfs.pid and its output in DIR/ipfs.log.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
SUPPORT="$ROOT/tests/support"
NODE_JS="$ROOT/node_modules/ipfs/src/cli.js"
START_TIMEOUT_SECONDS=60

die() {
    echo "ipfs_node.sh: $*" >&2
    exit 1
}

port_answers() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Only a PID that still runs our node counts: after a reboot or a crash the number may belong to another process.
# The node renames its process ("ipfs"), so it is recognised by the repository it was given.
running_pid() {
    local pidfile="$1/ipfs.pid" pid
    [ -f "$pidfile" ] || return 1
    pid="$(cat "$pidfile")"
    [[ "$pid" =~ ^[0-9]+$ ]] || return 1
    [ -r "/proc/$pid/environ" ] || return 1
    tr '\0' '\n' <"/proc/$pid/environ" | grep -qxF "IPFS_PATH=$1/repo" || return 1
    echo "$pid"
}

stop() {
    local dir="$1" pid
    if ! pid="$(running_pid "$dir")"; then
        rm -f "$dir/ipfs.pid"
        return 0
    fi
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$dir/ipfs.pid"
}

start() {
    local dir="$1" port="$2" pid
    [[ "$port" =~ ^[0-9]+$ ]] || die "port must be a number: $port"
    command -v node >/dev/null || die "node is not installed (scripts/setup.sh installs it)"
    [ -f "$NODE_JS" ] || die "$NODE_JS is missing: run scripts/setup.sh (npm install)"

    mkdir -p "$dir"
    stop "$dir"
    for p in "$port" $((port + 1)) $((port + 2)); do
        if port_answers "$p"; then
            die "port $p on 127.0.0.1 is already in use by another process"
        fi
    done
    # A fresh repository each time: no state of an earlier run (nor the lock a killed node leaves) carries over.
    rm -rf "$dir/repo"
    cat >"$dir/config.json" <<JSON
{
  "Addresses": {
    "API": "/ip4/127.0.0.1/tcp/$port",
    "Gateway": "/ip4/127.0.0.1/tcp/$((port + 1))",
    "RPC": "/ip4/127.0.0.1/tcp/$((port + 2))",
    "Swarm": [],
    "Delegates": []
  },
  "Bootstrap": [],
  "Discovery": {"MDNS": {"Enabled": false}, "webRTCStar": {"Enabled": false}},
  "Routing": {"Type": "none"}
}
JSON
    IPFS_PATH="$dir/repo" node -r "$SUPPORT/ipfs_polyfill.cjs" "$NODE_JS" daemon --offline \
        --enable-preload=false --init-profile=test --init-config "$dir/config.json" \
        >"$dir/ipfs.log" 2>&1 </dev/null &
    pid=$!
    echo "$pid" >"$dir/ipfs.pid"

    local deadline=$((SECONDS + START_TIMEOUT_SECONDS))
    until port_answers "$port"; do
        if ! kill -0 "$pid" 2>/dev/null; then
            rm -f "$dir/ipfs.pid"
            die "the node exited during start-up; its log:"$'\n'"$(cat "$dir/ipfs.log")"
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            stop "$dir"
            die "the node did not answer on port $port within ${START_TIMEOUT_SECONDS}s"
        fi
        sleep 0.1
    done
    echo "ipfs: pid $pid, http://127.0.0.1:$port/api/v0, repository $dir/repo"
}

case "${1:-}" in
start)
    [ $# -ge 3 ] || die "usage: $0 start DIR PORT"
    start "$2" "$3"
    ;;
stop)
    [ $# -ge 2 ] || die "usage: $0 stop DIR"
    stop "$2"
    ;;
*)
    die "usage: $0 start DIR PORT | stop DIR"
    ;;
esac
