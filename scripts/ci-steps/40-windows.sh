#!/usr/bin/env bash
# The Windows program: builds ZvTarnwick.exe, its zip and its tests with
# MinGW-w64, and runs the tests under Wine in private prefixes inside
# build/windows/wine (made afresh, so that no state of an earlier run counts).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
start=$(date +%s)
bash "$root/scripts/build.sh" windows
rm -rf "$root/build/windows/wine"
# A Wine process that hangs on its way out (seen once here, under load,
# after its tests had passed) is given one more try.
(cd "$root/build/windows" && ctest -j "$(nproc)" --output-on-failure --timeout 120 --repeat after-timeout:2)
echo "windows build and Wine tests: $(( $(date +%s) - start )) s"
