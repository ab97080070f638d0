#!/usr/bin/env bash
# load --sqlite and rows over documents of one instance with N properties,
# and of N instances of 3 properties, and over one host's snapshots loaded
# one after another: each time should grow as N does, not faster.
# Usage: bench-load-wide.sh [BUILD]   (build/release by default)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
reader="${1:-$root/build/release}/ZvTarnwickRead"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One document: `wide` instances of `width` properties each.
document() {
    local file="$1" width="$2" count="$3"
    python3 - "$file" "$width" "$count" <<'PY'
import sys
path, width, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(path, "w") as out:
    out.write('<?xml version="1.0" encoding="utf-8"?>\n<CIM CIMVERSION="2.2" DTDVERSION="2.2"><DECLARATION><DECLGROUP>\n')
    for i in range(count):
        out.write('<VALUE.OBJECT><INSTANCE CLASSNAME="Test_Wide"><PROPERTY NAME="__PATH" TYPE="string">'
                  '<VALUE>root\\ZVX:Test_Wide.Id="%d"</VALUE></PROPERTY>\n' % i)
        for p in range(width):
            out.write('<PROPERTY NAME="P%d" TYPE="uint32"><VALUE>%d</VALUE></PROPERTY>\n' % (p, p + i))
        out.write('</INSTANCE></VALUE.OBJECT>\n')
    out.write('</DECLGROUP></DECLARATION></CIM>\n')
PY
}

measure() {
    local label="$1"
    shift
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    read -r seconds kb <"$work/time"
    printf '%-44s %8.2f s  peak RSS %7d kB\n' "$label" "$seconds" "$kb"
}

for n in 100000 200000 400000; do
    doc="$work/ZvTarnwick-20260101-000000.xml"
    document "$doc" "$n" 1
    # Twice into one database: the second snapshot is compared with the first.
    measure "load, 1 instance of $n properties, twice" bash -c \
        "'$reader' --document '$doc' --host wide --max-properties $((n + 1)) --max-value 1G load --sqlite '$work/$n.sqlite' &&
         mv '$doc' '$work/ZvTarnwick-20260102-000000.xml' &&
         '$reader' --document '$work/ZvTarnwick-20260102-000000.xml' --host wide --max-properties $((n + 1)) --max-value 1G load --sqlite '$work/$n.sqlite'"
    document "$doc" "$n" 1
    measure "rows, 1 instance of $n properties" "$reader" --document "$doc" --host wide --max-properties $((n + 1)) --max-value 1G rows
    document "$doc" 3 "$n"
    measure "load, $n instances of 3 properties" "$reader" --document "$doc" --host many load --sqlite "$work/many-$n.sqlite"
    rm -f "$work"/*.xml "$work"/*.sqlite*
done
