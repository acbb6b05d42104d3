#!/usr/bin/env bash
# Builds the Debian package from the finished build (CPack only copies: it builds nothing) and checks it: its files,
# that it depends on every package the app loads at run time, stripped programs, and lintian.
# Usage: deb_check.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvi-deb.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    exit 1
fi
debs=("$scratch"/orvi_*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: cpack made no single orvi_*.deb" >&2; exit 1; }
deb=${debs[0]}

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort >"$scratch/files.txt"
grep -v '^#' "$here/installed_files.txt" | sort >"$scratch/expected.txt"
if ! diff -u "$scratch/expected.txt" "$scratch/files.txt" >"$scratch/files.diff"; then
    fail "the package's files differ from the install's: $(cat "$scratch/files.diff")"
fi

[ "$(dpkg-deb -f "$deb" Package)" = orvi ] || fail "the package is not named orvi"
grep -q '@' <<<"$(dpkg-deb -f "$deb" Maintainer)" || fail "the package has no maintainer address"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 3 ] || fail "the package has no long description"
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
requires() { grep -qx -- "$1" <<<"$depends" || fail "Depends lacks $1 ($2)"; }
# What the dynamic linker loads, as dpkg-shlibdeps found it.
for library in libqt6core6 libqt6gui6 libqt6qml6 libqt6quick6 libqt6quickcontrols2-6 libbotan-2-19 libc6; do
    requires "$library" "a shared library of the programs"
done
# What Qt loads by path, which no library names: each QML module the app's sources import, by the package that holds
# its qmldir on this machine, and the plugins it needs (X11, offscreen, SVG images, TLS) by the package of each.
qml=$(qtpaths6 --query QT_INSTALL_QML 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/qml)
imports=$(grep -rhoE '^import [A-Za-z][A-Za-z0-9.]*' "$source/src/app" --include='*.qml' | awk '{ print $2 }' |
    grep -vx Orvi | sort -u)
[ -n "$imports" ] || fail "found no QML import in $source/src/app"
for module in $imports; do
    qmldir=$qml/${module//.//}/qmldir
    owner=$(dpkg -S "$qmldir" 2>/dev/null | cut -d: -f1 | head -1) || true
    if [ -z "$owner" ]; then
        fail "no installed package holds $qmldir (import $module)"
    else
        requires "$owner" "import $module"
    fi
done
for plugin in platforms/libqxcb.so platforms/libqoffscreen.so imageformats/libqsvg.so tls/libqopensslbackend.so; do
    owner=$(dpkg -S "$(dirname "$qml")/plugins/$plugin" 2>/dev/null | cut -d: -f1 | head -1) || true
    if [ -z "$owner" ]; then
        fail "no installed package holds the plugin $plugin"
    else
        requires "$owner" "the plugin $plugin"
    fi
done

dpkg-deb -x "$deb" "$scratch/root"
for program in orvi orvi-cli orvi-browser-host; do
    if readelf -S "$scratch/root/usr/bin/$program" | grep -q '\.debug_info'; then
        fail "$program is not stripped"
    fi
done
"$scratch/root/usr/bin/orvi-cli" --version >/dev/null || fail "the packaged orvi-cli does not run"
# With no app listening, the host tells the extension so in one frame and exits 0.
XDG_RUNTIME_DIR=$scratch/no-app "$scratch/root/usr/bin/orvi-browser-host" chrome-extension://x/ </dev/null \
    >"$scratch/host.out" || fail "the packaged orvi-browser-host failed"
grep -q '"unavailable"' "$scratch/host.out" || fail "the packaged orvi-browser-host did not answer unavailable"

# The changelog's one entry is not an upload to Debian, so it closes no bug there.
if ! lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs "$deb" >"$scratch/lintian.txt" 2>&1; then
    fail "lintian: $(cat "$scratch/lintian.txt")"
fi

[ "$failures" -eq 0 ] || exit 1
echo "package checked: $(basename "$deb")"
