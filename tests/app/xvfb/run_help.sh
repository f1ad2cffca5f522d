#!/usr/bin/env bash
# The help on the Xvfb display that xvfb-run started, as a user would call it: with the
# manual beside the program and a stand-in xdg-open first on PATH (it writes the page it is
# given on a line of opened.txt), Help > Contents and F1 open the manual's first page,
# Help > Search for Help On... its keyword index and Help > How to Use Help the page on
# using the help. Without the manual, F1 brings one alert saying it is missing, and the
# program goes on. Closing the frame then ends the program with exit code 0.
# Usage: run_help.sh <program> <manual folder> <work folder>
set -u
program=$1 manual=$2 work=$3
rm -rf "$work" && mkdir -p "$work/config" "$work/bin"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"

source "$(dirname "$0")/xvfb_steps.sh"
program_alone "$program" "$work/program"
cp -r "$manual" "$work/program/DE.RAV" || fail "no manual at $manual"

printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' "$work/opened.txt" > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

wait_for_display
launch "$program"
wait_for_window

# Gives the keys $3... (a menu command or a key) and checks that the opener was given the
# page $work/program/DE.RAV/$1; $2 names the command.
expect_page() {
    local page=$1 what=$2
    shift 2
    rm -f "$work/opened.txt"
    until_written "$work/opened.txt" "$@" || fail "$what opened nothing"
    sleep 0.3
    echo "$what opened: $(tr '\n' ' ' < "$work/opened.txt")"
    [ "$(cat "$work/opened.txt")" = "$work/program/DE.RAV/$page" ] || fail "$what did not open $page"
    [ -s "$work/program/DE.RAV/$page" ] || fail "$page is not in the manual"
}

expect_page index.html "Help > Contents" menu h c
expect_page index.html "F1" xdotool key F1
expect_page keywords.html "Help > Search for Help On..." menu h s
expect_page using-help.html "Help > How to Use Help" menu h h
kill -0 "$pid" 2>/dev/null || fail "the program ended with the help"

# Without the manual: one alert says it is missing; Return answers it.
rm -rf "$work/program/DE.RAV" "$work/opened.txt"
focus_window
xdotool key F1
for _ in $(seq 1 50); do
    grep -q "The manual is missing" "$work/stderr.txt" && break
    sleep 0.1
done
grep -q "The manual is missing" "$work/stderr.txt" || fail "F1 without the manual said nothing"
[ "$(grep -c "The manual is missing" "$work/stderr.txt")" = 1 ] || fail "more than one alert"
[ ! -e "$work/opened.txt" ] || fail "the opener was started without a manual"
sleep 0.5
xdotool key Return
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "the program ended with the alert"

# Closing the frame lets go of the help and ends the program normally.
focus_window
xdotool key alt+F4
wait_for_exit
echo "PASS"
