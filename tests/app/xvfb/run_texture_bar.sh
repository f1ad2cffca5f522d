#!/usr/bin/env bash
# The Texture Bar and the Texture Gallery Bar of the sample garden's Top View on the Xvfb
# display that xvfb-run started, as a new user would: the program is put in a folder of its
# own with its font file and a TEXTURES folder of three sets written by yd_weather_library
# (TEXTURES.TLB with "Brick" and "Gravel", WEATHER.TLB with the four skies, WOOD.TLB with
# "Oak"), and started from another folder without arguments.
#   File > Open of the sample: the plan window's Texture Bar shows "No Texture" (dark text
#   in its middle, no swatch) and its set list shows the first set, Textures.
#   A press held on the bar opens the picker beside it (screenshot picker.png) with Brick's
#   and Gravel's swatches; let go over Brick, the bar shows Brick's swatch.
#   The set list's second entry is Wood, not Weather: chosen, the picker offers Oak and no
#   sky.
# Usage: run_texture_bar.sh <program> <yd_weather_library> <sample garden> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 maker=$2 sample=$3 work=$4
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work/config" "$work/docs" "$work/program/TEXTURES"
docs="$work/docs"

source "$here/xvfb_steps.sh"

program_alone "$program" "$work/program"
texture_set "$maker" TEXTURES.TLB "Brick=204,51,51" "Gravel=51,153,51"
texture_set "$maker" WEATHER.TLB
texture_set "$maker" WOOD.TLB "Oak=153,51,204"
cp "$sample" "$docs/garden.rur" || fail "no sample garden at $sample"

# Pixels of picture $1 within rectangle $2 (WxH+X+Y) of colour r g b ($3 $4 $5, each channel
# within 12).
colour_in() {
    convert "$work/$1.png" -crop "$2" +repage -depth 8 txt:- |
        sed -n 's/^[0-9]*,[0-9]*: (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
        awk -v r="$3" -v g="$4" -v b="$5" '
            function d(x, y) { return x > y ? x - y : y - x }
            d($1, r) <= 12 && d($2, g) <= 12 && d($3, b) <= 12 { n++ }
            END { print n + 0 }'
}

wait_for_display
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"
cd "$docs" || fail "no documents folder"
launch "$work/program/yardowri"
wait_for_window
focus_window
shoot untitled
# The plan window's tool column: the set list (75 x 18) under the colour bar, the Texture Bar
# (75 x 49) under it. The sample places its Top View here on this screen.
bar_x=324 bar_y=213
sets="73x16+$((bar_x + 1))+$((bar_y - 17))"
swatch="32x32+$((bar_x + 6))+$((bar_y + 5))"
bar_middle="63x20+$((bar_x + 6))+$((bar_y + 15))"
# The picker opens beside the bar, its top at the bar's, rows of 36 from 8 down; its swatches
# stand in a column from 15 to 47 of its 192 pixels.
picker="192x380+$((bar_x + 73))+$bar_y"
# The swatch column of a picker of $1 rows.
swatches() { echo "30x$((8 + 36 * $1))+$((bar_x + 89))+$bar_y"; }
row_y() { echo $((bar_y + 8 + 36 * $1 + 18)); }
row_x=$((bar_x + 73 + 120))

menu f o
type_into_dialog "$docs/garden.rur"
# On a loaded machine the garden takes a while to open: wait for the bar's text.
for _ in $(seq 20); do
    sleep 1
    shoot opened
    [ "$(count_in opened "$bar_middle" "$dark")" -gt 30 ] && break
done


read -r _ brick_r brick_g brick_b < <(grep '^Brick ' "$work/textures.txt")
read -r _ gravel_r gravel_g gravel_b < <(grep '^Gravel ' "$work/textures.txt")
read -r _ oak_r oak_g oak_b < <(grep '^Oak ' "$work/textures.txt")

# --- Opened: "No Texture" (dark text in the bar's middle, no swatch) and the set Textures.
dark_text=$(count_in opened "$bar_middle" "$dark")
[ "$dark_text" -gt 30 ] || fail "the Texture Bar shows no \"No Texture\" ($dark_text dark pixels; opened.png)"
[ "$(colour_in opened "$swatch" $brick_r $brick_g $brick_b)" = 0 ] || fail "the bar shows a swatch before any choice"
set_text=$(count_in opened "$sets" "$dark")
[ "$set_text" -gt 30 ] || fail "the set list shows no name ($set_text dark pixels; opened.png)"
convert "$work/opened.png" -crop "$sets" +repage "$work/set_textures.png"
echo "opened: \"No Texture\" on the bar, a set named in the list (set_textures.png)"

