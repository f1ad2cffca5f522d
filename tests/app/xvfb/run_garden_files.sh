#!/usr/bin/env bash
# The user's road through the sample garden on the Xvfb display that xvfb-run started, all
# of it through the menus by keys and the file dialogs typed into:
#   File > Open the sample: the plan window shows the garden's walker and the Walk View
#   the garden (against the untitled document's pictures); File > Save As c.rur. After
#   every Save As the menu bar is the one the sample opened with.
#   File > Open the sample again, its walker moved to the origin; a bed in front of the
#   walker, dragged in the plan window, moves in both views; Edit > Undo gives both panes
#   back their first pixels; Save As
#   a.rur, whose 'ROOT' chunk equals c.rur's (the world is the same; the windows' places
#   are not). Open a.rur, Save As b.rur: b.rur equals a.rur byte for byte.
#   Opening a text file shows an alert (why it cannot be loaded) and leaves the garden on
#   the screen as it was.
# Usage: run_garden_files.sh <program> <sample garden> <work folder>
# Screenshots and the saved designs stay in the work folder.
set -u
program=$1 sample=$2 work=$3
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work/config" "$work/docs"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"
docs="$work/docs"

source "$here/xvfb_steps.sh"
program_alone "$program" "$work/program"
source "$here/design_steps.sh"

wait_for_display

# Shoots picture $1 until it matches picture $2 in every rectangle that follows, for twenty
# seconds at most; the caller compares once more and reports. On a loaded machine the program
# can stand still between a command and its redraw long enough for `shoot` to take two alike
# pictures of the state before.
shoot_until_like() {
    local name=$1 like=$2 rect alike
    shift 2
    for _ in $(seq 1 20); do
        shoot "$name"
        alike=1
        for rect in "$@"; do
            [ "$(differ "$like" "$name" "$rect")" = 0 ] || alike=0
        done
        [ "$alike" = 1 ] && return 0
        sleep 1
    done
}

open_design() {
    dialog_from_menu f o
    type_into_dialog "$1"
}

# Save As $1; waits until the file is whole (the save writes a temporary file beside it and
# renames it at the end), up to 30 s: a sanitised build shares the machine with the rest
# of the tests.
save_as() {
    dialog_from_menu f a
    type_into_dialog "$1"
    for _ in $(seq 1 300); do
        [ -s "$1" ] && break
        sleep 0.1
    done
    [ -s "$1" ] || fail "Save As wrote no $1"
    shoot "saved_$(basename "$1" .rur)"
    # The menu bar reads as when the sample opened: File Edit Walk Design Window Help, one
    # "Window" menu (the frame's own window list stays off it while it lists two windows).
    bar=$(differ garden "saved_$(basename "$1" .rur)" 790x14+118+46)
    [ "$bar" = 0 ] || fail "the menu bar changed with Save As $(basename "$1") ($bar pixels differ)"
    ls "$docs" | grep -qi '\.tmp$' && fail "a temporary file stayed behind: $(ls "$docs")"
}

cp "$sample" "$docs/garden.rur" || fail "no sample garden at $sample"
printf 'Some notes about the garden.\n' > "$docs/notes.txt"

launch "$program"
wait_for_window
focus_window
shoot untitled

# --- Open the sample: both windows show the garden. Save As c.rur.
open_design "$docs/garden.rur"
untitled_colours=$(convert "$work/untitled.png" -format %k info:)
# A loaded machine can hold a half-drawn picture still while the garden is read: shot again
# (20 s at most) until the garden's colours show.
for _ in $(seq 1 20); do
    shoot garden
    garden_colours=$(convert "$work/garden.png" -format %k info:)
    [ "$garden_colours" -gt $((untitled_colours + 20)) ] && break
    sleep 1
done
untitled_dark=$(count_in untitled "$sample_plan_rect" "$dark")
garden_dark=$(count_in garden "$sample_plan_rect" "$dark")
echo "colours: garden $garden_colours, untitled $untitled_colours; dark: garden $garden_dark, untitled $untitled_dark"
[ "$garden_colours" -gt $((untitled_colours + 20)) ] || fail "the Walk View shows no garden"
[ "$garden_dark" -gt $((untitled_dark + sample_mark_ink)) ] || fail "the plan window does not show the garden's walker"
save_as "$docs/c.rur"

