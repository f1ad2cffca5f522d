#!/usr/bin/env bash
# Escape from a menu, then a shortcut, on the Xvfb display that xvfb-run started: the sample
# garden opened from the command line, everything in its Top View selected (Edit > Select
# All) and deleted with the Delete key, so that the Walk View shows the garden gone. Then the
# Edit menu opened with Alt+E and closed with one Escape, and Ctrl+Z at once: the deletion is
# undone and the Walk View shows the garden as before. (A menu bar left holding the keys
# after the Escape would swallow the Ctrl+Z.)
# Usage: run_menu_escape.sh <program> <sample garden> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 sample=$2 work=$3
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work/config"

source "$here/xvfb_steps.sh"
source "$here/design_steps.sh"
program_alone "$program" "$work/program"
cp "$sample" "$work/garden.rur" || fail "no sample garden at $sample"

# The sample places the Walk View's pane here on the screen.
walk_pane=580x220+324+354
# Below the menu bar's first titles, where the Edit menu drops.
menus=400x300+0+40

wait_for_display
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"
launch "$program" "$work/garden.rur"
wait_for_window
focus_window
shoot_settled before
[ "$(convert "$work/before.png[$walk_pane]" -format %k info:)" -gt 20 ] || fail "the Walk View shows no garden"

menu e s
sleep 1
focus_window
xdotool key Delete
shoot_until_unlike deleted before "$walk_pane"
gone=$(differ before deleted "$walk_pane")
echo "pixels of the Walk View changed by the deletion: $gone"
[ "$gone" -gt 1000 ] || fail "Select All and Delete did not take the garden away"

xdotool key alt+e
sleep 1
shoot menu_open
[ "$(differ deleted menu_open "$menus")" != 0 ] || fail "Alt+E opened no menu"
xdotool key Escape
sleep 0.5
shoot menu_closed
[ "$(differ deleted menu_closed "$menus")" = 0 ] || fail "one Escape did not close the Edit menu"
xdotool key ctrl+z
shoot_until_like undone before "$walk_pane"
[ "$(differ before undone "$walk_pane")" = 0 ] || fail "Ctrl+Z after Escape from a menu did not undo the deletion"
echo "PASS: Escape from a menu then Ctrl+Z undoes"

# The garden was changed and changed back; "No" to saving it if asked.
focus_window
xdotool key alt+F4
sleep 1
xdotool key n
wait_for_exit
