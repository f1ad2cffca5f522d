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
program_alone "$program" "$work/program"
source "$here/design_steps.sh"

open_sample_at_origin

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
