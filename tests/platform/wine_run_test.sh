#!/usr/bin/env bash
# The wine runner with a stand-in for wine: the status it passes on, the line
# ends it takes out, and the one case in which it runs a program again, a
# crash after the program reported success.
#   wine_run_test.sh <wine-run.in> <scratch folder>
set -euo pipefail

template="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work/prefix"
touch "$work/prefix/.ready"

# The stand-in takes the program's place: wine <program> <first run> <later runs>,
# each run as <lines>/<end>: lines passed, failed (GoogleTest's summary of a
# run with a failure) or none; end an exit status or a signal's name.
cat >"$work/wine" <<'EOF'
#!/usr/bin/env bash
runs="$WINE_RUN_TEST_RUNS"
count=$(($(cat "$runs" 2>/dev/null || echo 0) + 1))
echo "$count" >"$runs"
if [ "$count" = 1 ]; then action="$2"; else action="$3"; fi
printf 'run %s\r\n' "$count"
case "${action%/*}" in
    passed) printf '[  PASSED  ] 1 test.\r\n' ;;
    failed) printf '[  PASSED  ] 1 test.\r\n[  FAILED  ] 1 test, listed below:\r\n' ;;
esac
end="${action#*/}"
case "$end" in
    [0-9]*) exit "$end" ;;
    *) kill -s "$end" $$ ;;
esac
EOF
chmod +x "$work/wine"
sed -e "s|@ZOZ7_WINE@|$work/wine|" -e "s|@ZOZ7_WINESERVER@|true|" \
    -e "s|@ZOZ7_WINEPREFIX@|$work/prefix|" "$template" >"$work/wine-run"
chmod +x "$work/wine-run"

again="wine-run: wine crashed with SIG%s after %s reported success; running it again"
failures=0
# name | first run | later runs | status | runs | the signal named on standard error
while IFS='|' read -r name first later status runs signal; do
    [ -n "$name" ] || continue
    export WINE_RUN_TEST_RUNS="$work/$name.runs"
    got=0
    "$work/wine-run" "$name" "$first" "$later" >"$work/$name.out" 2>"$work/$name.err" || got=$?
    problems=()
    [ "$got" = "$status" ] || problems+=("status $got, not $status")
    [ "$(cat "$WINE_RUN_TEST_RUNS")" = "$runs" ] ||
        problems+=("ran $(cat "$WINE_RUN_TEST_RUNS") times, not $runs")
    ! grep -q $'\r' "$work/$name.out" || problems+=("a carriage return is left in the output")
    for run in $(seq 1 "$runs"); do
        grep -qx "run $run" "$work/$name.out" || problems+=("the output of run $run is missing")
    done
    if [ -n "$signal" ]; then
        # shellcheck disable=SC2059
        grep -qxF "$(printf "$again" "$signal" "$name")" "$work/$name.err" ||
            problems+=("standard error does not say it runs the program again after SIG$signal")
    elif grep -q "running it again" "$work/$name.err"; then
        problems+=("standard error says it runs the program again")
    fi
    if [ "${#problems[@]}" -gt 0 ]; then
        failures=$((failures + 1))
        for problem in "${problems[@]}"; do
            echo "$name: $problem"
        done
    fi
done <<'EOF'
success|passed/0|passed/0|0|1|
failure_status_stands|failed/1|passed/0|1|1|
other_status_stands|none/3|passed/0|3|1|
crash_after_success_runs_again|passed/SEGV|passed/0|0|2|SEGV
abort_after_success_runs_again|passed/ABRT|passed/0|0|2|ABRT
second_crash_stands|passed/SEGV|passed/SEGV|139|2|SEGV
second_failure_stands|passed/SEGV|failed/1|1|2|SEGV
crash_without_success_stands|none/SEGV|passed/0|139|1|
crash_after_a_failure_stands|failed/SEGV|passed/0|139|1|
EOF
[ "$failures" = 0 ]
