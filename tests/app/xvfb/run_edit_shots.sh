#!/usr/bin/env bash
# A bare edit window on an empty document, on the Xvfb display that xvfb-run started: the
# rulers show ticks and their grey corner boxes and the pane its grid lines; two clicks
# with the zoom-in tool give finer ticks and new grid lines; a rubber-band drag shows while
# the button is held and leaves no trace once it is released. A right click closes it all.
# Usage: run_edit_shots.sh <edit_shots program> <work folder>
set -u
program=$1 work=$2
rm -rf "$work" && mkdir -p "$work/config"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"

source "$(dirname "$0")/xvfb_steps.sh"

launch "$program"
wait_for_window

wait_for_line() {
    for _ in $(seq 1 300); do
        grep -q "^$1" "$work/stdout.txt" && return 0
        kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for \"$1\""
        sleep 0.1
    done
    fail "the program never printed \"$1\""
}

shot() { import -window "$wid" "$work/$1.png" 2>/dev/null; }

# Pixels of colour $2 in the area $3 (WxH+X+Y) of picture $1.
count_colour() {
    convert "$work/$1.png[$3]" -fill black +opaque "$2" -fill white -opaque "$2" \
        -format "%[fx:round(mean*w*h)]" info: 2>/dev/null
}

# "x y w h" of the first line "<what> <stage> ..." (n-th with $3).
area_of() { grep "^$1 $2 " "$work/stdout.txt" | sed -n "${3:-1}p" | cut -d' ' -f3-; }
geometry() { set -- $1; echo "${3}x${4}+${1}+${2}"; }

# Checks what a stage shows, photographing again for a while (the screen may lag behind).
check_stage() {
    local stage=$1 tries pane_area grey white dark x y last
    for tries in $(seq 1 12); do
        shot "$stage"
        last=""
        for n in 1 2; do
            read -r x y w h < <(area_of corner "$stage" $n)
            grey=$(count_colour "$stage" "rgb(135,135,135)" "${w}x${h}+${x}+${y}")
            [ "${grey:-0}" -ge $((w * h / 2)) ] || last="corner box $n has $grey grey pixels of $((w * h))"
            read -r x y w h < <(area_of ruler "$stage" $n)
            white=$(count_colour "$stage" "rgb(255,255,255)" "${w}x${h}+${x}+${y}")
            dark=$((w * h - ${white:-0}))
            [ "$dark" -ge 40 ] || last="ruler $n shows only $dark marked pixels"
        done
        read -r x y w h < <(area_of pane "$stage")
        pane_area="${w}x${h}+${x}+${y}"
        white=$(count_colour "$stage" "rgb(255,255,255)" "$pane_area")
        [ "${white:-0}" -ge $((w * h * 3 / 4)) ] || last="the pane is not mostly paper ($white of $((w * h)))"
        lines=0
        while read -r _ _ gx; do
            lines=$((lines + 1))
            col=$(count_colour "$stage" "rgb(255,255,255)" "1x${h}+${gx}+${y}")
            [ "${col:-$h}" -le $((h / 2)) ] || last="no grid line at x $gx ($col paper pixels of $h)"
        done < <(grep "^grid $stage " "$work/stdout.txt")
        [ "$lines" -ge 2 ] || last="only $lines grid lines listed"
        [ -z "$last" ] && return 0
        sleep 0.1
    done
    fail "$stage: $last (pictures in $work)"
}

wait_for_line "ready plain"
check_stage plain
read -r px py pw ph < <(area_of pane plain)

# Two clicks with the zoom-in tool.
xdotool mousemove "$((px + pw / 2))" "$((py + ph / 2))" click 1
sleep 0.3
xdotool click 1
wait_for_line "ready zoomed"
check_stage zoomed
plain_step=$(area_of step plain) zoomed_step=$(area_of step zoomed)
[ "$zoomed_step" -lt "$plain_step" ] || fail "the ticks are not finer after two zoom-ins: $plain_step, then $zoomed_step"
read -r hx hy hw hh < <(area_of ruler plain 1)
[ "$(compare -metric AE "$work/plain.png[${hw}x${hh}+${hx}+${hy}]" "$work/zoomed.png[${hw}x${hh}+${hx}+${hy}]" null: 2>&1)" != 0 ] ||
    fail "the horizontal ruler did not change with the zoom"

# The rubber band: shows while held, leaves the window as it was. The pointer tick on the
# rulers follows the pointer, so the pictures are taken with the pointer on the press.
read -r px py pw ph < <(area_of pane zoomed)
read -r vx vy vw vh < <(area_of ruler zoomed 2)
read -r hx hy hw hh < <(area_of ruler zoomed 1)
window_area="$((hx + hw - vx))x$((vy + vh - hy))+${vx}+${hy}"
sx=$((px + 40)) sy=$((py + 40))
xdotool mousemove "$sx" "$sy"
sleep 0.5
shot before
xdotool mousedown 1
for step in 1 2 3 4 5 6; do
    xdotool mousemove "$((sx + step * 20))" "$((sy + step * 12))"
    sleep 0.05
done
sleep 0.3
shown=0
for _ in $(seq 1 30); do
    shot during
    [ "$(compare -metric AE "$work/before.png[$window_area]" "$work/during.png[$window_area]" null: 2>&1)" != 0 ] &&
        { shown=1; break; }
    sleep 0.1
done
[ "$shown" = 1 ] || fail "the rubber band never showed"
xdotool mouseup 1
wait_for_line "ready dragged"
xdotool mousemove "$sx" "$sy"
left=""
for _ in $(seq 1 40); do
    sleep 0.1
    shot after
    left=$(compare -metric AE "$work/before.png[$window_area]" "$work/after.png[$window_area]" null: 2>&1)
    [ "$left" = 0 ] && break
done
[ "$left" = 0 ] || fail "the rubber band left $left pixels behind (pictures in $work)"

xdotool mousemove "$sx" "$sy" click 3
wait_for_line "closed"
wait_for_exit
echo "PASS: rulers, corner boxes and grid show, two zoom-ins give finer ticks, a rubber band leaves no trace"
