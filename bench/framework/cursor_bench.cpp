// The busy cursor is called on every stream transfer, so a call that shows no new frame
// must cost next to nothing. Measures a million busy calls against a million 16-byte
// memsets (the baseline) run in the same process, and reports the time per call and the
// ratio between the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "framework/cursor_kinds.h"
#include "plat/clock.h"

namespace {

constexpr int kCalls = 1000000;
using Clock = std::chrono::steady_clock;

// Nanoseconds per 16-byte memset, measured here, now.
double MemsetNanos()
{
    unsigned char block[16];
    const auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
        benchmark::DoNotOptimize(block);
        std::memset(block, i & 0xFF, sizeof block);
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kCalls;
}

void BM_BusyCursorMillion(benchmark::State& state)
{
    SetCursorKind(kCursorArrow);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < kCalls; ++i) SetCursorKind(kCursorBusy);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(GetBusyFrameShown());
    }
    const double perCall = seconds * 1e9 / (static_cast<double>(state.iterations()) * kCalls);
    const double baseline = MemsetNanos();
    state.counters["ms_per_million"] = perCall * kCalls / 1e6;
    state.counters["ns_per_call"] = perCall;
    state.counters["memset16_ns"] = baseline;
    state.counters["ratio_vs_memset16"] = perCall / baseline;
}

// The baseline on its own line: a million 16-byte memsets.
void BM_Memset16Million(benchmark::State& state)
{
    unsigned char block[16];
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            benchmark::DoNotOptimize(block);
            std::memset(block, i & 0xFF, sizeof block);
            benchmark::ClobberMemory();
        }
    }
}

// What a busy call cannot avoid: reading the program's tick.
void BM_TickReadMillion(benchmark::State& state)
{
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int i = 0; i < kCalls; ++i) sum += plat::GetAppTicks();
        benchmark::DoNotOptimize(sum);
    }
}

}  // namespace

BENCHMARK(BM_TickReadMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memset16Million)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusyCursorMillion)->Unit(benchmark::kMillisecond);
