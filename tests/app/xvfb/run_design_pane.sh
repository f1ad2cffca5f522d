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
program_alone "$program" "$work/program"
source "$here/design_steps.sh"

open_sample_at_origin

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
# The bed's outline is back. Undo selects what it brings back, so the bed now wears the
# selection's handles (a selected bed fills about 220 pixels more than a plain one).
[ "$plan_shown" -lt $((plan_hidden / 3)) ] || fail "Undo did not show the hidden bed in the Design window"
[ "$(differ before shown "$walk_pane")" = 0 ] || fail "hiding in the plan changed the Walk View"

# The garden was changed (and changed back): "No" to saving it.
focus_window
xdotool key alt+F4
sleep 1
xdotool key n
wait_for_exit
echo "PASS: a bed dragged in the Top View moves in both views and Undo puts it back; a click, a Shift click and Select All select as shown, and Unselect All clears; the hide tool hides the bed and Undo shows it"
