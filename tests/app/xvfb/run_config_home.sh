#!/usr/bin/env bash
# The Walk View without a usable configuration folder, on the Xvfb display that xvfb-run
# started: with HOME unset (and no XDG_CONFIG_HOME), and with XDG_CONFIG_HOME naming a
# file, the reference garden's walk pane shows exactly what the program shows with a
# configuration folder (the headless program's picture), after the one message that says
# the settings will not be kept (Return closes it).
# Usage: run_config_home.sh <yardowri> <yd_walk_view_shots> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 shots=$2 work=$3
rm -rf "$work" && mkdir -p "$work/headless_config"

source "$(dirname "$0")/xvfb_steps.sh"
program_alone "$program" "$work/program"

"$shots" write "$work/garden.rur" > "$work/stdout.txt" 2> "$work/stderr.txt" || fail "the garden was not written"
XDG_CONFIG_HOME="$work/headless_config" YD_BACKEND=headless \
    "$shots" shot "$work/garden.rur" "$work/headless.png" > "$work/rects.txt" 2> "$work/stderr.txt" ||
    fail "the headless program did not show the Walk View: $(cat "$work/rects.txt")"
read -r _ left top right bottom < <(grep "^walk " "$work/rects.txt") || fail "no walk rectangle"
walk="$((right - left))x$((bottom - top))+${left}+${top}"
touch "$work/a-file"

wait_for_display
for mode in no_home config_is_a_file; do
    if [ "$mode" = no_home ]; then
        launch env -u HOME -u XDG_CONFIG_HOME YD_BACKEND=sdl "$program" "$work/garden.rur"
    else
        launch env YD_BACKEND=sdl XDG_CONFIG_HOME="$work/a-file" "$program" "$work/garden.rur"
    fi
    wait_for_window
    # The garden is read first; the message follows.
    wait_for_title garden.rur " ($mode)"
    sleep 1
    diff=""
    tries=0
    for _ in $(seq 1 60); do
        import -window "$wid" "$work/$mode.png" 2>/dev/null
        diff=$(pixels differ "$work/$mode.png" "$work/headless.png" "$walk")
        [ "$diff" = "0" ] && break
        kill -0 "$pid" 2>/dev/null || fail "the program ended before showing the Walk View ($mode)"
        # The message about the settings stands over the pane: Return closes it. On a loaded
        # machine it may come before the garden is read, and a key sent while the program
        # is busy can be lost: Return again every few seconds while the pane differs.
        if [ $((tries % 10)) = 0 ] && [ "$tries" -lt 40 ]; then
            focus_window
            xdotool key Return
        fi
        tries=$((tries + 1))
        sleep 0.3
    done
    [ "$diff" = "0" ] || fail "$mode: the walk pane differs from the one with a configuration folder in $diff pixels (see $work)"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
done
echo "PASS: without a configuration folder the Walk View shows the garden as with one"
