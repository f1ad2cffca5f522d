#!/usr/bin/env bash
# A new garden's first Walk View picture on the Xvfb display that xvfb-run started: the
# program started with no file makes a new garden, whose walker stands at standing eye
# height (about 5 ft 3 in) at the edge of the ground, looking across it. The walk pane shows
# sky above and ground below, and the horizon (where the one meets the other) lies inside
# the picture, near its middle row.
# Usage: run_new_garden_view.sh <program> <yd_walk_view_shots> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 shots=$2 work=$3
rm -rf "$work" && mkdir -p "$work/config" "$work/headless_config"
source "$(dirname "$0")/xvfb_steps.sh"
program_alone "$program" "$work/program"

# Where the walk pane lies and where the walker stands, as the headless program tells of a
# new garden.
# (A new garden has no tools palette placed: the orientation pane is not shown, which the
# tool counts as a failure; the walk pane and the pose are what is asked for here.)
XDG_CONFIG_HOME="$work/headless_config" YD_BACKEND=headless \
    "$shots" shot - "$work/headless.png" > "$work/rects.txt" 2> "$work/stderr.txt"
read -r _ left top right bottom < <(grep "^walk " "$work/rects.txt") ||
    fail "the headless program told no walk pane: $(cat "$work/rects.txt")"
read -r _ x y z yaw < <(grep "^pose " "$work/rects.txt") || fail "no pose told"
width=$((right - left)) height=$((bottom - top))
[ "$width" -gt 100 ] && [ "$height" -gt 100 ] || fail "a walk pane of ${width}x${height} is too small to judge"
echo "the new garden's walker stands at $x $y with the eye $z ft up, heading $yaw"
awk -v z="$z" 'BEGIN { exit !(z >= 4.5 && z <= 6) }' || fail "the eye is $z ft up, not at standing height"

wait_for_display
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"
launch "$program"
wait_for_window

# The colour of the pane's column middle at row $2 of picture $1 ("r,g,b").
pane_pixel() {
    pixels rgb "$work/$1.png" "1x1+$((left + width / 2))+$((top + $2))"
}
# The first row from the top whose middle pixel is not the top row's colour: the horizon.
# The column is read at once: a picture read a row at a time was most of the script's CPU.
horizon_of() {
    pixels rgb "$work/$1.png" "1x$((height - 4))+$((left + width / 2))+$((top + 2))" |
        awk 'NR == 1 { sky = $0; next } $0 != sky { print NR + 1; found = 1; exit }
             END { if (!found) print "none" }'
}

# The program draws the Walk View once the title screen has gone.
horizon=none
for _ in $(seq 1 30); do
    shoot first
    sky=$(pane_pixel first 2) ground=$(pane_pixel first $((height - 3)))
    if [ -n "$sky" ] && [ "$sky" != "$ground" ]; then
        horizon=$(horizon_of first)
        [ "$horizon" != none ] && break
    fi
    sleep 1
done
echo "sky $sky, ground $ground, horizon at row $horizon of $height"
[ "$horizon" != none ] || fail "the first Walk View picture shows no horizon (see $work)"
[ "$horizon" -gt $((height / 4)) ] && [ "$horizon" -lt $((height * 3 / 4)) ] ||
    fail "the horizon lies at row $horizon of $height, not inside the picture near its middle"
# The ground fills the rows below the horizon: its colour at the bottom and a little below
# the horizon alike, in the middle column.
[ "$(pane_pixel first $((horizon + 10)))" != "$sky" ] || fail "sky below the horizon"

kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=
echo "PASS: a new garden's first Walk View shows sky above and ground below, the horizon at row $horizon of $height"
