#!/bin/sh
# Runs a Windows test program under Wine with drive T: on a 64 KiB tmpfs, so that a disk
# really fills. Mounting needs root, as CI runs. The Wine prefix and settings come from
# the caller's environment.
#   run_on_small_disk.sh PROGRAM.exe [ARGUMENTS...]
set -eu
program=$1
shift
disk=$(mktemp -d)
drive="$WINEPREFIX/dosdevices/t:"
mount -t tmpfs -o size=64k quorvex-small-disk "$disk"
trap 'rm -f "$drive"; umount "$disk"; rmdir "$disk"' EXIT
ln -s "$disk" "$drive"
wine "$program" "$@"
