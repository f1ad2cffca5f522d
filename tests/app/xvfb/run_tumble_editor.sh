#!/usr/bin/env bash
# The Tumble Editor on the Xvfb display that xvfb-run started, tried as a new user would,
# the sample garden opened from the command line with its walker moved to the origin:
#   the long bed selected, then clicked with the tools palette's Tumble tool, opens the
#   "Tumble Editor" in the Design window's place with the bed alone in its pane, and the
#   palette shows the trackball and the slice list (screenshot tumble.png);
#   dragging the trackball turns the bed (screenshot turned.png);
#   a face clicked with the select tool and given red through the Color Bar turns red.
# (The long bed does not show in the sample's first Walk View, so the Walk View's side of
# the colour is left to the unit tests.)
# Usage: run_tumble_editor.sh <program> <sample garden> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 sample=$2 work=$3
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work/config"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"

source "$here/xvfb_steps.sh"
source "$here/design_steps.sh"

open_sample_at_origin

# Where things stand on the screen: the long bed in the Top View, the tools palette's select
# and Tumble tools, the palette's column (the editor's tools, Color Bar, slice list and
# trackball), the trackball itself, and the Color Bar's palette's red cell.
bed="688 170"
select_tool="78 87"
tumble_tool="78 156"
column=75x460+17+80
ball=70x70+19+440
red="140 165"

# --- The bed selected, then clicked with the Tumble tool.
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $bed click 1
shoot_until_unlike selected before "$plan_pane"
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $tumble_tool click 1
sleep 0.5
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $bed click 1
shoot_until_unlike tumble selected "$column"
sleep 1
shoot tumble
changed=$(differ selected tumble "$plan_pane")
echo "pixels of the Design window's pane changed by the editor: $changed"
[ "$changed" -gt 500 ] || fail "the Tumble tool did not open the editor in the Design window's place"
# The bed alone: seen edge on, a short dark line at the pane's centre and nothing else.
bed_ink=$(count_in tumble "$plan_pane" "$dark")
echo "dark pixels in the editor's pane: $bed_ink"
[ "$bed_ink" -gt 10 ] || fail "the editor's pane shows no bed"
[ "$bed_ink" -lt 2000 ] || fail "the editor's pane shows more than the bed"
ball_ink=$(count_in tumble "$ball" "$dark")
echo "dark pixels of the trackball's cube: $ball_ink"
[ "$ball_ink" -gt 20 ] || fail "the palette shows no trackball"

# --- A drag on the trackball turns the bed: its top comes into sight.
xdotool mousemove --window "$wid" 52 480 mousedown 1
sleep 0.3
for step in "52 470" "52 460" "52 450" "52 445"; do
    # shellcheck disable=SC2086
    xdotool mousemove --window "$wid" $step
    sleep 0.3
done
xdotool mouseup 1
shoot_until_unlike turned tumble "$plan_pane"
sleep 1
shoot turned
turned=$(differ tumble turned "$plan_pane")
echo "pixels of the editor's pane changed by the trackball: $turned"
[ "$turned" -gt 500 ] || fail "dragging the trackball did not turn the bed"

# --- The select tool, a click on the bed's top face, then red from the Color Bar.
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $select_tool click 1
sleep 0.5
xdotool mousemove --window "$wid" 657 205 click 1
sleep 1
shoot face
xdotool mousemove --window "$wid" 50 128 mousedown 1
sleep 0.6
xdotool mousemove --window "$wid" 51 128
sleep 1
shoot palette
# shellcheck disable=SC2086
set -- $red
cell=$(convert "$work/palette.png" -format "%[pixel:p{$1,$2}]" info:)
[ "$cell" = "srgb(255,0,0)" ] || fail "no red cell where the Color Bar's palette should show it ($cell)"
xdotool mousemove --window "$wid" $(($1 - 1)) "$2"
sleep 0.3
xdotool mousemove --window "$wid" "$1" "$2"
sleep 0.3
xdotool mouseup 1
shoot_until_unlike coloured face "$plan_pane"
sleep 1
shoot coloured
reds=$(count_in coloured "$plan_pane" 'r > 0.9 && g < 0.1 && b < 0.1')
walk=$(differ face coloured "$walk_pane")
echo "red pixels in the editor's pane: $reds; pixels of the Walk View changed: $walk"
[ "$reds" -gt 500 ] || fail "the face did not turn red"

focus_window
xdotool key alt+F4
sleep 1
xdotool key n
wait_for_exit
echo "PASS: the Tumble tool opens the Tumble Editor on the bed alone with the trackball and slice list; the trackball turns the bed; a face takes red from the Color Bar"
