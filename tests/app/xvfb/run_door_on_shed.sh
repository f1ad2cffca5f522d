#!/usr/bin/env bash
# A door put on the sample garden's shed, on the Xvfb display that xvfb-run started, as a
# designer would: the program, in a folder of its own with the shipped set of content/ beside
# it, opens a copy of the sample garden whose walker stands at the origin facing the shed.
# - The Walk View's surface mode, clicked on the shed's front wall, opens the Surface Editor
#   and brings the 2-D galleries forward; the selector's third entry is the Doors gallery.
# - Its "Plain door" (the first entry, a green door) pressed and dragged onto the editor's
#   wall, released above the wall's middle: the door stands on the wall's bottom edge where
#   it was let go along the wall. The editor's Return: the Walk View shows the door's green
#   inside the shed's wall, where there was none before.
# - File > Save As door.rur, the program closed, and door.rur opened: the Walk View shows the
#   green door on the shed again.
# Usage: run_door_on_shed.sh <program> <content folder> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 content=$2 work=$3
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work/config" "$work/docs" "$work/home"
sample="$content/samples/garden.rur"

source "$here/xvfb_steps.sh"
source "$here/design_steps.sh"
program_with_set "$program" "$content" "$work/program"
cp "$sample" "$work/docs/garden.rur" || fail "no sample garden at $sample"

# The walker moved to the origin, facing the shed (the observer record's x and y cleared),
# as the Surface Editor's script has it.
walker_at_origin "$work/docs/garden.rur" "$work/docs/shed.rur"

# The frame fills the 1280 x 800 screen; the side panel is the column x 0..203, and the
# garden's windows open where the sample saved them (the Walk View's left edge at x 324).
panel=204x740+0+40
grid=190x500+0+60
walk_title="600 345"
surface_mode="384 583"
shed_wall="660 470"
return_button="359 167"
plan_pane=475x207+413+103
walk_pane=580x220+324+354
# The selector strip and its list's third entry, the first icon of the grid.
selector="100 48"
doors_entry="60 105"
first_icon="46 88"
first_icon_rect=50x50+21+63
# On the editor's wall, right of its window.
drop_x=696 drop_y=215
# The shed's front wall in the Walk View seen from the origin, above the grass, with the Walk
# View's left edge at x 324; the garden opened again from its file may put its windows
# elsewhere, and the wall is found from where its Walk View's sky begins.
sky_colour="77,216,255"
# The rectangle of the shed's front wall in picture $1: 250x75 at 166 pixels right of the
# Walk View's left edge (the first pixel of its sky on row 360), 66 below the sky's row.
shed_rect() {
    local left
    left=$(convert "$work/$1.png" -crop 1280x1+0+360 +repage txt:- | grep -m1 "($sky_colour)" | cut -d, -f1)
    [ -n "$left" ] || fail "$1: no Walk View's sky"
    echo "250x75+$((left + 166))+420"
}
# The plain door's green (40, 86, 60), as the editor draws it and as the Walk View shades it
# (darker, about 18, 39, 27): green well above red and blue.
door='g > 0.1 && g < 0.6 && g > r * 1.4 && g > b * 1.2 && r < 0.35'

# The shed's wall as the Surface Editor draws it (208, 192, 160).
wall='abs(r - 0.816) < 0.02 && abs(g - 0.753) < 0.02 && abs(b - 0.627) < 0.02'
# "left right bottom" of the pixels $3 in crop $2 of picture $1 (crop coordinates).
extent() {
    box_in "$1" "$2" "$3" |
        sed -n 's/^\([0-9]*\)x\([0-9]*\)+\([0-9]*\)+\([0-9]*\)$/\3 \1 \4 \2/p' |
        awk '{ print $1, $1 + $2 - 1, $3 + $4 - 1 }'
}

# Starts the program on the garden $1 and waits until the Walk View shows the garden and the
# panel its icons; the settled picture is $2.
open_garden() {
    export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config" HOME="$work/home"
    cd "$work/docs" || fail "no documents folder"
    launch "$program" "$1"
    wait_for_window
    focus_window
    for _ in $(seq 1 40); do
        shoot "$2"
        [ "$(convert "$work/$2.png[$grid]" -format %k info:)" -gt 60 ] &&
            [ "$(convert "$work/$2.png[$walk_pane]" -format %k info:)" -gt 20 ] && break
        sleep 0.5
    done
    sleep 1
    shoot "$2"
}

wait_for_display
open_garden "$work/docs/shed.rur" opened
before_green=$(count_in opened "$(shed_rect opened)" "$door")
echo "door green on the shed before: $before_green"

# --- The shed's front wall in the Surface Editor, from the Walk View's surface mode.
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $walk_title click 1
sleep 0.5
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $surface_mode click 1
sleep 0.5
shoot walk_ready
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $shed_wall click 1
shoot_until_unlike surface walk_ready "$panel"
[ "$(differ walk_ready surface "$panel")" != 0 ] || fail "opening the wall did not bring the 2-D gallery forward"
sleep 1
shoot surface
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $selector click 1
sleep 1
shoot selector
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $doors_entry click 1
shoot_until_unlike doors surface "$grid"
sleep 1
shoot doors
[ "$(differ surface doors "$grid")" != 0 ] || fail "choosing Doors 2-D Gallery did not change the panel"
# The sample's tools palette stands over the panel's left column, where the first entry is:
# its close box puts it away. A palette that stands elsewhere is left alone.
palette_close="81 66"
palette_column=60x400+20+120
if [ "$(count_in doors "$first_icon_rect" "$door")" -gt 20 ]; then
    cp "$work/doors.png" "$work/doors_shown.png"
