#!/usr/bin/env bash
# A new garden, on the Xvfb display that xvfb-run started, as a new user meets it: the
# program, in a folder of its own with the shipped set of content/ beside it, started with no
# file, then File > New.
# - The Top View shows the walker's glyph (the dark ink of the new garden's Top View, which
#   otherwise shows grid only).
# - The first entry of the side panel's gallery (a plant) pressed and dragged to the middle
#   of the Top View's pane, let go there: the plant stands a few steps in front of the
#   walker, so the Walk View changes over a large part of its pane, rows from the horizon far
#   down, not a dot on the horizon.
# Usage: run_new_garden_drop.sh <program> <content folder> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 content=$2 work=$3
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work/config" "$work/home"
source "$here/xvfb_steps.sh"
program_with_set "$program" "$content" "$work/program"

# The frame fills the 1280 x 800 screen; the side panel is the column x 0..203 under the menu
# bar; a new garden's Top View fills the upper half right of the panel and the tools palette's
# column, the Walk View the lower half.
grid=190x525+0+60
first_icon_centre="46 88"
plan_pane=850x310+406+77
walk_pane=960x320+317+435
# The middle of the Top View's pane, where what is dropped stands ahead of the walker.
drop_x=831 drop_y=232

wait_for_display
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config" HOME="$work/home"
launch "$program"
wait_for_window
focus_window

# Shot until the panel's icons and the Walk View are drawn and two pictures agree.
settled() {
    for _ in $(seq 1 40); do
        shoot "$1"
        [ "$(convert "$work/$1.png[$grid]" -format %k info:)" -gt 60 ] &&
            [ "$(convert "$work/$1.png[$walk_pane]" -format %k info:)" -gt 2 ] && break
        sleep 0.5
    done
    sleep 1
    shoot "$1"
}
settled started

# --- File > New: the untouched garden gives way to a new one without a prompt.
menu f n
sleep 2
settled opened
plan_ink=$(count_in opened "$plan_pane" "$dark")
echo "Top View: $plan_ink dark pixels"
[ "$plan_ink" -gt 40 ] || fail "the new garden's Top View does not show the walker"
echo "PASS: the new garden's Top View shows the walker"

# --- The gallery's first entry dragged to the middle of the Top View: pressed on its icon,
# moved in steps, let go there. A drag whose press was lost leaves the Top View as it was and
# is tried again (three times at most).
focus_window
shoot before_drop
for try in 1 2 3; do
    [ "$try" = 1 ] || echo "note: the drag left the Top View as it was; tried again ($try)"
    # shellcheck disable=SC2086
    xdotool mousemove --window "$wid" $first_icon_centre mousedown 1
    sleep 0.3
    for step in "90 100" "250 150" "450 200" "$((drop_x - 10)) $((drop_y - 5))" "$drop_x $drop_y"; do
        # shellcheck disable=SC2086
        xdotool mousemove --window "$wid" $step
        sleep 0.2
    done
    sleep 0.3
    xdotool mouseup 1
    for _ in $(seq 1 20); do
        shoot dropped
        [ "$(differ before_drop dropped "$plan_pane")" != 0 ] && break
        sleep 1
    done
    [ "$(differ before_drop dropped "$plan_pane")" != 0 ] && break
done
[ "$(differ before_drop dropped "$plan_pane")" != 0 ] || fail "the drop did not change the Top View"
for _ in $(seq 1 20); do
    shoot dropped
    [ "$(differ before_drop dropped "$walk_pane")" != 0 ] && break
    sleep 1
done
sleep 1
shoot dropped

# The Walk View: how many of its pixels changed, and the rows the change spans.
read -r walk_w walk_h _ _ < <(echo "$walk_pane" | sed 's/[x+]/ /g')
changed=$(differ before_drop dropped "$walk_pane")
convert "$work/before_drop.png" -crop "$walk_pane" +repage "$work/walk_before.png"
convert "$work/dropped.png" -crop "$walk_pane" +repage "$work/walk_after.png"
box=$(convert "$work/walk_before.png" "$work/walk_after.png" -compose difference -composite -threshold 0 \
    -format "%@" info:)
read -r box_w box_h _ _ < <(echo "$box" | sed -n 's/^\([0-9]*\)x\([0-9]*\)+\([0-9]*\)+\([0-9]*\)$/\1 \2 \3 \4/p')
echo "Walk View: $changed of $((walk_w * walk_h)) pixels changed, over ${box_w:-0}x${box_h:-0}"
[ "$changed" -gt $((walk_w * walk_h / 50)) ] ||
    fail "the dropped plant is a dot in the Walk View ($changed pixels changed)"
[ "${box_h:-0}" -gt $((walk_h / 5)) ] ||
    fail "the dropped plant spans ${box_h:-0} of the Walk View's $walk_h rows: far off on the horizon"
echo "PASS: a plant dropped in the middle of a new garden's Top View stands in front of the walker"

# The garden is modified now: the frame, not the gallery (which has the keyboard since the
# drag), closes, and No leaves nothing behind.
xdotool mousemove --window "$wid" 700 423 click 1
sleep 0.5
focus_window
xdotool key alt+F4
sleep 1
shoot closing
xdotool key n
wait_for_exit
echo "PASS: a new garden you can see"
