#!/usr/bin/env bash
# A big garden on the Xvfb display that xvfb-run started: the planted sample pasted into itself
# $copies times (yd_planted_garden --copies), which takes seconds to read.
#   From the command line: a click ends the title screen while the garden is read beneath it;
#   the progress window shows (its empty bar's colour, centred on the screen), and Cancel
#   clicked on it leaves the untitled garden of a plain start.
#   Through File > Open, from that untitled garden: the progress window shows again, and
#   Cancel leaves the untitled garden.
# Usage: run_big_garden.sh <program> <yd_planted_garden> <content folder> <work folder> [copies]
set -u
program=$1 maker=$2 content=$3 work=$4 copies=${5:-40}
rm -rf "$work" && mkdir -p "$work/config" "$work/home"
source "$(dirname "$0")/xvfb_steps.sh"

garden="$work/big.rur"
YD_BACKEND=headless "$maker" "$content" -o "$garden" --copies "$copies" > "$work/maker.txt" 2>&1 ||
    fail "the big garden could not be made: $(cat "$work/maker.txt")"
program_with_set "$program" "$content" "$work/program"

wait_for_display
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config" HOME="$work/home"

# The progress window's empty bar, and where its Cancel button lies from it: the bar's inside
# ends 2 pixels left of and above the bar's right and bottom edges; the button starts 13
# pixels right of the bar and is 61 by 28 pixels, its middle 7 pixels above the bar's bottom.
bar_colour="srgb(204,204,255)"
# Sets $bar to the empty bar's inside on the screen as WxH+X+Y, or "" when none shows (the
# window is centred on the screen: only the middle of the screen is looked at).
find_bar() {
    timeout 20 import -window root "$work/screen.png" 2>/dev/null
    bar=$(convert "$work/screen.png" -crop 600x300+340+250 +repage -depth 8 txt:- 2>/dev/null |
        awk -F'[,: ]+' -v want="$bar_colour" '
            index($0, want) {
                x = $1 + 340; y = $2 + 250; n++
                if (n == 1 || x < x0) x0 = x; if (n == 1 || y < y0) y0 = y
                if (x > x1) x1 = x; if (y > y1) y1 = y
            }
            END { if (n >= 40) printf "%dx%d+%d+%d", x1 - x0 + 1, y1 - y0 + 1, x0, y0 }')
}
# Waits (until the read ends) for the progress window, then clicks its Cancel button.
cancel_the_read() {
    for _ in $(seq 1 200); do
        find_bar
        [ -n "$bar" ] && break
        kill -0 "$pid" 2>/dev/null || fail "the program ended while reading"
        case "$(xdotool getwindowname "$wid" 2>/dev/null)" in
        *big.rur) fail "$1: the garden was read before a progress window was seen (a faster machine needs more --copies)" ;;
        esac
    done
    [ -n "$bar" ] || fail "$1: no progress window showed while the big garden was read"
    cp "$work/screen.png" "$work/progress_$1.png"
    local size=${bar%%+*} at=${bar#*+}
    local w=${size%x*} h=${size#*x} x=${at%+*} y=${at#*+}
    local cx=$((x + w + 45)) cy=$((y + h - 6))
    echo "$1: the progress window's bar at $bar; Cancel clicked at $cx,$cy"
    xdotool mousemove "$cx" "$cy" click 1
}
# Waits until the caption names the untitled garden and the progress window is gone.
expect_untitled() {
    local title=""
    for _ in $(seq 1 200); do
        title=$(xdotool getwindowname "$wid" 2>/dev/null)
        [ "$title" = "Yardora Plantwright - Untitled" ] && break
        sleep 0.1
    done
    [ "$title" = "Yardora Plantwright - Untitled" ] || fail "$1: after Cancel the window is titled \"$title\""
    for _ in $(seq 1 50); do
        find_bar
        [ -z "$bar" ] && break
        sleep 0.1
    done
    [ -z "$bar" ] || fail "$1: the progress window stayed after Cancel"
    kill -0 "$pid" 2>/dev/null || fail "$1: the program ended after Cancel"
}

# --- From the command line: the click that ends the title screen comes while reading.
# The title screen shows at once and the garden is read beneath it: a click in the middle of
# the window, sent as soon as the window is there, ends it.
launch "$program" "$garden"
keep_splash=1 wait_for_window
xdotool mousemove --window "$wid" 640 400 click 1
cancel_the_read "command line"
expect_untitled "command line"

# --- File > Open of the same garden from the untitled one.
focus_window
menu f o
type_into_dialog "$garden"
cancel_the_read "File > Open"
expect_untitled "File > Open"

focus_window
xdotool key alt+F4
wait_for_exit
echo "PASS: the big garden's read showed the progress window from the command line and File > Open, and Cancel left the untitled garden each time"
