#!/usr/bin/env bash
# Makes (once) the private Wine prefix <folder>/<name> for the Windows tests:
#   fixture  the fixture WMI service answers for CLSID_WbemLocator
#   wine     Wine's own WMI service
#   any other name: a plain prefix
# Usage: wine-prefix.sh <folder> <name> [fixture dll]
set -euo pipefail
folder="$1"
name="$2"
dll="${3:-}"
prefix="$folder/$name"
mkdir -p "$folder"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
# Tests start in parallel; the first one makes the prefix, the others wait.
exec 9>"$folder/$name.lock"
flock 9
if [ ! -f "$prefix/.zv-ready" ]; then
    rm -rf "$prefix"
    wineboot -i >/dev/null 2>&1
    if [ "$name" = fixture ]; then
        [ -n "$dll" ] || { echo "wine-prefix.sh: the fixture prefix needs the fixture DLL" >&2; exit 2; }
        key='HKLM\Software\Classes\CLSID\{4590F811-1D3A-11D0-891F-00AA004B2E24}\InprocServer32'
        wine reg add "$key" /ve /t REG_SZ /d "$(winepath -w "$dll")" /f >/dev/null 2>&1
        wine reg add "$key" /v ThreadingModel /t REG_SZ /d Both /f >/dev/null 2>&1
    fi
    wineserver -w
    touch "$prefix/.zv-ready"
fi
