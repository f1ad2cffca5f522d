#!/usr/bin/env bash
# The program's frame and its real window on the Xvfb display that xvfb-run started. The
# frame fills the window (no desktop shows beside it); the window carries the frame's title,
# the document's name in it, and the program's icon. The window made smaller and then larger
# again: each time the frame fills it, and the Walk View's navigation bar and walk pane are
# in view and equal what the program shows on the headless backend after the same resizes.
# Usage: run_host_window.sh <yardowri> <yd_walk_view_shots> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 shots=$2 work=$3
rm -rf "$work" && mkdir -p "$work/config" "$work/headless_config"

source "$(dirname "$0")/xvfb_steps.sh"
program_alone "$program" "$work/program"

# Smaller, smaller again, then larger than the first.
sizes=(1000 640 760 520 1280 800)
"$shots" write "$work/garden.rur" > "$work/stdout.txt" 2> "$work/stderr.txt" || fail "the garden was not written"
XDG_CONFIG_HOME="$work/headless_config" YD_BACKEND=headless \
    "$shots" shot "$work/garden.rur" "$work/headless.png" "${sizes[@]}" > "$work/rects.txt" 2> "$work/stderr.txt" ||
    fail "the headless program did not show the Walk View: $(cat "$work/rects.txt")"

# "<name> left top right bottom" as ImageMagick's crop geometry.
crop_of() {
    local left top right bottom
    read -r _ left top right bottom < <(grep "^$1 " "$work/rects.txt") || fail "no $1 rectangle"
    echo "$((right - left))x$((bottom - top))+${left}+${top}"
}
# Pixels of crop $3 that differ between pictures $1 and $2.
differing() {
    pixels differ "$1" "$2" "$3"
}
desktop='r > 0.22 && r < 0.235 && g > 0.385 && g < 0.4 && b > 0.435 && b < 0.445'  # 3A6470

# Waits until the window's picture equals the headless one ($1) in the walk pane and the
# navigation bar (rectangles named with suffix $2), keeping it as $3.png.
wait_for_walk_view() {
    local walk bar diff=""
    walk=$(crop_of "walk$2") bar=$(crop_of "bar$2")
    for _ in $(seq 1 100); do
        import -window "$wid" "$work/$3.png" 2>/dev/null
        diff=$(differing "$work/$3.png" "$1" "$bar")
        [ "$diff" = "0" ] && diff=$(differing "$work/$3.png" "$1" "$walk")
        [ "$diff" = "0" ] && break
        kill -0 "$pid" 2>/dev/null || fail "the program ended before showing the Walk View"
        sleep 0.1
    done
    [ "$diff" = "0" ] || fail "$3: the navigation bar or walk pane differs from the headless one in $diff pixels (see $work)"
    [ "$(convert "$work/$3.png[$bar]" -format %k info:)" -gt 3 ] || fail "$3: the navigation bar shows no buttons"
    [ "$(count "$3" "$desktop")" = "0" ] || fail "$3: the desktop shows beside the frame"
}

wait_for_display
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"
launch "$program" "$work/garden.rur"
wait_for_window
wait_for_walk_view "$work/headless.png" "" first

# The frame's title, with the document's name, and the program's own icon.
caption=$(sed -n 's/^caption //p' "$work/rects.txt")
case "$caption" in *garden*) ;; *) fail "the frame's caption \"$caption\" does not name the document" ;; esac
title=""
for _ in $(seq 1 50); do
    title=$(xdotool getwindowname "$wid" 2>/dev/null)
    [ "$title" = "$caption" ] && break
    sleep 0.1
done
[ "$title" = "$caption" ] || fail "the window is titled \"$title\", the frame \"$caption\""
xprop -id "$wid" _NET_WM_ICON | grep -q "Icon (32 x 32)" || fail "the window has no 32 x 32 icon"

# The pointer rests on the caption: over the walk pane, windows moving under it would count
# as a move there, which walks.
xdotool mousemove --window "$wid" 300 10
set -- "${sizes[@]}"
while [ $# -ge 2 ]; do
    xdotool windowsize --sync "$wid" "$1" "$2"
    for _ in $(seq 1 50); do
        [ "$(xdotool getwindowgeometry "$wid" 2>/dev/null | sed -n 's/.*Geometry: //p')" = "$1x$2" ] && break
        sleep 0.1
    done
    wait_for_walk_view "$work/headless-$1x$2.png" "-$1x$2" "resized-$1x$2"
    shift 2
done

focus_window
xdotool key alt+F4
wait_for_exit
echo "PASS: host window"
