#!/usr/bin/env bash
# A garden's Walk View on the Xvfb display that xvfb-run started. The reference garden is
# written by the scene document to a .rur; the program, started as the README says with
# that file, shows it in the Walk View. The walk pane, the navigation bar and the
# orientation pane's lettered cube on the real screen equal what the program shows of the
# same file on the headless backend; a button held above the cross hair walks forward and
# the view changes; Window > Walk hides the window and shows it again.
# Usage: run_walk_view.sh <yardowri> <yd_walk_view_shots> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 shots=$2 work=$3
rm -rf "$work" && mkdir -p "$work/config" "$work/headless_config"

source "$(dirname "$0")/xvfb_steps.sh"
program_alone "$program" "$work/program"

"$shots" write "$work/garden.rur" > "$work/stdout.txt" 2> "$work/stderr.txt" || fail "the garden was not written"
XDG_CONFIG_HOME="$work/headless_config" YD_BACKEND=headless \
    "$shots" shot "$work/garden.rur" "$work/headless.png" > "$work/rects.txt" 2> "$work/stderr.txt" ||
    fail "the headless program did not show the Walk View: $(cat "$work/rects.txt")"

# "<name> left top right bottom" as ImageMagick's crop geometry.
crop_of() {
    local left top right bottom
    read -r _ left top right bottom < <(grep "^$1 " "$work/rects.txt") || fail "no $1 rectangle"
    echo "$((right - left))x$((bottom - top))+${left}+${top}"
}
walk=$(crop_of walk) bar=$(crop_of bar) cube=$(crop_of cube)
read -r _ walk_left walk_top walk_right walk_bottom < <(grep "^walk " "$work/rects.txt")

# Under load the display may not answer yet when the script starts; SDL would then fall
# back to its offscreen driver.
for _ in $(seq 1 100); do
    xdotool getdisplaygeometry > /dev/null 2>&1 && break
    sleep 0.1
done

export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"
launch "$program" "$work/garden.rur"
wait_for_window

# Pixels of crop $2 of picture $1 that differ from the headless screen's.
differing() {
    pixels differ "$1" "$work/headless.png" "$2"
}
# Colours in crop $2 of picture $1.
colours() {
    convert "$1[$2]" -format "%k" info: 2>/dev/null
}

# The first screenshot once the walk pane equals the headless one (the program draws it
# after the title screen has gone).
diff=""
for _ in $(seq 1 100); do
    import -window "$wid" "$work/first.png" 2>/dev/null
    diff=$(differing "$work/first.png" "$walk")
    [ "$diff" = "0" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended before showing the Walk View"
    sleep 0.1
done
[ "$diff" = "0" ] || fail "the walk pane differs from the headless one in $diff pixels (see $work)"
for part in bar cube; do
    diff=$(differing "$work/first.png" "${!part}")
    [ "$diff" = "0" ] || fail "the $part differs from the headless one in $diff pixels (see $work)"
done
# Not blank: the garden has many colours, the bar its icons, the cube its faces and letters.
[ "$(colours "$work/first.png" "$walk")" -gt 50 ] || fail "the walk pane shows no garden"
[ "$(colours "$work/first.png" "$bar")" -gt 3 ] || fail "the navigation bar shows no buttons"
# The cube is drawn in outline: black edges and letters on the pane's grey.
[ "$(colours "$work/first.png" "$cube")" -ge 2 ] || fail "the orientation pane shows no cube"

# The house stands a few steps ahead: the walk ends up at its wall, which fills the view.
# A click on the cross hair (the middle zone, which moves nothing) brings the Walk View to
# the front; then the button held a quarter of the pane above it, in the walk zone.
xdotool mousemove --window "$wid" $(((walk_left + walk_right) / 2)) $(((walk_top + walk_bottom) / 2)) click 1
sleep 0.5
xdotool mousemove --window "$wid" $(((walk_left + walk_right) / 2)) $((walk_top + (walk_bottom - walk_top) / 4))
sleep 0.2
xdotool mousedown 1
sleep 1
xdotool mouseup 1
diff=0
for _ in $(seq 1 50); do
    import -window "$wid" "$work/walked.png" 2>/dev/null
    diff=$(differing "$work/walked.png" "$walk")
    [ "$diff" != "0" ] && break
    sleep 0.1
done
[ "$diff" != "0" ] || fail "holding the button above the cross hair did not change the view"

# Window > Walk hides the Walk View: its place shows the frame's empty grey; Window > Walk
# again shows it as it was.
focus_window
shoot walked
# On a loaded machine the program can stand still between a command and its redraw long
# enough for `shoot` to take two alike pictures of the state before: each picture is taken
# again until it shows the change, for ten seconds at most.
menu w w
for _ in $(seq 1 20); do
    shoot hidden
    [ "$(colours "$work/hidden.png" "$walk")" -le 3 ] && break
    sleep 0.5
done
[ "$(colours "$work/hidden.png" "$walk")" -le 3 ] || fail "Window > Walk did not hide the Walk View"
menu w w
for _ in $(seq 1 20); do
    shoot shown
    diff=$(compare -metric AE "$work/shown.png[$walk]" "$work/walked.png[$walk]" null: 2>&1)
    [ "$diff" = "0" ] && break
    sleep 0.5
done
[ "$diff" = "0" ] || fail "Window > Walk did not show the Walk View again as it was ($diff pixels differ)"

kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=
echo "PASS: the Walk View shows the garden as the headless program does, walks forward, and hides and shows again by the Window menu"
