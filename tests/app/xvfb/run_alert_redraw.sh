#!/usr/bin/env bash
# What an alert raised by a failing export or print covered is drawn again as it was, on the
# Xvfb display that xvfb-run started. The program runs with a limit on the size of the files
# it writes (256 KB, the signal the limit sends ignored), so that neither a movie's first
# frame nor a printed page can be written, and with no CUPS printer (a stand-in lpstat names
# none), so that Print writes a PDF beside the garden:
#   - a walk recorded in the sample garden, then File > Export > Video for Windows...: the
#     alert "Error in saving file" shows in the middle of the movie; once it is dismissed,
#     the screen above the status line is the one before the export, pixel for pixel (the
#     inactive Top View's scroll bars had kept their enabled look until the alert uncovered
#     them greyed), and the Top View, scrolled so that the walk's start lies under the
#     alert, shows the walker's mark only where he stands (what the alert had covered
#     was drawn again with the walker at the movie's first frame, a second mark there);
#   - Ctrl+P with the Walk View in front: the alert "An error occurred while printing" shows
#     once the job is over; dismissed, the screen is the one before the print (the strips of
#     the Walk View that the Print dialog alone had covered kept the dialog's picture).
# Usage: run_alert_redraw.sh <program> <yd_walk_view_shots> <sample garden> <work folder>
# Screenshots (before, alert, after) stay in the work folder.
set -u
program=$1 shots=$2 sample=$3 work=$4
rm -rf "$work" && mkdir -p "$work/config" "$work/headless_config" "$work/docs" "$work/bin"
docs="$work/docs"
printf '#!/bin/sh\nexit 1\n' > "$work/bin/lpstat"
chmod +x "$work/bin/lpstat"

source "$(dirname "$0")/xvfb_steps.sh"
program_alone "$program" "$work/program"
cp "$sample" "$docs/GARDEN.RUR" || fail "no sample garden at $sample"

walk_pane_rect "$shots" "$docs/GARDEN.RUR"

wait_for_display
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config" PATH="$work/bin:$PATH"
# shellcheck disable=SC2016
launch bash -c 'trap "" XFSZ; ulimit -f 256 && exec "$0" "$@"' "$program" "$docs/GARDEN.RUR"
wait_for_window
wait_for_garden

# The program's empty background, where no window is (no side panel without the shipped set).
background='abs(r*255-128) < 1 && abs(g*255-128) < 1 && abs(b*255-128) < 1'

# The alerts open centred on the screen; their caption, active, crosses this point.
alert_x=640 alert_y=255
# Waits up to 20 s for the alert ($1 names it) and keeps it as $1.png; Return dismisses it,
# and once it is gone and the screen has settled, the screen is kept as after_$1.png.
alert_then_after() {
    local up=0
    for _ in $(seq 1 200); do
        if [ "$(window_pixel $alert_x $alert_y)" = "$active_caption" ]; then
            up=1
            break
        fi
        sleep 0.1
    done
    [ "$up" = 1 ] || { shoot "no_$1"; fail "$1: no alert came"; }
    shoot "$1"
    xdotool key Return
    for _ in $(seq 1 100); do
        [ "$(window_pixel $alert_x $alert_y)" != "$active_caption" ] && break
        sleep 0.1
    done
    shoot_settled "after_$1"
}

# The screen above the status line (whose progress box and help text follow the work and
# the pointer) must be the one before: $1 and $2 are the two pictures.
same_above_status() {
    local changed
    changed=$(differ "$1" "$2" 1280x776+0+0)
    echo "$2: $changed pixels differ from $1 above the status line"
    [ "$changed" = 0 ] || fail "$2: $changed pixels above the status line are not as before the alert"
}

# --- A recorded walk, exported to a movie that cannot be written. On a loaded machine keys
# can be lost: when the export's options do not come (nothing was recorded), all of it is
# done again, three times at most.
# Four steps of the Top View's right scroll arrow bring the walker's mark in under the
# alert that the failed movie will show.
for _ in 1 2 3 4; do
    xdotool mousemove --window "$wid" 880 317 click 1
    sleep 0.3
done
options=0
for _ in 1 2 3; do
    record_walk
    # The pointer rests on the empty background, away from every view. The Walk menu may
    # still be open (a busy program took the keys late): the picture before must not hold it.
    xdotool mousemove --window "$wid" 1100 700
    for _ in 1 2 3; do
        shoot_settled before_movie
        [ "$(count_in before_movie 1x1+120+140 "$background")" = 1 ] && break
        xdotool key Escape
    done
    export_item v
    # The options panel (287 x 211, centred) shows its active caption just above it.
    for _ in $(seq 1 50); do
        for dy in 4 8 12; do
            [ "$(window_pixel 640 $((400 - 211 / 2 - dy)))" = "$active_caption" ] && options=1
        done
        [ "$options" = 1 ] && break
        sleep 0.1
    done
    [ "$options" = 1 ] && break
    xdotool key Escape Escape Escape
    sleep 0.5
done
[ "$options" = 1 ] || fail "the export's options never came: the walk was not recorded"
xdotool key Return
type_into_dialog "$docs/walk.AVI"
alert_then_after movie
[ -e "$docs/walk.AVI" ] && fail "a movie was written past the limit"
same_above_status before_movie after_movie

# --- A print that cannot be written, the Walk View in front. The Print dialog (centred, its
# active caption across y = 221) takes Return as its OK once it is up.
shoot_settled before_print
focus_window
xdotool key ctrl+p
printing=0
for _ in $(seq 1 100); do
    [ "$(window_pixel 640 221)" = "$active_caption" ] && { printing=1; break; }
    sleep 0.1
done
[ "$printing" = 1 ] || { shoot no_print_dialog; fail "no Print dialog"; }
xdotool key Return
alert_then_after print
same_above_status before_print after_print

focus_window
xdotool key alt+F4
# The recorded walk changed the garden: its save prompt is answered No.
sleep 2
kill -0 "$pid" 2>/dev/null && xdotool key n
wait_for_exit
echo "PASS: after the movie's and the print's alerts the screen is as it was before them"
