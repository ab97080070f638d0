#!/usr/bin/env bash
# Builds into build/<kind>: release (the program and benchmarks) or sanitize
# (AddressSanitizer and UndefinedBehaviorSanitizer, for the tests); deb
# builds the release and packs it into build/deb.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:-release}"
jobs="$(nproc)"
case "$kind" in
release)
    # Hardened as Debian builds what it ships: checked buffer functions,
    # relocations resolved and made read-only at start.
    cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_BUILD_BENCHMARKS=ON -DZV_BUILD_TESTS=OFF -DZV_WERROR=ON \
        -DCMAKE_CXX_FLAGS="-D_FORTIFY_SOURCE=2" -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro,-z,now" >/dev/null
    ;;
sanitize)
    cmake -S "$root" -B "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON -DZV_WERROR=ON >/dev/null
    ;;
deb)
    bash "$0" release
    exec bash "$root/scripts/make-deb.sh"
    ;;
*)
    echo "usage: build.sh release|sanitize|deb" >&2
    exit 2
    ;;
esac
cmake --build "$root/build/$kind" -j "$jobs"
