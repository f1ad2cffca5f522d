#!/usr/bin/env bash
# Working in the sample garden's Top View Design window on the Xvfb display that xvfb-run
# started, as a new user would, the sample opened from the command line with its walker
# moved to the origin:
#   a bed dragged in the Top View moves in the Design window and in the Walk View; Edit >
#   Undo gives both their first pixels back;
#   a click selects the bed (its fill shows), a Shift click adds a second bed, Edit >
#   Select All fills every visible object, and Edit > Unselect All gives the first pixels
#   back;
#   the hide tool, chosen from the pop-up of the tools palette's lock button, hides the bed
#   in the Design window, and Edit > Undo shows it again.
# Usage: run_design_pane.sh <program> <sample garden> <work folder>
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

# --- A bed dragged moves in both views; Edit > Undo puts it back.
xdotool mousemove --window "$wid" 505 205 mousedown 1
sleep 0.3
for step in "490 210" "460 220" "430 230"; do
    # shellcheck disable=SC2086
    xdotool mousemove --window "$wid" $step
    sleep 0.3
done
xdotool mouseup 1
shoot_until_unlike dragged before "$walk_pane"
plan_moved=$(differ before dragged "$plan_pane")
walk_moved=$(differ before dragged "$walk_pane")
echo "pixels changed by the drag: Design $plan_moved, Walk $walk_moved"
[ "$plan_moved" -gt 200 ] || fail "the bed did not move in the Design window"
[ "$walk_moved" -gt 100 ] || fail "the bed did not move in the Walk View"

menu e u
sleep 0.5
# A click on bare ground lets the selection go: its fill is no part of the first picture.
xdotool mousemove --window "$wid" 560 290 click 1
shoot_until_like undone before "$plan_pane"
plan_back=$(differ before undone "$plan_pane")
walk_back=$(differ before undone "$walk_pane")
echo "pixels unlike the first after Undo: Design $plan_back, Walk $walk_back"
[ "$plan_back" = 0 ] || fail "Undo did not give the Design window its first pixels"
[ "$walk_back" = 0 ] || fail "Undo did not give the Walk View its first pixels"

# --- Selecting: a click, a Shift click, Select All, Unselect All.
xdotool mousemove --window "$wid" 505 205 click 1
shoot_until_unlike one before "$plan_pane"
one=$(differ before one "$plan_pane")
echo "pixels filled by selecting one bed: $one"
[ "$one" -gt 50 ] || fail "a click did not select the bed"

# The long bed north of the first.
xdotool mousemove --window "$wid" 688 170 keydown shift click 1 keyup shift
shoot_until_unlike two one "$plan_pane"
two=$(differ before two "$plan_pane")
echo "pixels filled with a second bed added by Shift: $two"
[ "$two" -gt $((one + 50)) ] || fail "a Shift click did not add the second bed"
[ "$(differ one two "$walk_pane")" = 0 ] || fail "selecting changed the Walk View"

menu e s
shoot_until_unlike all two "$plan_pane"
all=$(differ before all "$plan_pane")
echo "pixels filled by Select All: $all"
[ "$all" -gt $((two + 50)) ] || fail "Select All did not select every visible object"

menu e n
shoot_until_like none before "$plan_pane"
[ "$(differ before none "$plan_pane")" = 0 ] || fail "Unselect All left something selected"

# --- The hide tool: held on the tools palette's lock button, its pop-up offers the eye.
xdotool mousemove --window "$wid" 53 87 mousedown 1
for i in $(seq 1 8); do
    sleep 0.2
    xdotool mousemove --window "$wid" $((53 + i % 2)) 87
done
xdotool mousemove --window "$wid" 103 83 mouseup 1
sleep 0.5
# A short drag on the bed with the eye hides it in the plan; Edit > Undo shows it again.
# (The hidden mark is the plan views' own: the Walk View draws by the rendering flag.)
xdotool mousemove --window "$wid" 505 205 mousedown 1
sleep 0.3
xdotool mousemove --window "$wid" 509 208
sleep 0.3
xdotool mouseup 1
shoot_until_unlike hidden before "$plan_pane"
plan_hidden=$(differ before hidden "$plan_pane")
echo "pixels changed by hiding the bed: Design $plan_hidden"
[ "$plan_hidden" -gt 100 ] || fail "the hide tool did not hide the bed in the Design window"
menu e u
shoot_until_unlike shown hidden "$plan_pane"
plan_shown=$(differ before shown "$plan_pane")
echo "pixels unlike the first after Undo: Design $plan_shown"
# The bed's outline is back; a line of it may still differ (the undone hide hands the bed
# the selected look, which the selection itself does not hold).
[ "$plan_shown" -lt $((plan_hidden / 10)) ] || fail "Undo did not show the hidden bed in the Design window"
[ "$(differ before shown "$walk_pane")" = 0 ] || fail "hiding in the plan changed the Walk View"

# The garden was changed (and changed back): "No" to saving it.
focus_window
xdotool key alt+F4
sleep 1
xdotool key n
wait_for_exit
echo "PASS: a bed dragged in the Top View moves in both views and Undo puts it back; a click, a Shift click and Select All select as shown, and Unselect All clears; the hide tool hides the bed and Undo shows it"
