#!/usr/bin/env bash
# Starts and stops one local test daemon (a node.js server the tests talk to on 127.0.0.1). Sourced by s3rver.sh and
# ipfs_node.sh, which give the command, how to recognise their process and the time-outs.
#
# The caller sets, before using the functions below:
#   DAEMON_NAME                    stem of the files in DIR: DIR/$DAEMON_NAME.pid and DIR/$DAEMON_NAME.log
#   DAEMON_NOUN                    what the messages call it ("server", "node")
#   DAEMON_STOP_SECONDS            how long a stopped daemon may take to exit before it is killed
#   DAEMON_START_TIMEOUT_SECONDS   how long a started daemon may take to answer on its port
# and defines daemon_is_ours PID DIR, true when PID still runs the daemon started with DIR: after a reboot or a crash
# the number may belong to another process, which must not be killed.

die() {
    echo "${0##*/}: $*" >&2
    exit 1
}

port_answers() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

daemon_running_pid() {
    local dir="$1" pidfile="$1/$DAEMON_NAME.pid" pid
    [ -f "$pidfile" ] || return 1
    pid="$(cat "$pidfile")"
    [[ "$pid" =~ ^[0-9]+$ ]] || return 1
    daemon_is_ours "$pid" "$dir" || return 1
    echo "$pid"
}

daemon_stop() {
    local dir="$1" pid
    if ! pid="$(daemon_running_pid "$dir")"; then
        rm -f "$dir/$DAEMON_NAME.pid"
        return 0
    fi
    kill "$pid" 2>/dev/null || true
    for _ in $(seq $((DAEMON_STOP_SECONDS * 10))); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$dir/$DAEMON_NAME.pid"
}

# daemon_require_script JS: node and the npm package's entry point are there.
daemon_require_script() {
    command -v node >/dev/null || die "node is not installed (scripts/setup.sh installs it)"
    [ -f "$1" ] || die "$1 is missing: run scripts/setup.sh (npm install)"
}

# daemon_require_free_ports PORT...: none of them is taken by another process.
daemon_require_free_ports() {
    local p
    for p in "$@"; do
        if port_answers "$p"; then
            die "port $p on 127.0.0.1 is already in use by another process"
        fi
    done
}

# daemon_launch DIR PORT COMMAND...: runs COMMAND in the background (it must exec the daemon itself: killing a wrapper
# would leave the daemon running), keeps its PID and output in DIR, and returns once PORT answers.
daemon_launch() {
    local dir="$1" port="$2" pid
    shift 2
    "$@" >"$dir/$DAEMON_NAME.log" 2>&1 </dev/null &
    pid=$!
    echo "$pid" >"$dir/$DAEMON_NAME.pid"

    local deadline=$((SECONDS + DAEMON_START_TIMEOUT_SECONDS))
    until port_answers "$port"; do
        if ! kill -0 "$pid" 2>/dev/null; then
            rm -f "$dir/$DAEMON_NAME.pid"
            die "the $DAEMON_NOUN exited during start-up; its log:"$'\n'"$(cat "$dir/$DAEMON_NAME.log")"
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            daemon_stop "$dir"
            die "the $DAEMON_NOUN did not answer on port $port within ${DAEMON_START_TIMEOUT_SECONDS}s"
        fi
        sleep 0.1
    done
    # The caller names it in its own start-up line.
    # shellcheck disable=SC2034
    DAEMON_PID="$pid"
}
