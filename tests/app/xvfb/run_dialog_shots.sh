#!/usr/bin/env bash
# Photographs the alert, the save prompt and the progress window on the Xvfb display that
# xvfb-run started, compares each golden area with its picture in tests/data/, and answers
# the windows through X: Return, Escape, and a click on the progress window's Cancel.
# Usage: run_dialog_shots.sh <dialog_shots program> <golden folder> <work folder>
#
# The pictures are those of the headless tests; when the look changes on purpose they are
# rewritten with
#     YD_UPDATE_GOLDEN=1 ctest --test-dir build/<yours> -R Golden
# and this test then checks that the real screen shows the same pixels.
set -u
program=$1 goldens=$2 work=$3
rm -rf "$work" && mkdir -p "$work/config"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"

source "$(dirname "$0")/xvfb_steps.sh"

# The display xvfb-run chose may not answer yet on a loaded machine; a start it refuses is
# made again once it does.
wait_for_display
launch "$program"
wait_for_window

# Waits for a line of the program's output that starts with $1.
wait_for_line() {
    for _ in $(seq 1 300); do
        grep -q "^$1" "$work/stdout.txt" && return 0
        kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for \"$1\""
        sleep 0.1
    done
    fail "the program never printed \"$1\""
}

# Compares every golden area of the stage with its picture; the screen may lag behind the
# program by a present, so a differing screen is photographed again for a while.
check_areas() {
    local stage=$1 tries left diff
    for tries in $(seq 1 30); do
        import -window "$wid" "$work/$stage.png" 2>/dev/null || { sleep 0.1; continue; }
        left=0
        while read -r _ _ file x y w h; do
            diff=$(compare -metric AE "$work/$stage.png[${w}x${h}+${x}+${y}]" "$goldens/$file" null: 2>&1)
            if [ "$diff" != "0" ]; then
                left=1
                last="$file differs in $diff pixels"
                convert "$work/$stage.png[${w}x${h}+${x}+${y}]" "$work/$file.png" 2>/dev/null
            fi
        done < <(grep "^area $stage " "$work/stdout.txt")
        [ "$left" = 0 ] && return 0
        sleep 0.1
    done
    fail "$stage: $last (screen in $work)"
}

expect_answer() {
    wait_for_line "answer $1 "
    grep -qx "answer $1 $2" "$work/stdout.txt" || fail "$1: $(grep "^answer $1 " "$work/stdout.txt"), expected $2"
}

focus_window

wait_for_line "ready alert"
[ "$(grep -c '^area alert ' "$work/stdout.txt")" = 3 ] || fail "alert: the program listed no golden areas"
check_areas alert
xdotool key Return
expect_answer alert 1

wait_for_line "ready save"
check_areas save
xdotool key Escape
expect_answer save 3

wait_for_line "ready progress"
check_areas progress
read -r _ _ x y < <(grep "^press progress " "$work/stdout.txt")
xdotool mousemove --window "$wid" "$x" "$y" click 1
expect_answer progress -2

wait_for_exit
echo "PASS: the alert, the save prompt and the progress window show their goldens and answer"
