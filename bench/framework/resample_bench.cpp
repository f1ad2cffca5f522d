// ResamplePixels' row loops against the per-pixel loop they replaced (the tests' reference),
// shrinking a 32-bit offscreen, growing one, and shrinking into a pixmap; in destination
// pixels per second. The ratio of the two lines of a pair is the speed-up.
#include <benchmark/benchmark.h>

#include "framework/offscreen.h"
#include "framework/pixmap.h"
#include "framework/screens.h"
#include "plat/window.h"
#include "tests/framework/resample_reference.h"

namespace {

// Starts the platform without a real display, as a 640 x 480 screen at 32 bits, then builds the
// screen list. Resample does this before it creates its first offscreen.
struct Screen {
    Screen()
    {
        plat::StartupOptions options;
        options.backend = plat::BackendChoice::Headless;
        options.screenSize = {640, 480};
        options.screenDepth = 32;
        (void)plat::Startup(options);
        BuildScreenList();
    }
};

V_Offscreen* Noise(int32_t side)
{
    auto* o = NewObject<V_Offscreen>();
    if (o == nullptr || o->Create(plat::Rect{0, 0, side, side}, -1, nullptr) != 0)
        return o;
    uint32_t seed = 12345;
    o->Lock();
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            // Unsigned arithmetic wraps at 32 bits, so the fixed seed gives the same picture on
            // every run. The first step gives 0x05391C44, whose overlapping 16-bit slices are
            // 0x1C44, 0x391C and 0x0539.
            seed = seed * 1664525u + 1013904223u;
            o->SetPixel(x, y, RGB48{static_cast<uint16_t>(seed), static_cast<uint16_t>(seed >> 8),
                                    static_cast<uint16_t>(seed >> 16)});
        }
    o->Unlock();
    return o;
}

enum Case { kShrink, kGrow, kToPixmap };

template <bool RowLoops>
void Resample(benchmark::State& state)
{
    // Built on the first call and kept for later cases; each value of RowLoops has its own.
    static Screen screen;
    const auto c = static_cast<Case>(state.range(0));
    // The pixmap case shares the shrinking sizes, 400 to 150, so it differs from kShrink only in
    // its destination.
    const int32_t sourceSide = c == kGrow ? 64 : 400;
    const int32_t destSide = c == kGrow ? 256 : 150;
    V_Offscreen* source = Noise(sourceSide);
    V_Offscreen* dest = nullptr;
    if (c == kToPixmap) {
        auto* p = NewObject<V_Pixmap>();
        if (p != nullptr)
            (void)p->Create(plat::Rect{0, 0, destSide, destSide}, 8);
        dest = p;
    } else {
        // The noise in the destination is simply overwritten; Noise serves here to make an
        // offscreen of the right size.
        dest = Noise(destSide);
    }
    const plat::Rect s{0, 0, sourceSide, sourceSide}, d{0, 0, destSide, destSide};
    for (auto _ : state) {
        // Chosen at compile time, so no test runs inside the timed loop.
        if constexpr (RowLoops)
            ResamplePixels(source, dest, s, d, false);
        else
            resample_reference::ReferenceResample(source, dest, s, d);
        benchmark::ClobberMemory();
    }
    // Counts destination pixels: 22,500 per iteration when shrinking and 65,536 when growing.
    state.SetItemsProcessed(state.iterations() * destSide * destSide);
    state.SetLabel(c == kShrink ? "shrink 400->150" : c == kGrow ? "grow 64->256" : "shrink into pixmap");
    dest->Dispose();
    source->Dispose();
}

BENCHMARK_TEMPLATE(Resample, false)->Name("ResamplePerPixel")->Arg(kShrink)->Arg(kGrow)->Arg(kToPixmap)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Resample, true)->Name("ResampleRows")->Arg(kShrink)->Arg(kGrow)->Arg(kToPixmap)->Unit(benchmark::kMillisecond);

}  // namespace
