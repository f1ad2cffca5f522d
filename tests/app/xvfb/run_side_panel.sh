#!/usr/bin/env bash
# The side panel beside the sample garden, on the Xvfb display that xvfb-run started. The
# program is put in a folder of its own with its font file and a gallery set written by
# yd_side_panel_set (3GALLERY with PLANTS and TREES, 2GALLERY with LAWNS and PATHS), and
# opens a copy of the sample garden (its walker at the origin, facing the shed) as a new
# user's double click would. Then:
# - the panel is the 204-pixel column at the left of the client area, the MDI client's grey
#   right of it: the Plants gallery with its icons and captions, the selector naming it,
#   and the preview of the first entry;
# - Window > Gallery hides the panel and the Walk View keeps its pixels on the screen; a
#   second Window > Gallery shows the panel again as it was;
# - the Walk View's surface mode, clicked on the shed's wall, opens the Surface Editor and
#   brings the Lawns 2-D gallery forward; choosing "Paths 2-D Gallery" in its selector
#   changes the panel's pixels and no other.
# Usage: run_side_panel.sh <program> <yd_side_panel_set> <sample garden> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 maker=$2 sample=$3 work=$4
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work/config" "$work/docs" "$work/program"

source "$here/xvfb_steps.sh"

program_alone "$program" "$work/program"
"$maker" "$work/program" > "$work/maker.txt" 2>&1 || fail "the gallery set was not written: $(cat "$work/maker.txt")"
cp "$sample" "$work/docs/garden.rur" || fail "no sample garden"

source "$here/design_steps.sh"

# The walker moved to the origin, facing the shed (the observer record's x and y cleared),
# as the Surface Editor's script has it.
python3 - "$work/docs/garden.rur" "$work/docs/origin.rur" <<'PYTHON' || fail "the sample's observer could not be moved"
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
at = 12
while data[at:at + 4] != b"VPRF":
    at += 8 + struct.unpack(">I", data[at + 4:at + 8])[0]
    at += at & 1
data[at + 10:at + 18] = bytes(8)
open(sys.argv[2], "wb").write(data)
PYTHON

wait_for_display
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"
cd "$work/docs" || fail "no documents folder"
launch "$work/program/yardowri" "$work/docs/origin.rur"
wait_for_window
focus_window

# The frame fills the 1280 x 800 screen: its client area starts below the caption and the
# menu bar (y 40) and the status line takes the last 20 rows. The panel is the column
# x 0..203 between them; the garden's windows open where the sample placed them, right of it
# and of the tools palette's column.
panel=204x740+0+40
grid=190x500+0+60
title=180x16+4+42
preview=200x150+2+615
walk_pane=580x220+324+354
editor_pane=475x207+413+103
tools_column=80x590+217+53
walk_title="600 345"
surface_mode="384 583"
shed_wall="660 470"
mdi_grey='r > 0.49 && r < 0.52 && g > 0.49 && g < 0.52 && b > 0.49 && b < 0.52'

# Shoots until the Walk View shows the garden and the gallery its icons (many colours).
for _ in $(seq 1 40); do
    shoot opened
    [ "$(convert "$work/opened.png" -format %k info:)" -gt 60 ] && break
    sleep 0.5
done
ink() { count_in "$1" "$2" "$dark"; }

# --- The panel: 204 pixels wide, the MDI client's grey right of it and not in it.
[ "$(count_in opened 1x700+204+60 "$mdi_grey")" -gt 600 ] || fail "the MDI client does not start at x 204"
[ "$(count_in opened 1x700+203+60 "$mdi_grey")" -lt 100 ] || fail "the panel is narrower than 204 pixels"
[ "$(count_in opened "$panel" "$mdi_grey")" -lt 2000 ] || fail "the panel shows the MDI client's grey"
# The PLANTS gallery: its three icons and captions, the selector's name, the preview.
[ "$(ink opened "$grid")" -gt 3000 ] || fail "the gallery shows no icons"
[ "$(ink opened "$title")" -gt 20 ] || fail "the selector names no gallery"
[ "$(convert "$work/opened.png[$preview]" -format %k info:)" -ge 2 ] || fail "the preview is empty"
echo "PASS: the side panel shows the Plants gallery 204 pixels wide left of the garden's windows"

# --- Window > Gallery hides the panel; the Walk View keeps its pixels on the screen.
menu w g
shoot_until_unlike hidden opened "$panel"
[ "$(count_in hidden "$panel" "$mdi_grey")" -gt 100000 ] || fail "Window > Gallery did not hide the panel"
[ "$(differ opened hidden "$walk_pane")" = 0 ] || fail "hiding the panel moved the Walk View"
menu w g
shoot_until_like shown opened "$panel"
[ "$(differ opened shown "$panel")" = 0 ] || fail "a second Window > Gallery did not bring the panel back"
[ "$(differ opened shown "$walk_pane")" = 0 ] || fail "showing the panel moved the Walk View"
echo "PASS: Window > Gallery hides the panel and brings it back; the Walk View stays where it is"

# --- The 2-D gallery: a surface opened from the Walk View brings it to the front; choosing
# another 2-D gallery in its selector changes the panel and nothing else.
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $walk_title click 1
sleep 0.5
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $surface_mode click 1
sleep 0.5
shoot walk_ready
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $shed_wall click 1
shoot_until_unlike lawns walk_ready "$panel"
[ "$(differ walk_ready lawns "$panel")" != 0 ] || fail "opening a surface did not bring the 2-D gallery forward"
sleep 1
shoot lawns
[ "$(ink lawns "$title")" -gt 20 ] || fail "the 2-D selector names no gallery"
# The selector's list drops below its strip: "Lawns 2-D Gallery", then "Paths 2-D Gallery".
xdotool mousemove --window "$wid" 100 48 click 1
sleep 1
shoot selector
[ "$(differ lawns selector 120x40+0+60)" != 0 ] || fail "the selector's list did not open"
xdotool mousemove --window "$wid" 60 87 click 1
shoot_until_unlike paths lawns "$grid"
sleep 1
shoot paths
[ "$(differ lawns paths "$grid")" != 0 ] || fail "choosing Paths 2-D Gallery did not change the panel"
# The garden's windows keep the keys while an editor brings a gallery forward: the click in
# the gallery's selector takes them, and only the front window's caption shows it.
for pane in "$editor_pane" "$walk_pane" "$tools_column"; do
    [ "$(differ lawns paths "$pane")" = 0 ] || fail "choosing a 2-D gallery changed pixels outside the panel ($pane)"
done
echo "PASS: a surface brings the Lawns 2-D gallery forward; choosing Paths 2-D Gallery changes only the panel"

# The program's frame, not the gallery (which has the keyboard since the click), closes.
# shellcheck disable=SC2086
xdotool mousemove --window "$wid" $walk_title click 1
sleep 0.5
focus_window
xdotool key alt+F4
sleep 1
xdotool key n
wait_for_exit
echo "PASS: the side panel beside the sample garden"
