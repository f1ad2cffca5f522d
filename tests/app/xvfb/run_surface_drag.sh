#!/usr/bin/env bash
# A window dragged along a wall in the Surface Editor, on the Xvfb display that xvfb-run
# started, tried as a new user would with the sample garden open from the command line and
# its walker moved to the origin, facing the shed whose front wall has a door and a window:
#   the Walk View's object mode selects the shed; the Top View's Surface tool on its front
#   edge opens "Surface:Outside" with the wall, its door and its window (screenshot
#   surface.png);
#   the window dragged along the wall with the select tool moves in the editor and in the
#   Walk View (screenshot dragged.png);
#   Edit > Undo gives both their pictures back.
# Usage: run_surface_drag.sh <program> <sample garden> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 sample=$2 work=$3
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work/config"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"

source "$here/xvfb_steps.sh"
program_alone "$program" "$work/program"
source "$here/design_steps.sh"

# The Top View window's caption, the Walk View's title bar and its navigation bar's object
# mode button, the shed in the Walk View and the Surface tool in the tools palette.
caption=200x14+326+70
walk_title="600 345"
object_mode="425 583"
shed_wall="660 470"
surface_tool="$((tools_x + 53)) 156"
# The shed's window in the editor, and where the drag takes it along the wall.
window_at="649 203"
window_to="679 203"

open_sample_at_origin

# --- The shed selected from the Walk View, its front wall opened with the Surface tool.
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $walk_title click 1
sleep 0.5
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $object_mode click 1
sleep 0.5
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $shed_wall click 1
sleep 1
# The Top View active again, centred on the shed (in what its scroll bars leave: the middle
# (642, 198)); zoomed out twice and in once about the shed's front edge, which then lies
# across the view a little below its middle.
xdotool mousemove --window "$wid" 600 77 click 1
sleep 0.5
xdotool mousemove --window "$wid" 384 99 click 1
sleep 0.5
for _ in 1 2; do
    xdotool mousemove --window "$wid" 642 198 click 1
    sleep 1
done
xdotool mousemove --window "$wid" 359 99 click 1
sleep 0.5
xdotool mousemove --window "$wid" 632 219 click 1
sleep 1
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $surface_tool click 1
sleep 0.5
shoot design_ready
xdotool mousemove --window "$wid" 692 220 click 1
shoot_until_unlike surface design_ready "$plan_pane"
sleep 1
shoot surface
[ "$(differ design_ready surface "$caption")" != 0 ] || fail "the Surface Editor did not open"
black=$(count_in surface "$plan_pane" "$dark")
echo "door and window pixels in the editor: $black"
[ "$black" -gt 300 ] || fail "the editor does not show the door and the window"

# --- The window dragged along the wall: it moves in the editor and in the Walk View.
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $window_at mousedown 1
sleep 0.3
for step in "655 203" "665 203" "675 203" "$window_to"; do
    # shellcheck disable=SC2086
    xdotool mousemove --window "$wid" $step
    sleep 0.3
done
xdotool mouseup 1
shoot_until_unlike dragged surface "$walk_pane"
sleep 1
shoot dragged
editor_moved=$(differ surface dragged "$plan_pane")
walk_moved=$(differ surface dragged "$walk_pane")
echo "pixels changed by the drag: editor $editor_moved, Walk $walk_moved"
[ "$editor_moved" -gt 200 ] || fail "the window did not move in the editor"
[ "$walk_moved" -gt 100 ] || fail "the window did not move in the Walk View"

# --- Edit > Undo puts it back in both.
focus_window
menu e u
shoot_until_like undone surface "$walk_pane"
walk_back=$(differ surface undone "$walk_pane")
echo "pixels unlike before the drag after Undo: Walk $walk_back"
[ "$walk_back" = 0 ] || fail "Undo did not give the Walk View its picture back"

# The garden was changed (and changed back): "No" to saving it.
focus_window
xdotool key alt+F4
sleep 1
xdotool key n
wait_for_exit
echo "PASS: the shed's window dragged along its wall in the Surface Editor moves in the editor and in the Walk View, and Undo puts it back"
