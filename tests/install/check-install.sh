#!/bin/bash
# Installs the build into a fresh prefix and checks what a shell and a desktop find there.
# Usage: check-install.sh BUILD_DIR PREFIX WITH_WINDOW(ON|OFF)
set -euo pipefail
build=$1
prefix=$2
window=$3

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() {
    echo "check-install: $*" >&2
    exit 1
}

[[ -x "$prefix/bin/nyftp" ]] || fail "no bin/nyftp"
help=$("$prefix/bin/nyftp" --help) || fail "bin/nyftp --help failed"
man="$prefix/share/man/man1/nyftp.1"
[[ -f "$man" ]] || fail "no share/man/man1/nyftp.1"
# The man page is made from --help: each option there stands in it too (roff writes "-" as "\-").
options=$(grep -o '^  --[a-z0-9-]*' <<<"$help" | sed 's/^  //')
[[ -n "$options" ]] || fail "--help lists no options"
for option in $options; do
    grep -qF -- "${option//-/\\-}" "$man" || fail "$option of --help is not in the man page"
done

if [[ "$window" == ON ]]; then
    [[ -x "$prefix/bin/nyftp-client" ]] || fail "no bin/nyftp-client"
    desktop="$prefix/share/applications/nyftp-client.desktop"
    [[ -f "$desktop" ]] || fail "no share/applications/nyftp-client.desktop"
    [[ -f "$prefix/share/icons/hicolor/scalable/apps/nyftp-client.svg" ]] || fail "no icon"
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$desktop" || fail "desktop-file-validate refused $desktop"
    fi
fi
echo "check-install: $prefix holds what it should"
