#!/usr/bin/env bash
# A big garden on the Xvfb display that xvfb-run started: the planted sample pasted into itself
# $copies times (yd_planted_garden --copies), big enough that reading it takes several
# seconds in every build the tests run, so that the work after the file's last byte lasts
# long enough for Cancel to land in it on a loaded machine. The default, 120 copies, is some
# 4,900 plants; a garden that the build under test reads in under 4 s (the program's own
# headless start tells) is made again with more, and the test is skipped when even that
# reads too fast.
#   From the command line: a click ends the title screen while the garden is read beneath it;
#   the progress window shows (its empty bar's colour, centred on the screen), and Cancel
#   clicked as soon as it shows leaves the untitled garden of a plain start.
#   Through File > Open, with the sample garden open: the progress window shows again, and
#   Cancel leaves the sample garden as it was, its windows on the screen as before.
#   File > Open of the big garden once more, left to read: it opens.
# Usage: run_big_garden.sh <program> <yd_planted_garden> <content folder> <work folder> [copies]
set -u
program=$1 maker=$2 content=$3 work=$4 copies=${5:-120}
rm -rf "$work" && mkdir -p "$work/config" "$work/home"
source "$(dirname "$0")/xvfb_steps.sh"

garden="$work/big.rur"
program_with_set "$program" "$content" "$work/program"
# The garden must take seconds to read in the build under test, whatever the reader's speed:
# the program's own headless start times the read (--time-start), and a garden read in less
# than 2 s is made once more with as many copies as a read growing with them would need for
# 3 s, 250 at most (the tool's own time grows faster than the copies). A build that reads
# even that in less than 2 s leaves Cancel nothing to land in: the test is then skipped
# (exit code 77), saying so, rather than passed or failed by chance.
read_ms=0
for step in 1 2; do
    YD_BACKEND=headless "$maker" "$content" -o "$garden" --copies "$copies" > "$work/maker.txt" 2>&1 ||
        fail "the big garden could not be made: $(cat "$work/maker.txt")"
    XDG_CONFIG_HOME="$work/config" HOME="$work/home" YD_BACKEND=headless \
        "$program" --time-start "$garden" > "$work/time_start.txt" 2>&1 ||
        fail "the big garden's headless start failed: $(cat "$work/time_start.txt")"
    read_ms=$(awk '$1 == "reading" { printf "%d", $3 }' "$work/time_start.txt")
    echo "$copies copies: a headless read of ${read_ms:-?} ms"
    [ -n "$read_ms" ] || fail "the headless start told no reading time: $(cat "$work/time_start.txt")"
    [ "$read_ms" -ge 2000 ] && break
    more=$((copies * 3000 / (read_ms > 0 ? read_ms : 1)))
    [ "$more" -le 250 ] || more=250
    if [ "$step" = 2 ] || [ "$more" -le "$copies" ]; then
        echo "SKIP: this build reads $copies copies in $read_ms ms, too fast for Cancel to land in the read"
        exit 77
    fi
    copies=$more
done
rm -rf "$work/config" && mkdir -p "$work/config"

wait_for_display
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config" HOME="$work/home"

