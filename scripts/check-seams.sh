#!/usr/bin/env bash
# The product holds no test seams: no file outside tests/, bench/ and fuzz/
# declares a function whose name ends in "ForTests", or includes a file of
# tests/. Checks the tree at $1 (the repository by default); --self-test
# plants both faults in a scratch tree and fails unless each is caught and
# a clean tree passes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# 0 when the tree at $1 is clean; every finding on stderr.
check_tree() {
    local tree="$1" status=0 dir file line include
    local folders=()
    for dir in "$tree"/*/; do
        dir="$(basename "$dir")"
        case "$dir" in
        tests | bench | fuzz | build | build-*) continue ;;
        esac
        [ -e "$tree/$dir/CMakeCache.txt" ] && continue
        folders+=("$tree/$dir")
    done
    [ "${#folders[@]}" -gt 0 ] || return 0
    local files=()
    mapfile -t files < <(find "${folders[@]}" \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort)
    [ "${#files[@]}" -gt 0 ] || return 0
    if grep -n -H -E '\b[A-Za-z_][A-Za-z0-9_]*ForTests[[:space:]]*\(' "${files[@]}" >&2; then
        echo "a function for tests in the product: the tests pass doubles instead" >&2
        status=1
    fi
    # A quoted include is of tests/ when it names tests/ or resolves there
    # only, as the tests' include folder resolves it.
    while IFS= read -r line; do
        file="${line%%:*}"
        include="${line#*\"}"
        include="${include%%\"*}"
        if [[ "$include" == tests/* ]] || { [ -e "$tree/tests/$include" ] && [ ! -e "$tree/$include" ] &&
            [ ! -e "$(dirname "$file")/$include" ]; }; then
            echo "$line" >&2
            echo "the product includes a file of tests/" >&2
            status=1
        fi
    done < <(grep -n -H -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${files[@]}" || true)
    return "$status"
}

# The scratch tree of the self-test; removed by the EXIT trap as well when
# the script is interrupted while it is there.
scratch=""
trap '[ -z "$scratch" ] || rm -rf "$scratch"' EXIT

self_test() {
    scratch="$(mktemp -d -t zv-check-seams.XXXXXX)"
    mkdir -p "$scratch"/{clean,seam,include,named}/{core,tests/support}
    for tree in clean seam include named; do
        printf '#pragma once\nint helper();\n' >"$scratch/$tree/tests/support/Helper.h"
        printf '#pragma once\nint product();\n' >"$scratch/$tree/core/Product.h"
        printf '#include "core/Product.h"\nint product() { return 1; }\n' >"$scratch/$tree/core/Product.cpp"
        # Tests may have both.
        printf '#include "support/Helper.h"\nvoid resetForTests();\n' >"$scratch/$tree/tests/Test.cpp"
    done
    printf 'void useEndpointForTests(const char* endpoint);\n' >>"$scratch/seam/core/Product.h"
    printf '#include "support/Helper.h"\n' >>"$scratch/include/core/Product.cpp"
    printf '#include "tests/support/Helper.h"\n' >>"$scratch/named/core/Product.cpp"
    local failed=0
    check_tree "$scratch/clean" 2>/dev/null || { echo "self-test: a clean tree was refused" >&2; failed=1; }
    for tree in seam include named; do
        if check_tree "$scratch/$tree" 2>/dev/null; then
            echo "self-test: the planted fault ($tree) was not caught" >&2
            failed=1
        fi
    done
    rm -rf "$scratch"
    scratch=""
    return "$failed"
}

if [ "${1:-}" = "--self-test" ]; then
    self_test && echo "seam check self-test: the planted faults are caught"
    exit
fi
self_test
check_tree "${1:-$root}"
echo "no test seams in the product"
