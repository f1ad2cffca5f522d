// Span rasteriser speed: solid 32-bit spans against memset of the same bytes (GB/s and
// their ratio, measured in the same run), solid and stippled spans in Mpixel/s by length
// at 32 and 8 bits, and small triangles per second through gFillPolygon and through a
// rectangle region on a 640 x 480 offscreen of the headless 32-bit screen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/drawing_layer.h"
#include "framework/offscreen.h"
#include "framework/raster_hooks.h"
#include "framework/screens.h"
#include "framework/v_array.h"
#include "framework/port.h"
#include "plat/window.h"
#include "raster/clip_region.h"
#include "raster/polygon_pipeline.h"
#include "raster/span_raster.h"

namespace {

using Clock = std::chrono::steady_clock;

// A hand-made 32-bit or 8-bit section of `width` x `height` pixels.
struct Section {
    std::vector<uint64_t> storage;
    std::vector<uint8_t*> rows;
    RasterTarget target;

    Section(RasterFormat format, int32_t width, int32_t height)
    {
        const int32_t bytesPerPixel = format == RasterFormat::Bits32 ? 4 : 1;
        target.format = format;
        target.rowBytes = width * bytesPerPixel;
        target.rowCount = height;
        target.sectionWidth = width;
        target.clip = {0, 0, width, height};
        storage.assign(static_cast<size_t>(target.rowBytes) * height / 8 + 1, 0);
        auto* base = reinterpret_cast<uint8_t*>(storage.data());
        for (int32_t r = 0; r < height; ++r)
            rows.push_back(base + static_cast<size_t>(r) * target.rowBytes);
        target.rows = rows.data();
    }
};

// memset throughput (bytes per second) over blocks of `bytes`, measured here and now.
double MemsetRate(int32_t bytes)
{
    std::vector<uint8_t> to(static_cast<size_t>(bytes));
    int64_t fills = 0;
    const auto start = Clock::now();
    auto now = start;
    do {
        for (int i = 0; i < 64; ++i) {
            std::memset(to.data(), 0x5A, to.size());
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
        fills += 64;
        now = Clock::now();
    } while (now - start < std::chrono::milliseconds(200));
    return static_cast<double>(fills) * bytes / std::chrono::duration<double>(now - start).count();
}

// SolidSpan32 over one long row, against memset of the same bytes.
void BM_SolidSpan32VsMemset(benchmark::State& state)
{
    const auto pixels = static_cast<int32_t>(state.range(0));
    Section s(RasterFormat::Bits32, pixels, 1);
    const uint32_t fill[2] = {0x00336699u, 0x00336699u};
    SpanDestination d{s.rows[0], 0, 0, s.rows[0], s.target.rowBytes};
    const auto start = Clock::now();
    for (auto _ : state) {
        SolidSpan32(d, 0, pixels, fill);
        benchmark::DoNotOptimize(s.rows[0]);
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double bytes = 4.0 * pixels;
    const double rate = static_cast<double>(state.iterations()) * bytes / seconds;
    const double memsetRate = MemsetRate(4 * pixels);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
    state.counters["span_GB/s"] = rate / 1e9;
    state.counters["memset_GB/s"] = memsetRate / 1e9;
    state.counters["ratio_vs_memset"] = rate / memsetRate;
}
BENCHMARK(BM_SolidSpan32VsMemset)->Arg(1024)->Arg(4096)->Arg(16384);

// Spans of one length over 64 rows, the start column stepping through every head
// position; Mpixel/s. Arguments: bits (32 or 8), stippled (0 or 1), length.
void BM_Span(benchmark::State& state)
{
    const auto format = state.range(0) == 32 ? RasterFormat::Bits32 : RasterFormat::Bits8;
    const bool stippled = state.range(1) != 0;
    const auto length = static_cast<int32_t>(state.range(2));
    Section s(format, 1024 + 64, 64);
    const RasterFillWords words = MakeRasterFillWords(format, 0x11223344u);
    int64_t pixels = 0;
    int32_t row = 0;
    for (auto _ : state) {
        const int32_t x = row & 31;
        const SpanDestination d = format == RasterFormat::Bits32
            ? SpanDestination{s.rows[row] + 4 * x, x & 1, row, s.rows[row], s.target.rowBytes}
            : SpanDestination{s.rows[row] + (x & ~3), x & 3, row, s.rows[row], s.target.rowBytes};
        if (format == RasterFormat::Bits32) {
            if (stippled)
                StippleSpan32(d, row & 1, length, words.fill);
            else
                SolidSpan32(d, row & 1, length, words.fill);
        } else {
            if (stippled)
                StippleSpan8(d, row & 1, length, words.fill);
            else
                SolidSpan8(d, row & 1, length, words.fill);
        }
        benchmark::ClobberMemory();
        row = (row + 1) & 63;
        pixels += length;
    }
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Span)->ArgsProduct({{32, 8}, {0, 1}, {1, 3, 8, 32, 256, 1024}});

// A headless 32-bit screen with a 640 x 480 pane offscreen as the raster target, for the
// routines behind gFillPolygon and gFillPolygonInRegion, and a software-mode rectangle
// region over most of it.
class PaneTarget {
public:
    PaneTarget()
    {
        plat::StartupOptions options;
        options.backend = plat::BackendChoice::Headless;
        options.screenSize = {640, 480};
        options.screenDepth = 32;
        if (!plat::Startup(options))
            return;
        gGraphicsCaps.canBitBlt = true;
        BuildScreenList();
        InitPolygonPipeline();
        offscreen_ = NewObject<V_Offscreen>();
        if (offscreen_ == nullptr || offscreen_->Create(plat::Rect{0, 0, 640, 480}, -1, nullptr) != 0)
            return;
        gPaneOffscreen = offscreen_;
        gFlashGraphics = 1;
        unbounded_ = NewObject<V_ClipRegion>();
        unbounded_->Init();
        region_ = unbounded_->FromRect(4, 4, 636, 476);
        offscreen_->BeginDraw();
        offscreen_->SetScreenRect(plat::Rect{0, 0, 640, 480});
        ready_ = gFillPolygon != nullptr && gFillPolygonInRegion != nullptr && region_ != nullptr &&
                 region_->rasterMode == kRasterModeSoftware;
    }
    ~PaneTarget()
    {
        if (region_ != nullptr)
            region_->Delete();
        if (unbounded_ != nullptr)
            unbounded_->Delete();
        if (offscreen_ != nullptr) {
            offscreen_->EndDraw();
            offscreen_->Dispose();
        }
        ExitPolygonPipeline();
        DisposeScreenList();
        plat::Shutdown();
    }
    bool Ready() const { return ready_; }
    V_Offscreen* Offscreen() const { return offscreen_; }
    V_ClipRegion* Region() const { return region_; }

private:
    V_Offscreen* offscreen_ = nullptr;
    V_ClipRegion* unbounded_ = nullptr;
    V_ClipRegion* region_ = nullptr;
    bool ready_ = false;
};

// Triangles of size x size pixels spread over the target, through gFillPolygon (argument
// 1: through gFillPolygonInRegion and the rectangle region); polygons per second.
void BM_Triangles(benchmark::State& state)
{
    const auto size = static_cast<int32_t>(state.range(0));
    const bool throughRegion = state.range(1) != 0;
    PaneTarget pane;
    if (!pane.Ready()) {
        state.SkipWithError("no 32-bit raster target");
        return;
    }
    auto* points = NewObject<V_TypedArray<Point2>>();
    (void)points->InitItems(3, 8);
    const RGB48 colour{0x3000, 0x6000, 0x9000};
    int32_t k = 0;
    for (auto _ : state) {
        const int32_t x = (k * 37) % (640 - size);
        const int32_t y = (k * 23) % (480 - size);
        (void)points->SetItem(0, Point2{x + size / 2, y});
        (void)points->SetItem(1, Point2{x + size, y + size});
        (void)points->SetItem(2, Point2{x, y + size});
        if (throughRegion)
            benchmark::DoNotOptimize(gFillPolygonInRegion(pane.Offscreen(), points, &colour, nullptr,
                                                          pane.Region(), kRasterFill, 0));
        else
            benchmark::DoNotOptimize(gFillPolygon(pane.Offscreen(), points, &colour, nullptr,
                                                  kRasterFill, 0));
        ++k;
    }
    points->Destroy();
    state.counters["polygons/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Triangles)->ArgsProduct({{8, 16, 32}, {0, 1}});

}  // namespace
