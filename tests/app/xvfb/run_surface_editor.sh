#!/usr/bin/env bash
# The Surface Editor on the Xvfb display that xvfb-run started, tried as a new user would
# with the sample garden open from the command line and its walker moved to the origin,
# facing the shed whose front wall has a door and a window:
#   the Walk View's object mode selects the shed in the Top View; zoomed out, with the
#   Surface tool a press on the shed's front edge opens the editor in the Top View's place:
#   the wall laid flat in its colour with the door and the window dark on it, under a new
#   caption (screenshot design_surface.png); its Return button gives the Top View back as it
#   was, with the tools palette as at first;
#   the Walk View's surface mode, clicked on that wall, opens the same picture under the
#   same caption (screenshot walk_surface.png); Return gives the Top View back again.
# Usage: run_surface_editor.sh <program> <sample garden> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 sample=$2 work=$3
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work/config"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"

source "$here/xvfb_steps.sh"
program_alone "$program" "$work/program"
source "$here/design_steps.sh"

# The Top View window's caption, the Walk View's title bar and its navigation bar's mode
# buttons, the Surface tool in the tools palette and the editor's Return button.
caption=200x14+326+70
walk_title="600 345"
surface_mode="384 583"
object_mode="425 583"
shed_wall="660 470"
plan_title="600 77"
zoom_out_tool="384 99"
surface_tool="$((tools_x + 53)) 156"
shed_edge="640 227"
palette=75x250+$((tools_x + 17))+80
return_button="359 167"
# The wall's colour (a light tan) and the door's and window's (near black).
wall='r > 0.7 && g > 0.65 && b > 0.5 && b < 0.75'

# Whether the editor shows the wall with its door and window: tan pixels of the wall and
# dark ones of the door and window, at least $2 and $3 of them, in picture $1.
expect_wall() {
    local tan black
    tan=$(count_in "$1" "$plan_pane" "$wall")
    black=$(count_in "$1" "$plan_pane" "$dark")
    echo "$1: wall pixels $tan, door and window pixels $black"
    [ "$tan" -gt "$2" ] || fail "$1: the wall is not shown"
    [ "$black" -gt "$3" ] || fail "$1: the door and the window are not shown"
}

open_sample_at_origin

# --- The Surface tool in the Top View, on the shed's front edge.
# The Walk View's object mode: a click on the shed selects it in the Top View, which centres
# on it.
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $walk_title click 1
sleep 0.5
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $object_mode click 1
sleep 0.5
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $shed_wall click 1
sleep 1
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $plan_title click 1
sleep 0.5
# Zoomed out twice, the shed's front edge lies across the view a little below its middle.
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $zoom_out_tool click 1
sleep 0.5
for _ in 1 2; do
    xdotool mousemove --window "$wid" 650 206 click 1
    sleep 1
done
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $surface_tool click 1
sleep 0.5
shoot design_ready
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $shed_edge click 1
shoot_until_unlike design_surface design_ready "$plan_pane"
sleep 1
shoot design_surface
[ "$(differ design_ready design_surface "$caption")" != 0 ] || fail "the caption did not change"
expect_wall design_surface 400 200

# Return gives the Top View back as it was, with its tools.
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $return_button click 1
shoot_until_like design_back design_ready "$plan_pane"
[ "$(differ design_ready design_back "$plan_pane")" = 0 ] || fail "Return did not give the Top View back as it was"
# The Top View comes back as the active window, under its own caption.
[ "$(differ before design_back "$caption")" = 0 ] || fail "Return did not give the Top View its caption back"
# Return chooses the select tool again, as the Top View had it at first.
[ "$(differ before design_back "$palette")" = 0 ] || fail "Return did not give the tools palette back as it was"

# --- The Walk View's surface mode, clicked on the shed's front wall.
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $walk_title click 1
sleep 0.5
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $surface_mode click 1
sleep 0.5
shoot walk_ready
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $shed_wall click 1
shoot_until_unlike walk_surface walk_ready "$plan_pane"
[ "$(differ walk_ready walk_surface "$walk_pane")" = 0 ] || fail "opening the editor changed the Walk View"
# The editor's window brought to the front, as after the Surface tool's press.
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $plan_title click 1
sleep 1
shoot walk_surface
[ "$(differ design_surface walk_surface "$caption")" = 0 ] || fail "the Walk View's editor has another caption"
# The same wall at the same zoom (the Top View's), pixel for pixel.
[ "$(differ design_surface walk_surface "$plan_pane")" = 0 ] || fail "the Walk View opened another picture of the wall"

# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $return_button click 1
shoot_until_like walk_back walk_ready "$plan_pane"
[ "$(differ walk_ready walk_back "$plan_pane")" = 0 ] || fail "Return did not give the Top View back as it was"
[ "$(differ before walk_back "$caption")" = 0 ] || fail "Return did not give the Top View its caption back"

focus_window
xdotool key alt+F4
sleep 1
xdotool key n
wait_for_exit
echo "PASS: the Surface tool and the Walk View's surface mode open the shed's front wall with its door and window in the Top View's place, and Return gives the Top View back as it was"
