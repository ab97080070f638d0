#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a minute from a
# few seed inputs; a crash or sanitizer report fails the step.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build/fuzz"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZV_BUILD_FUZZERS=ON -DZV_BUILD_TESTS=OFF >/dev/null
# The targets alone: the programs and the tests are built elsewhere.
targets=()
for src in "$root"/fuzz/*.cpp; do
    name="$(basename "$src" .cpp)"
    targets+=("fuzz_$name")
done
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

work="$(mktemp -d -t zv-fuzz.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# Seeds: object paths as UTF-16LE, the form the service hands out and a few
# that lie outside it.
seeds="$work/ReferenceFuzz"
mkdir -p "$seeds"
n=0
while IFS= read -r path; do
    printf '%s' "$path" | iconv -f UTF-8 -t UTF-16LE >"$seeds/seed$n"
    n=$((n + 1))
done <<'PATHS'
\\NODE1\root\cimv2:Sample_Disk.Drive="C:",Label="a&b"
\\.\root\cimv2:Sample_Disk.Name="a,b"
\\h\ns:C.Id=35
\\h\ns:C=@
\\h\ns:C.Name="D \"q\"",Path="c:\\dir\\"
\\h\ns:C.Id=5,Name="a,b",X=-3
root\cimv2:Sample_Disk.Drive="C:"
PATHS

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# All targets at once: each has its minute, whatever the processors.
names=()
pids=()
for target in "$build"/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name="$(basename "$target")"
    name="${name#fuzz_}"
    corpus="$work/$name"
    mkdir -p "$corpus"
    # A target may bring a seed of its own: fuzz/<name>.seed.
    [ -f "$root/fuzz/$name.seed" ] && cp "$root/fuzz/$name.seed" "$corpus/"
    dict=()
    [ -f "$root/fuzz/$name.dict" ] && dict=(-dict="$root/fuzz/$name.dict")
    echo "fuzzing $name for 60 s"
    mkdir -p "$work/run-$name"
    (cd "$work/run-$name" && exec "$target" -max_total_time=60 -print_final_stats=1 "${dict[@]}" "$corpus" \
        2>"$work/$name.log") &
    names+=("$name")
    pids+=("$!")
done
failed=0
for i in "${!pids[@]}"; do
    name="${names[$i]}"
    if wait "${pids[$i]}"; then
        echo "$name: $(grep -E '^stat::number_of_executed_units' "$work/$name.log" || true)"
    else
        tail -n 60 "$work/$name.log" >&2
        echo "fuzz target $name failed" >&2
        failed=1
    fi
done
exit "$failed"
