#!/usr/bin/env bash
# Installs what bench/cli_list.py compares orvi-cli with (Debian's keepassxc, for keepassxc-cli). Only the benchmark
# needs it: scripts/setup.sh and the tests never call this.
set -euo pipefail
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
if ! command -v keepassxc-cli >/dev/null 2>&1; then
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q keepassxc
fi
keepassxc-cli --version
