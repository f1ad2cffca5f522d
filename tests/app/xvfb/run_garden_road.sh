#!/usr/bin/env bash
# The sample garden in the program on the Xvfb display that xvfb-run started, opened as the
# README says (its path on the command line): the placed windows show the garden (the Walk
# View's textured lawn and walls bring many more colours, the plan window's outlines more
# dark pixels, than the same windows of an untitled document show), and Alt+F4 ends the
# program with 0 for both.
# Usage: run_garden_road.sh <program> <sample garden> <work folder>
# Screenshots stay in the work folder.
set -u
program=$1 sample=$2 work=$3
rm -rf "$work" && mkdir -p "$work/config"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config"

source "$(dirname "$0")/xvfb_steps.sh"

wait_for_display

# An untitled document, then the sample in the same windows. A loaded machine can hold a
# half-drawn picture still while the garden is read, so the garden is shot again (20 s at
# most) until it shows more than the untitled windows did.
cp "$sample" "$work/GARDEN.RUR" || fail "no sample garden at $sample"
for run in untitled garden; do
    if [ "$run" = garden ]; then
        launch "$program" "$work/GARDEN.RUR"
    else
        launch "$program"
    fi
    wait_for_window
    for _ in $(seq 1 20); do
        shoot "$run"
        eval "${run}_colours=\$(convert \"\$work/$run.png\" -format %k info:)"
        eval "${run}_dark=\$(count $run \"\$dark\")"
        [ "$run" = untitled ] && break
        [ "$garden_colours" -gt $((untitled_colours + 20)) ] && [ "$garden_dark" -gt $((untitled_dark + 500)) ] && break
        sleep 1
    done
    focus_window
    xdotool key alt+F4
    wait_for_exit
done
echo "colours: garden $garden_colours, untitled $untitled_colours; dark: garden $garden_dark, untitled $untitled_dark"
[ "$garden_colours" -gt $((untitled_colours + 20)) ] || fail "the Walk View shows no garden"
[ "$garden_dark" -gt $((untitled_dark + 500)) ] || fail "the plan window shows no outlines"
echo "PASS: garden road"
