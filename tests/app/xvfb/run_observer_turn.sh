#!/usr/bin/env bash
# Turning the walker from the sample garden's Top View Design window on the Xvfb display
# that xvfb-run started, as a user would: the walker's mark is held with Ctrl and dragged
# north, east, south and west of it. After each drag the walker faces where the drag ended:
# the Walk View's picture changes, and the heading the program keeps (File > Save, the
# saved garden read back by the headless program) is that direction within a few 256ths of
# a turn (north 0, west 64, south 128, east 192: the heading grows counterclockwise).
# Usage: run_observer_turn.sh <program> <yd_walk_view_shots> <sample garden> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 shots=$2 sample=$3 work=$4
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work/config" "$work/headless_config"

source "$here/xvfb_steps.sh"
program_alone "$program" "$work/program"
source "$here/design_steps.sh"
[ -f "$sample" ] || fail "no sample garden at $sample"
cp "$sample" "$work/garden.rur"

# The heading the saved garden $1 keeps, as the headless program reads it ($2 names its
# picture and text).
heading_of() {
    XDG_CONFIG_HOME="$work/headless_config" YD_BACKEND=headless \
        "$shots" shot "$1" "$work/$2-headless.png" > "$work/$2.txt" 2>> "$work/headless_stderr.txt"
    local yaw
    read -r _ _ _ _ yaw < <(grep "^pose " "$work/$2.txt") || fail "no pose told for $2: $(cat "$work/$2.txt")"
    echo "$yaw"
}

export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"
# A copy whose walker and home point stand at the origin among the beds: the Top View opens
# centred on the walker, with room for the drags all round.
move_home "$work/garden.rur" "$work/origin.rur" walker 0 0
mv "$work/origin.rur" "$work/garden.rur"
open_design_garden "$work/garden.rur"

# The walker's mark: the middle of the dark pixels within twenty pixels of the middle of
# what the plan pane shows inside its scroll bars (642, 198).
read -r mark_x mark_y < <(convert "$work/before.png" -crop 41x41+622+178 +repage \
    -fx 'r < 0.1 && g < 0.1 && b < 0.1 ? 1 : 0' txt:- |
    awk -F'[,: ]+' '/gray\(255\)|#FFFFFF/ { n++; sx += $1; sy += $2 }
                    END { if (n > 0) printf "%d %d\n", 622 + sx / n + 0.5, 178 + sy / n + 0.5 }')
[ -n "${mark_x:-}" ] || fail "no walker's mark at the Top View's middle (see $work/before.png)"
echo "the walker's mark is at ($mark_x, $mark_y)"

saved_at() { stat -c %y "$work/garden.rur"; }
previous=before
for case in "north 0 -80 0" "east 80 0 192" "south 0 80 128" "west -80 0 64"; do
    read -r name dx dy expected <<< "$case"
    xdotool mousemove --window "$wid" "$mark_x" "$mark_y"
    sleep 0.3
    xdotool keydown ctrl mousedown 1
    sleep 0.3
    for step in 1 2 3 4; do
        xdotool mousemove --window "$wid" $((mark_x + dx * step / 4)) $((mark_y + dy * step / 4))
        sleep 0.2
    done
    xdotool mouseup 1 keyup ctrl
    # A turn to a new heading shows a new Walk View picture.
    shoot_until_unlike "$name" "$previous" "$walk_pane"
    [ "$(differ "$previous" "$name" "$walk_pane")" != 0 ] || fail "the Walk View did not change with the drag $name"
    previous=$name

    # File > Save, then the saved heading.
    before_save=$(saved_at)
    for _ in 1 2 3; do
        focus_window
        menu f s
        for _ in $(seq 1 20); do
            sleep 0.5
            [ "$(saved_at)" != "$before_save" ] && break
        done
        [ "$(saved_at)" != "$before_save" ] && break
    done
    [ "$(saved_at)" != "$before_save" ] || fail "File > Save did not write the garden after the drag $name"
    sleep 1
    cp "$work/garden.rur" "$work/$name.rur"
    yaw=$(heading_of "$work/$name.rur" "$name")
    off=$(((yaw - expected + 384) % 256 - 128))
    echo "dragged $name: heading $yaw (expected $expected, off by $off)"
    [ "${off#-}" -le 6 ] || fail "the drag $name left the walker facing $yaw, not $expected (see $work)"
done
kill -0 "$pid" 2>/dev/null || fail "the program ended"

focus_window
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=
echo "PASS: a Ctrl-drag of the walker's mark turns it toward where the drag ends, in four directions"
