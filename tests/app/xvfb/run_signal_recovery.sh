#!/usr/bin/env bash
# The ending signals on the Xvfb display that xvfb-run started. The sample garden, opened
# from the command line and changed (Edit > Select All, then the Delete key), is sent
# SIGTERM: the program ends with exit code 0, the garden's file is as it was, and a recovery
# copy "garden (recovered).rur" beside it holds the change. The next start, with no garden
# named, offers the copy; "Open" opens it (the frame's caption names it) and it is offered no
# more. An unchanged garden sent SIGINT or SIGHUP ends the same way and leaves no copy.
# Usage: run_signal_recovery.sh <program> <sample garden> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 sample=$2 work=$3
rm -rf "$work" && mkdir -p "$work/config"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"

source "$(dirname "$0")/xvfb_steps.sh"
program_alone "$program" "$work/program"
cp "$sample" "$work/garden.rur" || fail "no sample garden at $sample"
cp "$sample" "$work/original.rur"

# The frame's caption.
caption() { xdotool getwindowname "$wid" 2>/dev/null; }

# Gives the keys $3... until the Top View shows a change from picture $1 (keys sent while a
# loaded machine still draws the garden can be lost), keeping the result as $2.png.
until_plan_changes() {
    local before=$1 after=$2
    shift 2
    for _ in 1 2 3; do
        focus_window
        "$@"
        sleep 1
        shoot "$after"
        [ "$(differ "$before" "$after" 580x250+320+60)" != 0 ] && return 0
    done
    fail "$* changed nothing in the Top View: $after.png"
}

wait_for_display
launch "$program" "$work/garden.rur"
wait_for_window
shoot_settled opened
until_plan_changes opened selected menu e s
until_plan_changes selected changed xdotool key Delete
kill -TERM "$pid" || fail "the program was not there to take the signal"
wait_for_exit 0
cmp -s "$work/garden.rur" "$work/original.rur" || fail "the signal wrote the garden's own file"
copy="$work/garden (recovered).rur"
[ -s "$copy" ] || fail "no recovery copy beside the garden: $(ls "$work")"
cmp -s "$copy" "$work/original.rur" && fail "the recovery copy does not hold the change"
grep -q "garden (recovered).rur" "$work/config/yardowri/yardowri.ini" ||
    fail "the recovery copy is not listed in the settings"
grep -q "kept in" "$work/stderr.txt" || fail "the terminal was not told where the changes went"

# The next start offers the copy in a question centred on the screen: "Open" stands left of
# the middle, at a height that follows the message's lines; the clicks go down that column
# until the copy opens (a click beside the question is refused with a beep).
launch "$program"
wait_for_window
geometry=$(xdotool getwindowgeometry "$wid" 2>/dev/null | sed -n 's/.*Geometry: //p')
width=${geometry%x*} height=${geometry#*x}
opened=0
for _ in $(seq 1 10); do
    for dy in $(seq -30 6 60); do
        case "$(caption)" in *"(recovered)"*) opened=1; break 2 ;; esac
        xdotool mousemove --window "$wid" $((width / 2 - 42)) $((height / 2 + dy)) click 1
        sleep 0.2
    done
done
[ "$opened" = 1 ] || fail "the next start did not open the recovery copy (caption: $(caption))"
grep -q "garden (recovered).rur" "$work/config/yardowri/yardowri.ini" &&
    fail "the opened copy is still listed to be offered"
kill -INT "$pid"
wait_for_exit 0

# Unchanged gardens leave nothing, whichever signal ends them.
rm -f "$copy"
for signal in HUP INT; do
    launch "$program" "$work/garden.rur"
    wait_for_window
    sleep 1
    kill -"$signal" "$pid" || fail "the program was not there to take SIG$signal"
    wait_for_exit 0
    [ -e "$copy" ] && fail "SIG$signal left a recovery copy of an unchanged garden"
done
cmp -s "$work/garden.rur" "$work/original.rur" || fail "a signal wrote the garden's own file"
echo "PASS: SIGTERM keeps a changed garden in a recovery copy beside it and leaves the garden as it was; the next start opens the copy; SIGHUP and SIGINT end an unchanged garden with nothing left"