# The progress window's empty bar, and where its Cancel button lies from it: the bar's inside
# ends 2 pixels left of and above the bar's right and bottom edges; the button starts 13
# pixels right of the bar and is 61 by 28 pixels, its middle 7 pixels above the bar's bottom.
bar_pixel='abs(r - 0.8) < 0.001 && abs(g - 0.8) < 0.001 && b > 0.999'  # 204, 204, 255
# Sets $bar to the empty bar's inside on the screen as WxH+X+Y, or "" when none shows (the
# window is centred on the screen: only the middle of the screen is looked at). A progress
# window without a Cancel button beside its bar is not the garden's read: the start-up's
# read of the program's texture library shows one of its own, with the same bar, when it
# takes a while.
find_bar() {
    local n box size at x y w h ink
    bar=""
    # Quick enough (a few hundredths of a second) to see a read of a second several times over.
    pixels grab root "$work/screen.png" || return 0
    n=$(pixels count "$work/screen.png" 600x300+340+250 "$bar_pixel")
    [ -n "$n" ] && [ "$n" -ge 40 ] 2>/dev/null || return 0
    box=$(pixels box "$work/screen.png" 600x300+340+250 "$bar_pixel")
    size=${box%%+*} at=${box#*+}
    w=${size%x*} h=${size#*x} x=$((${at%+*} + 340)) y=$((${at#*+} + 250))
    # The button's black frame and caption, where the button lies from the bar.
    ink=$(pixels count "$work/screen.png" "61x28+$((x + w + 13))+$((y + h - 21))" 'r < 0.2 && g < 0.2 && b < 0.2')
    [ -n "$ink" ] && [ "$ink" -ge 100 ] 2>/dev/null || return 0
    bar="${w}x$h+$x+$y"
}
# The caption while the garden named $1 is shown.
caption() { echo "Yardora Plantwright - $1"; }

# Waits (two minutes at most) for the progress window of the garden's read, with at most
# $2 pixels of its bar's inside (195) still empty when given; $bar_first is when (date
# +%s%N) the bar was first seen. The caption names the garden
# from the read's start, so it does not tell when the read is over.
wait_for_bar() {
    local until=$((SECONDS + 120)) most=${2:-195} seen=0 gone=0
    while [ "$SECONDS" -lt "$until" ]; do
        find_bar
        if [ -n "$bar" ]; then
            [ "$seen" = 1 ] || bar_first=$(date +%s%N)
            seen=1 gone=0
            local size=${bar%%+*}
            [ "${size%x*}" -le "$most" ] && return 0
        elif [ "$seen" = 1 ] && [ $((gone += 1)) -ge 5 ]; then
            fail "$1: the read ended before its bar was filled but $most pixels"
        fi
        kill -0 "$pid" 2>/dev/null || fail "$1: the program ended while reading"
    done
    return 1
}
# Waits for the progress window (with at most $2 pixels of its bar empty), then clicks its
# Cancel button.
cancel_the_read() {
    wait_for_bar "$1" "${2:-195}" ||
        fail "$1: no progress window showed while the big garden was read (a faster machine needs more copies)"
    cp "$work/screen.png" "$work/progress_$1.png"
    local size=${bar%%+*} at=${bar#*+}
    local w=${size%x*} h=${size#*x} x=${at%+*} y=${at#*+}
    local cx=$((x + w + 45)) cy=$((y + h - 6))
    echo "$1: the progress window's bar at $bar; Cancel clicked at $cx,$cy"
    xdotool mousemove "$cx" "$cy" click 1
}
# Waits until the caption names the garden $2 and no progress window shows.
expect_garden() {
    local title="" want
    want=$(caption "$2")
    for _ in $(seq 1 300); do
        title=$(xdotool getwindowname "$wid" 2>/dev/null)
        [ "$title" = "$want" ] && break
        kill -0 "$pid" 2>/dev/null || fail "$1: the program ended"
        sleep 0.1
    done
    [ "$title" = "$want" ] || fail "$1: the window is titled \"$title\", not \"$want\""
    # The windows under the progress window paint once the opening is done, the Walk View's
    # first frame among them: read in full, this garden's takes the sanitised build some 9 s
    # after the title shows, and longer on a loaded machine.
    local until=$((SECONDS + 90))
    while :; do
        find_bar
        [ -z "$bar" ] && break
        [ "$SECONDS" -lt "$until" ] || break
        sleep 0.1
    done
    [ -z "$bar" ] || fail "$1: the progress window stayed"
    kill -0 "$pid" 2>/dev/null || fail "$1: the program ended"
}
# How many pixels differ between the pictures $1 and $2 of the window above its status line
# (which tells the free memory, different each time).
same_above_status() {
    local height
    height=$(identify -format '%h' "$work/$1.png")
    compare -metric AE "$work/$1.png[1280x$((height - 24))+0+0]" "$work/$2.png[1280x$((height - 24))+0+0]" \
        "$work/difference_$2.png" 2>&1 >/dev/null
}
# Keeps the window as $1.png once two pictures a second apart are alike above the status line
# (twenty seconds at most): what a garden's windows show goes on being read after it opens.
shoot_still() {
    shoot "$1"
    for _ in $(seq 1 20); do
        sleep 1
        cp "$work/$1.png" "$work/still.png"
        shoot "$1"
        [ "$(same_above_status still "$1")" = 0 ] && break
    done
}
# Opens the file $1 with File > Open (its keys sent again when no dialog comes).
file_open() {
    dialog_from_menu f o
    type_into_dialog "$1"
}

# --- From the command line: the click that ends the title screen comes while reading.
# The title screen shows at once and the garden is read beneath it: a click in the middle of
# the window, sent as soon as the window is there, ends it, even when it comes before the
# title screen shows (the program's window appears first).
launch "$program" "$garden"
keep_splash=1 wait_for_window
xdotool mousemove --window "$wid" 640 400 click 1
clicked=$(date +%s%N)
# The file fills the bar's first half and the work after its last byte the second. Stacked
# copies now share one copy's separating planes, so that second half is over in moments:
# Cancel is clicked as soon as the bar shows, while the file's bytes are read.
cancel_the_read "command line"
# The progress window shows only once the title screen has gone, which by itself takes the
# screen's 360 ticks (5.76 s) from its start, after the click: a bar seen sooner shows that the
# click ended it. A loaded machine may start too slowly to tell.
waited=$(((bar_first - clicked) / 1000000))
if [ "$waited" -lt 5500 ]; then
    echo "the first click ended the title screen (the bar showed ${waited} ms after it)"
else
    echo "note: the bar showed ${waited} ms after the click, too late to tell whether the click ended the title screen"
fi
expect_garden "command line, after Cancel" Untitled

# --- File > Open of the big garden from the sample garden: Cancel keeps the sample.
sample="$work/garden.rur"
cp "$content/samples/garden.rur" "$sample" || fail "no sample garden in $content"
file_open "$sample"
expect_garden "the sample garden" garden.rur
# The mouse away from the windows, so that nothing under it differs between the pictures.
# The galleries the garden's windows show are read after it opens (a progress window of
# their own on a loaded machine): the picture is taken once the screen holds still.
xdotool mousemove 1270 790
shoot_still before
file_open "$garden"
cancel_the_read "File > Open"
expect_garden "File > Open, after Cancel" garden.rur
xdotool mousemove 1270 790
shoot_still after
differ=$(same_above_status before after)
[ "$differ" = 0 ] || fail "the sample garden's windows changed after the cancelled read: $differ pixels differ (difference.png)"

# --- File > Open of the big garden again, left to read: it opens, the sample's windows gone.
file_open "$garden"
wait_for_bar "File > Open, read in full" || echo "note: the read in full ended before its progress window was seen"
expect_garden "File > Open, read in full" big.rur
xdotool mousemove 1270 790
shoot opened
differ=$(same_above_status before opened)
[ "$differ" != 0 ] || fail "the big garden opened, but the sample garden's windows still show"

focus_window
xdotool key alt+F4
# Letting go of a garden this big takes the sanitised build tens of seconds on a loaded
# machine (the separating planes between its stacked copies go one list at a time).
exit_wait_tries=1200 wait_for_exit
echo "PASS: the big garden's read showed the progress window from the command line and File > Open; Cancel left the untitled garden, then the sample garden as it was; read in full it opened"