else
    # shellcheck disable=SC2086
    xdotool mousemove --window "$wid" $palette_close click 1
    shoot_until_unlike doors_shown doors "$palette_column"
    [ "$(differ doors doors_shown "$palette_column")" != 0 ] || fail "the tools palette's close box did not put it away"
    sleep 1
    shoot doors_shown
fi
[ "$(count_in doors_shown "$first_icon_rect" "$door")" -gt 20 ] || fail "the Doors gallery's first entry is not the green plain door"

# --- The plain door pressed and dragged onto the wall in the editor, let go there. A drag
# whose press was lost leaves the editor as it was and is tried again (three times at most).
for try in 1 2 3; do
    [ "$try" = 1 ] || echo "note: the drag left the editor as it was; tried again ($try)"
    # shellcheck disable=SC2086
    xdotool mousemove --window "$wid" $first_icon
    sleep 0.3
    xdotool mousedown 1
    sleep 0.3
    for step in 1 2 3 4 5 6 7 8; do
        xdotool mousemove --window "$wid" $((46 + (drop_x - 46) * step / 8)) $((88 + (drop_y - 88) * step / 8))
        sleep 0.1
    done
    sleep 0.3
    xdotool mouseup 1
    shoot_until_unlike dropped doors_shown "$plan_pane"
    [ "$(differ doors_shown dropped "$plan_pane")" != 0 ] && break
done
sleep 1
shoot dropped
[ "$(count_in dropped "$plan_pane" "$door")" -gt 100 ] || fail "the editor shows no green door on the wall"
# Let go above the wall's middle, the door stands on the wall's bottom edge, its middle
# where it was let go along the wall (a grid step's snap aside).
read -r _ _ wall_bottom < <(extent dropped "$plan_pane" "$wall")
read -r door_left door_right door_bottom < <(extent dropped "$plan_pane" "$door")
plan_left=$(echo "$plan_pane" | cut -d+ -f2)
echo "in the editor: the wall's bottom row $wall_bottom, the door's $door_bottom, its columns $door_left..$door_right"
[ -n "$wall_bottom" ] && [ -n "$door_bottom" ] || fail "the editor's wall or door could not be measured"
[ "$door_bottom" -ge $((wall_bottom - 3)) ] && [ "$door_bottom" -le "$wall_bottom" ] ||
    fail "the door does not stand on the wall's bottom edge in the editor"
door_middle=$((plan_left + (door_left + door_right) / 2))
[ "$door_middle" -ge $((drop_x - 8)) ] && [ "$door_middle" -le $((drop_x + 8)) ] ||
    fail "the door's middle ($door_middle) is not where it was let go ($drop_x)"

# --- Return: the Top View back, and the Walk View shows the green door on the shed's wall.
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $return_button click 1
shoot_until_unlike returned dropped "$plan_pane"
[ "$(differ dropped returned "$plan_pane")" != 0 ] || fail "Return did not give the Top View back"
sleep 1
shoot returned
after_green=$(count_in returned "$(shed_rect returned)" "$door")
echo "door green on the shed after the drop: $after_green"
[ "$after_green" -gt $((before_green + 500)) ] || fail "the Walk View does not show the door on the shed"
echo "PASS: the plain door dragged onto the shed's wall in the Surface Editor shows on the shed in the Walk View"

# --- File > Save As door.rur (the save writes a temporary file beside it and renames it at
# the end), the program closed, the garden opened again. The menus are the frame's: a click
# on the Walk View's title takes the keyboard from the gallery, which has it since the drag.
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $walk_title click 1
sleep 0.5
focus_window
menu f a
type_into_dialog "$work/docs/door.rur"
for _ in $(seq 1 100); do
    [ -s "$work/docs/door.rur" ] && break
    sleep 0.2
done
[ -s "$work/docs/door.rur" ] || fail "Save As wrote no door.rur"
sleep 1
focus_window
xdotool key alt+F4
wait_for_exit
python3 - "$work/docs/door.rur" <<'PYTHON' || fail "the saved garden is not a garden file"
import sys
data = open(sys.argv[1], "rb").read()
sys.exit(0 if data[:4] == b"FORM" and b"VPRF" in data else "no FORM with an observer")
PYTHON

open_garden "$work/docs/door.rur" reopened
echo "the reopened garden's shed: $(shed_rect reopened)"
reopened_green=$(count_in reopened "$(shed_rect reopened)" "$door")
echo "door green on the shed after reopening: $reopened_green"
[ "$reopened_green" -gt $((before_green + 500)) ] || fail "the reopened garden does not show the door on the shed"
echo "PASS: saved and opened again, the garden shows the door on the shed"

focus_window
xdotool key alt+F4
sleep 1
xdotool key n
wait_for_exit
echo "PASS: a door from the Doors gallery on the shed's wall, shown in the Walk View, saved and opened again"
