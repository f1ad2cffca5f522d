#!/usr/bin/env bash
# Object Properties and the plant report in the sample garden's Top View on the Xvfb display
# that xvfb-run started, as a new user would, the sample opened from the command line with
# its walker moved to the origin and no CUPS printer (a stand-in lpstat names none):
#   a right click on a bed opens "Object Properties" centred on the screen; the sample's beds
#   are plain objects, not plants, so it shows the geometry page, whose title and buttons
#   match the headless dialog's golden picture (tests/catalogue/properties_dialog_test.cpp);
#   Escape closes it. File > Print Report... asks which plants to list; OK and the Print
#   dialog's OK write a one-page PDF whose text holds the title, "Page 1" and the five heads.
# Usage: run_properties_report.sh <program> <sample garden> <golden folder> <work folder>
# Screenshots and the PDF stay in the work folder.
set -u
program=$1 sample=$2 goldens=$3 work=$4
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work/config" "$work/home" "$work/bin"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config" HOME="$work/home"
printf '#!/bin/sh\nexit 1\n' > "$work/bin/lpstat"
chmod +x "$work/bin/lpstat"
export PATH="$work/bin:$PATH"
# The Print dialog proposes the garden's own name with ".pdf", beside it.
pdf="$work/origin.pdf"

source "$here/xvfb_steps.sh"
program_alone "$program" "$work/program"
source "$here/design_steps.sh"

open_sample_at_origin

# The geometry page is 200 x 140, centred on the screen (the client area; the caption sits
# above).
geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
screen_w=${geometry%x*} screen_h=${geometry#*x}
left=$((screen_w / 2 - 100)) top=$((screen_h / 2 - 70))

# Photographs the screen until the area (x y w h, dialog coordinates) shows the same area
# of the golden dialog, for ten seconds at most.
expect_golden_area() {
    local x=$1 y=$2 w=$3 h=$4 what=$5 diff=""
    for _ in $(seq 1 50); do
        timeout 20 import -window "$wid" "$work/shot.png" 2>/dev/null
        diff=$(compare -metric AE "$work/shot.png[${w}x${h}+$((left + x))+$((top + y))]" \
            "$goldens/object_properties.ppm[${w}x${h}+${x}+${y}]" null: 2>&1)
        [ "$diff" = 0 ] && return 0
        sleep 0.2
    done
    convert "$work/shot.png[${w}x${h}+$((left + x))+$((top + y))]" "$work/$what.png" 2>/dev/null
    fail "$what: the screen differs from the golden dialog in $diff pixels (picture in $work)"
}

# --- A right click on the bed north-west of the walker opens Object Properties for it.
xdotool mousemove --window "$wid" 505 205 click 3
expect_golden_area 0 0 200 35 title
expect_golden_area 0 90 200 50 buttons
shoot properties
echo "Object Properties shown for the bed (properties.png)"
xdotool key Escape
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "the program ended with the dialog"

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
pages=$(pdfinfo "$work/report.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
[ "$pages" = 1 ] || fail "the report has ${pages:-no} pages, one expected"
pdftotext -layout "$work/report.pdf" "$work/report.txt" || fail "pdftotext could not read the report"
for head in "Yardora Plantwright" "Page 1" "Quantity" "Common Name" "Botanical Name" "Price" "Total"; do
    grep -q "$head" "$work/report.txt" || fail "the report lacks \"$head\": $(cat "$work/report.txt")"
done
pdftoppm -png -r 50 -singlefile "$work/report.pdf" "$work/report" || fail "the report does not render"

focus_window
xdotool key alt+F4
wait_for_exit
echo "PASS: a right click on a bed opens Object Properties; File > Print Report... prints the heads"
