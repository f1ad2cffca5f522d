#!/usr/bin/env bash
# A plant's age changed in Object Properties is a change to the garden, on the Xvfb display
# that xvfb-run started, as a new user would: the program, in a folder of its own with the
# shipped set of content/ beside it, opens a copy of content/samples/planted.rur.
# - The Plants gallery's first entry is dragged onto the Top View and the garden saved
#   (File > Save): nothing is left to save.
# - A right click on the new plant opens Object Properties on its plant page; the age typed
#   there ("12.00") and OK change only the plant.
# - File > Exit asks to save (the program stays until the question is answered); Yes saves
#   and the program ends. The file holds the plant at twelve years.
# - The garden opened again: Object Properties of the plant shows the age "12.00" as typed.
# Usage: run_plant_age.sh <program> <content folder> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 content=$2 work=$3
rm -rf "$work" && mkdir -p "$work/config" "$work/home"
here=$(dirname "$0")
source "$here/xvfb_steps.sh"
sample="$content/samples/planted.rur"
source "$here/design_steps.sh"

[ -f "$sample" ] || fail "no planted sample at $sample"
program_with_set "$program" "$content" "$work/program"
cp "$sample" "$work/garden.rur" || fail "the sample could not be copied"
garden="$work/garden.rur"

wait_for_display
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config" HOME="$work/home"
launch "$program" "$garden"
wait_for_window
focus_window

# As in run_planted_gallery.sh: the panel is the column x 0..203, the sample's windows open
# right of it; the drop point lies in the Top View left of the path.
grid=190x525+0+60
first_icon_centre="46 88"
plan_pane=475x207+617+103
walk_pane=580x220+528+354
drop_x=800 drop_y=280

for _ in $(seq 1 40); do
    shoot opened
    [ "$(convert "$work/opened.png[$grid]" -format %k info:)" -gt 60 ] &&
        [ "$(convert "$work/opened.png[$walk_pane]" -format %k info:)" -gt 20 ] && break
    sleep 0.5
done
sleep 1
# The tools palette may stand over the gallery's first entries: Window > Tools puts it away.
menu w t
sleep 1

# --- The first entry dragged onto the Top View (tried again when the press was lost).
drag_from=$first_icon_centre
drag_entry_to_plan
[ "$(differ before_drop dropped "$plan_pane")" != 0 ] || fail "the plant was not dropped on the Top View"
sleep 1

# --- Saved: the garden's file changes.
before_save=$(md5sum < "$garden")
# A click in the Top View's caption gives the garden's window the keys back from the gallery.
xdotool mousemove --window "$wid" 804 94 click 1
sleep 0.5
for _ in 1 2 3; do
    focus_window
    menu f s
    for _ in $(seq 1 20); do
        [ "$(md5sum < "$garden")" != "$before_save" ] && break
        sleep 0.5
    done
    [ "$(md5sum < "$garden")" != "$before_save" ] && break
done
[ "$(md5sum < "$garden")" != "$before_save" ] || fail "File > Save did not write the garden"
cp "$garden" "$work/saved_with_plant.rur"
echo "PASS: a plant dropped and the garden saved"

# The plant page of Object Properties is 210 x 230, centred on the screen; its age field lies
# at (125, 80)-(170, 100) of the page.
geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
screen_w=${geometry%x*} screen_h=${geometry#*x}
age_field="45x20+$((screen_w / 2 - 105 + 125))+$((screen_h / 2 - 115 + 80))"

# --- Object Properties: the age typed, selected as the dialog selects it on opening, OK.
shoot before_properties
xdotool mousemove --window "$wid" "$drop_x" "$drop_y" click 3
shoot_until_unlike properties before_properties "$age_field"
sleep 0.5
xdotool type --delay 50 "12.00"
xdotool key shift+Home
sleep 0.5
shoot typed
convert "$work/typed.png" -crop "$age_field" +repage "$work/age_typed.png"
xdotool key Return
sleep 1

# --- File > Exit asks to save: the program waits for the answer.
focus_window
menu f x
sleep 3
shoot asked
kill -0 "$pid" 2>/dev/null || fail "File > Exit ended the program without asking to save the plant's new age"
echo "PASS: File > Exit asks to save after the age changed in Object Properties"
xdotool key y
wait_for_exit

# The saved garden holds the plant at twelve years (its 'PLNT' body: ID, age, height, width,
# existing flag, big-endian).
python3 - "$garden" <<'PYTHON' || fail "the saved garden holds no plant of age 12"
import struct, sys
data = open(sys.argv[1], "rb").read()
ages = []
at = data.find(b"PLNT")
while at >= 0:
    if struct.unpack(">I", data[at + 4:at + 8])[0] == 30:
        ages.append(struct.unpack(">d", data[at + 12:at + 20])[0])
    at = data.find(b"PLNT", at + 4)
print("plant ages in the saved garden:", sorted(set(ages)))
sys.exit(0 if 12.0 in ages else 1)
PYTHON

# --- Opened again: Object Properties of the plant shows the new age. The garden's windows
# come back where they were saved, or (as this program placed them before) one side
# panel's width further right: the plant is looked for at both places.
launch "$program" "$garden"
wait_for_window
for _ in $(seq 1 40); do
    shoot reopened
    [ "$(convert "$work/reopened.png[$grid]" -format %k info:)" -gt 60 ] && break
    sleep 0.5
done
sleep 2
found=""
for shift in 0 204; do
    focus_window
    shoot before_reopened_properties
    xdotool mousemove --window "$wid" $((drop_x + shift)) "$drop_y" click 3
    shoot_until_unlike reopened_properties before_reopened_properties "$age_field"
    sleep 0.5
    shoot reopened_properties
    convert "$work/reopened_properties.png" -crop "$age_field" +repage "$work/age_reopened_$shift.png"
    # The same text, selected alike; only the caret may stand apart (a column of a few
    # pixels), where another age would differ in hundreds.
    differing=$(compare -metric AE "$work/age_typed.png" "$work/age_reopened_$shift.png" null: 2>&1)
    echo "age field at a shift of $shift: $differing pixels differ from the typed age"
    if [ "${differing%%.*}" -le 30 ] 2>/dev/null; then
        found=$shift
        xdotool key Escape
        break
    fi
    xdotool key Escape
    sleep 1
done
[ -n "$found" ] || fail "Object Properties of the reopened garden's plant does not show the age 12.00 (see $work)"
echo "PASS: the reopened garden's plant shows the age changed in Object Properties"

sleep 1
focus_window
xdotool key alt+F4
sleep 2
# Nothing changed since the opening: no question.
kill -0 "$pid" 2>/dev/null && xdotool key n
wait_for_exit
echo "PASS: a plant's age changed in Object Properties is saved and read back"
