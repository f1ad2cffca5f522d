#!/usr/bin/env bash
# A door on a shipped shed, put on through the Design window as the manual tells, on the Xvfb
# display that xvfb-run started: the program in a folder of its own with the shipped set of
# content/ beside it, the sample garden opened with its walker at the origin facing north.
# - The Garden shed of the Buildings gallery dragged into the Top View ahead of the walker
#   stands there as one object, a group, and shows in the Walk View.
# - The Surface tool on its front wall opens nothing, and the status line says what to do:
#   its text differs from the tool's own (screenshot refused.png).
# - Design > Ungroup, and the Surface tool on the same wall opens the Surface Editor on it,
#   bringing the 2-D galleries forward; the Doors gallery's plain door dragged onto the wall.
# - Return: the Top View and the Buildings gallery back, and the Walk View shows the door's
#   green on the shed where there was none.
# - Alt+F4 then asks whether to save the garden (the gallery stays), and No ends the program.
# Usage: run_group_shed_door.sh <program> <content folder> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 content=$2 work=$3
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work/config" "$work/home"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config" HOME="$work/home"
sample="$content/samples/garden.rur"

source "$here/xvfb_steps.sh"
source "$here/design_steps.sh"
program_with_set "$program" "$content" "$work/program"

# Where things stand on the screen: the side panel's selector and its lines (the Buildings
# gallery the third of the 3-D list, the Doors gallery the third of the 2-D list), the first
# two icons of its grid, the tools palette's select and Surface tools, the Surface Editor's
# Return button and the status line's text.
grid=190x500+0+60
selector="100 48"
third_entry="58 105"
first_icon="46 88"
second_icon="141 88"
select_tool="$((tools_x + 78)) 87"
surface_tool="$((tools_x + 53)) 156"
return_button="359 167"
status=800x14+4+782
# The shed dropped 3 ft east and 20 ft north of the walker (the Top View shows 0 ft at its
# pane's left edge, 10 ft at y 265, two inches a pixel); the wall's middle in the editor,
# which centres the face in its pane.
drop_x=431 drop_y=205
wall_middle_x=659 wall_middle_y=212
# Where the shed's outline lies in the Top View around the drop point, clear of the ruler and
# of the round bed east of it.
around_x=414 around_y=175
around_drop=50x60+$around_x+$around_y
# The plain door's green (40, 86, 60) as the Walk View shades it: green well above red and
# blue (the grass too: the count is compared with the same view before the door).
door='g > 0.1 && g < 0.6 && g > r * 1.4 && g > b * 1.2 && r < 0.35'

open_sample_at_origin

# --- The Buildings gallery, and its Garden shed dragged onto the Top View.
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $selector click 1
sleep 1
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $third_entry click 1
shoot_until_unlike buildings before "$grid"
sleep 1
shoot buildings
[ "$(differ before buildings "$grid")" != 0 ] || fail "choosing the Buildings gallery did not change the panel"
drag_from=$second_icon
drag_entry_to_plan
sleep 2
shoot dropped
[ "$(differ before_drop dropped "$plan_pane")" != 0 ] || fail "the Garden shed dragged onto the Top View did not land there"
[ "$(differ before_drop dropped "$walk_pane")" != 0 ] || fail "the Walk View does not show the shed dropped ahead of the walker"
# The shed's outline: its roof's with the roof's corner marks two pixels beyond it, and two
# pixels inside that the wall's, whose bottom edge is the front wall, seen from the walker.
shed=$(box_in dropped "$around_drop" "$dark")
echo "the shed's outline around the drop point: $shed"
read -r shed_w shed_h shed_x shed_y <<< "${shed//[x+]/ }"
[ "${shed_h:-0}" -gt 20 ] || fail "no shed outline around the drop point"
wall_edge="$((around_x + shed_x + shed_w - 14)) $((around_y + shed_y + shed_h - 5))"
echo "the front wall's edge: $wall_edge"

