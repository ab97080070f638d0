#!/usr/bin/env bash
# Builds into build/<kind>: release (the program and benchmarks) or sanitize
# (AddressSanitizer and UndefinedBehaviorSanitizer, for the tests).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:-release}"
jobs="$(nproc)"
case "$kind" in
release)
    cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_BUILD_BENCHMARKS=ON -DZV_BUILD_TESTS=OFF -DZV_WERROR=ON >/dev/null
    ;;
sanitize)
    cmake -S "$root" -B "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON -DZV_WERROR=ON >/dev/null
    ;;
*)
    echo "usage: build.sh release|sanitize" >&2
    exit 2
    ;;
esac
cmake --build "$root/build/$kind" -j "$jobs"
