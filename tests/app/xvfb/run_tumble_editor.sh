#!/usr/bin/env bash
# The Tumble Editor on the Xvfb display that xvfb-run started, tried as a new user would,
# the sample garden opened from the command line with its walker moved to the origin:
#   the Walk View's Select Object picks the long bed ahead and to the left, which brings the
#   Top View to the beds west of the walker; there the hexagonal bed (at the Walk View's
#   lower left corner) is clicked and selected;
#   clicked again with the tools palette's Tumble tool, it opens the "Tumble Editor" in the
#   Design window's place with the bed alone in its pane, and the palette shows the
#   trackball and the slice list (screenshot tumble.png);
#   dragging the trackball down turns the bed so that its top faces the user (screenshot
#   turned.png); the top clicked with the select tool and given red through the Color Bar
#   turns red in the editor and in the Walk View (screenshot coloured.png);
#   the editor's close box gives the Design window back (screenshot closed.png).
# Usage: run_tumble_editor.sh <program> <sample garden> <work folder>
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

# Where things stand on the screen: the hexagonal bed in the Top View, the tools palette's select
# and Tumble tools, the palette's column (the editor's tools, Color Bar, slice list and
# trackball), the trackball itself, and the Color Bar's palette's red cell.
bed=$hexagonal_bed
select_tool="$((tools_x + 78)) 87"
tumble_tool="$((tools_x + 78)) 156"
column=75x460+$((tools_x + 17))+80
tools=75x88+$((tools_x + 17))+80
ball=70x70+$((tools_x + 19))+440
red="$((tools_x + 140)) 165"

# --- The Top View brought to the beds west of the walker, the hexagonal bed clicked there
# (it is selected), and the beds coloured by object.
beds_west_in_top_view
click_hexagonal_bed clicked
beds_coloured_by_object clicked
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

# --- A drag down on the trackball turns the bed: its top comes to face the user (turned
# up, the pane would show its underside, which the walker never sees).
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
turned=$(differ tumble turned "$plan_pane")
echo "pixels of the editor's pane changed by the trackball: $turned"
[ "$turned" -gt 500 ] || fail "dragging the trackball did not turn the bed"

# --- The select tool, a click on the bed's top face, then red from the Color Bar.
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $select_tool click 1
sleep 0.5
xdotool mousemove --window "$wid" 657 205 click 1
sleep 1
shoot all
xdotool mousemove --window "$wid" $((tools_x + 50)) 128 mousedown 1
sleep 0.6
xdotool mousemove --window "$wid" $((tools_x + 51)) 128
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
# Both views redraw; the shot is taken once both show the change.
for _ in $(seq 1 20); do
    shoot coloured
    [ "$(differ all coloured "$walk_pane")" != 0 ] &&
        [ "$(differ all coloured "$plan_pane")" != 0 ] && break
    sleep 1
done
reds=$(count_in coloured "$plan_pane" 'r > 0.9 && g < 0.1 && b < 0.1')
walk_reds=$(($(count_in coloured "$walk_pane" 'r > 0.55 && g < 0.25 && b < 0.25') - \
    $(count_in all "$walk_pane" 'r > 0.55 && g < 0.25 && b < 0.25')))
echo "red pixels in the editor's pane: $reds; new red pixels in the Walk View: $walk_reds"
[ "$reds" -gt 500 ] || fail "the bed did not turn red in the editor"
[ "$walk_reds" -gt 50 ] || fail "the bed did not turn red in the Walk View"

# --- The editor's close box: the Design window comes back with its Top View as it was
# before the editor opened (but for the bed's selection marks), and the tools palette
# shows the Design window's tools again.
xdotool mousemove --window "$wid" 893 77 click 1
shoot_until_unlike closed coloured "$plan_pane"
sleep 1
shoot closed
back=$(differ selected closed "$tools")
plan=$(differ selected closed "$plan_pane")
echo "pixels unlike the Design window's before the editor: tools $back, Top View $plan"
[ "$back" -lt 100 ] || fail "closing the editor did not give the tools palette back to the Design window"
[ "$plan" -lt 500 ] || fail "closing the editor did not give the Top View back"

focus_window
xdotool key alt+F4
sleep 1
xdotool key n
wait_for_exit
echo "PASS: the Tumble tool opens the Tumble Editor on the bed alone with the trackball and slice list; the trackball turns the bed; a face given red from the Color Bar turns red in both views; the close box gives the Design window back"
