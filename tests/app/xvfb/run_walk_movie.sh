#!/usr/bin/env bash
# A recorded walk exports at the pace it was walked, on the Xvfb display that xvfb-run
# started, with the shipped set beside the program as a release build leaves it:
#   the planted sample garden opened; Walk > Record; the mouse button held ten seconds above
#   the Walk View's cross hair (the walker goes forward all the while); Walk > Stop;
#   File > Export > Video for Windows... with the options as they are (10 frames a second):
#   ffprobe reads a movie of about ten seconds (8 to 13), however many frames a second the
#   Walk View drew while it was recorded.
# Usage: run_walk_movie.sh <program> <yd_walk_view_shots> <planted.rur> <content folder> <work folder>
# Screenshots and the movie stay in the work folder.
set -u
program=$1 shots=$2 sample=$3 content=$4 work=$5
rm -rf "$work" && mkdir -p "$work/config" "$work/headless_config" "$work/docs"
docs="$work/docs"

source "$(dirname "$0")/xvfb_steps.sh"
program_with_set "$program" "$content" "$work/program"
cp "$sample" "$docs/PLANTED.RUR" || fail "no planted sample at $sample"

walk_pane_rect "$shots" "$docs/PLANTED.RUR"

wait_for_display
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"
launch "$program" "$docs/PLANTED.RUR"
wait_for_window
end_splash
wait_for_garden

# A click on the cross hair (the still zone) brings the Walk View to the front; Walk >
# Record; ten seconds held a quarter of the pane above it; Walk > Stop. On a loaded machine
# keys and presses can be lost: when the movie is empty, all of it is done again (three
# times at most), into a new file.
record_and_export() {
    xdotool mousemove --window "$wid" $cx $cy click 1
    sleep 0.5
    focus_window
    menu k e
    sleep 0.5
    xdotool mousemove --window "$wid" $cx $((walk_top + (walk_bottom - walk_top) / 4))
    sleep 0.3
    xdotool mousedown 1
    sleep 10
    xdotool mouseup 1
    sleep 0.5
    focus_window
    menu k p
    sleep 0.5
    export_item v
    options_up 287 211
    xdotool key Return
    type_into_dialog "$1"
    wait_for_file "$1"
}

seconds=0 frames=0
for attempt in 1 2 3; do
    movie="$docs/walk$attempt.AVI"
    record_and_export "$movie"
    read_movie "$movie" "try $attempt" 10/1
    [ -n "$frames" ] && [ "$frames" -ge 2 ] && break
done
[ -n "$frames" ] && [ "$frames" -ge 2 ] || fail "the AVI holds ${frames:-no} frames: the walk was not recorded"
seconds=$(awk -v f="$frames" 'BEGIN { printf "%.1f", f / 10 }')
echo "ten seconds walked made a movie of $seconds s ($frames frames at 10 a second)"
awk -v s="$seconds" 'BEGIN { exit !(s >= 8 && s <= 13) }' ||
    fail "ten seconds walked made a movie of $seconds s, not about ten"

focus_window
xdotool key alt+F4
# The recorded walk changed the garden: its save prompt is answered No.
sleep 2
kill -0 "$pid" 2>/dev/null && xdotool key n
wait_for_exit
echo "PASS: ten seconds walked and recorded export as a movie of $seconds s"
