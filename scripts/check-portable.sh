#!/usr/bin/env bash
# The core must build for Windows against the system's own headers: every
# neutral header of platform/ beside <windows.h> and <wbemidl.h>, in both
# orders, and every core file, compiled (not linked) with MinGW-w64; no
# system header may be included outside platform/; the product holds no
# test seams (scripts/check-seams.sh); and the reader's folders include one
# another one way (scripts/check-reader-layers.sh). The sources are found
# in the tree itself, so that a copy without git is checked the same way.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
compiler=x86_64-w64-mingw32-g++-posix
flags=(-std=c++20 -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
       -Wold-style-cast -Wcast-align -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
       -Werror -I"$root")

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
neutral=()
if [ "${#folders[@]}" -gt 0 ]; then
    # The core: everything but the Linux parts (the POSIX platform, the COM
    # stand-in, the embedded service, the Linux entry, and the files of the
    # reader on libraries that only its Linux build links: expat, SQLite,
    # libcurl) and the Windows one.
    mapfile -t sources < <(find "${folders[@]}" -name '*.cpp' -not -path 'platform/posix/*' \
        -not -path 'platform/standin/*' -not -path 'platform/win32/*' -not -path 'wbem/*' \
        -not -path 'driver/program/LinuxMain.cpp' -not -path 'document/DocumentParser.cpp' \
        -not -path 'reader/store/SqliteStore.cpp' -not -path 'reader/store/ClickHouseClient.cpp' \
        -not -path 'reader/drift/HistoryDiff.cpp' -not -path 'reader/store/SqliteFleet.cpp' \
        -not -path 'reader/store/SqliteHistoryReading.cpp' | LC_ALL=C sort)
    mapfile -t headers < <(find "${folders[@]}" \( -name '*.cpp' -o -name '*.h' \) -not -path 'platform/*' |
        LC_ALL=C sort)
fi
[ -d platform ] && mapfile -t neutral < <(find platform -maxdepth 1 -name '*.h' | LC_ALL=C sort)
if [ "${#sources[@]}" -eq 0 ] || [ "${#neutral[@]}" -eq 0 ]; then
    echo "check-portable: no sources found under $root" >&2
    exit 1
fi

out="$(mktemp -d -t zv-check-portable.XXXXXX)"
trap 'rm -rf "$out"' EXIT
status=0

{
    echo '#include <windows.h>'
    echo '#include <wbemidl.h>'
    printf '#include "%s"\n' "${neutral[@]}"
} >"$out/system-first.cpp"
{
    printf '#include "%s"\n' "${neutral[@]}"
    echo '#include <windows.h>'
    echo '#include <wbemidl.h>'
} >"$out/neutral-first.cpp"
for unit in system-first neutral-first; do
    if ! "$compiler" "${flags[@]}" -c "$out/$unit.cpp" -o "$out/$unit.o"; then
        echo "not portable: the neutral headers beside the system's ($unit)" >&2
        status=1
    fi
done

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

if grep -n -H -E '#include <(unistd|fcntl|dlfcn|pthread|windows|sys/[a-z_]+|systemd/[a-z_-]+|zlib)\.h>' \
    "${headers[@]}"; then
    echo "system headers belong in platform/" >&2
    status=1
fi
if ! bash "$root/scripts/check-seams.sh" "$root"; then
    status=1
fi
if ! bash "$root/scripts/check-reader-layers.sh" "$root"; then
    status=1
fi
[ "$status" -eq 0 ] && echo "portable core: ${#neutral[@]} neutral headers beside the system's, ${#sources[@]} files compile for Windows"
exit "$status"
