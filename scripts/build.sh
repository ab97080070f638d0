#!/usr/bin/env bash
# Builds into build/<kind>: release (the program and benchmarks), sanitize
# (AddressSanitizer and UndefinedBehaviorSanitizer, for the tests), windows
# (ZvTarnwick.exe with MinGW-w64, its tests for Wine, and
# build/windows/ZvTarnwick-<version>-win64.zip); deb builds the release and packs it
# into build/deb.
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
windows)
    cmake -S "$root" -B "$root/build/windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DZV_WERROR=ON >/dev/null
    cmake --build "$root/build/windows" -j "$jobs"
    cmake --build "$root/build/windows" --target windows-package
    exit 0
    ;;
deb)
    bash "$0" release
    exec bash "$root/scripts/make-deb.sh"
    ;;
*)
    echo "usage: build.sh release|sanitize|windows|deb" >&2
    exit 2
    ;;
esac
cmake --build "$root/build/$kind" -j "$jobs"
# The browser tests' npm packages, beside the tests that use them.
[ "$kind" = sanitize ] && bash "$root/scripts/install-node-modules.sh" "$root/build/$kind"
exit 0
