#!/usr/bin/env bash
# Runs the program on the Xvfb display that xvfb-run started.
# Usage: run_app_xvfb.sh <mode> <yardowri> <frame reference> <xclose> <work folder>
#   alt_f4        the frame appears with its caption; Alt+F4 ends the program with 0
#   close_window  the frame appears; closing the SDL window ends the program with 0
#   missing_font  without VUD.FON the message is shown; OK ends the program with a
#                 failure status
#   alert_alt_f4  a file that cannot be loaded is reported; Alt+F4 on the alert brings
#                 the frame back, and Alt+F4 on the frame ends the program with 0
#   resize        the SDL window made 900 x 600, then 1280 x 800 again: the screen and the
#                 maximised frame follow, caption, buttons and menu bar across the window
#   small_display on an 800 x 600 display the window fits the display and the frame fills it
#   splash        the title screen shows our picture centred; a click ends it, the frame
#                 follows with its status line, which shows its help under the pointer
#   splash_wait   untouched, the title screen ends by itself and the frame appears
set -u
mode=$1 program=$2 reference=$3 xclose=$4 work=$5
rm -rf "$work" && mkdir -p "$work/config"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"

source "$(dirname "$0")/xvfb_steps.sh"
program_alone "$program" "$work/program"

# Waits until the program's window shows the reference frame, maximised, on a screen of
# $1 x $2 (1280 x 800 when not given): the caption with "Yardora Plantwright - Untitled" and
# its buttons, and the menu bar, across the whole window.
wait_for_frame() {
    local width=${1:-1280} height=${2:-800}
    "$reference" "$work/reference.png" "$width" "$height" --maximised > "$work/rect.txt" ||
        fail "reference not drawn"
    read -r left top right bottom < "$work/rect.txt"
    # The top border, caption, menu bar and the frame's sides down to the client area,
    # where the document's own windows begin.
    local ctop
    read -r _ _ ctop _ < <(sed -n 2p "$work/rect.txt")
    local crop="$((right - left))x$((ctop - top))+${left}+${top}"
    for _ in $(seq 1 50); do
        import -window "$wid" "$work/screen.png" 2>/dev/null
        diff=$(compare -metric AE "$work/screen.png[$crop]" "$work/reference.png[$crop]" null: 2>&1)
        [ "$diff" = "0" ] && return 0
        sleep 0.1
    done
    fail "the frame's caption differs from the reference in $diff pixels (see $work)"
}

# Waits until the window is $1 x $2 pixels.
wait_for_size() {
    local geometry
    for _ in $(seq 1 50); do
        geometry=$(xdotool getwindowgeometry "$wid" 2>/dev/null | sed -n 's/.*Geometry: //p')
        [ "$geometry" = "$1x$2" ] && return 0
        sleep 0.1
    done
    fail "the window is $geometry, not $1x$2"
}

# Waits until the screen shows a dialog's face (button face grey) at the point $1 $2.
wait_for_dialog_at() {
    local colour
    for _ in $(seq 1 100); do
        colour=$(window_pixel "$1" "$2")
        [ "$colour" = "srgb(192,192,192)" ] && return 0
        kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for the dialog"
        sleep 0.1
    done
    fail "no dialog shown at $1 $2 (the screen there is $colour; see $work)"
}

case "$mode" in
alt_f4)
    launch "$program"
    wait_for_window
    wait_for_frame
    focus_window
    xdotool key alt+F4
    wait_for_exit
    ;;
close_window)
    launch "$program"
    wait_for_window
    wait_for_frame
    "$xclose" "$wid" || fail "could not ask the window to close"
    wait_for_exit
    ;;
missing_font)
    mkdir -p "$work/bin"
    cp "$program" "$work/bin/yardowri"
    launch "$work/bin/yardowri"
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
    focus_window
    xdotool key Return
    wait_for_exit nonzero
    ;;
alert_alt_f4)
    printf 'Not a garden at all\n' > "$work/notes.txt"
    launch "$program" "$work/notes.txt"
    wait_for_window
    wait_for_dialog_at 640 300
    focus_window
    xdotool key alt+F4
    wait_for_frame
    xdotool key alt+F4
    wait_for_exit
    ;;
resize)
    launch "$program"
    wait_for_window
    wait_for_frame
    xdotool windowsize --sync "$wid" 900 600
    wait_for_size 900 600
    wait_for_frame 900 600
    xdotool windowsize --sync "$wid" 1280 800
    wait_for_size 1280 800
    wait_for_frame 1280 800
    focus_window
    xdotool key alt+F4
    wait_for_exit
    ;;
small_display)
    launch "$program"
    wait_for_window
    wait_for_size 800 600
    wait_for_frame 800 600
    focus_window
    xdotool key alt+F4
    wait_for_exit
    ;;
splash)
    launch "$program"
    keep_splash=1 wait_for_window
    # Centred on the 1280 x 800 screen with one pixel of border: the picture at 440, 280.
    picture="$(dirname "$0")/../../../content/splash/304.bmp"
    for _ in $(seq 1 50); do
        import -window "$wid" "$work/splash.png" 2>/dev/null
        diff=$(compare -metric AE "$work/splash.png[400x240+440+280]" "$picture" null: 2>&1)
        [ "$diff" = "0" ] && break
        sleep 0.1
    done
    [ "$diff" = "0" ] || fail "the title screen differs from its picture in $diff pixels (see $work)"
    xdotool mousemove --window "$wid" 640 400 click 1
    wait_for_frame
    # The status line runs along the frame's client bottom; its text box, pointed at,
    # shows the line's own help as the headless test's golden picture does
    # (tests/framework/dialog_goldens.h: StatusTextArea, 240 x 14 at 3, 3 of the line).
    read -r _ cleft _ _ cbottom < <(sed -n 2p "$work/rect.txt")
    x=$((cleft + 3)) y=$((cbottom - 20 + 3))
    golden="$(dirname "$0")/../../data/status_text.ppm"
    xdotool mousemove --window "$wid" $((x + 60)) $((y + 5))
    for _ in $(seq 1 50); do
        import -window "$wid" "$work/status.png" 2>/dev/null
        diff=$(compare -metric AE "$work/status.png[240x14+$x+$y]" "$golden" null: 2>&1)
        [ "$diff" = "0" ] && break
        sleep 0.1
    done
    if [ "$diff" != "0" ]; then
        convert "$work/status.png[240x14+$x+$y]" "$work/status_text.png" 2>/dev/null
        fail "the status line's text box differs from its golden in $diff pixels (see $work)"
    fi
    focus_window
    xdotool key alt+F4
    wait_for_exit
    ;;
splash_wait)
    launch "$program"
    keep_splash=1 wait_for_window
    sleep 5
    wait_for_frame
    focus_window
    xdotool key alt+F4
    wait_for_exit
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
echo "PASS: $mode"
