#!/usr/bin/env bash
# Editors opening editors on the Xvfb display that xvfb-run started, tried as a new user
# would, the sample garden opened from the command line with its walker moved to the origin:
#   the hexagonal bed, selected in the Top View and clicked with the Tumble tool, opens the
#   "Tumble Editor" in the Design window's place (screenshot tumble.png); the trackball
#   turns the bed's top towards the user;
#   the Tumble Editor's Surface tool on the bed's top opens the Surface Editor on that face,
#   under the caption "Surface:Outside", with the face drawn in its pane (surface.png);
#   the Surface Editor's Tumble tool on the face opens the Tumble Editor again on the same
#   bed, its trackball back in the palette (tumble_again.png);
#   the editor's close box gives the Design window back, and the program goes on and ends
#   cleanly: no switch ran on a freed pane.
# Usage: run_editor_switch.sh <program> <sample garden> <work folder>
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

# Where things stand on the screen: the hexagonal bed in the Top View, the tools palette's
# select and Tumble tools, the Tumble Editor's Surface tool, the Surface Editor's Tumble
# tool, the palette's column, the trackball, and the window's caption.
bed=$hexagonal_bed
select_tool="$((tools_x + 78)) 87"
tumble_tool="$((tools_x + 78)) 156"
tumble_surface_tool="$((tools_x + 53)) 110"
surface_tumble_tool="$((tools_x + 28)) 133"
column=75x460+$((tools_x + 17))+80
tools=75x88+$((tools_x + 17))+80
ball=70x70+$((tools_x + 19))+440
caption=200x14+326+70
top_face="657 205"
pane_middle="650 206"

# The Tumble Editor is showing when the palette shows its trackball.
expect_trackball() {
    local ink
    ink=$(count_in "$1" "$ball" "$dark")
    echo "$1: dark pixels of the trackball's cube: $ink"
    [ "$ink" -gt 20 ] || fail "$1: the palette shows no trackball"
}

# --- The Top View brought to the beds west of the walker, the hexagonal bed selected, then
# the Tumble tool on it.
beds_west_in_top_view
click_hexagonal_bed selected
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $tumble_tool click 1
sleep 0.5
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $bed click 1
shoot_until_unlike tumble selected "$column"
sleep 1
shoot tumble
expect_trackball tumble
[ "$(differ selected tumble "$caption")" != 0 ] || fail "the Tumble tool did not open the editor: the caption stayed"

# --- A drag down on the trackball turns the bed's top towards the user.
xdotool mousemove --window "$wid" $((tools_x + 52)) 480 mousedown 1
sleep 0.3
for step in 490 500 510 515; do
    xdotool mousemove --window "$wid" $((tools_x + 52)) "$step"
    sleep 0.3
done
xdotool mouseup 1
shoot_until_unlike turned tumble "$plan_pane"
sleep 1
shoot turned

# --- The Tumble Editor's Surface tool on the bed's top: the Surface Editor on that face.
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $tumble_surface_tool click 1
sleep 0.5
shoot surface_tool
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $top_face click 1
shoot_until_unlike surface surface_tool "$caption"
sleep 1
shoot surface
[ "$(differ tumble surface "$caption")" != 0 ] || fail "the Surface tool did not open the Surface Editor: the caption stayed"
face=$(count_in surface "$plan_pane" "$dark")
echo "surface: dark pixels of the face's outline and handles: $face"
[ "$face" -gt 50 ] || fail "the Surface Editor shows no face: it opened on no surface"
kill -0 "$pid" 2>/dev/null || fail "the program ended when the Surface Editor opened"

# --- The Surface Editor's Tumble tool on the face: the Tumble Editor again, on the bed.
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $surface_tumble_tool click 1
sleep 0.5
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $pane_middle click 1
shoot_until_unlike tumble_again surface "$caption"
sleep 1
shoot tumble_again
expect_trackball tumble_again
[ "$(differ tumble tumble_again "$caption")" = 0 ] || fail "the Tumble tool did not open the Tumble Editor again"
bed_ink=$(count_in tumble_again "$plan_pane" "$dark")
echo "tumble_again: dark pixels in the editor's pane: $bed_ink"
[ "$bed_ink" -gt 10 ] || fail "the Tumble Editor opened again shows no bed"

# --- The close box gives the Design window back with its tools.
xdotool mousemove --window "$wid" 893 77 click 1
shoot_until_unlike closed tumble_again "$plan_pane"
sleep 1
shoot closed
back=$(differ selected closed "$tools")
echo "pixels unlike the Design window's tools before the editors: $back"
[ "$back" -lt 100 ] || fail "closing the editor did not give the tools palette back to the Design window"

focus_window
xdotool key alt+F4
sleep 1
xdotool key n
wait_for_exit
echo "PASS: the Tumble Editor opens the Surface Editor on the clicked face, the Surface Editor opens the Tumble Editor again, and the close box gives the Design window back"
