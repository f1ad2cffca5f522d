#!/usr/bin/env bash
# The sample garden's Design window on the Xvfb display that xvfb-run started, tried as a
# new user would: the sample opened as the README says (its path on the command line)
# shows a "Top View" Design window with the walker (at the sample's home point) near the foot
# of the plan pane and the garden north of him, with the tool bar, rulers and hide-tools
# button around it; a click on the tool bar's Front button
# turns it to the "Front View"; a click on the hide-tools button folds the tool column.
# At each step the Design window on the real screen equals what the program shows of the
# same file on the headless backend (yd_design_shots), caption and all.
# Usage: run_design_window.sh <program> <yd_design_shots> <sample garden> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 shots=$2 sample=$3 work=$4
rm -rf "$work" && mkdir -p "$work/config" "$work/headless_config"

source "$(dirname "$0")/xvfb_steps.sh"
program_alone "$program" "$work/program"

cp "$sample" "$work/GARDEN.RUR" || fail "no sample garden at $sample"

XDG_CONFIG_HOME="$work/headless_config" YD_BACKEND=headless \
    "$shots" "$work/GARDEN.RUR" "$work/headless" > "$work/rects.txt" 2> "$work/headless_stderr.txt" ||
    fail "the headless program did not go through the Design window: $(cat "$work/rects.txt" "$work/headless_stderr.txt")"

# "<name> left top right bottom" of the headless program as ImageMagick's crop geometry.
crop_of() {
    local left top right bottom
    read -r _ left top right bottom < <(grep "^$1 " "$work/rects.txt") || fail "no $1 rectangle"
    echo "$((right - left))x$((bottom - top))+${left}+${top}"
}
# The middle of rectangle $1, as "x y".
middle_of() {
    local left top right bottom
    read -r _ left top right bottom < <(grep "^$1 " "$work/rects.txt") || fail "no $1 rectangle"
    echo "$(((left + right) / 2)) $(((top + bottom) / 2))"
}
width_of() {
    local left right
    read -r _ left _ right _ < <(grep "^$1 " "$work/rects.txt") || fail "no $1 rectangle"
    echo "$((right - left))"
}
title_of() {
    sed -n "s/^title-$1 //p" "$work/rects.txt"
}

[ "$(title_of top)" = "Top View" ] || fail "the sample opens in \"$(title_of top)\", not the Top View"
[ "$(title_of front)" = "Front View" ] || fail "the Front button gave \"$(title_of front)\""
[ "$(width_of host-top)" -gt 0 ] || fail "the tool column shows no width before it is hidden"
[ "$(width_of host-hidden)" = 0 ] || fail "the hidden tool column still takes $(width_of host-hidden) pixels"

wait_for_display
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"
launch "$program" "$work/GARDEN.RUR"
wait_for_window

# Pixels of crop $2 of screenshot $1 unlike the headless picture of stage $3.
differing() {
    pixels differ "$work/$1.png" "$work/headless-$3.png" "$2"
}
# Takes screenshots (20 s at most) until the Design window equals the headless one of
# stage $1; a loaded machine may show a half-drawn picture for a while.
shoot_stage() {
    local crop diff=""
    crop=$(crop_of "window-$1")
    for _ in $(seq 1 40); do
        timeout 20 import -window "$wid" "$work/$1.png" 2>/dev/null
        diff=$(differing "$1" "$crop" "$1")
        [ "$diff" = "0" ] && return 0
        kill -0 "$pid" 2>/dev/null || fail "the program ended during the $1 step"
        sleep 0.5
    done
    fail "$1: the Design window differs from the headless one in $diff pixels (see $work)"
}
dark_in() {
    count_in "$1" "$2" "$dark"
}

# --- As it opens: the Top View showing the walker and the garden, with its parts around it.
# The pointer goes over the Front button, where the headless program's click leaves it.
read -r x y < <(middle_of front-top)
xdotool mousemove --window "$wid" "$x" "$y"
shoot_stage top
# The sample's home point is where its walker stands, at the garden's south edge: the view
# shows him near the plan pane's foot (inside its scroll bars) and the garden north of him.
read -r _ left _ right bottom < <(grep "^pane-top " "$work/rects.txt") || fail "no pane-top rectangle"
walker=$(dark_in top "$((right - left))x50+${left}+$((bottom - 66))")
outlines=$(dark_in top "$(crop_of pane-top)")
echo "dark pixels of the walker's mark near the Top View's foot: $walker of $outlines"
[ "$walker" -gt 60 ] || fail "the Top View does not show the walker near its foot ($walker dark pixels)"

# --- The Front button: the Front View, the garden seen from the front.
xdotool click 1
shoot_stage front
front=$(dark_in front "$(crop_of pane-front)")
echo "dark pixels of the outlines in the Front View: $front"
[ "$front" -gt 100 ] || fail "the Front View shows no outlines ($front dark pixels)"
changed=$(compare -metric AE "$work/top.png[$(crop_of pane-top)]" "$work/front.png[$(crop_of pane-top)]" null: 2>&1)
[ "$changed" != 0 ] || fail "the plan pane did not change with the Front button"

# --- The hide-tools button: the tool column folds and the plan pane widens.
read -r x y < <(middle_of hide-front)
xdotool mousemove --window "$wid" "$x" "$y" click 1
shoot_stage hidden
[ "$(width_of pane-hidden)" -gt "$(width_of pane-front)" ] ||
    fail "the plan pane did not widen when the tools were hidden"

focus_window
xdotool key alt+F4
wait_for_exit
echo "PASS: the sample's Design window opens in the Top View on the walker, turns to the Front View and folds its tools, as on the headless backend"
