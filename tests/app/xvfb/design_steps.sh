# Steps shared by the scripts that work in the sample garden's Top View Design window.
# Sourced after xvfb_steps.sh, with $work, $sample and $program set.

# How many pixels differ between pictures $1 and $2 within the rectangle $3 (WxH+X+Y).
differ() {
    convert "$work/$1.png" -crop "$3" +repage "$work/crop_a.png"
    convert "$work/$2.png" -crop "$3" +repage "$work/crop_b.png"
    compare -metric AE "$work/crop_a.png" "$work/crop_b.png" null: 2>&1
}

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

# Copies the garden $1 to $2 with its walker moved to the origin: the x and y of the observer
# record (the top-level 'VPRF' chunk) cleared.
walker_at_origin() {
    python3 - "$1" "$2" <<'PYTHON' || fail "the sample's observer could not be moved"
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
at = 12
while data[at:at + 4] != b"VPRF":
    at += 8 + struct.unpack(">I", data[at + 4:at + 8])[0]
    at += at & 1
data[at + 10:at + 18] = bytes(8)
open(sys.argv[2], "wb").write(data)
PYTHON
}

# Opens the sample garden from the command line with its walker moved to the origin, then
# waits until its Top View and Walk View are drawn. Sets plan_pane and walk_pane (the two
# panes' rectangles on the screen) and leaves the settled picture as "before".
open_sample_at_origin() {
    cp "$sample" "$work/garden.rur" || fail "no sample garden at $sample"
    walker_at_origin "$work/garden.rur" "$work/origin.rur"

    wait_for_display
    launch "$program" "$work/origin.rur"
    wait_for_window
    focus_window

    # The sample places the Top View's plan pane (right of its tool column) and the Walk View's
    # pane here on the screen.
    plan_pane=475x207+413+103
    walk_pane=580x220+324+354
    shoot opening
    # The Design window opens on the ground south of the walker: eight clicks on the vertical
    # scroll bar's up arrow bring the bed ahead and to the right of the walker into sight.
    for _ in $(seq 1 8); do
        xdotool mousemove --window "$wid" 896 109 click 1
        sleep 0.1
    done
    # Shot until two pictures in a row agree: the garden is drawn.
    shoot opened
    for _ in $(seq 1 20); do
        sleep 1
        shoot before
        [ "$(differ opened before "$plan_pane")" = 0 ] && [ "$(differ opened before "$walk_pane")" = 0 ] && break
        cp "$work/before.png" "$work/opened.png"
    done
}
