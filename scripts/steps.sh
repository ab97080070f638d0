# Steps of the test command, each timed; sourced by scripts/test-all.sh.
# `step NAME COMMAND...` runs one in the foreground; `steps_together` runs
# several at once, each into a log of its own that is shown whole when it
# ends, so that their lines never interleave; `step_times` prints the table.
# A failed step ends the test command at once, after the table.

steps_table="$(mktemp -t zv-steps.XXXXXX)"
steps_started=$SECONDS
# The logs of steps that run together, while they do: an interrupted
# command removes them too.
steps_logs=""
trap 'rm -f "$steps_table"; [ -z "$steps_logs" ] || rm -rf "$steps_logs"' EXIT

step_times() {
    echo
    echo "== time of each step"
    cat "$steps_table"
    printf '%6d s  %s\n' "$((SECONDS - steps_started))" "total"
}

# The failure of a step: the table so far, then out with its status.
step_failed() {
    echo "step failed: $1 (exit code $2)" >&2
    step_times
    exit "$2"
}

step() {
    local name="$1" started=$SECONDS status=0
    shift
    echo "== $name"
    "$@" || status=$?
    printf '%6d s  %s\n' "$((SECONDS - started))" "$name" >>"$steps_table"
    [ "$status" -eq 0 ] || step_failed "$name" "$status"
}

# steps_together NAME1 'COMMAND1' NAME2 'COMMAND2' ...: each command a
# string for bash -c. All run to their end; the first failure then fails.
steps_together() {
    local logs names=() pids=() i status failed="" failed_status=0
    steps_logs="$(mktemp -d -t zv-steps-together.XXXXXX)"
    logs="$steps_logs"
    while [ "$#" -ge 2 ]; do
        i=${#pids[@]}
        names+=("$1")
        (
            started=$SECONDS
            status=0
            bash -c "$2" || status=$?
            echo "$((SECONDS - started))" >"$logs/$i.time"
            exit "$status"
        ) >"$logs/$i.log" 2>&1 </dev/null &
        pids+=("$!")
        shift 2
    done
    echo "== together: $(IFS=,; echo "${names[*]}" | sed 's/,/, /g')"
    for i in "${!pids[@]}"; do
        status=0
        wait "${pids[$i]}" || status=$?
        echo "== ${names[$i]}"
        cat "$logs/$i.log"
        printf '%6d s  %s (together)\n' "$(cat "$logs/$i.time" 2>/dev/null || echo 0)" "${names[$i]}" >>"$steps_table"
        if [ "$status" -ne 0 ] && [ -z "$failed" ]; then
            failed="${names[$i]}"
            failed_status=$status
        fi
    done
    rm -rf "$logs"
    steps_logs=""
    [ -z "$failed" ] || step_failed "$failed" "$failed_status"
}
