#!/usr/bin/env bash
# Kills the X server under the running program: the program must end within 2 seconds,
# with a failure status and one line saying why, instead of spinning on the dead
# connection. Starts an Xvfb of its own, since this one does not survive the test.
# Usage: run_app_xkill.sh <yardowri> <work folder>
set -u
program=$1 work=$2
rm -rf "$work" && mkdir -p "$work/config"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"

source "$(dirname "$0")/xvfb_steps.sh"
program_alone "$program" "$work/program"

xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    [ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null
}
trap cleanup EXIT

# -displayfd: the server picks a free display and writes its number once it listens.
exec 3> "$work/display.txt"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp > "$work/xvfb.txt" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 1 100); do
    [ -s "$work/display.txt" ] && break
    sleep 0.1
done
[ -s "$work/display.txt" ] || fail "Xvfb did not start: $(cat "$work/xvfb.txt")"
export DISPLAY=":$(head -1 "$work/display.txt")"

# Through launch, so a display that does not answer yet gets the program started again.
launch "$program"
wait_for_window
# The first frame drawn, the sample layout's windows opened and the program waiting for
# input; on a loaded machine half a second was not always enough.
sleep 2

kill -9 "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null
xvfb_pid=
start=$(date +%s%N)
while kill -0 "$pid" 2>/dev/null; do
    [ $(( ($(date +%s%N) - start) / 1000000 )) -gt 2000 ] && fail "still running 2 s after the X server went"
    sleep 0.05
done
wait "$pid"
code=$?
pid=
[ "$code" != 0 ] || fail "exit code 0 after losing the display"
grep -q "^Yardowri: the connection to the display was lost.$" "$work/stderr.txt" ||
    fail "no message about the lost display"
echo "PASS: ended with $code after losing the display"