# --- The shed selected, then the Surface tool on its front wall: nothing opens, the status
# line explains.
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $select_tool click 1
sleep 0.5
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $drop_x $drop_y click 1
sleep 1
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $surface_tool click 1
sleep 0.5
# The tool's own text, over empty ground.
xdotool mousemove --window "$wid" 800 290
sleep 1
shoot tool_text
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $wall_edge click 1
sleep 2
shoot refused
# (The captions tell nothing here: the click in the Top View makes its caption the active one.)
[ "$(differ tool_text refused "$plan_pane")" -lt 500 ] || fail "the Surface tool opened an editor on the shed, a group"
[ "$(differ tool_text refused "$status")" != 0 ] || fail "the Surface tool on the shed, a group, passed in silence: the status line kept the tool's text"

# --- Design > Ungroup, and the Surface tool on the same wall: the Surface Editor.
focus_window
menu d u
sleep 1.5
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $wall_edge click 1
shoot_until_unlike surface refused "$grid"
sleep 1
shoot surface
[ "$(differ refused surface "$plan_pane")" -gt 5000 ] || fail "after Design > Ungroup the Surface tool did not open the shed's wall"
[ "$(differ refused surface "$grid")" != 0 ] || fail "opening the wall did not bring the 2-D galleries forward"

# --- The Doors gallery, and its plain door dragged onto the wall's middle. A drag whose press
# was lost leaves the editor as it was and is tried again (three times at most).
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $selector click 1
sleep 1
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $third_entry click 1
shoot_until_unlike doors surface "$grid"
sleep 1
shoot doors
[ "$(count_in doors 50x50+21+63 "$door")" -gt 20 ] || fail "the Doors gallery's first entry is not the green plain door"
for try in 1 2 3; do
    [ "$try" = 1 ] || echo "note: the drag left the editor as it was; tried again ($try)"
    # shellcheck disable=SC2086
    xdotool mousemove --window "$wid" $first_icon
    sleep 0.3
    xdotool mousedown 1
    sleep 0.3
    for step in 1 2 3 4 5 6 7 8; do
        xdotool mousemove --window "$wid" $((46 + (wall_middle_x - 46) * step / 8)) $((88 + (wall_middle_y - 88) * step / 8))
        sleep 0.1
    done
    sleep 0.3
    xdotool mouseup 1
    shoot_until_unlike door_on_wall doors "$plan_pane"
    [ "$(differ doors door_on_wall "$plan_pane")" != 0 ] && break
done
sleep 1
shoot door_on_wall
[ "$(count_in door_on_wall "$plan_pane" "$door")" -gt 100 ] || fail "the editor shows no green door on the wall"

# --- Return: the Top View and the Buildings gallery back; the Walk View shows the door.
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $return_button click 1
shoot_until_unlike returned door_on_wall "$plan_pane"
sleep 1
shoot returned
[ "$(differ door_on_wall returned "$plan_pane")" -gt 5000 ] || fail "Return did not give the Top View back"
[ "$(differ dropped returned "$grid")" = 0 ] || fail "Return did not bring the Buildings gallery back to the panel"
before_green=$(count_in dropped "$walk_pane" "$door")
after_green=$(count_in returned "$walk_pane" "$door")
echo "door green in the Walk View: $before_green before the door, $after_green after"
[ "$after_green" -gt $((before_green + 100)) ] || fail "the Walk View does not show the door on the shed"
echo "PASS: the plain door put on the Garden shed through the Design window shows in the Walk View"

# --- Alt+F4: the frame asks whether to save the changed garden; the gallery stays.
focus_window
xdotool key alt+F4
sleep 2
shoot asked
[ "$(differ returned asked "$grid")" = 0 ] || fail "Alt+F4 closed the gallery instead of the program"
[ "$(differ returned asked "$plan_pane")" != 0 ] || fail "Alt+F4 after Return asked nothing: the program goes on"
xdotool key n
wait_for_exit
echo "PASS: after the Surface Editor's Return, Alt+F4 ends the program"
