#!/usr/bin/env bash
# Installs what bench/cli_list.py and bench/memory_vs_keepassxc.py compare Orvi with (Debian's keepassxc, the GUI and
# keepassxc-cli) and x11-utils (xwininfo, which tells when KeePassXC's window shows the database). Only the benchmarks
# need them: scripts/setup.sh and the tests never call this.
set -euo pipefail
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
if ! command -v keepassxc-cli >/dev/null 2>&1 || ! command -v xwininfo >/dev/null 2>&1; then
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q keepassxc x11-utils
fi
keepassxc-cli --version
