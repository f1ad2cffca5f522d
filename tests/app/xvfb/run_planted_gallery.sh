#!/usr/bin/env bash
# The side panel's Plants gallery beside the planted sample garden, on the Xvfb display that
# xvfb-run started, as a new user would: the program, in a folder of its own with the shipped
# set of content/ beside it, opens content/samples/planted.rur from the command line.
# - The tools palette stands in front of the panel's left column; Window > Tools puts it away.
# - The panel shows the shipped PLANTS.AMB (all of its entries: the twenty-first icon and on
#   used to stop the reading): the icons are the catalogue's thumbnails (many colours, not
#   blank) and the name strip shows the first entry's botanical name.
# - A click on the second entry changes the name strip to that plant's botanical name (a
#   longer one here: "Acer saccharum" after "Acer rubrum") and its preview.
# - The first entry pressed and dragged onto the Top View, released there, stands in both
#   views: the Top View shows a new object round the drop point as wide as the catalogue's
#   planting width (not its full-grown spread), and the Walk View, which looks over that
#   spot, changes to the colours of the plant's summer picture.
# Usage: run_planted_gallery.sh <program> <yd_planted_colours> <content folder> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 colours=$2 content=$3 work=$4
rm -rf "$work" && mkdir -p "$work/config" "$work/home"
here=$(dirname "$0")
source "$here/xvfb_steps.sh"
sample="$content/samples/planted.rur"
source "$here/design_steps.sh"

[ -f "$sample" ] || fail "no planted sample at $sample"
program_with_set "$program" "$content" "$work/program"

# The plant dragged below, the first entry of the Plants gallery, and its planting size.
plant="Red Maple"
YD_BACKEND=headless "$colours" "$content" "$sample" "$plant" > "$work/colours.txt" 2> "$work/stderr.txt" ||
    fail "the planting size of $plant could not be read"
read -r _ planting_width _ < <(grep "^planting " "$work/colours.txt") || fail "no planting size of $plant"
sed -n 's/^picture \([0-9]*\) \([0-9]*\) \([0-9]*\)$/\1,\2,\3/p' "$work/colours.txt" | sort -u > "$work/picture_colours.txt"
[ -s "$work/picture_colours.txt" ] || fail "no colours of $plant's summer picture"

wait_for_display
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config" HOME="$work/home"
# A copy whose Top View opens as the drop point below expects: centred on a home point that
# puts the origin near its top left corner.
move_home "$sample" "$work/planted.rur" keep "$north_home_x" "$north_home_y"
launch "$program" "$work/planted.rur"
wait_for_window
focus_window

# The frame fills the 1280 x 800 screen; the panel is the column x 0..203 under the menu bar,
# the tools palette's column right of it, and the sample's windows where it placed them.
grid=190x525+0+60
palette_column=60x400+225+120
first_icon=50x50+21+63
second_icon=50x50+123+63
first_icon_centre="46 88"
second_icon_centre="148 88"
name_strip=200x16+2+591
preview=200x150+2+612
plan_pane=475x207+413+103
walk_pane=580x220+324+354
# The drop point: in the Top View left of the path, near the walker, in the Walk View's sight.
drop_x=596 drop_y=280
# The sample's Top View draws 10 feet in 60 pixels (its ruler marks 10' at x 472, 20' at 532).
pixels_per_metre=19.685

# Shot until the panel's icons and the Walk View are drawn and two pictures agree.
for _ in $(seq 1 40); do
    shoot opened
    [ "$(convert "$work/opened.png[$grid]" -format %k info:)" -gt 60 ] &&
        [ "$(convert "$work/opened.png[$walk_pane]" -format %k info:)" -gt 20 ] && break
    sleep 0.5
done
sleep 1
# The tools palette first stands beside the panel, clear of its icons and names: Window >
# Tools puts it away all the same, out of the drag's path (asked again while its column
# stays the same).
shoot with_palette
for _ in 1 2 3; do
    menu w t
    shoot_until_unlike opened with_palette "$palette_column"
    [ "$(differ with_palette opened "$palette_column")" != 0 ] && break
done
[ "$(differ with_palette opened "$palette_column")" != 0 ] || fail "Window > Tools did not put the tools palette away"
sleep 1
shoot opened
ink() { count_in "$1" "$2" "$dark"; }
# The rightmost column of dark ink in crop $2 of picture $1 (-1 when there is none).
ink_right() {
    box_in "$1" "$2" "$dark" |
        awk -F'[x+]' '{ print $3 + $1 - 1 }'
}

# --- The gallery: thumbnails, not blank icons.
first_colours=$(convert "$work/opened.png[$first_icon]" -format %k info:)
second_colours=$(convert "$work/opened.png[$second_icon]" -format %k info:)
echo "icons: $first_colours and $second_colours colours; grid $(convert "$work/opened.png[$grid]" -format %k info:)"
[ "$first_colours" -ge 6 ] && [ "$second_colours" -ge 6 ] || fail "the Plants gallery shows blank icons"
[ "$(ink opened "$grid")" -gt 1000 ] || fail "the gallery shows no captions"
[ "$(ink opened "$name_strip")" -gt 20 ] || fail "the name strip shows no botanical name"
[ "$(convert "$work/opened.png[$preview]" -format %k info:)" -ge 2 ] || fail "the preview is empty"
convert "$work/opened.png" -crop 204x740+0+40 +repage "$work/panel.png"
echo "PASS: the Plants gallery shows the catalogue's thumbnails and a botanical name"

