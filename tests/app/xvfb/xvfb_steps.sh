# Steps shared by the scripts that drive the program on Xvfb. Sourced; they use the
# caller's $pid (the program) and $work (its folder, with stdout.txt and stderr.txt).

fail() {
    echo "FAIL: $*"
    cat "$work/stdout.txt" "$work/stderr.txt" 2>/dev/null
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
    exit 1
}

# Sets $wid to the program's SDL window (titled as the program) once it is shown.
wait_for_window() {
    for _ in $(seq 1 100); do
        wid=$(xdotool search --onlyvisible --name '^Yardowri$' 2>/dev/null | head -1)
        [ -n "$wid" ] && return 0
        kill -0 "$pid" 2>/dev/null || fail "the program ended before showing its window"
        sleep 0.1
    done
    fail "no window appeared"
}

# Waits for the program to end by itself, with exit code $1 (0 when not given; "nonzero"
# for any other).
wait_for_exit() {
    local expected=${1:-0}
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "the program is still running"
    wait "$pid"
    local code=$?
    pid=
    if [ "$expected" = nonzero ]; then
        [ "$code" != 0 ] || fail "exit code 0 where a failure was expected"
    else
        [ "$code" = "$expected" ] || fail "exit code $code"
    fi
}
