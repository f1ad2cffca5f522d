#!/usr/bin/env bash
# An untitled garden named by Save As saves in place from then on, on the Xvfb display that
# xvfb-run started, with the shipped galleries beside the program:
# - started with no file, the new garden is saved by File > Save As... as named.rur;
# - a plant dragged from the gallery into the middle of the Top View, then Ctrl+S: the file
#   is written again and no file dialog comes (it used to open Save As once more, and then
#   ask whether to replace the file just saved);
# - another plant, then File > Exit: the save prompt's Yes (Return) writes the file again,
#   still without a dialog, and the program ends.
# Usage: run_save_in_place.sh <program> <content folder> <work folder>
# Screenshots and the garden stay in the work folder.
set -u
program=$1 content=$2 work=$3
rm -rf "$work" && mkdir -p "$work/config" "$work/home" "$work/docs"
here=$(dirname "$0")
source "$here/xvfb_steps.sh"
program_with_set "$program" "$content" "$work/program"
source "$here/design_steps.sh"
garden="$work/docs/named.rur"

wait_for_display
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config" HOME="$work/home"
launch "$program"
wait_for_window

# The Plants gallery shows its icons beside the Top View (40 s at most on a loaded machine).
grid=190x525+0+60
for _ in $(seq 1 80); do
    shoot opened
    [ "$(convert "$work/opened.png[$grid]" -format %k info:)" -gt 4 ] && break
    sleep 0.5
done
[ "$(convert "$work/opened.png[$grid]" -format %k info:)" -gt 4 ] || fail "the Plants gallery never showed"

# Whether a file dialog is up and active now (no wait).
dialog_up() {
    [ "$(window_pixel $dialog_x $dialog_y)" = "$active_caption" ]
}

# Gives the program the command $2... until the garden's bytes differ from $1 (three times
# at most: keys can be lost on a loaded machine); fails when a file dialog comes instead, or
# when the garden never changes.
written_without_dialog() {
    local before=$1 now
    shift
    for _ in 1 2 3; do
        focus_window
        "$@"
        for _ in $(seq 1 60); do
            sleep 0.1
            if dialog_up; then
                shoot dialog
                xdotool key Escape
                fail "a file dialog came where the named garden should have been saved in place"
            fi
            now=$(md5sum < "$garden" 2>/dev/null)
            [ -n "$now" ] && [ "$now" != "$before" ] && return 0
        done
    done
    fail "the garden was not written again"
}

# The first gallery entry, dropped at ($drop_x, $drop_y) in the Top View's pane.
drag_from="47 87"
plan_pane=780x280+430+90
drop_x=$((430 + 780 / 2)) drop_y=$((90 + 280 / 2))

# File > Save As... names the new garden.
focus_window
menu f a
type_into_dialog "$garden"
for _ in $(seq 1 300); do
    [ -s "$garden" ] && break
    sleep 0.1
done
[ -s "$garden" ] || fail "Save As wrote no garden"
for _ in $(seq 1 50); do
    [ "$(xdotool getwindowname "$wid")" = "Yardora Plantwright - named.rur" ] && break
    sleep 0.1
done
[ "$(xdotool getwindowname "$wid")" = "Yardora Plantwright - named.rur" ] ||
    fail "the frame reads \"$(xdotool getwindowname "$wid")\" after Save As"
echo "PASS: Save As named the untitled garden"

# A change, then Ctrl+S.
saved=$(md5sum < "$garden")
drag_entry_to_plan
[ "$(differ before_drop dropped "$plan_pane")" != 0 ] || fail "the plant dropped in the Top View did not show"
written_without_dialog "$saved" xdotool key ctrl+s
echo "PASS: Ctrl+S saved the named garden in place, without a dialog"

# Another change, then the quit prompt's Yes.
saved=$(md5sum < "$garden")
drop_x=$((drop_x + 120))
drag_entry_to_plan
[ "$(differ before_drop dropped "$plan_pane")" != 0 ] || fail "the second plant did not show"
focus_window
menu f x
sleep 1
shoot prompt
written_without_dialog "$saved" xdotool key Return
wait_for_exit
echo "PASS: the quit prompt's Yes saved the named garden in place, and the program ended"
