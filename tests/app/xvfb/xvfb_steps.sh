# Steps shared by the scripts that drive the program on Xvfb. Sourced; they use the
# caller's $pid (the program) and $work (its folder, with stdout.txt and stderr.txt).

# The tools palette's column stands right of the side panel's (200 pixels), whether or not
# a gallery shows there: x of a point in the palette is $((tools_x + its x in the column)).
# shellcheck disable=SC2034
tools_x=200

fail() {
    echo "FAIL: $*"
    if [ -n "${pid:-}" ] && ! kill -0 "$pid" 2>/dev/null; then
        ended_status
        echo "The program had ended with $ended."
    fi
    local f
    for f in "$work"/stderr.attempt*.txt; do
        [ -s "$f" ] && { echo "--- $(basename "$f") (an earlier start of the program):"; cat "$f"; }
    done
    echo "--- stdout.txt:"
    cat "$work/stdout.txt" 2>/dev/null
    echo "--- stderr.txt:"
    cat "$work/stderr.txt" 2>/dev/null
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
    exit 1
}

# Starts the program with its arguments in the background (output to $work), as $pid. The
# standard error of an earlier start is kept as stderr.attempt<n>.txt.
launch() {
    launch_command=("$@")
    if [ -s "$work/stderr.txt" ]; then
        launch_attempt=$((${launch_attempt:-0} + 1))
        mv "$work/stderr.txt" "$work/stderr.attempt$launch_attempt.txt"
    fi
    "$@" > "$work/stdout.txt" 2> "$work/stderr.txt" &
    pid=$!
}

# Sets $ended to how the program started by launch ended, once it has ("exit status <n>",
# or "signal <n>" for a program a signal ended); $pid is cleared. Not in a subshell: only
# this shell can wait for its child.
ended_status() {
    local code=0
    wait "$pid" 2>/dev/null || code=$?
    pid=
    if [ "$code" -gt 128 ]; then
        ended="signal $((code - 128)) (exit status $code)"
    else
        ended="exit status $code"
    fi
}

# Sets $wid to the program's SDL window (titled as the program or its frame) once shown. On a
# loaded machine the display xvfb-run chose may not answer yet (or be another run's): a
# program started with launch that could not open it is started again, a few times.
wait_for_window() {
    local tries=0
    for _ in $(seq 1 100); do
        wid=$(xdotool search --onlyvisible --name '^Yard' 2>/dev/null | head -1)
        if [ -n "$wid" ]; then
            [ "${keep_splash:-0}" = 1 ] || end_splash
            return 0
        fi
        if ! kill -0 "$pid" 2>/dev/null; then
            ended_status
            # A display that refused the program (it says so) is the machine's, not the
            # program's: it is started again once the display answers. Any other end is
            # reported with the program's exit status and every start's standard error.
            if [ -n "${launch_command+x}" ] && [ "$tries" -lt 5 ] &&
                grep -q "cannot open the display" "$work/stderr.txt"; then
                echo "note: the display refused the program ($ended); starting it again once it answers"
                tries=$((tries + 1))
                wait_for_display
                launch "${launch_command[@]}"
                continue
            fi
            fail "the program ended before showing its window, with $ended"
        fi
        sleep 0.1
    done
    fail "no window appeared"
}

# The title screen's picture, centred on the window, shows the garden path 60 pixels below
# its middle.
splash_colour="srgb(204,153,102)"

