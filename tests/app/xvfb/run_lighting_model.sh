#!/usr/bin/env bash
# The Lighting Model editor on the Xvfb display that xvfb-run started, tried as a new user
# would with the sample garden open from the command line:
#   a double click on the tools palette's Lighting Model tool opens the "Light" editor in
#   the Design window's place: the lit test shape in its pane, the Light menu on the bar
#   and the garden's lights as rows in the palette (screenshot lighting.png);
#   Light > New Light adds a row;
#   a drag in the pane turns the new light's rod and leaves the rows alone;
#   Light > Apply Changes gives the world the new light: the Walk View's shading changes.
# Usage: run_lighting_model.sh <program> <sample garden> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 sample=$2 work=$3
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work/config"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"

source "$here/xvfb_steps.sh"
program_alone "$program" "$work/program"

# Shoots picture $1 until it differs from picture $2 in rectangle $3 (thirty seconds at most).
shoot_until_unlike() {
    for _ in $(seq 1 30); do
        shoot "$1"
        [ "$(differ "$2" "$1" "$3")" != 0 ] && return 0
        sleep 1
    done
}
# Item $1 of the Light menu, chosen with the mouse: the menu's title on the bar, then the
# item's line.
light_menu() {
    xdotool mousemove --window "$wid" 87 29 click 1
    sleep 0.5
    xdotool mousemove --window "$wid" 100 "$1" click 1
}
# Rows of the light list: dark pixels of the row frames in the list's place.
rows_in() {
    count_in "$1" "$list" "$dark"
}

cp "$sample" "$work/garden.rur" || fail "no sample garden at $sample"

# Where the sample places things on the screen: the tools palette's Lighting Model tool
# (the bulb), the Top View window's client area (the editor takes it over), the light list
# in the palette, the menu bar and the Walk View's picture.
tool="$((tools_x + 28)) 156"
editor=578x236+325+89
list=58x180+$((tools_x + 17))+110
menubar=400x16+0+22
walk_pane=580x220+324+354

wait_for_display
launch "$program" "$work/garden.rur"
wait_for_window
focus_window

# The garden is read and drawn when two pictures in a row agree and the Walk View shows it.
shoot opened
for _ in $(seq 1 40); do
    sleep 1
    shoot before
    [ "$(differ opened before "$editor")" = 0 ] && [ "$(differ opened before "$walk_pane")" = 0 ] &&
        [ "$(count_in before "$walk_pane" 'g > 0.3 && r < 0.3')" -gt 1000 ] && break
    cp "$work/before.png" "$work/opened.png"
done

# --- The Lighting Model tool, double-clicked.
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $tool click --repeat 2 --delay 80 1
shoot_until_unlike lighting before "$editor"
sleep 1
shoot lighting
[ "$(differ before lighting "$menubar")" != 0 ] || fail "the menu bar did not change: no Light menu"
shape=$(count_in lighting "$editor" "$dark")
echo "dark pixels of the test shape: $shape"
[ "$shape" -gt 100 ] || fail "the editor shows no test shape ($shape dark pixels)"
white=$(count_in lighting "$editor" 'r > 0.95 && g > 0.95 && b > 0.95')
[ "$white" -gt 50000 ] || fail "the editor's pane is not the white test pane ($white white pixels)"
rows=$(rows_in lighting)
echo "dark pixels of the light rows: $rows"
[ "$rows" -gt 50 ] || fail "the palette shows no light rows ($rows dark pixels)"

# --- Light > New Light: one more row. (Lines of the items: Apply Changes 50, New Light 92.)
light_menu 92
shoot_until_unlike added lighting "$list"
more=$(rows_in added)
echo "dark pixels of the light rows after New Light: $more"
[ "$more" -gt "$rows" ] || fail "Light > New Light added no row ($rows, then $more dark pixels)"

# --- A drag in the pane turns the new light's rod.
xdotool mousemove --window "$wid" 614 150 mousedown 1
sleep 0.3
for step in "614 170" "614 190" "614 210" "630 230"; do
    # shellcheck disable=SC2086
    xdotool mousemove --window "$wid" $step
    sleep 0.3
done
xdotool mouseup 1
shoot_until_unlike turned added "$editor"
turned=$(differ added turned "$editor")
echo "pixels of the pane changed by the drag: $turned"
[ "$turned" -gt 100 ] || fail "the drag did not turn the rod"
[ "$(differ added turned "$list")" = 0 ] || fail "the drag changed the rows"

# --- Light > Apply Changes: the world has the new light and the Walk View is shaded anew.
[ "$(differ before turned "$walk_pane")" = 0 ] || fail "the Walk View changed before Apply Changes"
light_menu 50
shoot_until_unlike applied turned "$walk_pane"
shaded=$(differ turned applied "$walk_pane")
echo "pixels of the Walk View changed by Apply Changes: $shaded"
[ "$shaded" -gt 1000 ] || fail "Apply Changes did not change the Walk View's shading"

# Applied: closing asks nothing more than the garden's own save prompt. "No" to saving.
focus_window
xdotool key alt+F4
sleep 1
xdotool key n
wait_for_exit
echo "PASS: the Lighting Model tool opens the Light editor with its test shape and rows; New Light adds a row, a drag turns the rod, and Apply Changes shades the Walk View anew"