# --- A click on the second entry: its botanical name, longer than the first's.
# A press sent while the program still settles can be lost: clicked again, three times at most.
for try in 1 2 3; do
    [ "$try" = 1 ] || echo "note: the click left the name strip as it was; tried again ($try)"
    # shellcheck disable=SC2086
    xdotool mousemove --window "$wid" $second_icon_centre click 1
    shoot_until_unlike clicked opened "$name_strip"
    [ "$(differ opened clicked "$name_strip")" != 0 ] && break
done
sleep 0.5
shoot clicked
convert "$work/clicked.png" -crop "$name_strip" +repage "$work/name_clicked.png"
convert "$work/opened.png" -crop "$name_strip" +repage "$work/name_opened.png"
[ "$(differ opened clicked "$name_strip")" != 0 ] || fail "a click on the second entry did not change the name strip"
[ "$(ink clicked "$name_strip")" -gt 20 ] || fail "the name strip shows no name after the click"
before_right=$(ink_right opened "$name_strip") after_right=$(ink_right clicked "$name_strip")
echo "name strip: ink to x $before_right before the click, $after_right after"
[ "$after_right" -gt $((before_right + 10)) ] || fail "the name strip does not show the second plant's longer name"
echo "PASS: a click on an entry shows its botanical name"

# --- The first entry dragged onto the Top View: pressed on its icon, moved in steps, let go
# over the Top View. A drag whose press was lost leaves the Top View as it was and is tried
# again (three times at most).
drag_from=$first_icon_centre
drag_entry_to_plan
sleep 1
shoot_until_unlike dropped before_drop "$walk_pane"
sleep 1
shoot dropped

# The Top View: what changed is a new object round the drop point, as wide as the plant at
# its planting age (its selection handles may stand a few pixels outside).
convert "$work/before_drop.png" -crop "$plan_pane" +repage "$work/plan_before.png"
convert "$work/dropped.png" -crop "$plan_pane" +repage "$work/plan_after.png"
box=$(convert "$work/plan_before.png" "$work/plan_after.png" -compose difference -composite -threshold 0 -format "%@" info:)
read -r box_w box_h box_x box_y < <(echo "$box" | sed -n 's/^\([0-9]*\)x\([0-9]*\)+\([0-9]*\)+\([0-9]*\)$/\1 \2 \3 \4/p')
[ -n "${box_w:-}" ] || fail "the Top View did not change where the plant was dropped"
read -r _ _ plan_x plan_y < <(echo "$plan_pane" | sed 's/[x+]/ /g')
centre_x=$((plan_x + box_x + box_w / 2)) centre_y=$((plan_y + box_y + box_h / 2))
expected=$(awk -v w="$planting_width" -v s="$pixels_per_metre" 'BEGIN { printf "%d", w * s + 0.5 }')
echo "Top View: a new object of ${box_w}x${box_h} pixels centred at ($centre_x,$centre_y);" \
    "$plant's planting width $planting_width m is $expected pixels"
[ $((centre_x - drop_x)) -le 8 ] && [ $((drop_x - centre_x)) -le 8 ] && [ $((centre_y - drop_y)) -le 8 ] &&
    [ $((drop_y - centre_y)) -le 8 ] || fail "the new object is not where the plant was dropped"
[ "$box_w" -ge $((expected * 9 / 10)) ] && [ "$box_w" -le $((expected * 13 / 10)) ] ||
    fail "the dropped plant is ${box_w} pixels wide in the Top View, not its planting width of $expected"

# The Walk View looks over the drop point: the plant stands in it, its pixels of the colours
# of its summer picture (a plain box or another texture would bring others).
pane_pixels() {
    convert "$work/$1.png" -crop "$walk_pane" +repage -depth 8 txt:- |
        sed -n 's/^[0-9]*,[0-9]*: (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}
pane_pixels before_drop > "$work/walk_before.txt"
pane_pixels dropped > "$work/walk_after.txt"
paste -d ' ' "$work/walk_before.txt" "$work/walk_after.txt" | awk '$1 != $2 { print $2 }' > "$work/walk_changed.txt"
changed=$(wc -l < "$work/walk_changed.txt")
pictured=$(awk 'NR == FNR { wanted[$0] = 1; next } ($0 in wanted) { n++ } END { print n + 0 }' \
    "$work/picture_colours.txt" "$work/walk_changed.txt")
convert "$work/dropped.png" -crop "$walk_pane" +repage "$work/walk_after.png"
echo "Walk View: $changed pixels changed, $pictured of them of the colours of $plant's summer picture"
[ "$changed" -gt 1000 ] || fail "the Walk View does not show the dropped plant ($changed pixels changed)"
[ "$pictured" -ge $((changed * 9 / 10)) ] || fail "the Walk View does not show $plant's picture ($pictured of $changed)"
echo "PASS: a plant dragged from the gallery stands in the Top View at planting size and in the Walk View"

# The garden is modified now: the frame, not the gallery (which has the keyboard since the
# drag), closes, and No leaves the sample as it was.
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" 804 345 click 1
sleep 0.5
focus_window
xdotool key alt+F4
sleep 1
shoot closing
xdotool key n
wait_for_exit
echo "PASS: the planted sample's Plants gallery"
