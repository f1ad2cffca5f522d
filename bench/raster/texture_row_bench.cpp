// The 32-bit texture span routines alone, per pixel, against a memset of the same pixels
// measured in the same run: 640-pixel spans over a 256 x 256 image of random texels through
// a 256-entry colour table. The kinds are those of a walk frame: the sky (along one texture
// row, about 1/32 texel per pixel), a face seen square on (one row, minified), ground and
// walls (both coordinates move), and cut-out billboards (the same with clear texels).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "raster/texture_spans.h"

namespace {

constexpr int32_t kSpanPixels = 640;
constexpr int32_t kRows = 64;
constexpr int32_t kTex = 256;

struct Kind {
    const char* name;
    Fixed du, dv;
    bool transparent;
};

constexpr Kind kKinds[] = {
    {"sky row", 0x800, 0, false},
    {"row minified", 0x18000, 0, false},
    {"ground", 0xC000, 0x3000, false},
    {"billboard", 0x9000, -0x2400, true},
};

void BM_TextureRow(benchmark::State& state)
{
    const Kind& kind = kKinds[state.range(0)];
    std::mt19937 rng(5);
    std::vector<uint8_t> texels(static_cast<size_t>(kTex) * kTex);
    for (auto& t : texels)
        t = static_cast<uint8_t>(kind.transparent && rng() % 3 == 0 ? 0 : rng());
    std::vector<const uint8_t*> rows;
    for (int32_t r = 0; r < kTex; ++r)
        rows.push_back(texels.data() + static_cast<size_t>(r) * kTex);
    std::vector<uint32_t> table(256);
    for (auto& e : table)
        e = static_cast<uint32_t>(rng());
    std::vector<uint32_t> target(static_cast<size_t>(kSpanPixels) * kRows);

    const int32_t flags = kSpanPowerOfTwo | (kind.transparent ? kSpanTransparent : 0);
    const TextureSpanRoutine routine = gTextureSpanTable[static_cast<size_t>(flags * kSpanFormatCount + kSpan32)];
    TextureSpan span;
    span.count = kSpanPixels;
    span.du = kind.du;
    span.dv = kind.dv;
    span.tableA = table.data();
    span.uMask = kTex - 1;
    span.width = kTex;
    span.vMask = kTex - 1;
    span.height = kTex;
    span.rowTable = rows.data();

    auto drawRows = [&]() {
        for (int32_t r = 0; r < kRows; ++r) {
            span.u = r * 0x3711;
            span.v = r * 0x10000 + 0x4000;
            span.destination = reinterpret_cast<uint8_t*>(target.data() + static_cast<size_t>(r) * kSpanPixels);
            routine(&span);
        }
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    };
    auto memsetRows = [&]() {
        for (int32_t r = 0; r < kRows; ++r)
            std::memset(target.data() + static_cast<size_t>(r) * kSpanPixels, 0x5A, kSpanPixels * 4);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    };
    // Of many short rounds the fastest of each, so a load spike on the shared machine
    // lands in neither figure.
    using Clock = std::chrono::steady_clock;
    double best = 1e9, bestMemset = 1e9;
    for (auto _ : state) {
        auto t0 = Clock::now();
        drawRows();
        auto t1 = Clock::now();
        memsetRows();
        auto t2 = Clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
        bestMemset = std::min(bestMemset, std::chrono::duration<double>(t2 - t1).count());
    }
    const double pixels = static_cast<double>(kSpanPixels) * kRows;
    state.counters["ns_per_pixel"] = 1e9 * best / pixels;
    state.counters["memset_ns_per_pixel"] = 1e9 * bestMemset / pixels;
    state.counters["x_memset"] = best / bestMemset;
    state.SetLabel(kind.name);
}
BENCHMARK(BM_TextureRow)->DenseRange(0, 3)->Iterations(2000);

}  // namespace
