#!/usr/bin/env bash
# Builds build/test (debug, -O1, AddressSanitizer and UBSan, halting on the first error)
# and runs every test through CTest (each test program in a few shards, one process each;
# configure with -DYD_TEST_PER_CASE=ON for one process per test case), then every test
# program once more in one process with its tests in a shuffled order, so that a test
# leaning on what another left behind fails. The shuffled pass runs without the
# sanitizer's quarantine, so freed memory is handed out again at once as in a build
# without sanitizers: a test that takes a new object for an old one because the address
# is the same fails there too.
# The shuffle's seed is printed; YD_SHUFFLE_SEED=<n> runs another order.
set -euo pipefail
cd "$(dirname "$0")/.."

# -g1: line tables and function names, all a sanitizer's report needs for its stacks
# (file:line, inlined frames too), without the descriptions of types and local variables
# that -g adds for a debugger: they took about a fifth of the compiler's CPU and swelled
# every object and program. Configure a tree of your own with -g to debug in it.
# The sanitised programs link with lld where scripts/setup.sh installed it: some forty
# programs of over 100 MB each, each linked in about half the CPU that ld takes.
linker=""
command -v ld.lld > /dev/null && linker="-fuse-ld=lld"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" \
  -DCMAKE_EXE_LINKER_FLAGS="$linker" \
  -DYD_SANITIZE=ON -DYD_BUILD_BENCH=OFF
cmake --build build/test -j"$(nproc)"

# The allocator keeps the pages it has freed instead of handing them back to the system every
# few seconds: each hand-back is a madvise with a TLB flush on every core the test's threads
# ran on, and the page faults that bring the pages back cost more still on this virtual
# machine (half the system time of the shards that build big gardens). What is caught is the same;
# only the resident memory stays at its peak, which the paste rounds script, which measures
# it, sets back.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=1:allocator_release_to_os_interval_ms=-1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export YD_BACKEND=headless
cd build/test
ctest --output-on-failure -j"$(nproc)"

# The shuffled pass: the programs side by side, each one process for all its tests, run
# where CTest runs them.
seed="${YD_SHUFFLE_SEED:-2}"
echo "Shuffled pass of every test program, seed $seed:"
mkdir -p shuffled
export YD_SHUFFLE_SEED="$seed"
# Both quarantines off: with only the global one at 0, each thread still keeps 1 MB of
# freed blocks back and no address comes round again.
export ASAN_OPTIONS="$ASAN_OPTIONS:quarantine_size_mb=0:thread_local_quarantine_size_kb=0"
# CTest gives each shard its slice through these; the shuffled pass runs every test, so a
# caller's own (an outer sharded run) must not reach it.
unset GTEST_TOTAL_SHARDS GTEST_SHARD_INDEX
status=0
ls tests/test_* | xargs -P "$(nproc)" -n 1 bash -c '
    name=$(basename "$1")
    log="shuffled/$name.log"
    if (cd "tests/${name#test_}" && "../$name" --gtest_shuffle --gtest_random_seed="$YD_SHUFFLE_SEED" \
            --gtest_brief=1) > "$log" 2>&1; then
        echo "  $name: passed"
    else
        echo "  $name: FAILED in the shuffled order (build/test/$log):"
        grep -E "^\[  FAILED  \]|ERROR: AddressSanitizer|runtime error" "$log" | head -n 20
        exit 1
    fi' _ || status=1
[ "$status" = 0 ] || { echo "The shuffled pass failed (seed $seed)."; exit 1; }
ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' shuffled/*.log | awk '{ n += $1 } END { print n + 0 }')
echo "The shuffled pass ran $ran tests."
