#!/usr/bin/env bash
# The code that runs on more than one thread, under ThreadSanitizer in a
# build of its own: the delivery's block compression and the document
# stream's background writes; and the string cache, which a build without
# AddressSanitizer keeps. Only the test program of those is built.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build/tsan"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_TSAN=ON -DZV_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target zvtests_threads
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
"$build/tests/zvtests_threads" --gtest_filter='*BlockDeflate*:*LogAsEventCompress*:DocumentStream*:Ole.*:InstancePipe*:SnapshotJobs*' --gtest_brief=1
