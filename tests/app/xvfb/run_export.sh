#!/usr/bin/env bash
# Exports from the sample garden on the Xvfb display that xvfb-run started, as a new user
# would, by the menus' keys, the options dialogs' fields and the file dialogs typed into:
#   Walk > Record, the button held above the Walk View's cross hair, Walk > Stop;
#   File > Export > Video for Windows... at a rate of 15 typed into the options: ffprobe
#   reads the AVI at 15/1 with as many frames as were recorded;
#   File > Export > Animator Pro...: ffprobe reads the FLC, whose header counts the same
#   frames;
#   File > Export > JPEG... with "640x480" chosen in the options: ImageMagick reads a
#   640 x 480 picture;
#   File > Export > BMP... with the Top View in front: ImageMagick reads a 640 x 480 picture
#   of the plan (thin outlines on white), not of the Walk View.
# Usage: run_export.sh <program> <yd_walk_view_shots> <sample garden> <work folder>
# Screenshots and the exported files stay in the work folder.
set -u
program=$1 shots=$2 sample=$3 work=$4
rm -rf "$work" && mkdir -p "$work/config" "$work/headless_config" "$work/docs"
docs="$work/docs"

source "$(dirname "$0")/xvfb_steps.sh"
program_alone "$program" "$work/program"

cp "$sample" "$docs/GARDEN.RUR" || fail "no sample garden at $sample"

walk_pane_rect "$shots" "$docs/GARDEN.RUR"

wait_for_display
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"
launch "$program" "$docs/GARDEN.RUR"
wait_for_window

# The garden is read before anything else.
wait_for_garden

# --- Record a walk: a click on the cross hair brings the Walk View to the front; the button
# held a quarter of the pane above it walks forward while Walk > Record keeps viewpoints,
# three times. Then the walk goes to an AVI at 15 a second: the rate field (Video for
# Windows panel, 287 x 211) is emptied and 15 typed; Return is OK. On a loaded machine keys
# and presses can be lost: when the AVI holds fewer than two frames, all of it is done again
# (three times at most), into a new file.

frames=0
for attempt in 1 2 3; do
    record_walk
    avi_file="$docs/walk$attempt.AVI"
    export_item v
    options_up 287 211
    options_click 111 120
    xdotool key End BackSpace BackSpace BackSpace BackSpace BackSpace
    xdotool type --delay 20 15
    xdotool key Return
    type_into_dialog "$avi_file"
    wait_for_file "$avi_file"
    read_movie "$avi_file" "try $attempt" 15/1
    [ -n "$frames" ] && [ "$frames" -ge 2 ] && break
done
[ -n "$frames" ] && [ "$frames" -ge 2 ] || fail "the AVI holds ${frames:-no} frames: the walk was not recorded"

# --- Animator Pro: the options as they are (OK has the focus).
export_item a
options_up 287 211
xdotool key Return
type_into_dialog "$docs/walk.FLC"
wait_for_file "$docs/walk.FLC"
flc=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of default=nw=1:nk=1 "$docs/walk.FLC" 2>&1)
[ "$flc" = "flic" ] || fail "ffprobe does not read the FLC as one: $flc"
# The header's frame count (bytes 6 and 7, little-endian) and its type 0xAF12 (bytes 4, 5).
read -r magic count < <(od -An -tu2 -j4 -N4 "$docs/walk.FLC")
[ "$magic" = $((0xAF12)) ] || fail "the FLC header's type is $magic"
[ "$count" = "$frames" ] || fail "the FLC counts $count frames where the AVI holds $frames"

# --- JPEG at 640x480: the size list (the first control row) opened and its second item
# chosen with the keys.
export_item j
options_up 287 184
options_click 132 42
xdotool key Home Down Return
sleep 0.3
xdotool key Return
type_into_dialog "$docs/view.JPG"
wait_for_file "$docs/view.JPG"
size=$(identify -format '%m %wx%h' "$docs/view.JPG" 2>&1)
[ "$size" = "JPEG 640x480" ] || fail "ImageMagick reads the JPEG as: $size"

# --- BMP of the Top View: Ctrl+F6 brings the other view window to the front.
focus_window
xdotool key ctrl+F6
sleep 1
export_item b
options_up 287 184
xdotool key Return
type_into_dialog "$docs/plan.BMP"
wait_for_file "$docs/plan.BMP"
size=$(identify -format '%m %wx%h' "$docs/plan.BMP" 2>&1)
case "$size" in
BMP*" 640x480") ;;  # BMP or BMP3, as ImageMagick names the version
*) fail "ImageMagick reads the BMP as: $size" ;;
esac
# The plan is thin outlines on white; the Walk View fills its picture with many colours.
inked=$(convert "$docs/plan.BMP" -colorspace Gray -threshold 97% -negate -format '%[fx:mean*100]' info:)
colours=$(convert "$docs/plan.BMP" -format %k info:)
echo "BMP: ${inked}% inked, $colours colours"
awk -v i="$inked" 'BEGIN { exit !(i > 0.1 && i < 30) }' && [ "$colours" -lt 50 ] ||
    fail "the BMP is no plan: ${inked}% inked, $colours colours"

focus_window
xdotool key alt+F4
# The recorded walk changed the garden: its save prompt is answered No.
sleep 2
kill -0 "$pid" 2>/dev/null && xdotool key n
wait_for_exit
echo "PASS: export of a recorded walk to AVI ($frames frames at 15/1) and FLC, the Walk View to JPEG and the plan to BMP"
