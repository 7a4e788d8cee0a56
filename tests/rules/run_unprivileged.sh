#!/bin/sh
# Runs a Windows test program under Wine as the unprivileged user nobody, for the access
# errors that root never meets. Wine wants a prefix of the user's own, so nobody gets a
# fresh one in a temporary folder, with a copy of the program it can read.
#   run_unprivileged.sh PROGRAM.exe [ARGUMENTS...]
set -eu
program=$1
shift
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir "$home/prefix"
cp "$program" "$home/test.exe"
chown -R nobody:nogroup "$home"
as_nobody() {
    setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env -i PATH=/usr/bin:/bin HOME="$home" WINEPREFIX="$home/prefix" WINEDEBUG=-all \
        WINEDLLOVERRIDES="mscoree,mshtml=" "$@"
}
as_nobody wineserver -p </dev/null >/dev/null 2>&1
# A busy machine has once made wineboot give up half way (exit 53): it gets a second try.
as_nobody wineboot -i </dev/null >/dev/null 2>&1 || as_nobody wineboot -i </dev/null >/dev/null 2>&1
status=0
as_nobody wine "$home/test.exe" "$@" || status=$?
as_nobody wineserver -k || true
exit "$status"
