#!/usr/bin/env bash
# Runs the program on the Xvfb display that xvfb-run started.
# Usage: run_app_xvfb.sh <mode> <yardowri> <frame reference> <xclose> <work folder>
#   alt_f4        the frame appears with its caption; Alt+F4 ends the program with 0
#   close_window  the frame appears; closing the SDL window ends the program with 0
#   missing_font  without VUD.FON the message is shown; OK ends the program with 0
set -u
mode=$1 program=$2 reference=$3 xclose=$4 work=$5
rm -rf "$work" && mkdir -p "$work/config"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"

source "$(dirname "$0")/xvfb_steps.sh"

# Waits until the screen shows the reference frame: borders, the caption with "Untitled",
# and the menu bar.
wait_for_frame() {
    "$reference" "$work/reference.png" 1280 800 > "$work/rect.txt" || fail "reference not drawn"
    read -r left top right bottom < "$work/rect.txt"
    # The top border, caption, menu bar and the frame's sides down to the client area.
    local crop="$((right - left))x50+${left}+${top}"
    for _ in $(seq 1 50); do
        import -window root "$work/screen.png" 2>/dev/null
        diff=$(compare -metric AE "$work/screen.png[$crop]" "$work/reference.png[$crop]" null: 2>&1)
        [ "$diff" = "0" ] && return 0
        sleep 0.1
    done
    fail "the frame's caption differs from the reference in $diff pixels (see $work)"
}

case "$mode" in
alt_f4)
    "$program" > "$work/stdout.txt" 2> "$work/stderr.txt" &
    pid=$!
    wait_for_window
    wait_for_frame
    xdotool windowfocus --sync "$wid"
    xdotool key alt+F4
    wait_for_exit
    ;;
close_window)
    "$program" > "$work/stdout.txt" 2> "$work/stderr.txt" &
    pid=$!
    wait_for_window
    wait_for_frame
    "$xclose" "$wid" || fail "could not ask the window to close"
    wait_for_exit
    ;;
missing_font)
    mkdir -p "$work/bin"
    cp "$program" "$work/bin/yardowri"
    "$work/bin/yardowri" > "$work/stdout.txt" 2> "$work/stderr.txt" &
    pid=$!
    wait_for_window
    expected=$'Sorry, the font file, VUD.FON, was not found.\nIt should be in the same directory as the executable.'
    for _ in $(seq 1 100); do
        grep -qF "Sorry, the font file, VUD.FON, was not found." "$work/stderr.txt" && break
        sleep 0.1
    done
    tr -d '\r' < "$work/stderr.txt" | grep -qzF "$expected" || fail "message not shown: $(cat "$work/stderr.txt")"
    sleep 0.3
    kill -0 "$pid" 2>/dev/null || fail "the program ended without waiting for the message to be read"
    import -window root "$work/screen.png" 2>/dev/null
    xdotool windowfocus --sync "$wid"
    xdotool key Return
    wait_for_exit
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
echo "PASS: $mode"
