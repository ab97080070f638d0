#!/usr/bin/env bash
# Runs a Windows program of the tests under Wine in a private prefix.
# Usage: wine-run.sh <folder> <prefix name> <fixture dll or -> <program> [arguments...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
folder="$1"
name="$2"
dll="$3"
shift 3
[ "$dll" = - ] && dll=""
bash "$here/wine-prefix.sh" "$folder" "$name" "$dll"
export WINEPREFIX="$folder/$name" WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
# The tests find the prefix's own folders through these.
export ZV_WINE_PREFIX="$WINEPREFIX"
exec wine "$@"
