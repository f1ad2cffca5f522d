#!/usr/bin/env bash
# Files with UTF-8 names on the Xvfb display that xvfb-run started: they open from the
# command line and through the file dialogs, their names show in the code page (letters
# it lacks as '?') in the frame's caption and in alerts, and saving writes the true name.
# Usage: run_utf8_names.sh <mode> <program> <frame reference> <work folder>
#   command_line  <program> is yardowri: "jardín.rur" and "✓ план.rur" open from the
#                 command line, captions "Yardora Plantwright - jardín.rur" and
#                 "Yardora Plantwright - ? ????.rur", the X window's WM_NAME the same in
#                 Latin-1; Alt+F4 ends it with 0
#   dialogs       <program> is yd_name_shots: Open picks "plan ✓.rur" by its shown name
#                 "plan ?.rur", the caption shows "Yardora Plantwright - plan ?.rur", Save As
#                 replaces that very file,
#                 and the "Cannot load" alert of "café ✓.txt" shows and closes on Escape
# Screenshots stay in the work folder.
set -u
mode=$1 program=$2 reference=$3 work=$4
rm -rf "$work" && mkdir -p "$work/config" "$work/docs"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"
docs="$work/docs"
# A design document's first chunk header (a shell variable cannot hold its zero bytes).
design() { printf 'FORM\0\0\0\4VMDL' > "$1"; }

source "$(dirname "$0")/xvfb_steps.sh"
program_alone "$program" "$work/program"

# Under load the display may not answer yet when the script starts; SDL would then fall
# back to its offscreen driver.
for _ in $(seq 1 100); do
    xdotool getdisplaygeometry > /dev/null 2>&1 && break
    sleep 0.1
done

# Waits until the frame's caption on screen equals the reference frame titled $1 (bytes
# in the code page), active unless $3 is "inactive"; the screen is kept as $2.png. The
# program itself shows its frame maximised, the stage program as a new frame is placed.
wait_for_caption() {
    local inactive=() placing=()
    [ "${3:-}" = inactive ] && inactive=(--inactive)
    [ "$mode" = command_line ] && placing=(--maximised)
    "$reference" "$work/reference.png" 1280 800 --title "$1" "${inactive[@]}" "${placing[@]}" > "$work/rect.txt" ||
        fail "reference not drawn"
    read -r left top right bottom < "$work/rect.txt"
    # Down to the client area, where the document's own windows begin.
    local ctop
    read -r _ _ ctop _ < <(sed -n 2p "$work/rect.txt")
    local crop="$((right - left))x$((ctop - top))+${left}+${top}" diff=""
    for _ in $(seq 1 50); do
        import -window "$wid" "$work/$2.png" 2>/dev/null
        diff=$(compare -metric AE "$work/$2.png[$crop]" "$work/reference.png[$crop]" null: 2>&1)
        [ "$diff" = "0" ] && return 0
        sleep 0.1
    done
    convert "$work/reference.png[$crop]" "$work/$2-expected.png" 2>/dev/null
    fail "$2: the caption differs from the reference in $diff pixels (see $work)"
}

# Starts the program with the given arguments and waits for its window. On a loaded
# machine SDL now and then fails to reach a display that answers other clients; such a
# start is tried again, twice at most.
start_program() {
    local attempt
    for attempt in 1 2 3; do
        "$program" "$@" > "$work/stdout.txt" 2> "$work/stderr.txt" &
        pid=$!
        for _ in $(seq 1 100); do
            wid=$(xdotool search --onlyvisible --name '^Yard' 2>/dev/null | head -1)
            [ -n "$wid" ] && return 0
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$pid" 2>/dev/null && break
        grep -q "cannot open the display\|no display" "$work/stderr.txt" || break
        wait "$pid" 2>/dev/null
        sleep 1
    done
    wait_for_window
}

# Waits for a line of the program's output that starts with $1.
wait_for_line() {
    for _ in $(seq 1 300); do
        grep -q "^$1" "$work/stdout.txt" && return 0
        kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for \"$1\""
        sleep 0.1
    done
    fail "the program never printed \"$1\""
}

case "$mode" in
command_line)
    for name in $'jard\xc3\xadn' $'\xe2\x9c\x93 \xd0\xbf\xd0\xbb\xd0\xb0\xd0\xbd'; do
        design "$docs/$name.rur"
    done
    n=0
    for pair in $'jard\xc3\xadn|Yardora Plantwright - jard\xedn.rur' \
                $'\xe2\x9c\x93 \xd0\xbf\xd0\xbb\xd0\xb0\xd0\xbd|Yardora Plantwright - ? ????.rur'; do
        name=${pair%%|*} shown=${pair#*|}
        n=$((n + 1))
        start_program "$docs/$name.rur"
        wait_for_caption "$shown" "command_line_$n"
        # The X window's legacy name (WM_NAME, type STRING) is Latin-1: read in a UTF-8
        # locale it gives the name as shown, not its UTF-8 bytes taken as Latin-1 ("jardÃ­n").
        legacy=$(LC_ALL=C.UTF-8 xprop -id "$wid" WM_NAME 2>&1)
        expected=$(printf '%s' "$shown" | iconv -f latin1 -t utf-8)
        [ "$legacy" = "WM_NAME(STRING) = \"$expected\"" ] ||
            fail "the X window's WM_NAME reads $legacy, not \"$expected\" in Latin-1"
        focus_window
        xdotool key alt+F4
        wait_for_exit
    done
    ;;
dialogs)
    design "$docs/plan "$'\xe2\x9c\x93'".rur"
    printf 'some notes' > "$docs/caf"$'\xc3\xa9 \xe2\x9c\x93'".txt"
    start_program "$docs"
    focus_window

    wait_for_line "ready open"
    read -r _ _ x y < <(grep "^press open " "$work/stdout.txt") || fail "the Open dialog lists no \"plan ?.rur\""
    sleep 0.3
    import -window "$wid" "$work/open_dialog.png" 2>/dev/null
    xdotool mousemove --window "$wid" "$x" "$y" click --repeat 2 --delay 80 1
    wait_for_line "ready title"
    grep -qxF "opened $docs/plan "$'\xe2\x9c\x93'".rur" "$work/stdout.txt" || fail "opened another file"
    # The Save dialog may already be up over the frame.
    wait_for_caption "Yardora Plantwright - plan ?.rur" "opened_title" inactive

    wait_for_line "ready save"
    sleep 0.3
    import -window "$wid" "$work/save_dialog.png" 2>/dev/null
    xdotool key Return
    sleep 0.5
    import -window "$wid" "$work/replace_prompt.png" 2>/dev/null
    xdotool key Return
    wait_for_line "saved "
    grep -qxF "saved $docs/plan "$'\xe2\x9c\x93'".rur" "$work/stdout.txt" || fail "saved under another name"
    grep -q "saved" "$docs/plan "$'\xe2\x9c\x93'".rur" || fail "the file with the true name was not written"
    [ "$(ls "$docs" | wc -l)" = 2 ] || fail "saving made another file: $(ls "$docs")"

    wait_for_line "ready alert"
    sleep 0.3
    import -window "$wid" "$work/alert.png" 2>/dev/null
    xdotool key Escape
    wait_for_line "answered alert"
    wait_for_exit
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
echo "PASS: $mode"
