#!/usr/bin/env bash
# The Color Bar of the sample garden's Top View Design window on the Xvfb display that
# xvfb-run started, tried as a new user would, the sample opened from the command line with
# its walker moved to the origin. The Walk View's Select Object picks the long bed seen
# ahead and to the left, which brings the Top View to the beds west of the walker; there the
# hexagonal bed (the one at the Walk View's lower left corner) is clicked and selected. The
# Beds layer is set to show its objects' own colours (Color by Object in the layer's menu).
# Holding the button on the Color Bar shows the colour palette beside it (palette.png);
# releasing on a spectrum cell colours the bar and the selected bed, in the Design window
# and in the Walk View. With `bar-only` as the fourth argument only the palette and the bars
# are checked.
# Usage: run_color_bar.sh <program> <sample garden> <work folder> [bed|bar-only]
# Screenshots stay in the work folder.
set -u
program=$1 sample=$2 work=$3 expect=${4:-bed}
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work/config"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"

source "$here/xvfb_steps.sh"
program_alone "$program" "$work/program"
source "$here/design_steps.sh"

open_sample_at_origin

# How many pixels of rectangle $2 of picture $1 are red (the Walk View shades it).
reds() {
    count_in "$1" "$2" "r > 0.55 && g < 0.25 && b < 0.25"
}

# --- The Top View brought to the beds west of the walker, the hexagonal bed clicked there
# (it is selected), and the beds coloured by object.
beds_west_in_top_view
click_hexagonal_bed clicked
beds_coloured_by_object clicked

# --- Held on the Color Bar (under the Top View's tools): the palette pops up beside it.
# The bar shows the colour new objects take; its arrow is at its right end.
color_bar=60x9+328+183
xdotool mousemove --window "$wid" 360 187 mousedown 1
sleep 0.6
xdotool mousemove --window "$wid" 361 187
# The palette stands right of the bar, its top-left corner here: the spectrum (from 8, 48
# inside it) in cells of 8.
palette_at_x=396 palette_at_y=175
palette=300x140+$palette_at_x+$palette_at_y
shoot_until_unlike palette selected "$palette"
shown=$(differ selected palette "$palette")
echo "pixels the palette covers: $shown"
[ "$shown" -gt 20000 ] || fail "holding the button on the Color Bar showed no palette"
# The spectrum's cube starts at its top-left: column 5 of row 0 is pure red.
red_x=$((palette_at_x + 8 + 5 * 8 + 3)) red_y=$((palette_at_y + 48 + 3))
cell=$(convert "$work/palette.png" -format "%[pixel:p{$red_x,$red_y}]" info:)
[ "$cell" = "srgb(255,0,0)" ] || fail "no red spectrum cell where the palette should show it ($cell)"

# --- Released on the red cell: the palette goes, the bar and the bed turn red.
xdotool mousemove --window "$wid" $((red_x - 1)) "$red_y"
sleep 0.3
xdotool mousemove --window "$wid" "$red_x" "$red_y"
sleep 0.3
xdotool mouseup 1
if [ "$expect" = bed ]; then
    # Both views redraw; the shot is taken once both show the change.
    for _ in $(seq 1 20); do
        shoot coloured
        [ "$(differ selected coloured "$walk_pane")" != 0 ] &&
            [ "$(differ selected coloured "$plan_pane")" != 0 ] && break
        sleep 1
    done
else
    shoot_until_unlike coloured selected "$color_bar"
fi
bar=$(convert "$work/coloured.png" -format "%[pixel:p{340,187}]" info:)
echo "the Color Bar after the release: $bar"
[ "$bar" = "srgb(255,0,0)" ] || fail "the Color Bar did not take the chosen colour"
if [ "$expect" = bed ]; then
    # Red that was there before (a tree in the Walk View) does not count.
    walk_reds=$(($(reds coloured "$walk_pane") - $(reds selected "$walk_pane")))
    plan_reds=$(($(reds coloured "$plan_pane") - $(reds selected "$plan_pane")))
    echo "pixels turned red: Walk View $walk_reds, Design window $plan_reds"
    [ "$walk_reds" -gt 100 ] || fail "the bed in the Walk View did not turn red"
    [ "$plan_reds" -gt 50 ] || fail "the Design window does not draw the bed red"
fi
# The shared button of the side column shows the colour the window applies.
side=$(convert "$work/coloured.png" -format "%[pixel:p{$((tools_x + 40)),174}]" info:)
[ "$side" = "srgb(255,0,0)" ] || fail "the side column's Color Bar did not follow ($side)"

# The garden was changed: "No" to saving it.
focus_window
xdotool key alt+F4
sleep 1
xdotool key n
wait_for_exit
echo "PASS: holding the Color Bar shows the palette; a spectrum cell colours the bars" \
    "$([ "$expect" = bed ] && echo "and the selected bed in both views")"
