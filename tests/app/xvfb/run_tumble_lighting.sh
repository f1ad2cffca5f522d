#!/usr/bin/env bash
# The Tumble Editor's Lighting tool on the Xvfb display that xvfb-run started, with the
# shipped set beside the program and the sample garden opened with its walker at the origin:
#   the hexagonal bed, selected in the Top View and clicked with the Tumble tool, opens the
#   Tumble Editor in the Design window's place, its trackball in the tools palette;
#   a double click on the Tumble Editor's Lighting tool opens the Lighting Model in that
#   window, its rows where the trackball was (screenshot lighting.png);
#   the Lighting Model's close box gives the Design window back with its palette whole: the
#   tool group and the colour field under it show as they did before the editors
#   (screenshot closed.png), and the Tumble tool opens the Tumble Editor again;
#   Alt+F4 ends the program cleanly.
# Usage: run_tumble_lighting.sh <program> <content folder> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 content=$2 work=$3
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work/config" "$work/home"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config" HOME="$work/home"
sample="$content/samples/garden.rur"

source "$here/xvfb_steps.sh"
source "$here/design_steps.sh"
program_with_set "$program" "$content" "$work/program"

open_sample_at_origin

# Where things stand on the screen: the hexagonal bed in the Top View, the tools palette's
# select and Tumble tools, the Tumble Editor's Lighting tool (the first of its second row),
# the palette's tool group with the colour field under it, the trackball's place, the
# window's caption and its close box.
bed=$hexagonal_bed
select_tool="$((tools_x + 78)) 87"
tumble_tool="$((tools_x + 78)) 156"
tumble_light_tool="$((tools_x + 28)) 110"
tools=75x100+$((tools_x + 17))+80
ball=70x70+$((tools_x + 19))+440
caption=200x14+326+70
close_box="893 77"

# The Tumble Editor is showing when the palette shows its trackball.
trackball_ink() {
    count_in "$1" "$ball" "$dark"
}
# The bed selected with the select tool, then clicked with the Tumble tool: the editor opens.
open_tumble() {
    # shellcheck disable=SC2086
    xdotool mousemove --window "$wid" $select_tool click 1
    sleep 0.5
    # shellcheck disable=SC2086
    xdotool mousemove --window "$wid" $bed click 1
    sleep 1
    shoot "$1_selected"
    # shellcheck disable=SC2086
    xdotool mousemove --window "$wid" $tumble_tool click 1
    sleep 0.5
    # shellcheck disable=SC2086
    xdotool mousemove --window "$wid" $bed click 1
    shoot_until_unlike "$1" "$1_selected" "$caption"
    sleep 1
    shoot "$1"
    [ "$(trackball_ink "$1")" -gt 20 ] || fail "$1: the Tumble tool did not open the Tumble Editor (no trackball)"
}

# --- The Top View brought to the beds west of the walker.
beds_west_in_top_view
open_tumble tumble
# The palette before the editors: the bed selected with the select tool, as the Design window
# shows it again when it comes back (its Return chooses the select tool).
cp "$work/tumble_selected.png" "$work/design.png"

# --- The Lighting tool double-clicked: the Lighting Model takes the window.
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $tumble_light_tool click --repeat 2 --delay 80 1
shoot_until_unlike lighting tumble "$caption"
sleep 1
shoot lighting
[ "$(differ tumble lighting "$caption")" != 0 ] || fail "the Lighting tool did not open the Lighting Model"
echo "lighting: dark pixels where the trackball was: $(trackball_ink lighting)"
[ "$(trackball_ink lighting)" -lt 20 ] || fail "the Lighting Model's palette still shows the Tumble Editor's trackball"
kill -0 "$pid" 2>/dev/null || fail "the program ended when the Lighting Model opened"

# --- The close box: the Design window back, its tools palette as before the editors.
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $close_box click 1
shoot_until_unlike closed lighting "$plan_pane"
sleep 1
shoot closed
changed=$(differ design closed "$tools")
echo "pixels of the tool group and colour field unlike the Design window's before the editors: $changed"
[ "$changed" -lt 100 ] || fail "the Design window's palette lost its tool group or its colour field"

# --- The palette works: the Tumble tool opens the Tumble Editor again, and its close box
# gives the Design window back once more.
open_tumble tumble_again
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $close_box click 1
shoot_until_unlike closed_again tumble_again "$plan_pane"
sleep 1
shoot closed_again
[ "$(differ design closed_again "$tools")" -lt 100 ] || fail "the Design window's palette changed after a second editor"

focus_window
xdotool key alt+F4
sleep 1
xdotool key n
wait_for_exit
echo "PASS: the Tumble Editor opens the Lighting Model, whose close box gives the Design window back with its palette whole"
