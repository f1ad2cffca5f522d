#!/usr/bin/env bash
# The planted sample garden on the Xvfb display that xvfb-run started, as a new user would:
# the program, in a folder of its own with the shipped set of content/ beside it, opens
# a copy of content/samples/planted.rur from the command line (no CUPS printer: a stand-in
# lpstat names none, so printing writes a PDF, beside the garden under its name).
#   The Walk View shows the Sunny sky of TEXTURES/WEATHER.TLB (the top rows of the walk pane
#   are of the Sunny texture's colours) and the plants' pictures (pixels below the horizon of
#   colours that only the plants' pictures have, no sky, lawn, bed or path texture).
#   File > Print Report... lists the twenty species, two plants of each, with their common and
#   botanical names.
# Usage: run_planted.sh <program> <yd_planted_colours> <yd_walk_view_shots> <content folder>
#        <work folder>
# Screenshots, the colour lists and the PDF stay in the work folder.
set -u
program=$1 colours=$2 shots=$3 content=$4 work=$5
rm -rf "$work" && mkdir -p "$work/config" "$work/headless_config" "$work/home" "$work/bin"
source "$(dirname "$0")/xvfb_steps.sh"

sample="$content/samples/planted.rur"
[ -f "$sample" ] || fail "no planted sample at $sample"
program_with_set "$program" "$content" "$work/program"

# The colours to look for, from the files themselves.
YD_BACKEND=headless "$colours" "$content" "$sample" > "$work/colours.txt" 2> "$work/stderr.txt" ||
    fail "the colours of the sky and the plants could not be read"
sed -n 's/^sky \([0-9]*\) \([0-9]*\) \([0-9]*\)$/\1,\2,\3/p' "$work/colours.txt" | sort -u > "$work/sky_colours.txt"
sed -n 's/^plant \([0-9]*\) \([0-9]*\) \([0-9]*\)$/\1,\2,\3/p' "$work/colours.txt" | sort -u > "$work/plant_colours.txt"
[ -s "$work/sky_colours.txt" ] && [ -s "$work/plant_colours.txt" ] || fail "no colours to look for"

# Where the walk pane lies on this screen, as the program tells on the headless backend: the
# garden's windows come back where the garden saved them, with or without the side panel of
# the shipped galleries beside them, so the program's walk pane lies where the headless
# program's does.
headless_walk_pane "$shots" "$sample"

wait_for_display
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config" HOME="$work/home"
printf '#!/bin/sh\nexit 1\n' > "$work/bin/lpstat"
chmod +x "$work/bin/lpstat"
export PATH="$work/bin:$PATH"
# A copy of the sample, so that the PDF the Print dialog proposes beside it (its name with
# ".pdf") lands in the work folder.
cp "$sample" "$work/planted.rur" || fail "the sample could not be copied"
pdf="$work/planted.pdf"
launch "$program" "$work/planted.rur"
wait_for_window

# A loaded machine can show a half-drawn picture while the garden is read: shot again (20 s
# at most) until both the sky and the plants show.
sky=0 sky_looked=0 plants=0
for _ in $(seq 1 20); do
    shoot walk
    pane_pixels walk 0 7 > "$work/sky_pixels.txt"
    pane_pixels walk $((horizon + 1)) $((height - 1)) > "$work/ground_pixels.txt"
    sky=$(among "$work/sky_pixels.txt" "$work/sky_colours.txt")
    sky_looked=$(wc -l < "$work/sky_pixels.txt")
    plants=$(among "$work/ground_pixels.txt" "$work/plant_colours.txt")
    [ "$sky_looked" -gt 0 ] && [ "$sky" -ge $((sky_looked * 9 / 10)) ] && [ "$plants" -ge 500 ] && break
    sleep 1
done
convert "$work/walk.png" -crop "${width}x${height}+${left}+${top}" +repage "$work/walk_pane.png"
echo "sky: $sky of $sky_looked pixels of the top rows are the Sunny texture's colours"
echo "plants: $plants pixels below the horizon of colours only the plants' pictures have"
[ "$sky_looked" -gt 0 ] || fail "no sky pixels read"
[ "$sky" -ge $((sky_looked * 9 / 10)) ] || fail "the Walk View does not show the Sunny sky ($sky of $sky_looked pixels)"
[ "$plants" -ge 500 ] || fail "the Walk View does not show the plants' pictures ($plants pixels)"

# --- File > Print Report...: Return takes the report choice's OK, then the Print dialog's.
# A key sent before a dialog shows would be lost: Return is sent until the PDF is there, and
# the command is given again, three times at most.
rm -f "$pdf"
for _ in 1 2 3; do
    focus_window
    menu f i
    for _ in $(seq 1 30); do
        sleep 0.5
        [ -f "$pdf" ] && break
        xdotool key Return
    done
    [ -f "$pdf" ] && break
done
[ -f "$pdf" ] || fail "File > Print Report... wrote no PDF"
sleep 0.5
mv "$pdf" "$work/report.pdf"
pdftotext -layout "$work/report.pdf" "$work/report.txt" || fail "pdftotext could not read the report"
for head in "Page 1" "Quantity" "Common Name" "Botanical Name"; do
    grep -q "$head" "$work/report.txt" || fail "the report lacks \"$head\": $(cat "$work/report.txt")"
done
# One line a species: its count, its common name and its botanical name.
for species in "Japanese Maple:Acer palmatum" "Catmint:Nepeta x faassenii" "Kanzan Cherry:Prunus serrulata" \
    "Feather Reed Grass:Calamagrostis x acutiflora" "Purple Coneflower:Echinacea purpurea"; do
    common=${species%%:*} botanical=${species#*:}
    grep -Eq "^ *2 +$common +$botanical" "$work/report.txt" ||
        fail "the report has no line \"2 $common $botanical\": $(cat "$work/report.txt")"
done
lines=$(grep -Ec '^ *2 +[A-Z]' "$work/report.txt")
others=$(grep -Ec '^ *([013-9]|[0-9][0-9]+) +[A-Z]' "$work/report.txt")
echo "report: $lines species of two plants, $others lines of other counts"
[ "$lines" = 20 ] && [ "$others" = 0 ] || fail "the report lists $lines species of two plants and $others others: $(cat "$work/report.txt")"
pdftoppm -png -r 50 -singlefile "$work/report.pdf" "$work/report" || fail "the report does not render"

focus_window
xdotool key alt+F4
wait_for_exit
echo "PASS: the planted sample's Walk View shows the plants' pictures and the Sunny sky; its report lists 20 species"