# Waits (a few seconds at most) until the title screen shows in the middle of the
# program's window, then clicks on it to end it; $splash_seen tells whether it showed.
end_splash() {
    local geometry width height colour
    splash_seen=0
    geometry=$(xdotool getwindowgeometry "$wid" 2>/dev/null | sed -n 's/.*Geometry: //p')
    width=${geometry%x*} height=${geometry#*x}
    for _ in $(seq 1 60); do
        colour=$(window_pixel $((width / 2)) $((height / 2 + 60)))
        if [ "$colour" = "$splash_colour" ]; then
            splash_seen=1
            xdotool mousemove --window "$wid" $((width / 2)) $((height / 2)) click 1
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
}

# Gives the program's window the keyboard focus for the keys that follow. xdotool's --sync
# waits without end when it never sees the focus on that very window (seen once in a while on
# a loaded machine with no window manager), so each wait is bounded and the request made
# again; if it is still not seen, the keys are sent anyway and the checks after them tell.
focus_window() {
    for _ in 1 2 3; do
        timeout 4 xdotool windowfocus --sync "$wid" 2>/dev/null && return 0
        kill -0 "$pid" 2>/dev/null || fail "the program ended before its window took the focus"
    done
    echo "note: the focus was not seen on the program's window; sending the keys anyway"
}

# Waits for the program to end by itself, with exit code $1 (0 when not given; "nonzero"
# for any other).
# The wait is long: a sanitizer build checking for leaks at exit on a loaded machine can
# take over 10 s to end.
# $exit_wait_tries (0.1 s each, 300 unless set) is how long it may take.
wait_for_exit() {
    local expected=${1:-0}
    for _ in $(seq 1 "${exit_wait_tries:-300}"); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "the program is still running"
    wait "$pid"
    local code=$?
    pid=
    if [ "$expected" = nonzero ]; then
        [ "$code" != 0 ] || fail "exit code 0 where a failure was expected"
    else
        [ "$code" = "$expected" ] || fail "exit code $code"
    fi
}

# Whether the display xvfb-run started answers a client now.
display_answers() {
    xdotool getdisplaygeometry > /dev/null 2>&1
}

# Waits up to a minute for the display xvfb-run started to answer (a loaded machine may
# take that long to start the server); a display that never answers fails the script, so
# that the program is never blamed for it.
wait_for_display() {
    for _ in $(seq 1 600); do
        display_answers && return 0
        sleep 0.1
    done
    fail "the display ${DISPLAY:-(none)} never answered"
}

# Keeps the program's window as $1.png once two pictures in a row are the same.
shoot() {
    pixels shot "$wid" "$work/$1.png" || fail "$1: the picture never settled"
}

# A garden is still being drawn after its window appears, and input that arrives while the
# program is busy is seen late. Waits until two whole screens a second apart are alike
# (twenty seconds at most), keeping the last as $1.png.
shoot_settled() {
    shoot settling
    for _ in $(seq 1 20); do
        sleep 1
        shoot "$1"
        [ "$(differ settling "$1" 1280x800+0+0)" = 0 ] && break
        cp "$work/$1.png" "$work/settling.png"
    done
}

# Gives the program's window the command $2... (a menu command, a key) until the file $1 is
# written, three times at most: keys can be lost on a loaded machine. Fails when it never is.
until_written() {
    local file=$1
    shift
    for _ in 1 2 3; do
        focus_window
        "$@"
        for _ in $(seq 1 50); do
            [ -s "$file" ] && return 0
            sleep 0.1
        done
    done
    return 1
}

# A menu command by its keys: Alt and the menu's access letter, then the item's.
menu() {
    xdotool key "alt+$1"
    sleep 0.3
    xdotool key "$2"
}

# yd_pixels, which takes settled screenshots and answers questions of a picture in a fraction
# of what ImageMagick took (see tests/app/xvfb/pixels.cpp); CTest gives its path.
# A minute at most: a settled screenshot takes 60 tries 0.3 s apart, anything else a moment.
pixels() {
    timeout 60 "${YD_PIXELS:?YD_PIXELS must name the yd_pixels program (CTest sets it)}" "$@"
}

# How many pixels of picture $1 meet the condition $2 (channels 0..1).
count() {
    pixels count "$work/$1.png" all "$2"
}
dark='r < 0.1 && g < 0.1 && b < 0.1'

# Near the foot of the sample garden's Top View, which opens showing the walker and the
# garden north of him: the walker's mark stands there (about 200 dark pixels). The untitled
# document's larger plan window shows the edge of its walker's mark there at most.
sample_plan_rect=30x30+807+279
# How many more dark pixels that place shows with the sample open than untitled.
sample_mark_ink=100

# How many pixels of picture $1 within the rectangle $2 (WxH+X+Y) answer the condition $3.
count_in() {
    pixels count "$work/$1.png" "$2" "$3"
}

# How many pixels differ between pictures $1 and $2 within the rectangle $3 (WxH+X+Y).
differ() {
    pixels differ "$work/$1.png" "$work/$2.png" "$3"
}

# The bounding box "WxH+X+Y" of the pixels of picture $1 within the rectangle $2 that answer
# the condition $3, in the rectangle's coordinates ("0x0+0+0" when none does).
box_in() {
    pixels box "$work/$1.png" "$2" "$3"
}

# The colour of the pixel ($1, $2) of the program's window as it shows now ("srgb(r,g,b)").
window_pixel() {
    pixels window "$wid" "$1" "$2" 2>/dev/null
}

# The file dialogs and alerts open centred on the 1280 x 800 screen; their caption, active,
# crosses this point.
dialog_x=640 dialog_y=239
active_caption="srgb(47,95,143)"

# Waits up to 10 s for a file dialog to be up and active; fails (status 1) when none came.
wait_for_dialog() {
    for _ in $(seq 1 100); do
        [ "$(window_pixel $dialog_x $dialog_y)" = "$active_caption" ] && return 0
        sleep 0.1
    done
    return 1
}

# Gives the menu command $1 $2 (Alt+$1, then $2) that opens a file dialog, and waits for the
# dialog. Under a full test run's load the menu's keys were lost now and then (the same steps
# passing when run again): when no dialog comes, they are sent once more, after an Escape
# that closes a menu left open; type_into_dialog fails if even then none comes.
dialog_from_menu() {
    focus_window
    menu "$1" "$2"
    if ! wait_for_dialog; then
        echo "note: no file dialog after Alt+$1 $2; the menu's keys are sent again"
        xdotool key Escape
        sleep 0.5
        focus_window
        menu "$1" "$2"
    fi
}

# Waits until a file dialog is up and active, types the path $1 into its name field (which
# shows the name selected) and takes it with Return.
type_into_dialog() {
    wait_for_dialog || fail "no file dialog for $1"
    xdotool type --delay 20 "$1"
    xdotool key Return
}

# Puts the program $1 in folder $2 with only its font file beside it and sets $program to the
# copy, so that what a build leaves beside the program (a release build's galleries, which
# add the side panel and move the garden's windows right) does not change what the script
# finds on the screen: the test build and the release build then look the same.
program_alone() {
    local copy
    copy="$2/$(basename "$1")"
    mkdir -p "$2" || fail "no folder for the program"
    ln "$1" "$copy" 2>/dev/null || cp "$1" "$copy" || fail "the program could not be put in $2"
    cp "$(dirname "$1")/VUD.FON" "$2/" || fail "no font file beside $1"
    program=$copy
}

# Puts the program $1 in folder $3 with its font file and the shipped set of the content
# folder $2 beside it (catalogue, texture and gallery libraries), as a release build leaves
# it; sets $program to the copy.
program_with_set() {
    mkdir -p "$3" || fail "no folder for the program"
    ln "$1" "$3/yardowri" 2>/dev/null || cp "$1" "$3/yardowri" || fail "the program could not be put in $3"
    cp "$(dirname "$1")/VUD.FON" "$3/" || fail "no font file beside $1"
    cp "$2/content.db" "$3/" || fail "no catalogue in $2"
    cp -r "$2/TEXTURES" "$2/2GALLERY" "$2/3GALLERY" "$3/" || fail "no libraries in $2"
    program="$3/yardowri"
}

# Sets left, top, right and bottom to the walk pane's edges on this screen, width, height and
# horizon (its middle row) as the headless program (yd_walk_view_shots, $1) shows the file $2
# (its rectangles go to $work/rects.txt); fails when it tells none or one too small to judge.
headless_walk_pane() {
    XDG_CONFIG_HOME="$work/headless_config" YD_BACKEND=headless \
        "$1" shot "$2" "$work/headless.png" > "$work/rects.txt" 2>> "$work/stderr.txt"
    read -r _ left top right bottom < <(grep "^walk " "$work/rects.txt") ||
        fail "the headless program told no walk pane: $(cat "$work/rects.txt")"
    width=$((right - left)) height=$((bottom - top))
    [ "$width" -gt 100 ] && [ "$height" -gt 100 ] || fail "a walk pane of ${width}x${height} is too small to judge"
    horizon=$((height / 2))
}

# The colours of rows $2 to $3 of the walk pane (as headless_walk_pane found it) in picture
# $1 (a shot of yd_pixels), one "r,g,b" a pixel.
pane_pixels() {
    pixels rgb "$work/$1.png" "${width}x$(($3 - $2 + 1))+${left}+$((top + $2))"
}
# How many of the lines of file $1 are among the lines of file $2.
among() {
    awk 'NR == FNR { wanted[$0] = 1; next } ($0 in wanted) { n++ } END { print n + 0 }' "$2" "$1"
}

# Writes the texture set $2 (a file name) into the TEXTURES folder beside the program in
# $work/program with the maker $1 (yd_weather_library), of the plain textures "Name=r,g,b"
# that follow (none: the maker's four skies). The names and colours the maker tells are
# added to $work/textures.txt.
texture_set() {
    local maker=$1 file=$2
    shift 2
    mkdir -p "$work/program/TEXTURES" || fail "no TEXTURES folder beside the program"
    "$maker" "$work/program/TEXTURES/$file" "$@" >> "$work/textures.txt" 2> "$work/maker_stderr.txt" ||
        fail "$file was not written: $(cat "$work/maker_stderr.txt")"
}

# ---- Exports (File > Export on a 1280 x 800 screen) ----

# The options dialogs are centred on the screen too: a panel of $1 x $2 has its client
# area's top-left corner at ($options_left, $options_top). Waits until its active caption
# shows just above that corner.
options_up() {
    options_left=$((640 - $1 / 2)) options_top=$((400 - $2 / 2))
    for _ in $(seq 1 100); do
        for dy in 4 8 12; do
            [ "$(window_pixel 640 $((options_top - dy)))" = "$active_caption" ] && return 0
        done
        sleep 0.1
    done
    shoot no_options
    fail "no options dialog of $1 x $2"
}

# Clicks at ($1, $2) of the options dialog's client area.
options_click() {
    xdotool mousemove --window "$wid" $((options_left + $1)) $((options_top + $2)) click 1
    sleep 0.3
}

# File > Export > the item of access letter $1.
export_item() {
    focus_window
    xdotool key alt+f
    sleep 0.8
    xdotool key e
    sleep 0.8
    xdotool key "$1"
}

# Waits until file $1 exists and has stopped growing (an export writes beside it and puts
# its file in place when it is done).
wait_for_file() {
    local size=-1 now
    for _ in $(seq 1 300); do
        if [ -s "$1" ]; then
            now=$(stat -c %s "$1")
            [ "$now" = "$size" ] && return 0
            size=$now
        fi
        sleep 0.2
    done
    fail "no $(basename "$1") was written"
}

# Reads the AVI $1 with ffprobe, telling what it read after "AVI ($2): ": sets $rate (as
# "15/1") and $frames (the frames counted); fails when the rate is not $3.
read_movie() {
    local avi
    avi=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=r_frame_rate,nb_read_frames \
        -of default=nw=1 "$1" 2>&1)
    echo "AVI ($2): $(echo $avi)"
    rate=$(echo "$avi" | sed -n 's/^r_frame_rate=//p')
    frames=$(echo "$avi" | sed -n 's/^nb_read_frames=//p')
    [ "$rate" = "$3" ] || fail "ffprobe reads the AVI at ${rate:-no rate}: $avi"
}

