#!/usr/bin/env bash
# Rounds of Edit > Select All, Copy, Paste and Undo in the sample garden's Top View on the
# Xvfb display that xvfb-run started, as a user trying edits out makes them: each Paste
# puts the garden's copy under the pointer and each Undo takes it away again, and after
# twenty rounds the program holds no more memory (resident) than a tenth above what it held
# after the first. A sanitised build runs with the quarantine of freed memory off, so that
# what it holds is what the program keeps, and hands freed pages back to the system every
# few seconds as the allocator does by default (scripts/test.sh turns that off elsewhere).
# Usage: run_paste_rounds.sh <program> <sample garden> <work folder> [rounds]
set -u
program=$1 sample=$2 work=$3 rounds=${4:-20}
here=$(dirname "$0")
rm -rf "$work" && mkdir -p "$work/config"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0:allocator_release_to_os_interval_ms=5000"

source "$here/xvfb_steps.sh"
program_alone "$program" "$work/program"
source "$here/design_steps.sh"

# The program's resident memory in kB.
resident() {
    awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"
}

# Waits until the program has used no processor time for half a second (a minute at most).
wait_idle() {
    local last now
    last=$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null) || fail "the program has ended"
    for _ in $(seq 1 120); do
        sleep 0.5
        now=$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null) || fail "the program has ended"
        [ "$now" = "$last" ] && return 0
        last=$now
    done
}

cp "$sample" "$work/garden.rur" || fail "no sample garden at $sample"
move_home "$work/garden.rur" "$work/origin.rur" walker "$north_home_x" "$north_home_y"

wait_for_display
launch "$program" "$work/origin.rur"
wait_for_window
focus_window

shoot_settled settled
# The paste lands on the pointer, over bare ground at the pane's top left.
ground_x=460 ground_y=140
landing=60x40+430+120
xdotool mousemove --window "$wid" $ground_x $ground_y
sleep 0.5
shoot ground

first=0
for round in $(seq 1 "$rounds"); do
    focus_window
    menu e s
    sleep 0.3
    menu e c
    sleep 0.3
    xdotool mousemove --window "$wid" $ground_x $ground_y
    menu e p
    shoot_until_unlike pasted ground "$landing"
    [ "$(differ ground pasted "$landing")" -gt 20 ] || fail "round $round: Paste put nothing under the pointer"
    menu e u
    shoot_until_like undone ground "$landing"
    [ "$(differ ground undone "$landing")" = 0 ] || fail "round $round: Undo did not take the pasted garden away"
    wait_idle
    kb=$(resident)
    echo "round $round: resident $kb kB"
    [ "$round" = 1 ] && first=$kb
    [ "$kb" -le $((first + first / 10)) ] ||
        fail "round $round holds $kb kB resident, more than a tenth above the first round's $first kB"
done

# The garden was changed: "No" to saving it.
focus_window
xdotool key alt+F4
sleep 1
xdotool key n
exit_wait_tries=600 wait_for_exit
echo "PASS: $rounds rounds of Select All, Copy, Paste and Undo; the last held $kb kB resident, the first $first kB"
