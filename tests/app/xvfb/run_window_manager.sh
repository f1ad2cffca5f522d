#!/usr/bin/env bash
# The program under a real window manager (openbox) on the Xvfb display that xvfb-run
# started, with the sample garden:
#   - one title bar: the window manager's, named after the garden; the program's maximised
#     frame shows no caption of its own below it;
#   - the window manager's frame fits the display: the status line at the bottom is on it;
#   - Alt+Tab to another program (xmessage) and back, then a letter: no menu opens;
#   - the garden changed (Select All, Delete), the window manager's close button asks to
#     save it; "No" ends the program.
# Usage: run_window_manager.sh <program> <sample garden> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 sample=$2 work=$3
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work/config"

source "$here/xvfb_steps.sh"
program_alone "$program" "$work/program"
cp "$sample" "$work/garden.rur" || fail "no sample garden at $sample"

wait_for_display
openbox > "$work/openbox.txt" 2>&1 &
wm=$!
others=()
cleanup() {
    local p
    for p in "${others[@]}" "$wm"; do kill "$p" 2>/dev/null; done
}
trap cleanup EXIT
for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "openbox did not start"

export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"
launch "$program" "$work/garden.rur"
wait_for_window
xdotool windowactivate --sync "$wid" 2>/dev/null
shoot_settled start

# One title bar. The window manager's names the garden; the program's caption colours
# (active and inactive) are not across the top of its window.
title=$(xdotool getwindowname "$wid")
echo "the window manager's title: $title"
case "$title" in *garden.rur*) ;; *) fail "the title bar does not name the garden: $title" ;; esac
# Where the window's top-left pixel is on the display, and its size (xdotool counts the
# window manager's frame twice in a position).
read -r x y width height < <(xwininfo -id "$wid" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')
caption_colours='(abs(r*255-47) < 2 && abs(g*255-95) < 2 && abs(b*255-143) < 2) || (abs(r*255-138) < 2 && abs(g*255-138) < 2 && abs(b*255-138) < 2)'
captioned=$(count_in start "${width}x24+0+0" "$caption_colours")
echo "pixels of a caption at the top of the program's window: $captioned"
[ "$captioned" -lt 200 ] || fail "the program draws a title bar of its own under the window manager's"

# The frame fits the display: the window's bottom row, where the status line is, shows.
screen_height=$(xdotool getdisplaygeometry | cut -d' ' -f2)
echo "the program's window: ${width}x$height at $x,$y; the display is $screen_height high"
[ $((y + height)) -le "$screen_height" ] || fail "the window reaches below the display ($((y + height)) > $screen_height)"
[ "$y" -ge 1 ] || fail "the window manager's title bar is not above the window"

# Alt+Tab to another program and back; a letter then opens no menu.
xmessage -geometry +700+500 "another program" &
others+=($!)
for _ in $(seq 1 50); do
    other=$(xdotool search --onlyvisible --name '^xmessage$' 2>/dev/null | head -1)
    [ -n "$other" ] && break
    sleep 0.1
done
[ -n "$other" ] || fail "xmessage did not show"
xdotool windowactivate --sync "$wid" 2>/dev/null
sleep 0.5
shoot before_switch
xdotool key alt+Tab
sleep 1
[ "$(xdotool getactivewindow)" != "$wid" ] || fail "Alt+Tab did not go to the other program"
xdotool key alt+Tab
sleep 1
[ "$(xdotool getactivewindow)" = "$wid" ] || fail "Alt+Tab did not come back to the program"
# The menu bar and where its menus drop.
menus=400x320+0+0
shoot back
[ "$(differ before_switch back "$menus")" = 0 ] || fail "the menu bar changed after Alt+Tab away and back"
xdotool key f
sleep 1
shoot letter
[ "$(differ before_switch letter "$menus")" = 0 ] || fail "a letter typed after Alt+Tab opened a menu"
echo "PASS: after Alt+Tab away and back a letter opens no menu"

# The garden changed; the window manager's close button (the rightmost of its title bar)
# asks to save it.
menu e s
sleep 1
xdotool key Delete
sleep 1
shoot changed
# _NET_FRAME_EXTENTS: left, right, top, bottom.
read -r _ right_extent top_extent _ < <(xprop -id "$wid" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ',')
[ -n "${top_extent:-}" ] || fail "the window manager gave the window no frame extents"
close_x=$((x + width + right_extent - 10))
close_y=$((y - top_extent / 2))
echo "clicking the window manager's close button at $close_x,$close_y"
xdotool mousemove "$close_x" "$close_y" click 1
prompt=0
for _ in $(seq 1 50); do
    sleep 0.2
    shoot prompt
    if [ "$(differ changed prompt 500x200+$((width / 2 - 250))+$((height / 2 - 200)))" -gt 2000 ]; then
        prompt=1
        break
    fi
    kill -0 "$pid" 2>/dev/null || break
done
kill -0 "$pid" 2>/dev/null || fail "the close button ended the program without asking to save the changed garden"
[ "$prompt" = 1 ] || fail "the close button asked nothing"
echo "PASS: the window manager's close button asks to save the changed garden"
xdotool key n
wait_for_exit
cmp -s "$sample" "$work/garden.rur" || fail "the garden's file changed though saving was refused"
echo "PASS: under a window manager"
