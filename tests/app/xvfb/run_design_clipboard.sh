#!/usr/bin/env bash
# The Design window's clipboard in the sample garden's Top View on the Xvfb display that
# xvfb-run started, as a new user would, the sample opened from the command line with its
# walker moved to the origin:
#   a bed selected, Design > Duplicate makes a copy; the copy dragged aside, Design >
#   Duplicate again makes a third bed as far again from the second (screenshot
#   duplicated.png);
#   Edit > Undo takes the third bed away, Undo again brings it back;
#   Edit > Copy, then Edit > Paste with the pointer over bare ground puts a copy under the
#   pointer, and the Delete key removes it.
# Usage: run_design_clipboard.sh <program> <sample garden> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 sample=$2 work=$3
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work/config"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"

source "$here/xvfb_steps.sh"
program_alone "$program" "$work/program"
source "$here/design_steps.sh"

# Shoots picture $1 until it differs from picture $2 in rectangle $3 (twenty seconds at most).
shoot_until_unlike() {
    for _ in $(seq 1 20); do
        shoot "$1"
        [ "$(differ "$2" "$1" "$3")" != 0 ] && return 0
        sleep 1
    done
}

# Shoots picture $1 until it matches picture $2 in rectangle $3 (twenty seconds at most).
shoot_until_like() {
    for _ in $(seq 1 20); do
        shoot "$1"
        [ "$(differ "$2" "$1" "$3")" = 0 ] && return 0
        sleep 1
    done
}

# A rectangle of w x h pixels centred on window point (x, y): $1 $2 $3 $4.
around() { echo "${3}x${4}+$(($1 - $3 / 2))+$(($2 - $4 / 2))"; }

# Drags with the left button from (x1, y1) to (x2, y2) in four steps.
drag() {
    xdotool mousemove --window "$wid" "$1" "$2" mousedown 1
    sleep 0.3
    for i in 1 2 3 4; do
        xdotool mousemove --window "$wid" $(($1 + ($3 - $1) * i / 4)) $(($2 + ($4 - $2) * i / 4))
        sleep 0.3
    done
    xdotool mouseup 1
}

cp "$sample" "$work/garden.rur" || fail "no sample garden at $sample"
# The Top View's top edge runs just north of the walker, the round bed and the long bed north
# of it in sight.
move_home "$work/garden.rur" "$work/origin.rur" walker "$north_home_x" "$north_home_y"

wait_for_display
launch "$program" "$work/origin.rur"
wait_for_window
focus_window

# The sample places the Top View's plan pane (right of its tool column) here on the screen.
plan_pane=475x207+413+103
# The garden is still being drawn after its window appears; clicks that arrive while the
# program is busy are seen late and the scroll arrow repeats. Wait until the screen settles.
shoot_settled settled
# The Top View opens on the home point, the bed ahead and to the right of the walker in
# sight, the round bed's middle at (563, 253).
shoot opened
for _ in $(seq 1 20); do
    sleep 1
    shoot before
    [ "$(differ opened before "$plan_pane")" = 0 ] && break
    cp "$work/before.png" "$work/opened.png"
done
# The round bed's outline lies where the steps below look for it: its top and bottom on the
# column through its middle.
[ "$(count_in before 3x12+562+199 "$dark")" -gt 0 ] && [ "$(count_in before 3x12+562+295 "$dark")" -gt 0 ] ||
    fail "the round bed is not at (563, 253) in the Top View"

# --- Duplicate, the copy dragged aside, Duplicate: the third bed as far again.
bed_x=563 bed_y=253 step=100
xdotool mousemove --window "$wid" $bed_x $bed_y click 1
shoot_until_unlike selected before "$plan_pane"
menu d d
sleep 1
shoot duplicate_one
# The copy lies on the bed (the sample's rulers' origin point is 0), selected: dragging from
# the bed's middle moves the copy. The selection shows as a dotted fill.
drag $bed_x $bed_y $((bed_x + step)) $bed_y
shoot_until_unlike moved duplicate_one "$plan_pane"
second=$(around $((bed_x + step)) $bed_y 60 40)
[ "$(differ selected moved "$second")" -gt 20 ] || fail "the copy did not move aside"
[ "$(differ before moved "$(around $bed_x $bed_y 60 40)")" = 0 ] || fail "the bed itself moved"

menu d d
third=$(around $((bed_x + 2 * step)) $bed_y 60 40)
shoot_until_unlike duplicated moved "$third"
made=$(differ moved duplicated "$third")
echo "pixels changed where the third bed should lie: $made"
[ "$made" -gt 20 ] || fail "the second Duplicate did not put a bed as far again"
# Nothing new beyond it.
[ "$(differ moved duplicated "$(around $((bed_x + 3 * step)) $bed_y 60 40)")" = 0 ] ||
    fail "the second Duplicate put something beyond the third place"

# --- Edit > Undo takes the third bed away; Undo again brings it back.
menu e u
shoot_until_like undone moved "$third"
[ "$(differ moved undone "$third")" = 0 ] || fail "Undo did not take the third bed away"
menu e u
shoot_until_like redone duplicated "$third"
[ "$(differ duplicated redone "$third")" = 0 ] || fail "a second Undo did not bring the third bed back"

# --- Edit > Copy (the third bed), Edit > Paste under the pointer over bare ground, and the
# Delete key.
ground_x=460 ground_y=140
menu e c
sleep 0.5
xdotool mousemove --window "$wid" $ground_x $ground_y
sleep 0.5
shoot ground
menu e p
landing=$(around $ground_x $ground_y 60 40)
shoot_until_unlike pasted ground "$landing"
pasted=$(differ ground pasted "$landing")
echo "pixels changed under the pointer by Paste: $pasted"
[ "$pasted" -gt 20 ] || fail "Paste put nothing under the pointer"
focus_window
xdotool key Delete
shoot_until_like deleted ground "$landing"
[ "$(differ ground deleted "$landing")" = 0 ] || fail "the Delete key did not remove the pasted bed"

# The garden was changed: "No" to saving it.
focus_window
xdotool key alt+F4
sleep 1
xdotool key n
wait_for_exit
echo "PASS: Duplicate, a drag and Duplicate again put the third bed as far again; Undo and Undo again take it away and back; Copy and Paste put a copy under the pointer and Delete removes it"
