#!/usr/bin/env bash
# The planted sample garden opened beside the shipped set whose content.db was emptied, on
# the Xvfb display that xvfb-run started:
# - an alert says the plant catalogue could not be read and why ("The file is empty."), and
#   the title screen has gone so that it can be read;
# - answered, the program goes on: the second entry of the Plants gallery dragged onto the
#   Top View stands there as the gallery stored it, as wide as the plant's full-grown spread
#   (the gallery's own size), centred where it was dropped.
# Usage: run_unreadable_catalogue.sh <program> <content folder> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 content=$2 work=$3
rm -rf "$work" && mkdir -p "$work/config" "$work/home"
here=$(dirname "$0")
source "$here/xvfb_steps.sh"
sample="$content/samples/planted.rur"
source "$here/design_steps.sh"

[ -f "$sample" ] || fail "no planted sample at $sample"
program_with_set "$program" "$content" "$work/program"
: > "$work/program/content.db"

# The second entry of the Plants gallery (the tools palette may come up over the first
# column) and the spread the gallery stored it at.
plant="Sugar Maple"
spread=$(awk -F'\t' -v p="$plant" '$1 == p { print $6; exit }' "$here/../../../tools/content/plants.tsv")
[ -n "$spread" ] || fail "no spread of $plant in the plant facts"

wait_for_display
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config" HOME="$work/home"
move_home "$sample" "$work/planted.rur" keep "$north_home_x" "$north_home_y"
launch "$program" "$work/planted.rur"
wait_for_window
focus_window

# The alert opens centred on the screen: its active caption crosses the middle column.
seen=0
for _ in $(seq 1 120); do
    timeout 20 import -window "$wid" "$work/probe.png" 2>/dev/null
    n=$(count_in probe 1x400+640+100 'r > 0.18 && r < 0.19 && g > 0.37 && g < 0.38 && b > 0.56 && b < 0.57')
    [ "${n:-0}" -gt 5 ] && seen=1 && break
    sleep 0.25
done
[ "$seen" = 1 ] || fail "no alert for the empty catalogue"
shoot alert
# The alert can be read: the title screen, which stood above every window and left only the
# alert's caption showing, has gone (its garden path no longer shows below the middle).
geometry=$(xdotool getwindowgeometry "$wid" 2>/dev/null | sed -n 's/.*Geometry: //p')
[ "$(window_pixel $((${geometry%x*} / 2)) $((${geometry#*x} / 2 + 60)))" != "$splash_colour" ] ||
    fail "the title screen covers the alert"
focus_window
xdotool key Return
sleep 1
# Had the title screen still been up, it would end here.
end_splash

grid=190x525+0+60
drag_from="148 88"
plan_pane=475x207+413+103
drop_x=596 drop_y=280
pixels_per_metre=19.685
for _ in $(seq 1 40); do
    shoot opened
    [ "$(convert "$work/opened.png[$grid]" -format %k info:)" -gt 4 ] && break
    sleep 0.5
done
echo "PASS: the empty catalogue is told, and the program goes on"

drag_entry_to_plan
sleep 1
shoot dropped
convert "$work/before_drop.png" -crop "$plan_pane" +repage "$work/plan_before.png"
convert "$work/dropped.png" -crop "$plan_pane" +repage "$work/plan_after.png"
box=$(convert "$work/plan_before.png" "$work/plan_after.png" -compose difference -composite -threshold 0 -format "%@" info:)
read -r box_w box_h box_x _ < <(echo "$box" | sed -n 's/^\([0-9]*\)x\([0-9]*\)+\([0-9]*\)+\([0-9]*\)$/\1 \2 \3 \4/p')
[ -n "${box_w:-}" ] || fail "the Top View did not change where the plant was dropped"
read -r _ _ plan_x _ < <(echo "$plan_pane" | sed 's/[x+]/ /g')
centre_x=$((plan_x + box_x + box_w / 2))
expected=$(awk -v w="$spread" -v s="$pixels_per_metre" 'BEGIN { printf "%d", w * s + 0.5 }')
echo "Top View: a new object of ${box_w}x${box_h} pixels centred at x $centre_x;" \
    "$plant's full-grown spread $spread m is $expected pixels"
[ $((centre_x - drop_x)) -le 8 ] && [ $((drop_x - centre_x)) -le 8 ] || fail "the new object is not where the plant was dropped"
[ "$box_w" -ge $((expected * 8 / 10)) ] && [ "$box_w" -le $((expected * 13 / 10)) ] ||
    fail "the dropped plant is ${box_w} pixels wide in the Top View, not the gallery's $expected"
echo "PASS: a plant dropped without a catalogue keeps the size its gallery stored"

focus_window
menu f x
sleep 1
shoot closing
xdotool key n
wait_for_exit
