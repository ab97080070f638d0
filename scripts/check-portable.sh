#!/usr/bin/env bash
# The core must build for Windows too: compile (without linking) everything
# outside the POSIX platform folder with the MinGW-w64 compiler, and make
# sure no system header is included outside platform/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
status=0
mapfile -t sources < <(git ls-files '*.cpp' | grep -v -E '^(platform/posix/|tests/|bench/|fuzz/)')
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
for src in "${sources[@]}"; do
    if ! x86_64-w64-mingw32-g++ -std=c++20 -Wall -Wextra -Werror -I"$root" -c "$src" -o "$out/x.o"; then
        echo "not portable: $src" >&2
        status=1
    fi
done
if git grep -n -E '#include <(unistd|fcntl|dlfcn|pthread|windows|sys/[a-z_]+|systemd/[a-z_-]+|zlib)\.h>' -- \
    ':!platform/' ':!tests/' ':!bench/' ':!fuzz/'; then
    echo "system headers belong in platform/" >&2
    status=1
fi
[ "$status" -eq 0 ] && echo "portable core: ${#sources[@]} files compile for Windows"
exit "$status"
