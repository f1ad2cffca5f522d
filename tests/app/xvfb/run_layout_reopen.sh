#!/usr/bin/env bash
# A tiled layout saved, closed and opened again on the Xvfb display that xvfb-run started,
# beside the side panel (a gallery set written by yd_side_panel_set beside the program): the
# sample garden opened from the command line, its windows tiled by Window > Tile Vertical,
# saved under a new name with File > Save As, the program closed and started again with that
# file. The garden's windows come back where they were saved: their captions and bottom
# edges show the same pixels right of the panel, not 204 pixels further right with the
# right-hand window pushed in over the other.
# Usage: run_layout_reopen.sh <program> <yd_side_panel_set> <sample garden> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 maker=$2 sample=$3 work=$4
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work/config" "$work/docs" "$work/program"

source "$here/xvfb_steps.sh"
source "$here/design_steps.sh"

program_alone "$program" "$work/program"
"$maker" "$work/program" > "$work/maker.txt" 2>&1 || fail "the gallery set was not written: $(cat "$work/maker.txt")"
cp "$sample" "$work/docs/first.rur" || fail "no sample garden"

# The MDI client right of the panel, above the status line: the windows' caption row at its
# top and their frames' bottom edges at its foot (below the scroll bars, whose thumbs show
# where each view looks: a reopened Top View takes its first look in the tiled window).
captions=1076x22+204+42
bottoms=1076x4+204+776
panel=204x740+0+40
mdi_grey='r > 0.49 && r < 0.52 && g > 0.49 && g < 0.52 && b > 0.49 && b < 0.52'

# Shoots picture $1 until it stays the same for two seconds (the garden drawn).
settle() {
    shoot "$1"
    cp "$work/$1.png" "$work/$1_prev.png"
    for _ in $(seq 1 20); do
        sleep 1
        shoot "$1"
        [ "$(differ "$1_prev" "$1" 1280x800+0+0)" = 0 ] && return 0
        cp "$work/$1.png" "$work/$1_prev.png"
    done
}

wait_for_display
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"
cd "$work/docs" || fail "no documents folder"
launch "$program" "$work/docs/first.rur"
wait_for_window
focus_window
settle opened
[ "$(count_in opened "$panel" "$mdi_grey")" -lt 2000 ] || fail "no side panel beside the garden"

menu w v
shoot_until_unlike tiled opened "$captions"
[ "$(differ opened tiled "$captions")" != 0 ] || fail "Window > Tile Vertical moved no window"
menu f a
type_into_dialog "$work/docs/tiled.rur"
for _ in $(seq 1 100); do
    [ -s "$work/docs/tiled.rur" ] && break
    sleep 0.1
done
[ -s "$work/docs/tiled.rur" ] || fail "File > Save As wrote no file"
# The captions now name the file saved.
settle saved
focus_window
xdotool key alt+F4
wait_for_exit

launch "$program" "$work/docs/tiled.rur"
wait_for_window
focus_window
settle reopened
for part in captions bottoms; do
    diff=$(differ saved reopened "${!part}")
    echo "pixels of the windows' $part that differ after reopening: $diff"
    [ "$diff" = 0 ] || fail "the reopened layout's $part differ from the saved one's (see $work)"
done
focus_window
xdotool key alt+F4
wait_for_exit
echo "PASS: a tiled layout saved, closed and reopened comes back at the same places"
