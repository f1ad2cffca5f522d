# Steps shared by the scripts that work in the sample garden's Top View Design window.
# Sourced after xvfb_steps.sh, with $work, $sample and $program set.

# Shoots picture $1 until it matches picture $2 in rectangle $3 (twenty seconds at most).
shoot_until_like() {
    for _ in $(seq 1 20); do
        shoot "$1"
        [ "$(differ "$2" "$1" "$3")" = 0 ] && return 0
        sleep 1
    done
}

# Shoots picture $1 until it differs from picture $2 in rectangle $3 (twenty seconds at most).
shoot_until_unlike() {
    for _ in $(seq 1 20); do
        shoot "$1"
        [ "$(differ "$2" "$1" "$3")" != 0 ] && return 0
        sleep 1
    done
}

# The home point that a new Design window opens centred on, in whole units: in the sample's
# Top View (two units a pixel) its pane's top left corner then shows (16, 426), with the bed
# ahead and to the right of the origin in sight, where the scripts' click points lie. (The
# view centres it in what the scroll bars leave, 8 pixels left of and above the middle of
# the pane with its bars.)
home_x=474 home_y=236
# The home point 444 units (222 pixels) south of that: the Top View's top left corner shows
# (16, -18), just north of the origin.
north_home_x=474 north_home_y=-208

# Copies garden $1 to $2 with its walker moved to the origin when $3 is "walker", and with
# the home point of its object defaults (the 'PDEF' section of its preferences) at ($4, $5),
# by default ($home_x, $home_y), its height kept; "-" for $4 keeps the home point.
move_home() {
    python3 - "$1" "$2" "$3" "${4:-$home_x}" "${5:-$home_y}" <<'PYTHON' || fail "the garden's walker or home point could not be moved"
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
if sys.argv[3] == "walker":
    # The x and y of the observer record (the top-level 'VPRF' chunk) cleared.
    at = 12
    while data[at:at + 4] != b"VPRF":
        at += 8 + struct.unpack(">I", data[at + 4:at + 8])[0]
        at += at & 1
    data[at + 10:at + 18] = bytes(8)
# The home point's x and y follow the section's two 16-bit counts and its second point
# ("-" keeps them).
if sys.argv[4] != "-":
    pref = data.find(b"PREF", 12)
    pdef = data.find(b"PDEF", pref)
    if pref < 0 or pdef < 0:
        sys.exit("no object defaults")
    data[pdef + 24:pdef + 32] = struct.pack(">ii", int(sys.argv[4]) << 16, int(sys.argv[5]) << 16)
open(sys.argv[2], "wb").write(data)
PYTHON
}

# Copies the garden $1 to $2 with its walker moved to the origin and its home point kept.
walker_at_origin() {
    move_home "$1" "$2" walker - -
}

# Opens the sample garden from the command line with its walker moved to the origin and its
# home point moved to where the scripts work, then waits until its Top View and Walk View are
# drawn. Sets plan_pane and walk_pane (the two panes' rectangles on the screen) and leaves the
# settled picture as "before".
open_sample_at_origin() {
    cp "$sample" "$work/garden.rur" || fail "no sample garden at $sample"
    move_home "$work/garden.rur" "$work/origin.rur" walker
    open_design_garden "$work/origin.rur"
}

# Opens the garden $1 (the sample or a copy with the same window places) from the command
# line and waits until its Top View and Walk View are drawn, as open_sample_at_origin.
open_design_garden() {
    wait_for_display
    launch "$program" "$1"
    wait_for_window
    focus_window

    # The sample places the Top View's plan pane (right of its tool column) and the Walk View's
    # pane here on the screen.
    plan_pane=475x207+413+103
    walk_pane=580x220+324+354
    # Shot until two pictures in a row agree and show the garden: on a loaded machine two
    # pictures of panes not drawn yet agree too. Drawn, the plan pane shows the beds' dark
    # outlines (1,000 pixels or more) and the Walk View its sky.
    shoot opened
    for _ in $(seq 1 20); do
        sleep 1
        shoot before
        [ "$(differ opened before "$plan_pane")" = 0 ] && [ "$(differ opened before "$walk_pane")" = 0 ] &&
            [ "$(pixels count "$work/before.png" "$plan_pane" "$dark")" -gt 500 ] &&
            [ "$(pixels count "$work/before.png" "$walk_pane" "b > 0.8 && r < 0.5")" -gt 1000 ] && break
        cp "$work/before.png" "$work/opened.png"
    done
}

# Drags the gallery entry whose icon is centred at $drag_from ("x y") onto the Top View at
# ($drop_x, $drop_y) in steps, after shooting "before_drop"; "dropped" is shot until the plan
# pane $plan_pane changed. A drag whose press was lost while the program settled leaves the
# Top View as it was and is tried again (three times at most).
drag_entry_to_plan() {
    focus_window
    shoot before_drop
    for try in 1 2 3; do
        [ "$try" = 1 ] || echo "note: the drag left the Top View as it was; tried again ($try)"
        # shellcheck disable=SC2086
        xdotool mousemove --window "$wid" $drag_from mousedown 1
        sleep 0.3
        for step in "90 100" "250 150" "450 200" "650 250" "$((drop_x - 10)) $((drop_y - 5))" "$drop_x $drop_y"; do
            # shellcheck disable=SC2086
            xdotool mousemove --window "$wid" $step
            sleep 0.2
        done
        sleep 0.3
        xdotool mouseup 1
        shoot_until_unlike dropped before_drop "$plan_pane"
        [ "$(differ before_drop dropped "$plan_pane")" != 0 ] && break
    done
}

# The Walk View's Select Object button (the first click brings the Walk View forward), then
# the long bed ahead and to the left of the walker at the origin: the Top View centres on the
# beds west of the walker, shot as "picked". The Top View is then brought forward (its title
# bar), where the hexagonal bed lies at $hexagonal_bed.
hexagonal_bed="690 175"
beds_west_in_top_view() {
    for _ in 1 2; do
        xdotool mousemove --window "$wid" 425 583 click 1
        sleep 0.5
    done
    xdotool mousemove --window "$wid" 454 502 click 1
    shoot_until_unlike picked before "$plan_pane"
    xdotool mousemove --window "$wid" 600 77 click 1
    sleep 1
}

# Clicks the hexagonal bed in the Top View (right of the plant beside it), which selects it,
# and shoots picture $1.
click_hexagonal_bed() {
    # shellcheck disable=SC2086
    xdotool mousemove --window "$wid" $hexagonal_bed click 1
    sleep 1
    shoot "$1"
}

# The Beds layer's menu (a held press on its row in the layer list): Color by Object, so that
# the views draw the beds in their own colours rather than the layer's. Shoots "selected"
# until the plan differs from picture $1.
beds_coloured_by_object() {
    xdotool mousemove --window "$wid" $((tools_x + 40)) 246 mousedown 1
    sleep 0.6
    xdotool mousemove --window "$wid" $((tools_x + 41)) 246
    sleep 0.6
    xdotool mousemove --window "$wid" $((tools_x + 100)) 291
    sleep 0.3
    xdotool mouseup 1
    shoot_until_unlike selected "$1" "$plan_pane"
}
