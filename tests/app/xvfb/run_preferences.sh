#!/usr/bin/env bash
# The settings dialogs as a new user meets them, on the Xvfb display that xvfb-run started,
# with the sample garden open: Edit > Preferences... shows the general page and Edit >
# Environment... the Time And Environment Editor, each matching the golden pictures of the
# headless dialogs (tests/files/preferences_dialog_test.cpp); three clicks on Forward read
# "3 years from now"; Escape closes each dialog and the program ends with exit code 0.
# Usage: run_preferences.sh <program> <sample garden> <golden folder> <work folder>
set -u
program=$1 sample=$2 goldens=$3 work=$4
rm -rf "$work" && mkdir -p "$work/config"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"

source "$(dirname "$0")/xvfb_steps.sh"
program_alone "$program" "$work/program"

wait_for_display

cp "$sample" "$work/GARDEN.RUR" || fail "no sample garden at $sample"
launch "$program" "$work/GARDEN.RUR"
wait_for_window
xdotool mousemove --window "$wid" 5 5
shoot garden

# The dialog is 342 x 242, centred across the screen with its top at a third of its
# height (the client area; the caption sits above).
geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
screen_w=${geometry%x*} screen_h=${geometry#*x}
left=$((screen_w / 2 - 171)) top=$((screen_h / 3))

# Photographs the screen until the area of the dialog (x y w h, dialog coordinates) shows
# the golden $1, for ten seconds at most.
expect_golden() {
    local file=$1 x=$2 y=$3 w=$4 h=$5 diff=""
    for _ in $(seq 1 50); do
        timeout 20 import -window "$wid" "$work/shot.png" 2>/dev/null
        diff=$(compare -metric AE "$work/shot.png[${w}x${h}+$((left + x))+$((top + y))]" "$goldens/$file" null: 2>&1)
        [ "$diff" = 0 ] && return 0
        sleep 0.2
    done
    convert "$work/shot.png[${w}x${h}+$((left + x))+$((top + y))]" "$work/${file%.ppm}.png" 2>/dev/null
    fail "$file: the screen differs in $diff pixels (picture in $work)"
}

# --- Edit > Preferences...: the general page with "Save as Default".
focus_window
menu e f
expect_golden preferences_buttons.ppm 15 138 311 86
xdotool key Escape
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "the program ended with the dialog"

# --- Edit > Environment...: the Time And Environment Editor, the years at the present.
focus_window
menu e v
expect_golden preferences_env_buttons.ppm 15 190 311 34
expect_golden preferences_years.ppm 140 5 192 51
for _ in 1 2 3; do
    xdotool mousemove --window "$wid" $((left + 172)) $((top + 40)) click 1
    sleep 0.2
done
expect_golden preferences_years_3.ppm 148 5 154 22
xdotool key Escape
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "the program ended with the dialog"

focus_window
xdotool key alt+F4
wait_for_exit
echo "PASS: Edit > Preferences... and Edit > Environment... show their dialogs; Forward three times reads 3 years from now"
