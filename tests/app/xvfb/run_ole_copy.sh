#!/usr/bin/env bash
# Edit > OLE Copy of the sample garden on the Xvfb display that xvfb-run started, tried as a
# new user would with the program itself: the program in a folder of its own with a gallery
# set beside it (yd_side_panel_set), so that the side panel shows a 3-D library as OLE Copy
# needs; the garden opened from the command line, Alt+E then O. The desktop clipboard, asked
# through xclip as any other program would paste, then offers image/png, and the pasted
# picture is exactly a view of the garden as the screen shows it: found pixel for pixel in
# a screenshot taken at the copy (all of it but the strip under the pane's scroll bars),
# beside the panel, with the beds' dark outlines.
# Usage: run_ole_copy.sh <program> <yd_side_panel_set> <sample garden> <work folder>
set -u
program=$1 maker=$2 sample=$3 work=$4
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work/config" "$work/docs" "$work/program"

source "$here/xvfb_steps.sh"
source "$here/design_steps.sh"

command -v xclip > /dev/null || fail "xclip is needed (scripts/setup.sh installs it)"
command -v python3 > /dev/null || fail "python3 is needed"
program_alone "$program" "$work/program"
"$maker" "$work/program" > "$work/maker.txt" 2>&1 || fail "the gallery set was not written: $(cat "$work/maker.txt")"
# The Design window opens centred on the home point: moved from the walker, who stands south
# of the garden, to the beds, so that the copied view shows their outlines.
move_home "$sample" "$work/docs/GARDEN.RUR" keep

wait_for_display
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"
cd "$work/docs" || fail "no documents folder"
launch "$program" "$work/docs/GARDEN.RUR"
wait_for_window
focus_window

# Shoots until the Walk View shows the garden and the gallery its icons (many colours).
for _ in $(seq 1 40); do
    shoot opened
    [ "$(convert "$work/opened.png" -format %k info:)" -gt 60 ] && break
    sleep 0.5
done

# Nothing on the desktop clipboard before the copy.
xclip -selection clipboard -o -t TARGETS 2>/dev/null | grep -q "image/png" &&
    fail "the clipboard offered a picture before the copy"

menu e o
targets=""
for _ in $(seq 1 100); do
    targets=$(timeout 5 xclip -selection clipboard -o -t TARGETS 2>/dev/null)
    echo "$targets" | grep -q "^image/png$" && break
    sleep 0.1
done
echo "$targets" | grep -q "^image/png$" || fail "the clipboard offers no image/png after Edit > OLE Copy: $targets"
timeout 10 xclip -selection clipboard -o -t image/png > "$work/pasted.png" || fail "the picture could not be pasted"
size=$(identify -format '%wx%h' "$work/pasted.png" 2>/dev/null)
[ -n "$size" ] || fail "the clipboard's image/png is no picture"
shoot copied

# A picture of the garden, not of an empty pane: its beds' dark outlines show.
outlines=$(count pasted "$dark")
echo "dark pixels of the outlines in the pasted picture: $outlines"
[ "$outlines" -gt 500 ] || fail "the pasted picture shows no outlines ($outlines dark pixels)"

# The pasted picture is the pane as the screen shows it (but for what its scroll bars cover),
# right of the 204-pixel panel.
convert "$work/copied.png" "$work/copied.ppm" && convert "$work/pasted.png" "$work/pasted.ppm" ||
    fail "the pictures could not be converted"
at=$(python3 - "$work/copied.ppm" "$work/pasted.ppm" <<'PYTHON'
import sys

def read_ppm(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:]

sw, sh, screen = read_ppm(sys.argv[1])
fw, fh, pasted = read_ppm(sys.argv[2])
# The picture is the whole pane; the screen shows it less the strip its scroll bars cover
# (16 pixels and a border at the right and the bottom): that part is looked for.
pw, ph = fw - 20, fh - 20
rows = [pasted[y * fw * 3:y * fw * 3 + pw * 3] for y in range(ph)]
for y in range(sh - ph + 1):
    line = screen[y * sw * 3:(y + 1) * sw * 3]
    x = line.find(rows[0])
    while x >= 0:
        if x % 3 == 0 and x // 3 + pw <= sw and all(
                screen[(y + r) * sw * 3 + x:(y + r) * sw * 3 + x + pw * 3] == rows[r] for r in range(ph)):
            print(x // 3, y)
            sys.exit(0)
        x = line.find(rows[0], x + 1)
print("none")
PYTHON
)
[ -n "$at" ] && [ "$at" != none ] || fail "the pasted $size picture is nowhere on the screen (see $work)"
read -r x y <<< "$at"
echo "the pasted picture is the screen's $size at $x,$y"
[ "$x" -ge 204 ] || fail "the pasted picture lies in the side panel, at $x,$y"

focus_window
xdotool key alt+F4
sleep 1
xdotool key n
wait_for_exit
echo "PASS: Edit > OLE Copy put the garden's view, $size as the screen shows it, on the desktop clipboard as image/png"
