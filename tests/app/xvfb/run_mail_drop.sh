#!/usr/bin/env bash
# Sharing a garden on the Xvfb display that xvfb-run started, as a new user would:
#   send  With "MAPI=1" in the program's configuration and a stand-in xdg-email on PATH (it
#         writes each argument it gets on a line of mail.txt), the sample garden opened as
#         GARDEN.RUR: File > Send... hands the mail program one attachment, GARDEN.RUR, in
#         a folder of its own; no MVR temporary file is left; the program goes on. The
#         attachment reads back: the program opened with it shows the garden's plan.
#   drop  From an untitled start, yd_xdrop drops GARDEN.RUR on the frame as a file manager
#         would (XDND): the garden's plan window shows. A text file dropped then brings the
#         "Cannot load" alert, and the garden stays once it is answered.
# Usage: run_mail_drop.sh <send|drop> <program> <yd_xdrop> <sample garden> <work folder>
# Screenshots stay in the work folder.
set -u
mode=$1 program=$2 xdrop=$3 sample=$4 work=$5
rm -rf "$work" && mkdir -p "$work/config/yardowri" "$work/bin" "$work/tmp" "$work/docs"
export YD_BACKEND=sdl XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp"

source "$(dirname "$0")/xvfb_steps.sh"
program_alone "$program" "$work/program"

wait_for_display

active_caption="srgb(47,95,143)"

# Shoots picture $1 until the plan window shows the sample's walker (20 s at most); sets
# ${1}_dark to the dark pixels counted there.
shoot_garden() {
    local n
    for _ in $(seq 1 20); do
        shoot "$1"
        n=$(count_in "$1" "$sample_plan_rect" "$dark")
        eval "${1}_dark=$n"
        [ "$n" -gt $((untitled_dark + sample_mark_ink)) ] && return 0
        sleep 1
    done
}

cp "$sample" "$work/docs/GARDEN.RUR" || fail "no sample garden at $sample"

# The plan window of an untitled document, to tell the garden's walker from its grid.
launch "$program"
wait_for_window
xdotool mousemove --window "$wid" 5 5
shoot untitled
untitled_dark=$(count_in untitled "$sample_plan_rect" "$dark")
if [ "$mode" = send ]; then
    focus_window
    xdotool key alt+F4
    wait_for_exit
fi

case "$mode" in
send)
    printf '[Mail]\nMAPI=1\n' > "$work/config/yardowri/yardowri.ini"
    printf '#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a"; done > "%s"\n' "$work/mail.txt" > "$work/bin/xdg-email"
    chmod +x "$work/bin/xdg-email"
    export PATH="$work/bin:$PATH"

    launch "$program" "$work/docs/GARDEN.RUR"
    wait_for_window
    xdotool mousemove --window "$wid" 5 5
    shoot_garden garden
    [ "$garden_dark" -gt $((untitled_dark + sample_mark_ink)) ] || fail "the sample garden did not show"
    until_written "$work/mail.txt" menu f d || fail "File > Send... gave the mail program nothing"
    sleep 0.5
    echo "the mail program got: $(tr '\n' ' ' < "$work/mail.txt")"
    [ "$(wc -l < "$work/mail.txt")" = 2 ] && [ "$(head -1 "$work/mail.txt")" = "--attach" ] ||
        fail "the mail program was not given one attachment"
    attachment=$(sed -n 2p "$work/mail.txt")
    [ "$(basename "$attachment")" = GARDEN.RUR ] || fail "the attachment is not called GARDEN.RUR: $attachment"
    case "$attachment" in
    "$work/tmp/yardowri-mail-"*) ;;
    *) fail "the attachment is not in a folder of its own in TMPDIR: $attachment" ;;
    esac
    [ -s "$attachment" ] || fail "the attachment is gone or empty"
    leftovers=$(find "$work/tmp" -maxdepth 1 -name 'MVR*')
    [ -z "$leftovers" ] || fail "the temporary file stays: $leftovers"
    kill -0 "$pid" 2>/dev/null || fail "the program ended with the Send"
    shoot after_send
    focus_window
    xdotool key alt+F4
    wait_for_exit

    # The attachment reads back: the program shows its garden as it showed the sample.
    launch "$program" "$attachment"
    wait_for_window
    xdotool mousemove --window "$wid" 5 5
    shoot_garden attached
    echo "dark pixels in the plan: untitled $untitled_dark, sample $garden_dark, attachment $attached_dark"
    [ "$attached_dark" -gt $((untitled_dark + sample_mark_ink)) ] || fail "the attachment does not show the garden"
    focus_window
    xdotool key alt+F4
    wait_for_exit
    ;;
drop)
    # The pointer rests over the frame, where a file manager's drag would end.
    xdotool mousemove --window "$wid" 640 400
    "$xdrop" "$wid" "$work/docs/GARDEN.RUR" || fail "the frame did not take the dropped garden"
    xdotool mousemove --window "$wid" 5 5
    shoot_garden dropped
    echo "dark pixels in the plan: untitled $untitled_dark, dropped garden $dropped_dark"
    [ "$dropped_dark" -gt $((untitled_dark + sample_mark_ink)) ] || fail "the dropped garden's plan window does not show it"

    printf 'some notes\n' > "$work/docs/notes.txt"
    xdotool mousemove --window "$wid" 640 400
    "$xdrop" "$wid" "$work/docs/notes.txt" || fail "the frame did not take the dropped text file"
    # The alert stands centred on the screen.
    for _ in $(seq 1 50); do
        [ "$(window_pixel 640 255)" = "$active_caption" ] && break
        sleep 0.2
    done
    shoot text_alert
    [ "$(convert "$work/text_alert.png" -format "%[pixel:p{640,255}]" info:)" = "$active_caption" ] ||
        fail "no alert for the dropped text file"
    focus_window
    xdotool key Return
    sleep 0.5
    kill -0 "$pid" 2>/dev/null || fail "the program ended with the dropped text file"
    xdotool mousemove --window "$wid" 5 5
    shoot_garden after_text
    [ "$after_text_dark" -gt $((untitled_dark + sample_mark_ink)) ] || fail "the garden went with the dropped text file"
    focus_window
    xdotool key alt+F4
    wait_for_exit
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
echo "PASS: $mode"
