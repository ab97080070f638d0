#!/usr/bin/env bash
# The reader's folders include one another in one direction only: no two
# of them reach each other, directly or through others, and no code lies
# at reader/'s top beside them. Checks the tree at $1 (the repository by
# default); --self-test plants a loop of three folders and a file at the
# top in scratch trees and fails unless each is caught and a clean tree
# passes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# The edges "FROM TO" between reader/'s folders of the tree at $1.
edges() {
    local tree="$1" file from to
    while IFS= read -r line; do
        file="${line%%:*}"
        from="${file#"$tree"/reader/}"
        from="${from%%/*}"
        to="${line#*\"reader/}"
        to="${to%%/*}"
        [ "$from" != "$to" ] && echo "$from $to"
    done < <(grep -r -H -E '^#include "reader/[a-z]+/' "$tree/reader" --include='*.h' --include='*.cpp' || true) |
        LC_ALL=C sort -u
}

# 0 when the tree at $1 keeps the direction; every finding on stderr.
check_tree() {
    local tree="$1" status=0
    [ -d "$tree/reader" ] || return 0
    local top
    top="$(find "$tree/reader" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort)"
    if [ -n "$top" ]; then
        echo "$top" >&2
        echo "code at the top of reader/: each file belongs to one of its folders" >&2
        status=1
    fi
    # Folders that reach themselves through others, by the transitive
    # closure of the edges.
    local loops
    loops="$(edges "$tree" | awk '
        { reach[$1 SUBSEP $2] = 1; node[$1]; node[$2] }
        END {
            for (k in node) for (i in node) if ((i SUBSEP k) in reach)
                for (j in node) if ((k SUBSEP j) in reach) reach[i SUBSEP j] = 1
            for (i in node) if ((i SUBSEP i) in reach) print i
        }' | LC_ALL=C sort)"
    if [ -n "$loops" ]; then
        echo "reader folders that include each other, directly or through others:" $loops >&2
        edges "$tree" | sed 's/^/  /' >&2
        status=1
    fi
    return "$status"
}

self_test() {
    local scratch status=0
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' RETURN
    plant() { mkdir -p "$(dirname "$1")" && printf '#include "%s"\n' "$2" >"$1"; }
    plant "$scratch/clean/reader/a/A.cpp" reader/b/B.h
    plant "$scratch/clean/reader/b/B.h" reader/c/C.h
    plant "$scratch/clean/reader/c/C.h" text/Utf.h
    cp -r "$scratch/clean" "$scratch/loop"
    plant "$scratch/loop/reader/c/C.h" reader/a/A.h
    cp -r "$scratch/clean" "$scratch/top"
    plant "$scratch/top/reader/Run.cpp" reader/a/A.h
    check_tree "$scratch/clean" 2>/dev/null || { echo "self-test: a clean tree was refused" >&2; status=1; }
    check_tree "$scratch/loop" 2>/dev/null && { echo "self-test: a loop of three folders passed" >&2; status=1; }
    check_tree "$scratch/top" 2>/dev/null && { echo "self-test: a file at reader/'s top passed" >&2; status=1; }
    return "$status"
}

if [ "${1:-}" = --self-test ]; then
    self_test && echo "the reader layers check catches what it is there for"
    exit
fi
tree="${1:-$root}"
check_tree "$tree"
echo "the reader's folders include one another in one direction"
