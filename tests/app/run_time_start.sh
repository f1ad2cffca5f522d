#!/usr/bin/env bash
# "--time-start" on the headless backend: the program opens the garden, skips the title
# screen, prints each start-up phase once and in order when the first Walk View frame is on
# the screen, and ends by itself with 0. Usage: run_time_start.sh <program> <garden>
set -u
program=$1
garden=$2
fail() { echo "FAIL: $*"; exit 1; }

out=$(YD_BACKEND=headless timeout 120 "$program" --time-start "$garden" 2>/dev/null)
code=$?
[ "$code" = 0 ] || fail "--time-start ended with $code: $out"
names=$(sed -n 's/^  \(.*[a-z]\) \+[0-9.]\+ \+[0-9.]\+ \+[0-9]\+$/\1/p' <<<"$out" | sed 's/ *$//' | paste -sd '|')
expected="platform and fonts|subsystems|reading|building the windows|the first frame|total"
[ "$names" = "$expected" ] || fail "phases printed: '$names' in: $out"
echo "$out"

# A garden cut short is reported on standard error, not in a box nobody answers; the
# untitled garden that takes its place is timed the same way.
cut=$(mktemp --suffix=.rur)
trap 'rm -f "$cut"' EXIT
head -c 6000 "$garden" >"$cut"
err=$(YD_BACKEND=headless timeout 120 "$program" --time-start "$cut" 2>&1 >/dev/null)
code=$?
[ "$code" = 0 ] || fail "a cut garden ended with $code: $err"
grep -Eq 'Cannot load|Error in loading file' <<<"$err" || fail "no load error on standard error: $err"
echo "PASS: time-start"
