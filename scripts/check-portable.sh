#!/usr/bin/env bash
# The core must build for Windows against the system's own headers: every
# neutral header of platform/ beside <windows.h> and <wbemidl.h>, in both
# orders, and every core file, compiled (not linked) with MinGW-w64; and no
# system header may be included outside platform/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
compiler=x86_64-w64-mingw32-g++-posix
flags=(-std=c++20 -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
       -Wold-style-cast -Wcast-align -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
       -Werror -I"$root")
status=0
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

mapfile -t headers < <(git ls-files --cached --others --exclude-standard 'platform/*.h' | grep -v '/.*/' | sort -u)
{
    echo '#include <windows.h>'
    echo '#include <wbemidl.h>'
    printf '#include "%s"\n' "${headers[@]}"
} >"$out/system-first.cpp"
{
    printf '#include "%s"\n' "${headers[@]}"
    echo '#include <windows.h>'
    echo '#include <wbemidl.h>'
} >"$out/neutral-first.cpp"
for unit in system-first neutral-first; do
    if ! "$compiler" "${flags[@]}" -c "$out/$unit.cpp" -o "$out/x.o"; then
        echo "not portable: the neutral headers beside the system's ($unit)" >&2
        status=1
    fi
done

mapfile -t sources < <(git ls-files --cached --others --exclude-standard '*.cpp' |
    grep -v -E '^(platform/posix/|platform/standin/|platform/win32/|wbem/|tests/|bench/|fuzz/|driver/program/LinuxMain\.cpp)' | sort -u)
compile_one() {
    local src="$1"
    shift
    "$compiler" "$@" -c "$src" -o "$out/$(echo "$src" | tr / _).o" || { echo "not portable: $src" >&2; return 1; }
}
export -f compile_one
export compiler out
if ! printf '%s\0' "${sources[@]}" | xargs -0 -P "$(nproc)" -I{} bash -c 'compile_one "$@"' _ {} "${flags[@]}"; then
    status=1
fi
if git grep -n -E '#include <(unistd|fcntl|dlfcn|pthread|windows|sys/[a-z_]+|systemd/[a-z_-]+|zlib)\.h>' -- \
    '*.cpp' '*.h' ':!platform/' ':!tests/' ':!bench/' ':!fuzz/'; then
    echo "system headers belong in platform/" >&2
    status=1
fi
[ "$status" -eq 0 ] && echo "portable core: ${#headers[@]} neutral headers beside the system's, ${#sources[@]} files compile for Windows"
exit "$status"
