#!/usr/bin/env bash
# A damaged gallery chosen in the side panel on the Xvfb display that xvfb-run started: the
# gallery set written by yd_side_panel_set beside the program, its second 3-D gallery
# (TREES.AMB) emptied to 0 bytes, and the sample garden opened from the command line.
# Choosing "Trees" in the panel's selector shows an alert; once it is answered the panel
# shows the Plants gallery as before (not the MDI client's grey), and Window > Gallery still
# hides the panel and brings it back.
# Usage: run_damaged_gallery.sh <program> <yd_side_panel_set> <sample garden> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 maker=$2 sample=$3 work=$4
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work/config" "$work/docs" "$work/program"

source "$here/xvfb_steps.sh"
source "$here/design_steps.sh"

program_alone "$program" "$work/program"
"$maker" "$work/program" > "$work/maker.txt" 2>&1 || fail "the gallery set was not written: $(cat "$work/maker.txt")"
[ -f "$work/program/3GALLERY/TREES.AMB" ] || fail "no second 3-D gallery in the set"
: > "$work/program/3GALLERY/TREES.AMB"
cp "$sample" "$work/docs/garden.rur" || fail "no sample garden"

panel=204x740+0+40
grid=190x500+0+60
title=180x16+4+42
mdi_grey='r > 0.49 && r < 0.52 && g > 0.49 && g < 0.52 && b > 0.49 && b < 0.52'

wait_for_display
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"
cd "$work/docs" || fail "no documents folder"
launch "$program" "$work/docs/garden.rur"
wait_for_window
focus_window
for _ in $(seq 1 40); do
    shoot opened
    [ "$(convert "$work/opened.png[$grid]" -format %k info:)" -gt 60 ] && break
    sleep 0.5
done
sleep 1
shoot opened
[ "$(count_in opened "$panel" "$mdi_grey")" -lt 2000 ] || fail "no side panel beside the garden"

# The selector's list drops below its strip: "Plants", then "Trees".
xdotool mousemove --window "$wid" 100 48 click 1
sleep 1
shoot selector
[ "$(differ opened selector 120x40+0+60)" != 0 ] || fail "the selector's list did not open"
xdotool mousemove --window "$wid" 60 87 click 1
seen=0
for _ in $(seq 1 100); do
    [ "$(window_pixel 640 255)" = "$active_caption" ] && seen=1 && break
    sleep 0.1
done
[ "$seen" = 1 ] || fail "no alert for the empty gallery"
shoot alert
focus_window
xdotool key Return
shoot_until_like after opened "$grid"
[ "$(count_in after "$panel" "$mdi_grey")" -lt 2000 ] || fail "the panel is gone after the empty gallery"
[ "$(differ opened after "$grid")" = 0 ] || fail "the panel does not show the gallery shown before"
[ "$(differ opened after "$title")" = 0 ] || fail "the selector does not name the gallery shown before"
echo "PASS: an empty gallery chosen in the panel leaves the panel with the gallery before"

menu w g
shoot_until_unlike hidden after "$panel"
[ "$(count_in hidden "$panel" "$mdi_grey")" -gt 100000 ] || fail "Window > Gallery did not hide the panel"
menu w g
shoot_until_like shown after "$grid"
[ "$(differ after shown "$grid")" = 0 ] || fail "a second Window > Gallery did not bring the panel back"
echo "PASS: Window > Gallery still hides the panel and brings it back"

# The panel has the keys since its selector was clicked, and Alt+F4 would close the active
# window, the panel: the program is left by its menu.
focus_window
menu f x
sleep 1
xdotool key n
wait_for_exit
