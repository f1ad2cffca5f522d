#!/usr/bin/env bash
# The platform layer on a real X server (Xvfb): the SDL backend's own checks and the
# idle-CPU checks from the platform test program, then the demonstration program
# photographed and closed from outside.
#
# Usage: run_xvfb_tests.sh <platform_demo> <test_platform> <x_close_window>
# Exit 77 (skipped) only when xvfb-run is not installed.
set -euo pipefail

demo=$1
tests=$2
closer=$3

if [[ -z "${YD_XVFB_INNER:-}" ]]; then
  if ! command -v xvfb-run >/dev/null; then
    echo "xvfb-run is not installed: skipped"
    exit 77
  fi
  export YD_XVFB_INNER=1
  # -noreset: by default the server resets when its last client leaves, and a client
  # connecting during the reset is turned away.
  exec xvfb-run -a -s "-noreset -screen 0 1280x1024x24" bash "$0" "$@"
fi

work=$(mktemp -d)
demo_pid=
cleanup() {
  if [[ -n "$demo_pid" ]]; then kill "$demo_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  if [[ -f "$work/demo.err" ]]; then sed 's/^/demo: /' "$work/demo.err"; fi
  exit 1
}

echo "== SDL backend and idle checks"
YD_XVFB_TEST=1 YD_BACKEND=sdl YD_X_CLOSE="$closer" "$tests" --gtest_filter='SdlBackend.*:IdleLoop.*'

# Starts the demo on the SDL backend; sets demo_pid, wid (its X window), the geometry it
# printed and X, Y (where its screen is on the root window).
start_demo() {
  : >"$work/demo.txt"
  YD_BACKEND=sdl "$demo" >"$work/demo.txt" 2>"$work/demo.err" &
  demo_pid=$!
  for _ in $(seq 100); do
    grep -q '^backend ' "$work/demo.txt" && break
    kill -0 "$demo_pid" 2>/dev/null || fail "the demo ended before showing its window"
    sleep 0.1
  done
  # backend NAME window L T R B frame FX FY caption CAP client RRGGBB
  read -r _ backend _ left top right bottom _ fx fy _ cap _ client <"$work/demo.txt" ||
    fail "the demo printed no geometry"
  [[ "$backend" == sdl ]] || fail "the demo runs on the '$backend' backend, not SDL"
  wid=
  for _ in $(seq 50); do
    wid=$(xdotool search --onlyvisible --limit 1 --name '^Yardowri' 2>/dev/null || true)
    [[ -n "$wid" ]] && break
    sleep 0.2
  done
  [[ -n "$wid" ]] || fail "no visible window named Yardowri"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
}

# Waits up to ten seconds for the demo to end and fails unless its status is 0.
expect_demo_exit_0() {
  local how=$1 status=
  for _ in $(seq 100); do
    if ! kill -0 "$demo_pid" 2>/dev/null; then
      set +e
      wait "$demo_pid"
      status=$?
      set -e
      break
    fi
    sleep 0.1
  done
  [[ -n "$status" ]] || fail "the demo did not end after $how"
  demo_pid=
  [[ "$status" == 0 ]] || fail "the demo ended with status $status after $how"
  echo "the demo ended with status 0 after $how"
}

echo "== demonstration program"
start_demo

# Where the metrics put things, in screen coordinates (half-open rectangles).
cap_top=$((top + fy))
cap_bottom=$((cap_top + cap))
cl=$((left + fx))
cr=$((right - fx))
ct=$cap_bottom  # no menu bar
cb=$((bottom - fy))
mid=$(((left + right) / 2))

# hex PX PY...: the colours (RRGGBB) at screen points of the latest screenshot.
hex() {
  local format=""
  while (($#)); do
    format+="%[hex:p{$((X + $1)),$((Y + $2))}] "
    shift 2
  done
  convert "$work/shot.png" -depth 8 -format "$format" info:
}

# The first present comes when the queue first goes idle; wait for the client colour.
shown=
for _ in $(seq 50); do
  import -window root "$work/shot.png"
  [[ "$(hex $(((cl + cr) / 2)) $(((ct + cb) / 2)))" == "$client " ]] && { shown=1; break; }
  sleep 0.2
done
[[ -n "$shown" ]] || fail "the client colour $client never appeared"

check() {  # check WHAT EXPECTED PX PY...
  local what=$1 expected=$2
  shift 2
  local got
  got=$(hex "$@")
  for c in $got; do
    [[ "$c" == "$expected" ]] || fail "$what: expected $expected at ($*) + ($X,$Y), got: $got"
  done
}
check_not() {  # check_not WHAT COLOUR PX PY...
  local what=$1 colour=$2
  shift 2
  local got
  got=$(hex "$@")
  for c in $got; do
    [[ "$c" != "$colour" ]] || fail "$what: $colour must not be at ($*), got: $got"
  done
}

# The client area: its corner pixels and centre are the client colour, the pixels just
# outside it are not.
check "client area" "$client" "$cl" "$ct" $((cr - 1)) "$ct" "$cl" $((cb - 1)) \
  $((cr - 1)) $((cb - 1)) $(((cl + cr) / 2)) $(((ct + cb) / 2))
check_not "around the client area" "$client" $((cl - 1)) "$ct" "$cr" "$ct" "$cl" "$cb" \
  $((cl - 1)) $((cb - 1)) "$cl" $((ct - 1))

# The caption: one colour from the frame's inner edge across the whole width on its first
# and last rows (the title and the buttons keep clear of those), and in the middle row
# between the title and the buttons; the frame is just outside it.
caption=$(hex "$mid" "$cap_top" | tr -d ' ')
[[ "$caption" != "$client" ]] || fail "the caption has the client colour"
check "caption" "$caption" "$cl" "$cap_top" "$mid" "$cap_top" $((cr - 1)) "$cap_top" \
  "$cl" $((cap_bottom - 1)) "$mid" $((cap_bottom - 1)) $((cr - 1)) $((cap_bottom - 1)) \
  $((cl + 1)) $(((cap_top + cap_bottom) / 2)) "$mid" $(((cap_top + cap_bottom) / 2))
check_not "frame around the caption" "$caption" "$cl" $((cap_top - 1)) \
  $((cl - 1)) "$cap_top" "$cr" "$cap_top" $((left - 1)) "$cap_top"
echo "caption $caption and client $client where the metrics put them"

echo "== closing with Alt+F4"
timeout 10 xdotool windowfocus --sync "$wid"
xdotool key alt+F4
expect_demo_exit_0 "Alt+F4"

echo "== closing the real window"
start_demo
"$closer" "$wid" || fail "could not send the close request"
expect_demo_exit_0 "a close request from the window manager"
