#!/usr/bin/env bash
# Runs a screen test program in one layout variant and fails on the layout problems its
# screenshots show. Usage: layout-variant.sh VARIANT PROGRAM [ARGS...]
# The program's own expectations are written for English; only the layout counts here, and a
# crash (whose output's end is shown).
set -u
variant=$1
shift
report=$(mktemp)
output=$(mktemp)
trap 'rm -f "$report" "$output"' EXIT
VELMORA_LAYOUT_VARIANT=$variant VELMORA_LAYOUT_REPORT=$report "$@" --gtest_brief=1 >"$output" 2>&1
status=$?
if [ $status -gt 128 ]; then
    echo "layout variant $variant: $1 ended on signal $((status - 128)); its output ends:"
    tail -n 60 "$output"
    exit 1
fi
checked=$(grep -c '^checked ' "$report")
problems=$(grep -v '^checked ' "$report")
if [ "$checked" -eq 0 ]; then
    echo "layout variant $variant: no screen was checked"
    exit 1
fi
if [ -n "$problems" ]; then
    echo "layout variant $variant: problems in $checked screens:"
    echo "$problems"
    exit 1
fi
echo "layout variant $variant: $checked screens checked, no problems"
