#!/usr/bin/env bash
# The sample garden in the program on the Xvfb display that xvfb-run started, opened as the
# README says (its path on the command line): the placed windows show the garden (the Walk
# View's textured lawn and walls bring many more colours, the plan window's outlines more
# dark pixels, than the same windows of an untitled document show). File > Open then
# Cancel leaves the garden as it was. The same file opened through File > Open from an
# untitled start shows as it does from the command line (the same sky over the same
# garden). Alt+F4 ends the program with 0 every time.
# Usage: run_garden_road.sh <program> <sample garden> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 sample=$2 work=$3
rm -rf "$work" && mkdir -p "$work/config"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"

source "$(dirname "$0")/xvfb_steps.sh"
program_alone "$program" "$work/program"

wait_for_display

pixel() { window_pixel "$1" "$2"; }

# The file dialog opens centred on the screen; its caption, active, crosses this point.
dialog_x=640 dialog_y=239
active_caption="srgb(47,95,143)"

wait_for_dialog() {
    for _ in $(seq 1 100); do
        [ "$(pixel $dialog_x $dialog_y)" = "$active_caption" ] && return 0
        sleep 0.1
    done
    fail "no file dialog came up"
}

# The frame and its windows in picture $1, above the frame's status line (its memory gauge
# moves): 800x570 from the frame's left edge, found on its caption.
frame_rect() {
    local x
    x=$(convert "$work/$1.png" -crop 1280x1+0+30 +repage txt:- | grep -m1 "$active_caption" | cut -d, -f1)
    echo "800x570+$((${x:-4} - 4))+22"
}

# Shoots picture $1 until it shows the garden (20 s at most): a loaded machine can hold a
# half-drawn picture still while the garden is read.
shoot_garden() {
    for _ in $(seq 1 20); do
        shoot "$1"
        eval "${1}_colours=\$(convert \"\$work/$1.png\" -format %k info:)"
        eval "${1}_dark=\$(count_in $1 \"\$sample_plan_rect\" \"\$dark\")"
        [ "$(eval echo "\$${1}_colours")" -gt $((untitled_colours + 20)) ] &&
            [ "$(eval echo "\$${1}_dark")" -gt $((untitled_dark + sample_mark_ink)) ] && return 0
        sleep 1
    done
}

cp "$sample" "$work/GARDEN.RUR" || fail "no sample garden at $sample"

# --- An untitled document, then the sample in the same windows.
launch "$program"
wait_for_window
shoot untitled
untitled_colours=$(convert "$work/untitled.png" -format %k info:)
untitled_dark=$(count_in untitled "$sample_plan_rect" "$dark")
focus_window
xdotool key alt+F4
wait_for_exit

launch "$program" "$work/GARDEN.RUR"
wait_for_window
# The pointer rests where no ruler marks it, the same for every picture.
xdotool mousemove --window "$wid" 5 5
shoot_garden garden
echo "colours: garden $garden_colours, untitled $untitled_colours; dark: garden $garden_dark, untitled $untitled_dark"
[ "$garden_colours" -gt $((untitled_colours + 20)) ] || fail "the Walk View shows no garden"
[ "$garden_dark" -gt $((untitled_dark + sample_mark_ink)) ] || fail "the plan window does not show the garden's walker"

# --- File > Open, then Cancel: the garden stays, windows, pictures and caption.
focus_window
menu f o
wait_for_dialog
xdotool key Escape
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "the program ended with the cancelled Open"
shoot cancelled
kept=$(differ garden cancelled "$(frame_rect garden)")
echo "pixels unlike the garden after a cancelled Open: $kept"
[ "$kept" = 0 ] || fail "a cancelled Open did not leave the garden as it was ($kept pixels differ)"
focus_window
xdotool key alt+F4
wait_for_exit

# --- The same file through File > Open from an untitled start: the same garden under the
# same sky as from the command line.
launch "$program"
wait_for_window
focus_window
menu f o
wait_for_dialog
xdotool type --delay 20 "$work/GARDEN.RUR"
xdotool key Return
xdotool mousemove --window "$wid" 5 5
shoot_garden opened
like=$(differ garden opened "$(frame_rect garden)")
echo "pixels unlike the command line's garden when opened by File > Open: $like"
[ "$like" = 0 ] || fail "File > Open shows the garden unlike the command line ($like pixels differ)"
focus_window
xdotool key alt+F4
wait_for_exit
echo "PASS: garden road"
