#!/usr/bin/env bash
# A garden of 10,000 plants stacked on one spot, on the Xvfb display that xvfb-run started:
# the planted sample selected whole, copied and pasted into itself $copies times without
# moving (yd_planted_garden --copies; the default, 249, makes 250 copies of its forty
# plants), as a designer grows a garden by pasting. The program, with the shipped set beside
# it, opens the file from the command line.
#   The Walk View draws it: the caption names the file, below the horizon of the walk pane lie
#   pixels of colours that only the plants' pictures have, and the picture is that of the
#   garden of one paste (the sample and one copy, opened first the same way): the pasted
#   copies stand on one spot (where the paste puts them, off the sample's), and copies on
#   one spot look like one.
#   Alt+F4 ends the program promptly, with exit code 0.
# Each step's wall time is printed (making the file, opening it, quitting).
# Usage: run_stacked_garden.sh <program> <yd_planted_garden> <yd_planted_colours>
#        <yd_walk_view_shots> <content folder> <work folder> [copies]
set -u
program=$1 maker=$2 colours=$3 shots=$4 content=$5 work=$6 copies=${7:-249}
rm -rf "$work" && mkdir -p "$work/config" "$work/headless_config" "$work/home"
source "$(dirname "$0")/xvfb_steps.sh"

sample="$content/samples/planted.rur"
[ -f "$sample" ] || fail "no planted sample at $sample"
garden="$work/stacked.rur"
YD_BACKEND=headless "$maker" "$content" -o "$work/pasted.rur" --copies 1 > "$work/maker.txt" 2>&1 ||
    fail "the garden of one paste could not be made: $(cat "$work/maker.txt")"
started=$SECONDS
YD_BACKEND=headless "$maker" "$content" -o "$garden" --copies "$copies" > "$work/maker.txt" 2>&1 ||
    fail "the stacked garden could not be made: $(cat "$work/maker.txt")"
echo "the garden of $(((copies + 1) * 40)) plants was made in $((SECONDS - started)) s"
program_with_set "$program" "$content" "$work/program"

# The colours only the plants' pictures have, from the sample (its copies are the same plants).
YD_BACKEND=headless "$colours" "$content" "$sample" > "$work/colours.txt" 2> "$work/stderr.txt" ||
    fail "the colours of the plants could not be read"
sed -n 's/^plant \([0-9]*\) \([0-9]*\) \([0-9]*\)$/\1,\2,\3/p' "$work/colours.txt" | sort -u > "$work/plant_colours.txt"
[ -s "$work/plant_colours.txt" ] || fail "no colours to look for"
# Where the walk pane lies: the stacked garden keeps the sample's window layout, so the
# headless program's walk pane for the sample is the one to look in.
headless_walk_pane "$shots" "$sample"

wait_for_display
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config" HOME="$work/home"

# Starts the program on the garden file $1 and waits (three minutes at most) until its
# caption names it and the Walk View shows the plants' pictures below the horizon; the
# window, settled, is then kept as $2.png. The caption names the garden from the read's
# start; the Walk View draws once the opening is done.
open_and_look() {
    local want="Yardora Plantwright - $(basename "$1")" title="" until=$((SECONDS + 180))
    launch "$program" "$1"
    wait_for_window
    plants=0
    while [ "$SECONDS" -lt "$until" ]; do
        kill -0 "$pid" 2>/dev/null || fail "$2: the program ended while opening the garden"
        title=$(xdotool getwindowname "$wid" 2>/dev/null)
        if [ "$title" = "$want" ]; then
            pixels grab "$wid" "$work/$2.png" || fail "$2: the window could not be read"
            pane_pixels "$2" $((horizon + 1)) $((height - 1)) > "$work/ground_pixels.txt"
            plants=$(among "$work/ground_pixels.txt" "$work/plant_colours.txt")
            [ "$plants" -ge 500 ] && break
        fi
        sleep 1
    done
    [ "$title" = "$want" ] || fail "$2: the window is titled \"$title\", not \"$want\""
    [ "$plants" -ge 500 ] || fail "$2: the Walk View does not show the plants' pictures ($plants pixels)"
    shoot "$2"
    convert "$work/$2.png" -crop "${width}x${height}+${left}+${top}" +repage "$work/$2_pane.png"
}

# The garden of one paste first: every further copy stands where its copy does, so the
# stacked garden's Walk View, from the same home point, must show the same picture.
open_and_look "$work/pasted.rur" pasted
focus_window
xdotool key alt+F4
wait_for_exit

started=$SECONDS
open_and_look "$garden" stacked
echo "opened in $((SECONDS - started)) s: $plants pixels below the horizon of colours only the plants' pictures have"
changed=$(differ pasted stacked "${width}x${height}+${left}+${top}")
echo "$changed pixels of the Walk View differ from the garden of one paste"
[ "$changed" = 0 ] ||
    fail "the stacked garden's Walk View is not the one-paste garden's: $changed pixels differ (pasted_pane.png, stacked_pane.png)"

# Letting go of the garden is prompt: the program is gone within 30 s of Alt+F4, leak check
# of a sanitised build included (the planted sample's takes a few seconds).
focus_window
quit=$(date +%s%N)
xdotool key alt+F4
exit_wait_tries=300 wait_for_exit
echo "quit in $((($(date +%s%N) - quit) / 1000000)) ms"
echo "PASS: the garden of $(((copies + 1) * 40)) stacked plants opened, its Walk View showed the picture of one paste, and Alt+F4 ended the program"