# --- The sample again, its walker moved from the garden's edge to the origin and its home
# point to the beds; a bed dragged, then undone.
move_home "$docs/garden.rur" "$docs/origin.rur" walker
open_design "$docs/origin.rur"
shoot garden_again
# The sample places the Top plan window's pane (right of its tool column) and the Walk
# View's pane here on the screen.
plan_pane=475x207+413+103
walk_pane=580x220+324+354
# The walker stands at the origin looking north, and the plan window opens on the home point,
# with the bed ahead and to the right of the walker (the one in the plot at (25', 25')) in
# sight. Shot until two pictures in a row agree: the garden is drawn.
shoot before_drag
for _ in $(seq 1 20); do
    sleep 1
    shoot settled
    [ "$(differ before_drag settled "$plan_pane")" = 0 ] && [ "$(differ before_drag settled "$walk_pane")" = 0 ] && break
    cp "$work/settled.png" "$work/before_drag.png"
done
xdotool mousemove --window "$wid" 580 205 mousedown 1
sleep 0.3
for step in "565 210" "535 220" "505 230"; do
    # shellcheck disable=SC2086
    xdotool mousemove --window "$wid" $step
    sleep 0.3
done
xdotool mouseup 1
shoot dragged
plan_moved=$(differ before_drag dragged "$plan_pane")
walk_moved=$(differ before_drag dragged "$walk_pane")
echo "pixels changed by the drag: plan $plan_moved, walk $walk_moved"
[ "$plan_moved" -gt 200 ] || fail "the bed did not move in the plan window"
[ "$walk_moved" -gt 100 ] || fail "the bed did not move in the Walk View"

menu e u
sleep 0.5
# A click on bare ground lets the selection go: its handles are no part of the first picture.
xdotool mousemove --window "$wid" 635 290 click 1
shoot_until_like undone before_drag "$plan_pane" "$walk_pane"
plan_back=$(differ before_drag undone "$plan_pane")
walk_back=$(differ before_drag undone "$walk_pane")
echo "pixels unlike the first after Undo: plan $plan_back, walk $walk_back"
[ "$plan_back" = 0 ] || fail "Undo did not give the plan window its first pixels"
[ "$walk_back" = 0 ] || fail "Undo did not give the Walk View its first pixels"

save_as "$docs/a.rur"
python3 "$here/design_chunk.py" "$docs/c.rur" ROOT "$work/c_root" || fail "c.rur holds no world"
python3 "$here/design_chunk.py" "$docs/a.rur" ROOT "$work/a_root" || fail "a.rur holds no world"
cmp "$work/c_root" "$work/a_root" || fail "the world saved after the undone drag differs from the sample's"

# --- a.rur opened and saved again is the same file.
open_design "$docs/a.rur"
shoot reopened
save_as "$docs/b.rur"
cmp "$docs/a.rur" "$docs/b.rur" || fail "b.rur differs from the a.rur it was opened from"

# --- A text file: an alert that says why, and the garden stays as it was.
# The pointer rests over the Walk View, where the plan window's rulers mark no place of it.
xdotool mousemove --window "$wid" 640 400
shoot before_text
open_design "$docs/notes.txt"
shoot text_alert
# The alert stands centred on the screen, lower than the file dialog did.
[ "$(convert "$work/text_alert.png" -format "%[pixel:p{640,255}]" info:)" = "$active_caption" ] ||
    fail "no alert for the text file"
xdotool mousemove --window "$wid" 640 400
xdotool key Return
# The frame and its windows, above the status line (its memory gauge moves): the frame
# fills the screen, whatever file was opened or refused.
frame_rect() {
    echo "1280x760+0+0"
}
for _ in $(seq 1 20); do
    shoot after_text
    [ "$(differ before_text after_text "$(frame_rect before_text)")" = 0 ] && break
    sleep 1
done
after_text=$(differ before_text after_text "$(frame_rect before_text)")
echo "pixels unlike the garden before the text file: $after_text"
[ "$after_text" = 0 ] || fail "the text file did not leave the garden as it was"

xdotool key alt+F4
wait_for_exit
echo "PASS: garden files"
