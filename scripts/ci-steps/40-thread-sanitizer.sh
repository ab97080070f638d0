#!/usr/bin/env bash
# The block compression of the delivery under ThreadSanitizer: a build of
# its own, and the tests that run the compressor on many threads.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build/tsan"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_TSAN=ON -DZV_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target zvtests
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
"$build/tests/zvtests" --gtest_filter='*BlockDeflate*:*LogAsEventCompress*' --gtest_brief=1
