#!/usr/bin/env bash
# Grouping in the sample garden's Top View Design window on the Xvfb display that xvfb-run
# started, as a new user would, the sample opened from the command line with its walker
# moved to the origin: a click and a Shift click select two beds; Design > Group makes them
# one object, so that a click on one bed afterwards selects both; Design > Ungroup gives the
# beds back, so that a click selects one bed again; the garden's pictures stay the same.
# Usage: run_design_group.sh <program> <sample garden> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 sample=$2 work=$3
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work/config"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"

source "$here/xvfb_steps.sh"

# How many pixels differ between pictures $1 and $2 within the rectangle $3 (WxH+X+Y).
differ() {
    convert "$work/$1.png" -crop "$3" +repage "$work/crop_a.png"
    convert "$work/$2.png" -crop "$3" +repage "$work/crop_b.png"
    compare -metric AE "$work/crop_a.png" "$work/crop_b.png" null: 2>&1
}

# Shoots picture $1 until it matches picture $2 in rectangle $3 (twenty seconds at most).
shoot_until_like() {
    for _ in $(seq 1 20); do
        shoot "$1"
        [ "$(differ "$2" "$1" "$3")" = 0 ] && return 0
        sleep 1
    done
}

# Shoots picture $1 until it differs from picture $2 in rectangle $3 (twenty seconds at most).
shoot_until_unlike() {
    for _ in $(seq 1 20); do
        shoot "$1"
        [ "$(differ "$2" "$1" "$3")" != 0 ] && return 0
        sleep 1
    done
}

cp "$sample" "$work/garden.rur" || fail "no sample garden at $sample"
# The walker moved to the origin: the x and y of the observer record (the top-level 'VPRF'
# chunk) cleared.
python3 - "$work/garden.rur" "$work/origin.rur" <<'PYTHON' || fail "the sample's observer could not be moved"
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
at = 12
while data[at:at + 4] != b"VPRF":
    at += 8 + struct.unpack(">I", data[at + 4:at + 8])[0]
    at += at & 1
data[at + 10:at + 18] = bytes(8)
open(sys.argv[2], "wb").write(data)
PYTHON

wait_for_display
launch "$program" "$work/origin.rur"
wait_for_window
focus_window

# The sample places the Top View's plan pane (right of its tool column) and the Walk View's
# pane here on the screen.
plan_pane=475x207+413+103
walk_pane=580x220+324+354
shoot opening
# The Design window opens on the ground south of the walker: eight clicks on the vertical
# scroll bar's up arrow bring the bed ahead and to the right of the walker into sight.
for _ in $(seq 1 8); do
    xdotool mousemove --window "$wid" 896 109 click 1
    sleep 0.1
done
# Shot until two pictures in a row agree: the garden is drawn.
shoot opened
for _ in $(seq 1 20); do
    sleep 1
    shoot before
    [ "$(differ opened before "$plan_pane")" = 0 ] && [ "$(differ opened before "$walk_pane")" = 0 ] && break
    cp "$work/before.png" "$work/opened.png"
done

# A click on bare ground empties the selection.
deselect() {
    xdotool mousemove --window "$wid" 560 290 click 1
}

# --- Two beds selected: a click and a Shift click on the long bed north of the first.
xdotool mousemove --window "$wid" 505 205 click 1
shoot_until_unlike one before "$plan_pane"
one=$(differ before one "$plan_pane")
xdotool mousemove --window "$wid" 688 170 keydown shift click 1 keyup shift
shoot_until_unlike two one "$plan_pane"
two=$(differ before two "$plan_pane")
echo "pixels filled by one bed: $one, by two: $two"
[ "$one" -gt 50 ] || fail "a click did not select the bed"
[ "$two" -gt $((one + 50)) ] || fail "a Shift click did not add the second bed"

# --- Design > Group: one click now selects both beds.
menu d g
sleep 0.5
deselect
shoot_until_like grouped_clear before "$plan_pane"
[ "$(differ before grouped_clear "$plan_pane")" = 0 ] || fail "grouping changed how the garden looks"
[ "$(differ before grouped_clear "$walk_pane")" = 0 ] || fail "grouping changed the Walk View"
xdotool mousemove --window "$wid" 505 205 click 1
shoot_until_unlike grouped before "$plan_pane"
grouped=$(differ before grouped "$plan_pane")
echo "pixels filled by a click on a grouped bed: $grouped"
[ "$grouped" -ge "$two" ] || fail "after Group a click did not select both beds"

# --- Design > Ungroup: both beds stay selected; a click then selects one bed again.
menu d u
sleep 0.5
shoot ungrouped
ungrouped=$(differ before ungrouped "$plan_pane")
echo "pixels filled after Ungroup: $ungrouped"
[ "$ungrouped" -gt $((one + 50)) ] || fail "Ungroup did not leave the beds selected"
deselect
shoot_until_like ungrouped_clear before "$plan_pane"
[ "$(differ before ungrouped_clear "$plan_pane")" = 0 ] || fail "ungrouping changed how the garden looks"
xdotool mousemove --window "$wid" 505 205 click 1
shoot_until_unlike single before "$plan_pane"
single=$(differ before single "$plan_pane")
echo "pixels filled by a click on a bed after Ungroup: $single"
[ "$single" = "$one" ] || fail "after Ungroup a click did not select the one bed"

# The garden was changed: "No" to saving it.
focus_window
xdotool key alt+F4
sleep 1
xdotool key n
wait_for_exit
echo "PASS: Design > Group makes two beds one object and Design > Ungroup gives the beds back"
