#!/usr/bin/env bash
# The planted sample garden, whose windows were saved for a larger screen, opened from the
# command line on the 900 x 600 display that xvfb-run started: the Walk View, behind the
# Top View, shows its whole caption (every row of it, across the middle of the screen, in
# the inactive caption's grey) instead of sliding under the Top View, and a click on that
# caption makes it the active window (the same rows turn the active caption's blue).
# Usage: run_small_screen_windows.sh <program> <content folder> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 content=$2 work=$3
rm -rf "$work" && mkdir -p "$work/config" "$work/docs"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"
source "$(dirname "$0")/xvfb_steps.sh"

sample="$content/samples/planted.rur"
[ -f "$sample" ] || fail "no planted sample at $sample"
program_with_set "$program" "$content" "$work/program"
cp "$sample" "$work/docs/planted.rur" || fail "the sample could not be copied"

# The caption bar is 20 rows. The band looked at: across the screen's middle, right of the
# side panel and the tools palette, clear of a caption's title and buttons; below the Top
# View's caption.
caption_rows=20
band_x=450 band_width=300 band_top=150 band_height=450
inactive="138,138,138" active="47,95,143"
# The rows (screen y) of picture $1 whose band is wholly of colour $2, one a line.
rows_of() {
    pixels rgb "$work/$1.png" "${band_width}x${band_height}+${band_x}+${band_top}" |
        awk -v w="$band_width" -v c="$2" -v top="$band_top" \
            '{ row = int((NR - 1) / w); if ($0 == c) n[row]++ }
             END { for (r in n) if (n[r] == w) print r + top }' | sort -n
}

wait_for_display
launch "$program" "$work/docs/planted.rur"
wait_for_window
wait_for_title planted.rur
geometry=$(xdotool getwindowgeometry "$wid" 2>/dev/null | sed -n 's/.*Geometry: //p')
[ "$geometry" = 900x600 ] || fail "the program's window is $geometry, not the display's 900x600"

walk_rows=""
for _ in $(seq 1 30); do
    shoot opened
    walk_rows=$(rows_of opened "$inactive")
    [ "$(echo "$walk_rows" | grep -c .)" -ge "$caption_rows" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended before showing the garden"
    sleep 1
done
count=$(echo "$walk_rows" | grep -c .)
[ "$count" -ge "$caption_rows" ] ||
    fail "only $count rows of the Walk View's caption show (of $caption_rows): it lies under another window (see $work)"
first=$(echo "$walk_rows" | head -1)
last=$(echo "$walk_rows" | tail -1)
[ $((last - first + 1)) = "$count" ] || fail "the inactive caption rows $first..$last are not one bar (see $work)"

# Reachable: a click on it activates the Walk View, whose caption turns blue.
focus_window
xdotool mousemove --window "$wid" $((band_x + band_width / 2)) $(((first + last) / 2)) click 1
active_rows=""
for _ in $(seq 1 20); do
    sleep 0.5
    shoot clicked
    active_rows=$(rows_of clicked "$active")
    [ "$active_rows" = "$walk_rows" ] && break
done
[ "$active_rows" = "$walk_rows" ] ||
    fail "a click on the Walk View's caption did not make it the active window (see $work)"
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=
echo "PASS: on a 900 x 600 screen the Walk View's caption shows whole and activates it when clicked"
