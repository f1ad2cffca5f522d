#!/usr/bin/env bash
# Builds build/test (debug, -O1, AddressSanitizer and UBSan, halting on the first error)
# and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
  -DYD_SANITIZE=ON -DYD_BUILD_BENCH=OFF
cmake --build build/test -j"$(nproc)"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export YD_BACKEND=headless
cd build/test
ctest --output-on-failure -j"$(nproc)"
