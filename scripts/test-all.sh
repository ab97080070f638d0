#!/usr/bin/env bash
# Installs, builds and passes the whole test suite, once: inside a fresh
# Debian 12 root where one can be made (as root, with debootstrap and the
# mirror reachable), as the README's two commands written there; elsewhere,
# or inside that root, on this machine. Either way it says which, and ends
# with the time of each step.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=steps.sh
. "$root/scripts/steps.sh"

# The suite itself: the builds, the unit, component and end-to-end tests
# under the sanitizers, the Windows compile of the core, and every further
# check in scripts/ci-steps.
suite_here() {
    step "packages" bash "$root/scripts/install-deps.sh"
    step "release build" bash "$root/scripts/build.sh" release
    step "sanitizer build" bash "$root/scripts/build.sh" sanitize
    step "portable core" bash "$root/scripts/check-portable.sh"
    step "tests under the sanitizers" bash "$root/scripts/run-tests.sh" "$root/build/sanitize"
    # The steps of scripts/ci-steps in the order of their numbers; those of
    # one number run together where there are processors enough for it
    # (the benchmarks have numbers of their own, so that nothing runs
    # beside them).
    local file number group=() last=""
    for file in "$root"/scripts/ci-steps/*.sh ""; do
        [ -z "$file" ] || [ -e "$file" ] || continue
        number="$(basename "$file" | cut -d- -f1)"
        if [ "${#group[@]}" -gt 0 ] && { [ -z "$file" ] || [ "$number" != "$last" ]; }; then
            ci_group "${group[@]}"
            group=()
        fi
        [ -n "$file" ] && group+=("$file")
        last="$number"
    done
}

ci_group() {
    local file together=()
    if [ "$#" -gt 1 ] && [ "$(nproc)" -ge 4 ]; then
        for file in "$@"; do
            together+=("$(basename "$file" .sh)" "bash $(printf '%q' "$file")")
        done
        steps_together "${together[@]}"
        return
    fi
    for file in "$@"; do
        step "$(basename "$file" .sh)" bash "$file"
    done
}

if [ "${ZV_IN_FRESH_MACHINE:-}" = 1 ]; then
    echo "the suite runs on this machine (ZV_IN_FRESH_MACHINE=1)"
    suite_here
    step_times
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    step "fresh-machine tools" bash "$root/scripts/install-deps.sh" fresh-machine
    echo "== fresh machine: the README's two commands in a new Debian 12 root"
    started=$SECONDS
    status=0
    bash "$root/scripts/fresh-machine.sh" || status=$?
    printf '%6d s  %s\n' "$((SECONDS - started))" "fresh machine" >>"$steps_table"
    case "$status" in
    0)
        echo "the suite ran once, inside the fresh machine"
        step_times
        exit 0
        ;;
    3) echo "no fresh machine here: the suite runs on this machine" ;;
    *) step_failed "fresh machine" "$status" ;;
    esac
else
    echo "not root, so no fresh machine: the suite runs on this machine"
fi
suite_here
step_times
