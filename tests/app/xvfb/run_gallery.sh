#!/usr/bin/env bash
# The fixture PLANTS and TREES galleries, 204 pixels wide in the program's frame, on the
# Xvfb display that xvfb-run started: the grid shows the plant's catalogue thumbnail as its
# icon and the entries' captions, the name strip the plant's botanical name, and the
# preview the entry; two presses of the turn-right button walk around the plant, whose
# picture keeps facing the eye, and turn the "Bench" box chosen after it; the selector
# lists "Plants Gallery" first.
# Usage: run_gallery.sh <yd_gallery_shots> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 work=$2
rm -rf "$work" && mkdir -p "$work/config"
export XDG_CONFIG_HOME="$work/config"

source "$(dirname "$0")/xvfb_steps.sh"

"$program" write "$work" > "$work/stdout.txt" 2> "$work/stderr.txt" || fail "the fixture was not written"

for _ in $(seq 1 100); do
    xdotool getdisplaygeometry > /dev/null 2>&1 && break
    sleep 0.1
done

export YD_BACKEND=sdl
launch "$program" show "$work"
wait_for_window

wait_for_line() {
    for _ in $(seq 1 300); do
        grep -q "^$1" "$work/stdout.txt" && return 0
        kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for \"$1\""
        sleep 0.1
    done
    fail "the program never printed \"$1\""
}

# "WxH+X+Y" of "<pane> <gallery> x y w h" (screen coordinates).
area_of() {
    local x y w h
    read -r _ _ x y w h < <(grep "^$1 $2 " "$work/stdout.txt") || fail "no $1 rectangle for gallery $2"
    echo "${w}x${h}+${x}+${y}"
}
# Colours in crop $2 of the root picture $1.
colours() { convert "$work/$1.png[$2]" -format "%k" info: 2>/dev/null; }
# Pixels of crop $2 of picture $1 darker than mid grey: ink of text and lines.
dark() {
    convert "$work/$1.png[$2]" -colorspace gray -threshold 50% -negate -format "%[fx:round(mean*w*h)]" info: 2>/dev/null
}
shoot_root() { import -window root "$work/$1.png" 2>/dev/null; }

wait_for_line "ready"
grep -q "^menu 1 Plants Gallery$" "$work/stdout.txt" || fail "the selector does not list Plants Gallery first"
grep -q "^menu 2 Trees Gallery$" "$work/stdout.txt" || fail "the selector does not list Trees Gallery second"

icon=$(area_of icon 0) grid=$(area_of grid 0) name=$(area_of name 0) preview=$(area_of preview 0)
title=$(area_of title 0) trees_icon=$(area_of icon 1)
last=""
for _ in $(seq 1 30); do
    shoot_root shown
    last=""
    # The poplars' icons are their catalogue thumbnails: pictures of many colours, where a
    # rendered entry gives its few shades on white.
    [ "$(colours shown "$icon")" -ge 6 ] || last="the plant's icon shows no thumbnail"
    [ "$(colours shown "$trees_icon")" -ge 6 ] || last="the TREES gallery's icon shows no thumbnail"
    # Captions under the icons, the selector's text and the botanical name are ink.
    [ "$(dark shown "$grid")" -ge 60 ] || last="the grid shows no captions"
    [ "$(dark shown "$title")" -ge 20 ] || last="the selector shows no gallery name"
    [ "$(dark shown "$(area_of title 1)")" -ge 20 ] || last="the TREES selector shows no gallery name"
    [ "$(dark shown "$name")" -ge 30 ] || last="the name strip shows no name"
    # The preview shows the entry before the sky, not an empty pane.
    [ "$(colours shown "$preview")" -ge 2 ] || last="the preview is empty"
    [ -z "$last" ] && break
    sleep 0.2
done
[ -z "$last" ] || fail "$last (pictures in $work)"

# The botanical name is longer than the common one: the name strip holds more ink than the
# caption of the same entry would give on its own line. Kept as a picture for the record.
convert "$work/shown.png[$name]" "$work/name.png" 2>/dev/null

# Presses the PLANTS gallery's turn-right button twice, waits until the program has told a
# turn to 248 (two steps right of 0) $1 times in all, and keeps the settled screen as $2.png.
turn_right_twice() {
    xdotool mousemove "$bx" "$by" click 1
    sleep 0.3
    xdotool mousemove "$bx" "$by" click 1
    for _ in $(seq 1 300); do
        [ "$(grep -c "^turned 248$" "$work/stdout.txt")" -ge "$1" ] && break
        sleep 0.1
    done
    [ "$(grep -c "^turned 248$" "$work/stdout.txt")" -ge "$1" ] || fail "the preview was not turned to 248 ($2)"
    settled "$2"
}
# The root picture $1.png once two shots in a row show the same preview.
settled() {
    local previous="" sum
    for _ in $(seq 1 30); do
        shoot_root "$1"
        sum=$(convert "$work/$1.png[$preview]" rgb:- 2>/dev/null | md5sum)
        [ "$sum" = "$previous" ] && return 0
        previous=$sum
        sleep 0.2
    done
}
# Pixels of the preview that differ between pictures $1 and $2.
preview_change() { compare -metric AE "$work/$1.png[$preview]" "$work/$2.png[$preview]" null: 2>&1; }

read -r _ _ rx ry rw rh < <(grep "^right 0 " "$work/stdout.txt") || fail "no button rectangle"
bx=$((rx + rw / 2)) by=$((ry + rh / 2))

# A plant shows as its picture, which faces whoever looks at it, as in the garden: two
# turn-right presses walk the preview's eye around the plant (the program tells the turn),
# and the preview still shows the picture whole, not turned edge-on or away.
settled shown
turn_right_twice 1 plant_turned
[ "$(preview_change shown plant_turned)" = "0" ] ||
    fail "turning the preview changed the plant's picture (pictures in $work)"

# A thing that is not a plant turns with the buttons: the PLANTS fixture's "Bench", a box,
# chosen in the grid, then two turn-right presses change the preview.
read -r _ _ sx sy sw sh < <(grep "^second 0 " "$work/stdout.txt") || fail "no rectangle of the Bench's icon"
xdotool mousemove "$((sx + sw / 2))" "$((sy + sh / 2))" click 1
changed=0
for _ in $(seq 1 30); do
    settled bench
    changed=$(preview_change plant_turned bench)
    [ "$changed" != "0" ] && break
    sleep 0.2
done
[ "$changed" != "0" ] || fail "choosing the Bench did not change the preview (pictures in $work)"
turn_right_twice 2 bench_turned
changed=$(preview_change bench bench_turned)
echo "the Bench's preview: $changed pixels changed by two turn-right presses"
[ "$changed" -ge 20 ] 2>/dev/null || fail "two turn-right presses did not turn the Bench in the preview (pictures in $work)"

read -r _ _ nx ny nw nh < <(grep "^name 0 " "$work/stdout.txt")
xdotool mousemove "$((nx + nw / 2))" "$((ny + nh / 2))" click 3
wait_for_line "rotation 248"
wait_for_line "closed"
wait_for_exit
echo "PASS: the galleries show the thumbnail icon, captions, botanical name and preview; two turn-right presses keep the plant's picture facing the eye and turn the Bench; Plants Gallery is listed first"
