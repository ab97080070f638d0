#!/usr/bin/env bash
# Runs the test suite of one build folder, with a private journal for the
# tests of the event-log delivery.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$1"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
bash "$here/with-test-journal.sh" ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
