#!/usr/bin/env bash
# The weather's sky from the texture sets beside the program, on the Xvfb display that
# xvfb-run started. The program is put in a folder of its own with its font file and a
# TEXTURES folder holding WEATHER.TLB (four plain skies: "Overcast", "Partly cloudy",
# "Sunny", "Sunset", written by yd_weather_library), and started from another folder as a
# new user would, without arguments. File > Open of a copy of the sample garden whose
# 'ENVR' weather is 3 shows the Sunny sky in the Walk View: the top rows of the walk pane
# are the Sunny texture's colour. The same garden with weather 0 shows the plain sky: no
# pixel of the top rows has that colour, and they are the colours the program shows with
# no weather library at all.
# Usage: run_gallery_folders.sh <program> <yd_weather_library> <yd_walk_view_shots> <sample garden> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 maker=$2 shots=$3 sample=$4 work=$5
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work/config" "$work/headless_config" "$work/docs" "$work/program/TEXTURES"
docs="$work/docs"

source "$here/xvfb_steps.sh"

# The program's folder: the program (linked, or copied where links cannot be made) and the
# font file it loads from beside itself. The program finds its folder through
# /proc/self/exe, which names the link it was started by.
program_alone "$program" "$work/program"
texture_set "$maker" WEATHER.TLB
read -r _ sunny_r sunny_g sunny_b < <(grep '^Sunny ' "$work/textures.txt") || fail "the maker told no Sunny colour"

# The sample with weather 3 and weather 0 ('ENVR': season, then weather, 16-bit big-endian).
for weather in 3 0; do
    python3 - "$sample" "$docs/weather$weather.rur" "$weather" <<'PYTHON' || fail "the sample's weather could not be set"
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(b"ENVR")
if at < 0 or struct.unpack(">I", data[at + 4:at + 8])[0] != 4:
    sys.exit("no 'ENVR' chunk of 4 bytes")
data[at + 10:at + 12] = struct.pack(">H", int(sys.argv[3]))
open(sys.argv[2], "wb").write(data)
PYTHON
done

# Where the walk pane lies on this screen: the program shows the same file on the headless
# backend and tells its rectangle ("walk left top right bottom").
XDG_CONFIG_HOME="$work/headless_config" YD_BACKEND=headless \
    "$shots" shot "$docs/weather3.rur" "$work/headless.png" > "$work/rects.txt" 2> "$work/shots_stderr.txt"
read -r _ left top right bottom < <(grep "^walk " "$work/rects.txt") ||
    fail "the headless program told no walk pane: $(cat "$work/rects.txt")"
width=$((right - left)) height=$((bottom - top))
[ "$width" -gt 100 ] && [ "$height" -gt 100 ] || fail "a walk pane of ${width}x${height} is too small to judge"

# The colours of the middle third of the walk pane's top 8 rows in picture $1, one a line.
sky_colours() {
    convert "$work/$1.png" -crop "$((width / 3))x8+$((left + width / 3))+$top" +repage -depth 8 txt:- |
        sed -n 's/^[0-9]*,[0-9]*: (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p' | sort -u
}

# How many pixels of the middle third of the walk pane's top 8 rows in picture $1 are the
# Sunny colour (each channel within 8), and how many were looked at.
sunny_in_sky() {
    convert "$work/$1.png" -crop "$((width / 3))x8+$((left + width / 3))+$top" +repage "$work/$1_sky.png"
    convert "$work/$1_sky.png" -depth 8 txt:- |
        sed -n 's/^[0-9]*,[0-9]*: (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
        awk -v r="$sunny_r" -v g="$sunny_g" -v b="$sunny_b" '
            function d(x, y) { return x > y ? x - y : y - x }
            { n++; if (d($1, r) <= 8 && d($2, g) <= 8 && d($3, b) <= 8) s++ }
            END { print s + 0, n + 0 }'
}

wait_for_display
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"
cd "$docs" || fail "no documents folder"
launch "$work/program/yardowri"
wait_for_window
focus_window
shoot untitled

# Opens $1 by File > Open and shoots it as $2 once the Walk View shows the garden (a
# loaded machine can hold a half-drawn picture still while the garden is read).
open_and_shoot() {
    menu f o
    type_into_dialog "$1"
    # The dialog's pixels stay on the screen while the garden is read (the windows under it
    # paint once the opening is done), and the garden shown before may be one already.
    for _ in $(seq 1 200); do
        [ "$(window_pixel $dialog_x $dialog_y)" != "$active_caption" ] && break
        sleep 0.1
    done
    # The frame names the garden once it is open: until then the garden before it shows.
    for _ in $(seq 1 300); do
        case "$(xdotool getwindowname "$wid" 2>/dev/null)" in
        *"$(basename "$1")"*) break ;;
        esac
        sleep 0.1
    done
    local untitled_colours colours
    untitled_colours=$(convert "$work/untitled.png" -format %k info:)
    for _ in $(seq 1 20); do
        shoot "$2"
        colours=$(convert "$work/$2.png" -format %k info:)
        # The Walk View paints once the opening is done: until then its pane is bare grey.
        [ "$colours" -gt $((untitled_colours + 20)) ] && [ "$(sky_colours "$2")" != "192,192,192" ] && return 0
        sleep 1
    done
    fail "$2: the Walk View shows no garden"
}

open_and_shoot "$docs/weather3.rur" sunny
read -r sunny looked < <(sunny_in_sky sunny)
echo "weather 3: $sunny of $looked sky pixels are Sunny ($sunny_r,$sunny_g,$sunny_b)"
[ "$looked" -gt 0 ] || fail "no sky pixels read"
[ "$sunny" -ge $((looked * 9 / 10)) ] || fail "weather 3 does not show the Sunny sky ($sunny of $looked pixels)"

open_and_shoot "$docs/weather0.rur" plain
read -r sunny looked < <(sunny_in_sky plain)
echo "weather 0: $sunny of $looked sky pixels are Sunny"
[ "$sunny" = 0 ] || fail "weather 0 shows the Sunny sky ($sunny of $looked pixels)"
# The plain sky is the one the program shows without any weather library: the headless
# program's picture of the same garden, which has no TEXTURES beside it.
plain_sky=$(sky_colours plain)
headless_sky=$(sky_colours headless)
echo "plain sky: $(echo $plain_sky); without a weather library: $(echo $headless_sky)"
[ "$plain_sky" = "$headless_sky" ] || fail "weather 0 does not show the plain sky"

focus_window
xdotool key alt+F4
wait_for_exit
echo "PASS: weather 3 shows the Sunny sky of TEXTURES/WEATHER.TLB beside the program; weather 0 the plain sky"
