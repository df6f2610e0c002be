#!/bin/bash
# Moves 3 GiB files up and down against a loopback pyftpdlib server, in passive and active mode,
# and checks that every byte arrives unchanged:
#   1. the component itself (NyFTPLargeTest with NY_LARGE_TESTS=1: a generated pattern, checked
#      byte for byte, with 64-bit sizes and progress counts);
#   2. the nyftp tool (put and get of a sparse 3 GiB file with random blocks at its start, across
#      the 2 GiB mark and at its end, compared by SHA-256).
# Needs about 7 GiB free below ${TMPDIR:-/tmp}. Builds without sanitizers in BUILD_DIR.
# Usage: tests/ftp/large-transfer.sh [BUILD_DIR]   (default: build-large in the repository root)
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$repo/build-large}

cmake -S "$repo" -B "$build" -DNY_BUILD_APP=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"${NY_JOBS:-2}" --target NyFTPLargeTest nyftp

echo "== component: 3 GiB up and down, passive and active"
NY_LARGE_TESTS=1 "$build/tests/ftp/NyFTPLargeTest"

echo "== nyftp: 3 GiB put and get, passive and active"
work=$(mktemp -d "${TMPDIR:-/tmp}/ny-large.XXXXXX")
server_pid=
cleanup() {
    if [[ -n "$server_pid" ]]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/root" "$work/local"
printf '%s' "large-pass" >"$work/password"
/usr/bin/python3 "$repo/tests/support/ftp_server.py" --root "$work/root" --user tester \
    --password large-pass --log "$work/server.log" --port-file "$work/port" &
server_pid=$!
for _ in $(seq 150); do
    [[ -s "$work/port" ]] && break
    sleep 0.1
done
[[ -s "$work/port" ]] || { echo "FTP server did not start:" >&2; cat "$work/server.log" >&2; exit 1; }
port=$(cat "$work/port")

source="$work/local/source.bin"
truncate -s 3G "$source"
for offset_mib in 0 2047 3071; do
    head -c 1M /dev/urandom | dd of="$source" bs=1M seek="$offset_mib" conv=notrunc status=none
done
want=$(sha256sum <"$source" | cut -d' ' -f1)

status=0
for mode in passive active; do
    flags=(--quiet --password-file "$work/password")
    [[ "$mode" == active ]] && flags+=(--active)
    url="ftp://tester@127.0.0.1:$port/large-$mode.bin"
    "$build/tools/nyftp/nyftp" "${flags[@]}" put "$source" "$url"
    stored=$(sha256sum <"$work/root/large-$mode.bin" | cut -d' ' -f1)
    rm -f "$work/local/back.bin"
    "$build/tools/nyftp/nyftp" "${flags[@]}" get "$url" "$work/local/back.bin"
    back=$(sha256sum <"$work/local/back.bin" | cut -d' ' -f1)
    size=$("$build/tools/nyftp/nyftp" "${flags[@]}" size "$url")
    echo "$mode: sent $want, stored $stored, received $back, size $size"
    if [[ "$stored" != "$want" || "$back" != "$want" || "$size" != 3221225472 ]]; then
        echo "$mode: MISMATCH" >&2
        status=1
    fi
    rm -f "$work/root/large-$mode.bin" "$work/local/back.bin"
done
exit $status
