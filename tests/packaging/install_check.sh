#!/usr/bin/env bash
# Installs the build into a scratch root and checks what a desktop makes of it: the files are where the
# freedesktop and Debian conventions want them, the validators accept them, the manual and the completion know
# every command of orvi-cli, and the installed app draws its first frame without opening a file of the build.
# Usage: install_check.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvi-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

root=$scratch/root
DESTDIR=$root cmake --install "$build" --prefix /usr >"$scratch/install.log"

while read -r path; do
    [[ -z $path || $path == \#* ]] && continue
    [ -s "$root/$path" ] || fail "not installed: $path"
done <"$here/installed_files.txt"
for program in orvi orvi-cli orvi-browser-host; do
    [ -x "$root/usr/bin/$program" ] || fail "$program is not executable"
done
# Nothing else: a stray file (a static library, a header of the build) would land in the package too.
extra=$(cd "$root" && find . -type f | sed 's|^\./||' | sort | comm -23 - <(grep -v '^#' "$here/installed_files.txt" | sort))
[ -z "$extra" ] || fail "installed but not expected: $extra"

desktop=$root/usr/share/applications/io.orvi.Orvi.desktop
# Hints are suggestions; warnings and errors are not let through.
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
if grep -vE ': hint: ' <<<"$out" | grep -q .; then
    fail "desktop-file-validate: $out"
fi
key() { sed -n "s/^$1=//p" "$desktop"; }
[ -x "$root/usr/bin/$(key Exec | cut -d' ' -f1)" ] || fail "Exec names no installed program: $(key Exec)"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$(key Icon).svg" ] || fail "Icon names no installed icon: $(key Icon)"
# X11 gives the window the class of the application's name, which the app sets in lower case.
[ "$(key StartupWMClass)" = "orvi" ] || fail "StartupWMClass is '$(key StartupWMClass)', the window's class is 'orvi'"

metainfo=$root/usr/share/metainfo/io.orvi.Orvi.metainfo.xml
out=$(appstreamcli validate --no-net --explain "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
for binary in orvi orvi-cli; do
    grep -q "<binary>$binary</binary>" "$metainfo" || fail "the metainfo does not provide $binary"
done
grep -q '<launchable type="desktop-id">io.orvi.Orvi.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not launch the installed desktop entry"
grep -q "<release version=\"$("$root/usr/bin/orvi-cli" --version | cut -d' ' -f2)\"" "$metainfo" ||
    fail "the metainfo's release is not the programs' version"

# The commands are those of orvi-cli's own help, so a command added there and nowhere else fails here.
commands=$("$root/usr/bin/orvi-cli" --help | sed -n 's/^  \([a-z][a-z0-9-]*\)\( .*\)\?$/\1/p' | sort -u)
[ "$(wc -l <<<"$commands")" -ge 19 ] || fail "read only $(wc -l <<<"$commands") commands from --help"
for page in orvi orvi-cli orvi-browser-host; do
    if ! MANWIDTH=80 man -l --warnings "$root/usr/share/man/man1/$page.1.gz" >"$scratch/$page.txt" 2>"$scratch/$page.err" ||
        [ -s "$scratch/$page.err" ]; then
        fail "man $page: $(cat "$scratch/$page.err")"
    fi
done
for command in $commands; do
    grep -qE "^ {7}$command( |$)" "$scratch/orvi-cli.txt" || fail "the manual page has no entry for $command"
done

# The completion, run as bash runs it on a Tab: the words so far, and what it offers.
completion=$root/usr/share/bash-completion/completions/orvi-cli
complete_line() {
    bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$1"
        shift
        COMP_WORDS=("$@")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE="${COMP_WORDS[*]}"
        COMP_POINT=${#COMP_LINE}
        _orvi_cli orvi-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "
    ' _ "$completion" "$@"
}
offered=$(complete_line orvi-cli "")
for command in $commands; do
    grep -qw -- "$command" <<<"$offered" || fail "the completion does not offer $command"
done
while IFS='|' read -r words expected; do
    read -ra line <<<"$words"
    [[ $words == *' ' ]] && line+=("")
    got=$(complete_line "${line[@]}")
    [ "$got" = "$expected" ] || fail "completion of '$words': '$got', expected '$expected'"
done <<'CASES'
orvi-cli ex|export export-wallet 
orvi-cli --|--data-dir --help --version 
orvi-cli --data-dir /nowhere ba|backups 
orvi-cli import --|--cloud --replace 
orvi-cli sync --|--without-backup 
orvi-cli s3 |set show test 
orvi-cli s3 set --r|--region 
orvi-cli breach --|--file --online 
orvi-cli otp --|--at --uri 
orvi-cli restore --|--force 
orvi-cli ipfs-restore --|--force 
orvi-cli --data-dir restore --|--data-dir --help --version 
CASES

# The installed app, started from outside both trees: it must draw a frame, and never look into them for its QML,
# images or translations.
home=$scratch/home
mkdir -p "$home/data" "$home/runtime"
chmod 0700 "$home/runtime"
if ! out=$(cd "$scratch" && env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" ORVI_DATA_DIR="$home/vault" \
    QT_QPA_PLATFORM=offscreen ORVI_FIRST_FRAME_EXIT=1 \
    timeout 120 strace -f -qq -e trace=%file -o "$scratch/strace.txt" "$root/usr/bin/orvi" 2>&1); then
    fail "the installed orvi failed: $out"
fi
grep -q '^first-frame-ns ' <<<"$out" || fail "the installed orvi drew no frame: $out"
if grep -F -e "\"$build" -e "\"$source" "$scratch/strace.txt" >"$scratch/touched.txt"; then
    fail "the installed orvi looked into the build: $(head -5 "$scratch/touched.txt")"
fi

[ "$failures" -eq 0 ] || exit 1
echo "install checked"
