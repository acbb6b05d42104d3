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
DAEMON_NAME=ipfs
DAEMON_NOUN=node
DAEMON_STOP_SECONDS=10
DAEMON_START_TIMEOUT_SECONDS=60
# shellcheck source=daemon.sh
source "$SUPPORT/daemon.sh"

# The node renames its process ("ipfs"), so it is recognised by the repository it was given.
daemon_is_ours() {
    [ -r "/proc/$1/environ" ] || return 1
    tr '\0' '\n' <"/proc/$1/environ" | grep -qxF "IPFS_PATH=$2/repo"
}

start() {
    local dir="$1" port="$2"
    [[ "$port" =~ ^[0-9]+$ ]] || die "port must be a number: $port"
    daemon_require_script "$NODE_JS"

    mkdir -p "$dir"
    daemon_stop "$dir"
    daemon_require_free_ports "$port" $((port + 1)) $((port + 2))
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
    daemon_launch "$dir" "$port" env IPFS_PATH="$dir/repo" node -r "$SUPPORT/ipfs_polyfill.cjs" "$NODE_JS" daemon \
        --offline --enable-preload=false --init-profile=test --init-config "$dir/config.json"
    echo "ipfs: pid $DAEMON_PID, http://127.0.0.1:$port/api/v0, repository $dir/repo"
}

case "${1:-}" in
start)
    [ $# -ge 3 ] || die "usage: $0 start DIR PORT"
    start "$2" "$3"
    ;;
stop)
    [ $# -ge 2 ] || die "usage: $0 stop DIR"
    daemon_stop "$2"
    ;;
*)
    die "usage: $0 start DIR PORT | stop DIR"
    ;;
esac
