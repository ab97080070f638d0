#!/usr/bin/env bash
# Runs the test suite of one build folder, with a private journal for the
# tests of the event-log delivery. The tests that stop, kill or restart
# their journal (label own-journal) run one at a time in a second private
# journal, beside the others.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$1"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
own_log="$(mktemp -t zv-run-tests.XXXXXX)"
trap 'rm -f "$own_log"' EXIT
bash "$here/with-test-journal.sh" ctest --test-dir "$build" --output-on-failure -L own-journal -j 1 --timeout 600 \
    >"$own_log" 2>&1 </dev/null &
own=$!
status=0
bash "$here/with-test-journal.sh" ctest --test-dir "$build" --output-on-failure -LE own-journal -j "$(nproc)" \
    --timeout 600 || status=$?
own_status=0
wait "$own" || own_status=$?
echo "-- the tests with a journal of their own"
cat "$own_log"
[ "$status" -eq 0 ] || exit "$status"
exit "$own_status"