# ---- The sample garden's Walk View ----

# Where the walk pane lies on this screen: the program $1 (yd_walk_view_shots) shows the
# garden $2 on the headless backend and tells its rectangle ("walk left top right bottom").
# Sets $walk_left, $walk_top, $walk_right, $walk_bottom and its middle, $cx and $cy.
walk_pane_rect() {
    XDG_CONFIG_HOME="$work/headless_config" YD_BACKEND=headless \
        "$1" shot "$2" "$work/headless.png" > "$work/rects.txt" 2> "$work/stderr.txt"
    read -r _ walk_left walk_top walk_right walk_bottom < <(grep "^walk " "$work/rects.txt") ||
        fail "the headless program told no walk pane: $(cat "$work/rects.txt")"
    cx=$(((walk_left + walk_right) / 2)) cy=$(((walk_top + walk_bottom) / 2))
}

# Waits until the program's caption names $1 (60 s at most: under a full sanitised run the
# reading takes well over ten), failing with $2 in the message if the program ends first or
# the caption never does. A key sent before would cancel the reading.
wait_for_title() {
    for _ in $(seq 1 600); do
        case "$(xdotool getwindowname "$wid" 2>/dev/null)" in *"$1"*) return 0 ;; esac
        kill -0 "$pid" 2>/dev/null || fail "the program ended before opening $1$2"
        sleep 0.1
    done
    fail "the title never named $1$2"
}

# Waits until the garden is read and drawn (its colours show: 20 s at most), the screen
# kept as opened.png.
wait_for_garden() {
    for _ in $(seq 1 20); do
        shoot opened
        [ "$(convert "$work/opened.png" -format %k info:)" -gt 100 ] && break
        sleep 1
    done
}

# Records a walk (after walk_pane_rect): a click on the cross hair brings the Walk View to
# the front; the button held a quarter of the pane above it walks forward while Walk >
# Record keeps viewpoints, three times; then Walk > Stop.
record_walk() {
    xdotool mousemove --window "$wid" $cx $cy click 1
    sleep 0.5
    focus_window
    xdotool key alt+k
    sleep 0.8
    xdotool key e
    sleep 0.8
    xdotool mousemove --window "$wid" $cx $((walk_top + (walk_bottom - walk_top) / 4))
    sleep 0.2
    for _ in 1 2 3; do
        xdotool mousedown 1
        sleep 0.8
        xdotool mouseup 1
        sleep 0.5
    done
    focus_window
    xdotool key alt+k
    sleep 0.8
    xdotool key p
    sleep 0.5
}