# Presses the bar and holds it until the picker shows; $1 the picture taken of it.
hold_bar() {
    xdotool mousemove --window "$wid" $((bar_x + 30)) $((bar_y + 25)) mousedown 1
    for _ in $(seq 1 40); do
        sleep 0.3
        timeout 20 import -window "$wid" "$work/$1.png" 2>/dev/null
        [ "$(count_in "$1" "$picker" "$dark")" -gt 200 ] && return 0
    done
    xdotool mouseup 1
    fail "a held press on the Texture Bar opened no picker ($1.png)"
}
# Lets go over row $1 of the open picker.
release_on_row() {
    xdotool mousemove --window "$wid" $row_x "$(row_y "$1")"
    sleep 0.3
    xdotool mouseup 1
    sleep 0.5
}

# --- A held press opens the picker with the Textures set; Brick chosen shows its swatch.
focus_window
hold_bar picker
shoot picker
brick=$(colour_in picker "$(swatches 4)" $brick_r $brick_g $brick_b)
gravel=$(colour_in picker "$(swatches 4)" $gravel_r $gravel_g $gravel_b)
echo "picker (picker.png): $brick Brick and $gravel Gravel pixels"
[ "$brick" -ge 900 ] && [ "$gravel" -ge 900 ] || fail "the picker shows no Brick and Gravel swatches"
release_on_row 2
shoot chosen
shown=$(colour_in chosen "$swatch" $brick_r $brick_g $brick_b)
[ "$shown" -ge 1000 ] || fail "Brick chosen, the bar's swatch shows $shown Brick pixels (chosen.png)"
[ "$(count_in chosen "$bar_middle" "$dark")" -lt "$dark_text" ] || fail "the bar still shows text"
echo "Brick chosen: the bar shows its swatch (chosen.png)"

# --- The set list: the entry after Textures is Wood (Weather is left out): chosen, the
# picker offers Oak and no sky.
# A click opens the list below the field; its second line is clicked.
xdotool mousemove --window "$wid" $((bar_x + 30)) $((bar_y - 9)) click 1
sleep 0.5
shoot sets_open
xdotool mousemove --window "$wid" $((bar_x + 20)) $((bar_y + 19)) click 1
sleep 0.5
shoot wood
convert "$work/wood.png" -crop "$sets" +repage "$work/set_wood.png"
[ "$(compare -metric AE "$work/set_textures.png" "$work/set_wood.png" null: 2>&1)" != 0 ] ||
    fail "the set list still shows the first set after choosing the second (wood.png)"
focus_window
hold_bar wood_picker
shoot wood_picker
oak=$(colour_in wood_picker "$(swatches 3)" $oak_r $oak_g $oak_b)
brick=$(colour_in wood_picker "$(swatches 3)" $brick_r $brick_g $brick_b)
skies=0
while read -r name r g b; do
    [ "$name" = Brick ] || [ "$name" = Gravel ] || [ "$name" = Oak ] && continue
    skies=$((skies + $(colour_in wood_picker "$(swatches 3)" "$r" "$g" "$b")))
done < "$work/textures.txt"
echo "the second set's picker (wood_picker.png): $oak Oak, $brick Brick, $skies sky pixels"
[ "$oak" -ge 900 ] || fail "the second set is not Wood: no Oak swatch in the picker"
[ "$skies" = 0 ] || fail "the second set shows the weather's skies"
# "No Texture" chosen: the bar shows the text again.
release_on_row 0
shoot none
[ "$(colour_in none "$swatch" $brick_r $brick_g $brick_b)" = 0 ] || fail "\"No Texture\" chosen, the swatch stays"
[ "$(count_in none "$bar_middle" "$dark")" -gt 30 ] || fail "\"No Texture\" chosen, the bar shows no text"

focus_window
xdotool key alt+F4
wait_for_exit
echo "PASS: the Texture Bar shows No Texture, opens the picker when held and shows the chosen swatch; the sets list Textures and Wood, not Weather"
