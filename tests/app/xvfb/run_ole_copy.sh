#!/usr/bin/env bash
# Edit > OLE Copy of the sample garden on the Xvfb display that xvfb-run started, tried as a
# new user would: the garden opened from the command line, Alt+E then O; the desktop
# clipboard (asked through xclip, as any other program would paste) then offers image/png,
# and the pasted picture is exactly the picture the program hands out on the headless
# backend for the same view (yd_ole_copy_shots headless).
# The program is yd_ole_copy_shots, which starts as yardowri does and marks the frame's side
# panel as showing the 3-D library: OLE Copy asks for it, and this build opens no library
# beside a garden yet.
# Usage: run_ole_copy.sh <yd_ole_copy_shots> <sample garden> <work folder>
set -u
shots=$1 sample=$2 work=$3
rm -rf "$work" && mkdir -p "$work/config" "$work/headless_config"

source "$(dirname "$0")/xvfb_steps.sh"
source "$(dirname "$0")/design_steps.sh"

command -v xclip > /dev/null || fail "xclip is needed (scripts/setup.sh installs it)"
# The Design window opens centred on the home point: moved from the walker, who stands south
# of the garden, to the beds, so that the copied view shows their outlines.
move_home "$sample" "$work/GARDEN.RUR" keep

XDG_CONFIG_HOME="$work/headless_config" YD_BACKEND=headless \
    "$shots" "$work/GARDEN.RUR" headless "$work/headless.png" > "$work/headless.txt" 2> "$work/headless_stderr.txt" ||
    fail "the headless program did not copy: $(cat "$work/headless.txt" "$work/headless_stderr.txt")"
read -r _ left top right bottom < <(grep "^pane " "$work/headless.txt") || fail "no pane rectangle"
size=$(identify -format '%wx%h' "$work/headless.png" 2>/dev/null)
[ "$size" = "$((right - left))x$((bottom - top))" ] ||
    fail "the headless picture is $size, not the copied view's $((right - left))x$((bottom - top))"

wait_for_display
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"
launch "$shots" "$work/GARDEN.RUR" screen
wait_for_window
for _ in $(seq 1 100); do
    grep -q "^ready" "$work/stdout.txt" && break
    sleep 0.1
done
grep -q "^ready" "$work/stdout.txt" || fail "the program never got ready"
grep -q "^pane $left $top $right $bottom\$" "$work/stdout.txt" ||
    fail "the real screen's view lies elsewhere: $(grep '^pane ' "$work/stdout.txt")"

# Nothing on the desktop clipboard before the copy.
xclip -selection clipboard -o -t TARGETS 2>/dev/null | grep -q "image/png" &&
    fail "the clipboard offered a picture before the copy"

focus_window
menu e o
targets=""
for _ in $(seq 1 100); do
    targets=$(timeout 5 xclip -selection clipboard -o -t TARGETS 2>/dev/null)
    echo "$targets" | grep -q "^image/png$" && break
    sleep 0.1
done
echo "$targets" | grep -q "^image/png$" || fail "the clipboard offers no image/png after Edit > OLE Copy: $targets"

timeout 10 xclip -selection clipboard -o -t image/png > "$work/pasted.png" || fail "the picture could not be pasted"
pasted=$(identify -format '%wx%h' "$work/pasted.png" 2>/dev/null)
[ "$pasted" = "$size" ] || fail "the pasted picture is $pasted, not $size"
differ=$(compare -metric AE "$work/pasted.png" "$work/headless.png" null: 2>&1)
[ "$differ" = 0 ] || fail "the pasted picture differs from the headless one in $differ pixels (see $work)"
# A picture of the garden, not of an empty pane: its beds' dark outlines show.
outlines=$(count pasted "$dark")
echo "dark pixels of the outlines in the pasted picture: $outlines"
[ "$outlines" -gt 500 ] || fail "the pasted picture shows no outlines ($outlines dark pixels)"

focus_window
xdotool key alt+F4
wait_for_exit
echo "PASS: Edit > OLE Copy put the view's $size picture on the desktop clipboard as image/png, as on the headless backend"
