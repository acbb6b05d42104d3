#!/usr/bin/env bash
# Installs everything Orvi needs to build, run and test on Debian 12.
# Idempotent and non-interactive: safe to run before every build.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
    cmake ninja-build g++ pkg-config git
    qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools qt6-svg-dev qt6-tools-dev
    qml6-module-qtquick qml6-module-qtqml qml6-module-qtquick-controls qml6-module-qtquick-templates
    qml6-module-qtquick-layouts qml6-module-qtquick-dialogs qml6-module-qtquick-window qml6-module-qtqml-workerscript
    qml6-module-qttest qml6-module-qt5compat-graphicaleffects qml6-module-qt-labs-qmlmodels
    qml6-module-qtqml-models qml6-module-qtcore qml6-module-qt-labs-platform qml6-module-qt-labs-folderlistmodel qt6-qpa-plugins
    qcoro-qt6-dev libbotan-2-dev libsecp256k1-dev libzip-dev zlib1g-dev nlohmann-json3-dev
    qt6-base-private-dev libbenchmark-dev clang-format xvfb xauth libgl1-mesa-dri fonts-dejavu-core dbus dbus-daemon iso-codes
    qtkeychain-qt6-dev gnome-keyring
    libzxcvbn-dev
    # keepassxc-cli makes the KeePass databases and exports that the import tests read.
    keepassxc
    at-spi2-core python3-pyatspi
    # The tray tests' StatusNotifierWatcher (status-notifier-watcher), the desktop's side of a tray icon.
    haskell-status-notifier-item-utils
    libzxing-dev libqrencode-dev
    # The public suffix list (and its library) for matching logins to web pages.
    libpsl-dev publicsuffix
    nodejs python3
    # The browser extension's tests load it into real browsers, headless.
    chromium chromium-driver firefox-esr openssl
    librsvg2-bin dpkg-dev fakeroot lintian desktop-file-utils appstream man-db bash-completion strace
)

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

# npm carries the icon font and the test peers; it comes with the machine's nodejs.
if [ -f package.json ] && command -v npm >/dev/null 2>&1; then
    if [ ! -d node_modules ] || [ package.json -nt node_modules ]; then
        npm install --no-audit --no-fund --loglevel=error
        touch node_modules
    fi
fi
