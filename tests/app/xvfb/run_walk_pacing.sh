#!/usr/bin/env bash
# Walking by the clock in the planted sample garden, on the Xvfb display that xvfb-run
# started, as a user would:
#   A one-second press of the navigation bar's forward button walks the walker between 3
#   and 10 feet (a pace and a second at a person's pace); File > Save keeps the place, which
#   the headless program then reads from the file.
#   Walk > Record, a walk (forward, then a turn), Walk > Play: the Walk View changes several
#   times while it plays (the picture moves, at the movie's frame rate), and a key stops it:
#   the view then stays as it is.
# Usage: run_walk_pacing.sh <program> <yd_walk_view_shots> <planted.rur> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 shots=$2 sample=$3 work=$4
rm -rf "$work" && mkdir -p "$work/config" "$work/headless_config"
source "$(dirname "$0")/xvfb_steps.sh"
[ -f "$sample" ] || fail "no planted sample at $sample"
program_alone "$program" "$work/program"
cp "$sample" "$work/planted.rur"

# Where the panes lie and where the walker stands, as the headless program tells.
# $1: the garden file; $2: the name for its picture and rectangles.
headless() {
    # The file keeps no tools palette: the orientation pane is not shown, which the tool
    # counts as a failure; the walk pane and the pose are what is asked for here.
    XDG_CONFIG_HOME="$work/headless_config" YD_BACKEND=headless \
        "$shots" shot "$1" "$work/$2.png" > "$work/$2.txt" 2>> "$work/stderr.txt"
    grep -q "^walk " "$work/$2.txt" || fail "the headless program did not show the Walk View of $1: $(cat "$work/$2.txt")"
}
headless "$work/planted.rur" start
read -r _ x0 y0 z0 yaw0 < <(grep "^pose " "$work/start.txt") || fail "no pose told: $(cat "$work/start.txt")"
read -r _ walk_left walk_top walk_right walk_bottom < <(grep "^walk " "$work/start.txt") || fail "no walk pane"
read -r _ bar_left bar_top bar_right bar_bottom < <(grep "^bar " "$work/start.txt") || fail "no bar"
walk="$((walk_right - walk_left))x$((walk_bottom - walk_top))+${walk_left}+${walk_top}"
# The bar's fourteen cells share its width; forward is the seventh, turn right the tenth.
cell=$(((bar_right - bar_left) / 14))
button_x() { echo $((bar_left + cell * $1 + cell / 2)); }
bar_y=$(((bar_top + bar_bottom) / 2))

wait_for_display
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"
launch "$program" "$work/planted.rur"
wait_for_window
end_splash

# Holds button $1 of the bar for $2 seconds.
hold() {
    xdotool mousemove --window "$wid" "$(button_x "$1")" "$bar_y"
    sleep 0.3
    xdotool mousedown 1
    sleep "$2"
    xdotool mouseup 1
    sleep 0.5
}
# A click on the cross hair (the still zone) brings the Walk View to the front.
xdotool mousemove --window "$wid" $(((walk_left + walk_right) / 2)) $(((walk_top + walk_bottom) / 2)) click 1
sleep 0.5
shoot before
hold 6 1
shoot walked

# --- How far: saved, then read back.
before_save=$(stat -c %Y.%s "$work/planted.rur")
for _ in 1 2 3; do
    focus_window
    menu f s
    for _ in $(seq 1 20); do
        sleep 0.5
        [ "$(stat -c %Y.%s "$work/planted.rur")" != "$before_save" ] && break
    done
    [ "$(stat -c %Y.%s "$work/planted.rur")" != "$before_save" ] && break
done
[ "$(stat -c %Y.%s "$work/planted.rur")" != "$before_save" ] || fail "File > Save did not write the garden"
sleep 1
headless "$work/planted.rur" saved
read -r _ x1 y1 z1 yaw1 < <(grep "^pose " "$work/saved.txt") || fail "no pose told after the walk"
feet=$(awk -v a="$x0" -v b="$y0" -v c="$x1" -v d="$y1" 'BEGIN { printf "%.2f", sqrt((c - a) ^ 2 + (d - b) ^ 2) }')
echo "a one-second press of forward walked $feet ft (from $x0 $y0 to $x1 $y1)"
awk -v f="$feet" 'BEGIN { exit !(f >= 3 && f <= 10) }' ||
    fail "a one-second press of forward walked $feet ft, not 3 to 10"
[ "$z1" = "$z0" ] && [ "$yaw1" = "$yaw0" ] || fail "walking forward changed the height or the heading"

# --- Record a walk, then play it.
focus_window
menu k e
sleep 0.5
hold 6 1
hold 9 1.5
hold 6 1
focus_window
menu k a
# While it plays, the view changes again and again.
changes=0
previous="$work/walked.png"
for n in $(seq 1 30); do
    import -window "$wid" "$work/play$n.png" 2>/dev/null || continue
    diff=$(compare -metric AE "$work/play$n.png[$walk]" "$previous[$walk]" null: 2>&1)
    if [ "$diff" != "0" ]; then
        changes=$((changes + 1))
        previous="$work/play$n.png"
    fi
    [ "$changes" -ge 5 ] && break
    sleep 0.2
done
echo "while playing, the Walk View changed $changes times"
[ "$changes" -ge 5 ] || fail "Play did not show a moving picture ($changes changes, see $work)"
# A key stops it: afterwards the view keeps still.
xdotool key Escape
sleep 1
stopped=0
for _ in $(seq 1 10); do
    import -window "$wid" "$work/stop_a.png" 2>/dev/null
    sleep 0.6
    import -window "$wid" "$work/stop_b.png" 2>/dev/null
    diff=$(compare -metric AE "$work/stop_a.png[$walk]" "$work/stop_b.png[$walk]" null: 2>&1)
    [ "$diff" = "0" ] && { stopped=1; break; }
    xdotool key Escape
done
[ "$stopped" = 1 ] || fail "a key did not stop Play (see $work)"
kill -0 "$pid" 2>/dev/null || fail "the program ended"

focus_window
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=
echo "PASS: a one-second press walks $feet ft; Play shows a moving picture and a key stops it"
