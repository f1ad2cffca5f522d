#!/usr/bin/env bash
# The sample garden's view windows on the Xvfb display that xvfb-run started, opened as the
# README says (its path on the command line), driven by the mouse and the menus' keys:
#   The tools palette shows at the start, inside the frame, below its menu bar and clear of
#   the captions of the plan window and the Walk View; Window > Tools hides it and shows it
#   again.
#   The Walk View's close box hides it; Window > Walk shows it again as it was.
#   File > Save As leaves the menu bar and the Walk View's caption as they were. Saved again,
#   and saved after the program opened that save, the garden keeps the same bytes.
# Each window is found by the pixels that change when the Window menu hides it.
# Usage: run_view_windows.sh <program> <sample garden> <work folder>
# Screenshots and the saved designs stay in the work folder.
set -u
program=$1 sample=$2 work=$3
rm -rf "$work" && mkdir -p "$work/config" "$work/docs"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"
docs="$work/docs"

source "$(dirname "$0")/xvfb_steps.sh"
program_alone "$program" "$work/program"

wait_for_display

# The bounding box (WxH+X+Y) of the largest region in which pictures $1 and $2 differ: the
# window that one shows and the other does not (a memory gauge that moved is a small region).
window_box() {
    convert "$work/$1.png" "$work/$2.png" -compose difference -composite -threshold 0 \
        -define connected-components:verbose=true -connected-components 8 null: 2>/dev/null |
        awk '$NF == "srgb(255,255,255)" { print $4, $2 }' | sort -n -r | head -1 | cut -d' ' -f2
}
# "left top right bottom" of a box WxH+X+Y.
edges() {
    local box=$1 w h x y
    w=${box%%x*} box=${box#*x}
    h=${box%%+*} box=${box#*+}
    x=${box%%+*} y=${box#*+}
    echo "$x $y $((x + w)) $((y + h))"
}
colours() {
    convert "$work/$1.png[$2]" -format "%k" info: 2>/dev/null
}
# Shoots $1 again until it differs from $2 (ten seconds at most): a loaded machine can
# hold the picture before a command still long enough for `shoot` to take it twice.
shoot_unlike() {
    for _ in $(seq 1 20); do
        shoot "$1"
        [ "$(differ "$1" "$2" "$(convert "$work/$2.png" -format '%wx%h+0+0' info:)")" != 0 ] && return 0
        sleep 0.5
    done
}
# Shoots $1 again until its box $3 equals picture $2's (ten seconds at most).
shoot_like() {
    for _ in $(seq 1 20); do
        shoot "$1"
        [ "$(differ "$1" "$2" "$3")" = 0 ] && return 0
        sleep 0.5
    done
}

# A menu command, then a moment for its menu to leave the screen before the next picture.
choose() {
    menu "$1" "$2"
    sleep 1
}

# The file dialogs open centred on the screen; their caption, active, crosses this point.
dialog_x=640 dialog_y=239
active_caption="srgb(47,95,143)"
save_as() {
    menu f a
    for _ in $(seq 1 100); do
        [ "$(window_pixel $dialog_x $dialog_y)" = "$active_caption" ] && break
        sleep 0.1
    done
    xdotool type --delay 20 "$1"
    xdotool key Return
    for _ in $(seq 1 100); do
        [ -s "$1" ] && break
        sleep 0.1
    done
    [ -s "$1" ] || fail "Save As wrote no $1"
    sleep 1
}
# Starts the program with the design $1 and shoots it as $2 once the garden shows.
open_garden() {
    launch "$program" "$1"
    wait_for_window
    focus_window
    for _ in $(seq 1 20); do
        shoot "$2"
        [ "$(colours "$2" "$(convert "$work/$2.png" -format '%wx%h+0+0' info:)")" -gt 40 ] && return 0
        sleep 1
    done
    fail "the garden did not show"
}

cp "$sample" "$docs/garden.rur" || fail "no sample garden at $sample"
open_garden "$docs/garden.rur" opened

# --- The tools palette: shown at the start, inside the frame, clear of the captions.
choose w t
shoot_unlike no_tools opened
palette=$(window_box opened no_tools)
[ -n "$palette" ] || fail "Window > Tools hid no tools palette: it did not show at the start"
read -r pl pt pr pb < <(edges "$palette")
echo "tools palette: $palette"
[ $((pr - pl)) -ge 75 ] && [ $((pb - pt)) -ge 305 ] || fail "the tools palette is too small: $palette"
# The frame: everything that is not the display's backdrop.
read -r fl ft fr fb < <(edges "$(convert "$work/opened.png" -trim -format '%@' info:)")
[ "$pl" -gt "$fl" ] && [ "$pr" -lt "$fr" ] && [ "$pb" -lt "$fb" ] && [ "$pt" -gt $((ft + 20)) ] ||
    fail "the tools palette $palette is not inside the frame $fl $ft $fr $fb"
choose w t
# Shown again, the palette is the active window: all but its caption is as it was.
palette_body="$((pr - pl))x$((pb - pt - 26))+$pl+$((pt + 26))"
shoot_like tools_again opened "$palette_body"
[ "$(differ tools_again opened "$palette_body")" = 0 ] || fail "Window > Tools did not show the palette again"

# --- The Walk View and the plan window, hidden and shown by the Window menu (the plan
# window is in front, so hiding the Walk View changes nothing else).
choose w w
shoot_unlike no_walk tools_again
walk=$(window_box tools_again no_walk)
[ -n "$walk" ] || fail "Window > Walk hid nothing"
read -r wl wt wr wb < <(edges "$walk")
choose w w
shoot_unlike walk_again no_walk
choose w d
shoot_unlike no_design walk_again
design=$(window_box walk_again no_design)
[ -n "$design" ] || fail "Window > Design hid nothing"
read -r dl dt dr db < <(edges "$design")
# The plan window lies in the frame's client area, whose top is 12 pixels above the palette.
[ "$dt" -ge $((pt - 12)) ] && [ $((dr - dl)) -lt $((fr - fl)) ] || fail "the plan window was not told apart: $design"
choose w d
shoot_unlike design_again no_design
echo "Walk View: $walk; plan window: $design"
# A caption is the top 22 rows of its window.
for box in "$wl $wt $wr $((wt + 22))" "$dl $dt $dr $((dt + 22))"; do
    read -r l t r b <<< "$box"
    [ "$pr" -le "$l" ] || [ "$pl" -ge "$r" ] || [ "$pb" -le "$t" ] || [ "$pt" -ge "$b" ] ||
        fail "the tools palette $palette covers a caption ($box)"
done

# --- The Walk View's close box hides it; Window > Walk shows it again as it was. The
# Walk View is brought to the front first by a click on its caption.
xdotool mousemove --window "$wid" $(((wl + wr) / 2)) $((wt + 12)) click 1
sleep 0.5
shoot walk_front
xdotool mousemove --window "$wid" $((wr - 14)) $((wt + 13)) click 1
shoot_unlike walk_closed walk_front
[ "$(colours walk_closed "$walk")" -le 3 ] || fail "the close box did not take the Walk View off the screen"
kill -0 "$pid" 2>/dev/null || fail "the program ended when the Walk View closed"
choose w w
shoot_like walk_back walk_front "$walk"
diff=$(differ walk_back walk_front "$walk")
[ "$diff" = 0 ] || fail "Window > Walk did not bring the closed Walk View back as it was ($diff pixels differ)"

# --- Save As: the same menu bar (one "Window" menu) and the Walk View's own caption.
# The menu bar lies between the frame's caption and its client area, whose top is 12
# pixels above the palette.
bar="$((fr - fl))x18+$fl+$((pt - 12 - 19))"
save_as "$docs/c.rur"
shoot saved
diff=$(differ saved walk_back "$bar")
[ "$diff" = 0 ] || fail "the menu bar changed with Save As ($diff pixels differ)"
caption="$((wr - wl))x22+$wl+$wt"
diff=$(differ saved walk_back "$caption")
[ "$diff" = 0 ] || fail "the Walk View's caption changed with Save As ($diff pixels differ)"
save_as "$docs/d.rur"
cmp "$docs/c.rur" "$docs/d.rur" || fail "the design saved twice is not the same"
xdotool key alt+F4
wait_for_exit

# --- The save opened and saved again is the same file.
open_garden "$docs/c.rur" reopened
save_as "$docs/e.rur"
cmp "$docs/c.rur" "$docs/e.rur" || fail "the design opened from its save and saved again is not the same"
xdotool key alt+F4
wait_for_exit
echo "PASS: view windows"
