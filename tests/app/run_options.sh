#!/usr/bin/env bash
# The program's options, answered before any window system starts: --help and --version
# print and end with 0, an unknown option is refused with 2 and a pointer to --help.
# Usage: run_options.sh <program>
set -u
program=$1
fail() { echo "FAIL: $*"; exit 1; }

out=$(YD_BACKEND=headless timeout 20 "$program" --help 2>&1)
code=$?
[ "$code" = 0 ] || fail "--help ended with $code"
grep -q '^Usage: yardowri' <<<"$out" || fail "--help printed no usage: $out"

out=$(YD_BACKEND=headless timeout 20 "$program" --version 2>&1)
code=$?
[ "$code" = 0 ] || fail "--version ended with $code"
grep -Eq '^yardowri [0-9]+(\.[0-9]+)+$' <<<"$out" || fail "--version printed: $out"

for option in --helpme -x; do
    err=$(YD_BACKEND=headless timeout 20 "$program" "$option" garden.rur 2>&1 >/dev/null)
    code=$?
    [ "$code" = 2 ] || fail "$option ended with $code"
    grep -q "unknown option '$option'" <<<"$err" || fail "$option: $err"
done
echo "PASS: options"
