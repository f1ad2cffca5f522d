// Drawing layer speed on a 1280 x 800 32-bit section: block copy and solid rectangle fill
// as ratios to memcpy and memset of the same bytes (measured in the same run), and polygon
// fill throughput in pixels per second.
#include "plat/bitmap.h"
#include "plat/gdi.h"
#include "plat/region.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <utility>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace plat;

constexpr int kW = 1280, kH = 800;
constexpr size_t kBytes = size_t{kW} * kH * 4;

struct Target {
    HDC dc = nullptr;
    HBITMAP bm = nullptr;
    HGDIOBJ old = nullptr;
    uint8_t* bits = nullptr;
    Target()
    {
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, -kH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* p = nullptr;
        bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint8_t*>(p);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bm);
        for (size_t i = 0; i < kBytes; ++i) bits[i] = static_cast<uint8_t>(i * 131);
    }
    ~Target()
    {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bm);
    }
};

// Best times of f and g in seconds, run alternately so that a busy machine slows both
// alike: the ratio base / mine is what the benchmarks report.
template <typename F, typename G>
std::pair<double, double> BestSeconds(F&& f, G&& g, int runs = 31)
{
    double bestF = 1e9, bestG = 1e9;
    auto time = [](auto&& fn) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    for (int i = 0; i < runs; ++i) {
        bestF = std::min(bestF, time(f));
        bestG = std::min(bestG, time(g));
    }
    return {bestF, bestG};
}

void BM_BlockCopy32VsMemcpy(benchmark::State& state)
{
    Target src, dst;
    std::vector<uint8_t> a(kBytes, 1), b(kBytes, 2);
    const auto [base, mine] = BestSeconds(
        [&] {
            std::memcpy(b.data(), a.data(), kBytes);
            benchmark::DoNotOptimize(b.data());
        },
        [&] { BitBlt(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, SRCCOPY); });
    for (auto _ : state) {
        BitBlt(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, SRCCOPY);
        benchmark::DoNotOptimize(dst.bits);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
    state.counters["ratio_to_memcpy"] = base / mine;
}
BENCHMARK(BM_BlockCopy32VsMemcpy)->Unit(benchmark::kMicrosecond);

void BM_SolidFill32VsMemset(benchmark::State& state)
{
    Target dst;
    std::vector<uint8_t> a(kBytes, 1);
    HBRUSH brush = CreateSolidBrush(RGB(0x40, 0x40, 0x40));  // a value memset can also write
    const Rect r{0, 0, kW, kH};
    const auto [base, mine] = BestSeconds(
        [&] {
            std::memset(a.data(), 0x40, kBytes);
            benchmark::DoNotOptimize(a.data());
        },
        [&] { FillRect(dst.dc, &r, brush); });
    for (auto _ : state) {
        FillRect(dst.dc, &r, brush);
        benchmark::DoNotOptimize(dst.bits);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
    state.counters["ratio_to_memset"] = base / mine;
    DeleteObject(brush);
}
BENCHMARK(BM_SolidFill32VsMemset)->Unit(benchmark::kMicrosecond);

// A 24-point star across most of the section, filled with the null pen.
void BM_PolygonFill32(benchmark::State& state)
{
    Target dst;
    std::vector<Point> star;
    for (int i = 0; i < 24; ++i) {
        const double a = i * 3.14159265358979 / 12, rad = (i % 2) ? 150.0 : 390.0;
        star.push_back({640 + static_cast<int32_t>(std::lround(rad * std::cos(a))),
                        400 + static_cast<int32_t>(std::lround(rad * std::sin(a)))});
    }
    const int64_t pixels = [&] {
        int64_t n = 0;
        for (const Rect& r : Region::FromPolygon(star, FillMode::Winding).Rects()) n += int64_t{r.Width()} * r.Height();
        return n;
    }();
    const int mix = static_cast<int>(state.range(0));
    SetROP2(dst.dc, mix);
    SetPolyFillMode(dst.dc, WINDING);
    SelectObject(dst.dc, GetStockObject(NULL_PEN));
    SelectObject(dst.dc, GetStockObject(GRAY_BRUSH));
    for (auto _ : state) {
        Polygon(dst.dc, star.data(), static_cast<int>(star.size()));
        benchmark::DoNotOptimize(dst.bits);
    }
    state.counters["pixels_per_second"] =
        benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PolygonFill32)->Arg(R2_COPYPEN)->Arg(R2_XORPEN)->Unit(benchmark::kMicrosecond);

}  // namespace
