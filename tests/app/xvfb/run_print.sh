#!/usr/bin/env bash
# Printing from the program on the Xvfb display that xvfb-run started, with the sample
# garden open and no CUPS printer (a stand-in lpstat names none), so the Print dialog
# writes a PDF to the file it proposes, the garden's own name with ".pdf" beside it:
#   File > Print... and then Ctrl+P with one view window in front, Ctrl+F6 to the other
#   view window, File > Print... and Ctrl+P again. Each print is one page that pdfinfo
#   reads; the two prints of one window show the same kind of picture, and the two windows
#   give one page of the plan (its outlines on white) and one of the Walk View (the
#   garden's colours over the page).
# Usage: run_print.sh <program> <sample garden> <work folder>
# The PDFs and their pictures stay in the work folder.
set -u
program=$1 sample=$2 work=$3
rm -rf "$work" && mkdir -p "$work/config" "$work/home" "$work/bin"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config" HOME="$work/home"
printf '#!/bin/sh\nexit 1\n' > "$work/bin/lpstat"
chmod +x "$work/bin/lpstat"
export PATH="$work/bin:$PATH"
pdf="$work/garden.pdf"

source "$(dirname "$0")/xvfb_steps.sh"
program_alone "$program" "$work/program"
source "$(dirname "$0")/design_steps.sh"

wait_for_display

# Prints by `how` (menu or key), waits for the dialog's PDF and keeps it as $1.pdf with its
# page as $1.png; sets $kind to the kind of page: "plan", "walk" or "unknown".
print_page() {
    local name=$1 how=$2 before
    rm -f "$pdf"
    # The Print dialog takes Return as its OK once it is up; a key sent before it shows
    # would be lost, so Return is sent again until the PDF is there. On a loaded machine
    # the command's keys can be lost too: it is given again, three times at most.
    for _ in 1 2 3; do
        focus_window
        if [ "$how" = menu ]; then
            menu f p
        else
            xdotool key ctrl+p
        fi
        for _ in $(seq 1 30); do
            sleep 0.5
            [ -f "$pdf" ] && break
            xdotool key Return
        done
        [ -f "$pdf" ] && break
    done
    [ -f "$pdf" ] || fail "$name: no PDF was written"
    sleep 0.5
    mv "$pdf" "$work/$name.pdf"
    pages=$(pdfinfo "$work/$name.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
    [ "$pages" = 1 ] || fail "$name: pdfinfo reads ${pages:-no} pages"
    # 150 dots per inch keep the plan's one-dot outlines (300 to the inch) visible.
    pdftoppm -png -r 150 -singlefile "$work/$name.pdf" "$work/$name" || fail "$name: the PDF does not render"
    # The share of the page (per cent) that is not white, and the colours on it: the plan is
    # thin grey outlines on white, the Walk View's picture covers the page in colour.
    local inked colours
    inked=$(convert "$work/$name.png" -colorspace Gray -threshold 97% -negate -format '%[fx:mean*100]' info:)
    colours=$(convert "$work/$name.png" -format %k info:)
    echo "$name ($how): ${inked}% inked, $colours colours"
    if awk -v i="$inked" 'BEGIN { exit !(i > 30) }' && [ "$colours" -gt 50 ]; then
        kind=walk
    elif awk -v i="$inked" 'BEGIN { exit !(i > 0.1 && i < 15) }' && [ "$colours" -lt 50 ]; then
        kind=plan
    else
        kind=unknown
    fi
}

# The plan window opens centred on the home point: moved from the walker, who stands south of
# the garden, to the beds, so that the plan's page shows outlines.
move_home "$sample" "$work/garden.rur" keep
launch "$program" "$work/garden.rur"
wait_for_window
# The garden is read before anything is printed.
wait_for_garden

print_page first_menu menu && first_menu=$kind
print_page first_key key && first_key=$kind
focus_window
xdotool key ctrl+F6
sleep 1
print_page second_menu menu && second_menu=$kind
print_page second_key key && second_key=$kind
echo "front window first: $first_menu (menu), $first_key (Ctrl+P); then: $second_menu (menu), $second_key (Ctrl+P)"
[ "$first_menu" = "$first_key" ] || fail "Ctrl+P printed $first_key where File > Print... printed $first_menu"
[ "$second_menu" = "$second_key" ] || fail "Ctrl+P printed $second_key where File > Print... printed $second_menu"
kinds=$(printf '%s\n' "$first_menu" "$second_menu" | sort | tr '\n' ' ')
[ "$kinds" = "plan walk " ] || fail "the two view windows printed: $kinds(one plan and one walk view expected)"

focus_window
xdotool key alt+F4
wait_for_exit
echo "PASS: print"
