#!/usr/bin/env bash
# The sample garden's first Walk View picture on the Xvfb display that xvfb-run started,
# the sample opened as the README says (its path on the command line). The walker stands
# at the garden's edge at eye height, level: the lower half of the walk pane (below the
# horizon, its middle row) shows the garden in many colours, and rows just below the
# horizon, where trunks, beds and walls meet the lawn far off, show no sky colour (the
# colours of the middle of the pane's top rows) anywhere: nothing hangs in the air with sky
# under it. The keys typed then, with no view clicked, reach the frame: Window > Walk hides
# the Walk View and shows it again.
# Usage: run_garden_first_view.sh <program> <yd_walk_view_shots> <sample garden> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 shots=$2 sample=$3 work=$4
rm -rf "$work" && mkdir -p "$work/config" "$work/headless_config"

source "$(dirname "$0")/xvfb_steps.sh"
program_alone "$program" "$work/program"

# More colours than this below the horizon: lawn, beds, paths, trunks and crowns, each
# lit and textured, where an empty world or a wall in the face shows a handful.
min_colours=60

cp "$sample" "$work/GARDEN.RUR" || fail "no sample garden at $sample"

# Where the walk pane lies on this screen: the program shows the same file on the headless
# backend and tells its rectangle ("walk left top right bottom").
headless_walk_pane "$shots" "$work/GARDEN.RUR"

wait_for_display
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"
launch "$program" "$work/GARDEN.RUR"
wait_for_window

# The pane alone, from picture $1, as $2.png.
crop_pane() {
    convert "$work/$1.png" -crop "${width}x${height}+${left}+${top}" +repage "$work/$2.png"
}
# Colours of rows $2 to $3 (from the pane's top) of pane picture $1, one "r,g,b" a line.
row_colours() {
    convert "$work/$1.png" -crop "${width}x$(($3 - $2 + 1))+0+$2" +repage -depth 8 txt:- |
        sed -n 's/^[0-9]*,[0-9]*: (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}

# A loaded machine can hold a half-drawn picture still while the garden is read: the first
# picture is shot again (20 s at most) until the lower half shows the garden's colours.
below=0
for _ in $(seq 1 20); do
    shoot first
    crop_pane first pane
    below=$(row_colours pane $((horizon + 1)) $((height - 1)) | sort -u | wc -l)
    [ "$below" -gt "$min_colours" ] && break
    sleep 1
done
echo "colours below the horizon: $below"
[ "$below" -gt "$min_colours" ] || fail "the first Walk View picture shows no garden below the horizon ($below colours)"

# The sky: the colours of the middle third of the pane's top rows (level, the walker sees
# only sky there; near the sides a close tree's crown may reach the top).
convert "$work/pane.png" -crop "$((width / 3))x4+$((width / 3))+0" +repage "$work/sky.png"
convert "$work/sky.png" -depth 8 txt:- |
    sed -n 's/^[0-9]*,[0-9]*: (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p' | sort -u > "$work/sky.txt"
[ -s "$work/sky.txt" ] || fail "no sky colours read"
# Rows 2 to 8 below the horizon, across the whole pane: lawn, beds, paths and the feet of
# trunks and walls, far off. Sky there is sky under something that should stand.
row_colours pane $((horizon + 2)) $((horizon + 8)) | sort -u > "$work/near_horizon.txt"
sky_below=$(comm -12 "$work/sky.txt" "$work/near_horizon.txt" | wc -l)
[ "$sky_below" = 0 ] || fail "sky colours below the horizon: $(comm -12 "$work/sky.txt" "$work/near_horizon.txt" | head -5 | tr '\n' ' ')"

# No view was clicked: the keys go to the frame (not to the status line or a palette) from
# the first, so Window > Walk by its keys hides the Walk View, whose place shows the frame's
# empty grey, and shows it again as it was.
colours_in_pane() {
    convert "$work/$1.png" -crop "${width}x${height}+${left}+${top}" +repage -format "%k" info: 2>/dev/null
}
focus_window
menu w w
hidden=999
for _ in $(seq 1 20); do
    shoot hidden
    hidden=$(colours_in_pane hidden)
    [ "$hidden" -le 3 ] && break
    sleep 0.5
done
[ "$hidden" -le 3 ] || fail "Window > Walk typed right after start-up did not hide the Walk View ($hidden colours)"
menu w w
diff=""
for _ in $(seq 1 20); do
    shoot shown
    diff=$(compare -metric AE "$work/shown.png[${width}x${height}+${left}+${top}]" \
        "$work/first.png[${width}x${height}+${left}+${top}]" null: 2>&1)
    [ "$diff" = "0" ] && break
    sleep 0.5
done
[ "$diff" = "0" ] || fail "Window > Walk did not show the Walk View again as it was ($diff pixels differ)"

xdotool key alt+F4
wait_for_exit
echo "PASS: the sample's first Walk View picture shows the garden ($below colours below the horizon) and no sky under it"
