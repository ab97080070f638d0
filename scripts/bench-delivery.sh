#!/usr/bin/env bash
# Delivery of a 100 MB document against compress2 alone, on one, two,
# three, four and all usable processors (those the script may run on),
# through a private journal. Each line says whether the delivery stayed
# within its limit (ratio_limit_met=yes or no); the script does not judge.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$root/build/release/bench/bench_LogEventBench}"
# The first n of the processors this script may use, so that a run pinned
# with taskset stays on them.
allowed=()
IFS=, read -ra ranges <<<"$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)"
for range in "${ranges[@]}"; do
    for ((cpu = ${range%-*}; cpu <= ${range#*-}; cpu++)); do
        allowed+=("$cpu")
    done
done
all="${#allowed[@]}"
for n in 1 2 3 4 "$all"; do
    [ "$n" -le "$all" ] || continue
    echo "== $n processor(s)"
    cpus="$(IFS=,; echo "${allowed[*]:0:n}")"
    bash "$root/scripts/with-test-journal.sh" taskset -c "$cpus" "$bench" \
        --benchmark_filter=BM_LogEventOverCompress2 2>&1 | grep -E 'BM_LogEventOverCompress2' |
        sed -E 's/ratio_limit_met=1([^0-9.]|$)/ratio_limit_met=yes\1/; s/ratio_limit_met=0([^0-9.]|$)/ratio_limit_met=no\1/'
done
