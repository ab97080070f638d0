#!/usr/bin/env bash
# The core must build for Windows too: compile (without linking) everything
# outside the POSIX platform folder with the MinGW-w64 compiler, and make
# sure no system header is included outside platform/. The sources are found
# in the tree itself, so that a copy without git is checked the same way.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# Top-level source folders: not hidden, not tests, benchmarks or fuzz
# targets, and no build folder (those hold generated sources of CMake).
folders=()
for dir in */; do
    dir="${dir%/}"
    case "$dir" in
    tests | bench | fuzz | build | build-*) continue ;;
    esac
    [ -e "$dir/CMakeCache.txt" ] && continue
    folders+=("$dir")
done
sources=()
headers=()
if [ "${#folders[@]}" -gt 0 ]; then
    mapfile -t sources < <(find "${folders[@]}" -name '*.cpp' -not -path 'platform/posix/*' | LC_ALL=C sort)
    mapfile -t headers < <(find "${folders[@]}" \( -name '*.cpp' -o -name '*.h' \) -not -path 'platform/*' |
        LC_ALL=C sort)
fi
if [ "${#sources[@]}" -eq 0 ]; then
    echo "check-portable: no sources found under $root" >&2
    exit 1
fi

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
status=0
for src in "${sources[@]}"; do
    if ! x86_64-w64-mingw32-g++ -std=c++20 -Wall -Wextra -Werror -I"$root" -c "$src" -o "$out/x.o"; then
        echo "not portable: $src" >&2
        status=1
    fi
done
if grep -n -H -E '#include <(unistd|fcntl|dlfcn|pthread|windows|sys/[a-z_]+|systemd/[a-z_-]+|zlib)\.h>' \
    "${headers[@]}"; then
    echo "system headers belong in platform/" >&2
    status=1
fi
[ "$status" -eq 0 ] && echo "portable core: ${#sources[@]} files compile for Windows"
exit "$status"
