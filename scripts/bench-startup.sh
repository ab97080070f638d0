#!/usr/bin/env bash
# Start-up of a run in mode "file" naming one missing class, against
# /bin/true. The machine's log and settings folders are replaced by empty
# ones in a mount namespace of the benchmark's own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$root/build/release/bench/bench_StartupBench}"
if [ -z "${ZV_STARTUP_INNER:-}" ]; then
    userns=()
    [ "$(id -u)" -eq 0 ] || userns=(--map-root-user)
    exec unshare --mount --propagation private "${userns[@]}" env ZV_STARTUP_INNER=1 bash "$0" "$bench"
fi
work="$(mktemp -d -t zv-bench-startup.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/log/wbem" "$work/settings" "$work/tmp"
mount --bind "$work/log" /var/log
mkdir -p /etc/zovrent 2>/dev/null || true
mount --bind "$work/settings" /etc/zovrent
TMPDIR="$work/tmp" "$bench" --benchmark_filter=MissingClassRunOverTrue
