#!/usr/bin/env bash
# The About screen on the Xvfb display that xvfb-run started: the stage program opens it
# once the frame is up; it must show our picture centred, stay past the 360 ticks that end
# the start-up screen, and close on a key, after which the program ends as usual.
# Usage: run_about.sh <about_shots program> <work folder>
set -u
program=$1 work=$2
rm -rf "$work" && mkdir -p "$work/config"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"

source "$(dirname "$0")/xvfb_steps.sh"

echo "== starting"
launch "$program"
wait_for_window
echo "== window shown"

for _ in $(seq 1 300); do
    grep -q "^ready about" "$work/stdout.txt" && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended before the About screen showed"
    sleep 0.1
done
grep -q "^ready about" "$work/stdout.txt" || fail "the About screen never showed"
# The window centred on the 1280 x 800 screen, the still picture of 24-bit screens in it
# with one pixel of border: the picture at 440, 280.
read -r _ _ left top right bottom < <(grep "^ready about" "$work/stdout.txt")
[ $((left + right)) = 1280 ] && [ $((top + bottom)) = 800 ] ||
    fail "the About screen's window is not centred: $left $top $right $bottom"
picture="$(dirname "$0")/../../../content/splash/304.bmp"
shows_picture() {
    local diff
    for _ in $(seq 1 50); do
        timeout 20 import -window "$wid" "$work/about.png" 2>/dev/null
        diff=$(compare -metric AE "$work/about.png[400x240+440+280]" "$picture" null: 2>&1)
        [ "$diff" = "0" ] && return 0
        sleep 0.1
    done
    fail "$1: the About screen differs from its picture in $diff pixels (see $work)"
}
shows_picture "at first"
echo "== About screen shown"
# Longer than the start-up screen's 360 ticks (5.76 s): the About screen waits for input.
sleep 6.5
grep -q "^closed about" "$work/stdout.txt" && fail "the About screen ended by itself"
shows_picture "after 6.5 seconds"
echo "== closing with a key"
# A key sent before the focus settled is lost, so a key that changed nothing is sent again.
for _ in 1 2 3; do
    focus_window
    xdotool key space
    for _ in $(seq 1 30); do
        grep -q "^closed about" "$work/stdout.txt" && break 2
        sleep 0.1
    done
done
grep -q "^closed about" "$work/stdout.txt" || fail "a key did not close the About screen"
wait_for_exit
echo "PASS: the About screen shows our picture, waits, and a key closes it"
