#!/usr/bin/env bash
# Feeds scripts/failed-tests a ctest run of its own making: a row whose cases passed and whose only
# fault is LeakSanitizer's tracer crashing is the one chosen to run again; a real leak, a failed
# case, the tracer crashing before the cases passed and a row that died after its cases are not,
# and each failure outside a case is named by its row.
# Usage: failed-tests.sh SOURCE_DIR
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
logs=$work/Testing/Temporary
mkdir -p "$logs"

number=0
row() { # name, result (Passed or Failed), output lines...
    local name=$1 result=$2
    shift 2
    number=$((number + 1))
    printf '%s/9 Testing: %s\n%s/9 Test: %s\nCommand: "/build/test_x" "--gtest_filter=%s"\n' \
        $number "$name" $number "$name" "$name"
    printf 'Directory: /build\n"%s" start time: Dec 18 13:00 UTC\nOutput:\n%s\n' "$name" \
        ----------------------------------------------------------
    printf '%s\n' "$@"
    printf '<end of output>\nTest time =   0.50 sec\n%s\nTest %s.\n' \
        ---------------------------------------------------------- "$result"
    printf '"%s" end time: Dec 18 13:00 UTC\n"%s" time elapsed: 00:00:00\n%s\n\n' "$name" \
        "$name" ----------------------------------------------------------
    [ "$result" = Passed ] || echo "$number:$name" >>"$logs/LastTestsFailed.log"
}
passed=("[==========] 1 test from 1 test suite ran. (500 ms total)" "[  PASSED  ] 1 test.")
crash=("Tracer caught signal 11: addr=0x0 pc=0x7f3a2c1d0e4f sp=0x7f3a1bfffd10"
       "==4711==LeakSanitizer has encountered a fatal error."
       "==4711==HINT: For debugging, try setting environment variable LSAN_OPTIONS=verbosity=1:log_threads=1"
       "==4711==HINT: LeakSanitizer does not work under ptrace (strace, gdb, etc)")
{
    echo "Start testing: Dec 18 13:00 UTC"
    row Pages.Pass Passed "${passed[@]}"
    row Pages.TracerCrash Failed "[ RUN      ] Pages.TracerCrash" "${passed[@]}" "${crash[@]}"
    row Pages.Leak Failed "${passed[@]}" "==4712==ERROR: LeakSanitizer: detected memory leaks" \
        "Direct leak of 24 byte(s) in 1 object(s) allocated from:" "${crash[@]}" \
        "SUMMARY: AddressSanitizer: 24 byte(s) leaked in 1 allocation(s)."
    row Pages.FailedCase Failed "[  FAILED  ] Pages.FailedCase (3 ms)" \
        "[  FAILED  ] 1 test, listed below:" "[  FAILED  ] Pages.FailedCase" "${crash[@]}"
    row Pages.TracerCrashMidCase Failed "[ RUN      ] Pages.TracerCrashMidCase" "${crash[@]}"
    row Pages.CrashAfterCases Failed "${passed[@]}" "Segmentation fault"
    row Pages.TimedOut Failed "[ RUN      ] Pages.TimedOut"
    row helper_tests Failed "[  FAILED  ] Helper.RefusesAStranger (2 ms)" \
        "[  FAILED  ] Helper.RefusesAStranger" "[  FAILED  ] Client.Reconnects (9 ms)"
    echo "End testing: Dec 18 13:00 UTC"
} >"$logs/LastTest.log"
echo "10:NotRun.Missing" >>"$logs/LastTestsFailed.log"

expected="tracer Pages.TracerCrash
outside Pages.Leak
case Pages.FailedCase
outside Pages.TracerCrashMidCase
outside Pages.CrashAfterCases
outside Pages.TimedOut
case Helper.RefusesAStranger
case Client.Reconnects
outside NotRun.Missing"
actual=$("$1/scripts/failed-tests" "$work")
if [ "$actual" != "$expected" ]; then
    echo "FAILED: scripts/failed-tests printed"
    echo "$actual"
    echo "--- expected"
    echo "$expected"
    exit 1
fi
# A run that left no list of failures has none to print.
rm "$logs/LastTestsFailed.log"
[ -z "$("$1/scripts/failed-tests" "$work")" ] || { echo "FAILED: failures without a list"; exit 1; }
echo "passed"
