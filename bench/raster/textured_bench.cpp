// Textured rasteriser speed on a 640 x 480 offscreen of the headless 32-bit screen: an
// affine floor (constant z) and a perspective floor running to the horizon, in Mpixel/s
// and ns/pixel, with the perspective floor's slices, pieces and largest texel error; and
// the same figures for a plain loop that copies as many texels from the texture through
// the same colour table into the offscreen, measured in the same run, with the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "framework/drawing_layer.h"
#include "framework/offscreen.h"
#include "framework/pixmap.h"
#include "framework/port.h"
#include "framework/screens.h"
#include "plat/window.h"
#include "raster/clip_region.h"
#include "raster/depth_slices.h"
#include "raster/polygon_pipeline.h"
#include "raster/raster_buffers.h"
#include "raster/span_raster.h"
#include "raster/textured_draw.h"
#include "raster/textured_fill.h"
#include "scene/shade_tables.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kW = 640;
constexpr int32_t kH = 480;
constexpr int32_t kTex = 256;

// The screen, the offscreen as raster target, a region over all of it, a 256 x 256
// texture of random cube texels and a shade record with its 32-bit table filled.
class Scene {
public:
    Scene()
    {
        plat::StartupOptions options;
        options.backend = plat::BackendChoice::Headless;
        options.screenSize = {kW, kH};
        options.screenDepth = 32;
        if (!plat::Startup(options))
            return;
        gGraphicsCaps.canBitBlt = true;
        RegisterSpanRasterisers();
        BuildScreenList();
        InitPolygonPipeline();
        InitRasterBuffers();
        offscreen_ = NewObject<V_Offscreen>();
        if (offscreen_ == nullptr || offscreen_->Create(plat::Rect{0, 0, kW, kH}, -1, nullptr) != 0)
            return;
        offscreen_->SetScreenRect(plat::Rect{0, 0, kW, kH});
        gPaneOffscreen = offscreen_;
        gFlashGraphics = 1;
        auto* unbounded = NewObject<V_ClipRegion>();
        unbounded->Init();
        region_ = unbounded->FromRect(0, 0, kW, kH);
        unbounded->Delete();
        image_ = NewObject<V_Pixmap>();
        if (image_ == nullptr || image_->Create(plat::Rect{0, 0, kTex, kTex}, 8) != 0)
            return;
        std::mt19937 rng(5);
        for (int32_t r = 0; r < kTex; ++r)
            for (int32_t c = 0; c < kTex; ++c)
                image_->GetRowTable()[r][c] = static_cast<uint8_t>(rng() % 216);
        record_ = std::make_unique<V_ShadeRecord>();
        std::memset(record_.get(), 0, sizeof(V_ShadeRecord));
        for (uint32_t t = 0; t < 216; ++t)
            record_->pixels32[t] = 0xFF000000u | (t * 0x010101u);
        params_.colourTables = record_.get();
        params_.image = image_;
        (void)offscreen_->SetRasterTarget();
        ready_ = region_ != nullptr && region_->rasterMode == kRasterModeSoftware;
    }
    ~Scene()
    {
        if (region_ != nullptr)
            region_->Delete();
        if (image_ != nullptr)
            image_->Dispose();
        if (offscreen_ != nullptr)
            offscreen_->Dispose();
        FreeRasterBuffers();
        ExitPolygonPipeline();
        DisposeScreenList();
        plat::Shutdown();
    }
    bool Ready() const { return ready_; }
    V_Offscreen* Offscreen() const { return offscreen_; }
    V_ClipRegion* Region() const { return region_; }
    const TextureDrawParams& Params() const { return params_; }

private:
    V_Offscreen* offscreen_ = nullptr;
    V_ClipRegion* region_ = nullptr;
    V_Pixmap* image_ = nullptr;
    std::unique_ptr<V_ShadeRecord> record_;
    TextureDrawParams params_;
    bool ready_ = false;
};

// A floor over the whole offscreen: z from `zTop` at the top row to `zBottom` at the bottom
// (equal: affine), texture coordinates of a ground plane seen from above the horizon (u z
// and v z linear, 4 texels per pixel at the bottom row).
struct Floor {
    std::vector<Point3> vertices;
    std::vector<TexturePair> pairs;
    double zTop, zBottom;
    double Z(double y) const { return zTop + (zBottom - zTop) * y / kH; }
    // u and v at a screen point: u z and v z run linearly.
    double U(double x, double y) const { return (x - kW / 2.0) * 0.25 * zBottom / Z(y) + kTex * 8; }
    double V(double, double y) const { return (kH - y) * 0.25 * zBottom / Z(y) * 4 + kTex * 8; }
};

Floor MakeFloor(double zTop, double zBottom)
{
    Floor f{{}, {}, zTop, zBottom};
    const double xs[] = {0, kW, kW, 0}, ys[] = {0, 0, kH, kH};
    for (int32_t i = 0; i < 4; ++i) {
        f.vertices.push_back({static_cast<Fixed>(xs[i] * 65536), static_cast<Fixed>(ys[i] * 65536),
                              static_cast<Fixed>(static_cast<uint32_t>(f.Z(ys[i])))});
        f.pairs.push_back({static_cast<Fixed>(std::lround(f.U(xs[i], ys[i]) * 65536)),
                           static_cast<Fixed>(std::lround(f.V(xs[i], ys[i]) * 65536))});
    }
    return f;
}

// The largest texel error of a perspective floor against its exact mapping, with a
// recording span routine in place of the 32-bit one.
struct ErrorProbe {
    static inline const Floor* floor = nullptr;
    static inline uint8_t* base = nullptr;
    static inline int32_t rowBytes = 0;
    static inline double worst = 0;     // texels
    static inline double worstPx = 0;   // in pixels of the local texel footprint
    static void Record(const TextureSpan* s)
    {
        const auto offset = s->destination - base;
        const int32_t y = static_cast<int32_t>(offset / rowBytes);
        const int32_t x0 = static_cast<int32_t>(offset % rowBytes / 4);
        for (int32_t k = 0; k < s->count; ++k) {
            // Sampled where the span's left edge crosses the row's centre, stepping a
            // pixel at a time: compare at the pixel's left side.
            const double su = (int64_t{s->u} + int64_t{k} * s->du) / 65536.0 - 0.5;
            const double sv = (int64_t{s->v} + int64_t{k} * s->dv) / 65536.0 - 0.5;
            const double x = x0 + k, yc = y + 0.5;
            const double eu = std::fabs(su - floor->U(x, yc)), ev = std::fabs(sv - floor->V(x, yc));
            // Texels per pixel here, in either direction.
            const double gu = std::fabs(floor->U(x + 1, yc) - floor->U(x, yc)) +
                              std::fabs(floor->U(x, yc + 1) - floor->U(x, yc));
            const double gv = std::fabs(floor->V(x, yc + 1) - floor->V(x, yc));
            worst = std::max({worst, eu, ev});
            worstPx = std::max({worstPx, eu / std::max(gu, 1.0), ev / std::max(gv, 1.0)});
        }
    }
};

double LargestTexelError(const Scene& scene, const Floor& f)
{
    V_Offscreen* o = scene.Offscreen();
    TexturedFillState state;
    std::vector<TexturePair> pairs = f.pairs;
    if (!SetupTexturedFill(scene.Params(), o, pairs.data(), 4, state))
        return -1;
    ErrorProbe::floor = &f;
    ErrorProbe::base = o->GetRowTable()[0];
    ErrorProbe::rowBytes = static_cast<int32_t>(o->GetRowTable()[1] - o->GetRowTable()[0]);
    ErrorProbe::worst = 0;
    ErrorProbe::worstPx = 0;
    state.spanRoutine = &ErrorProbe::Record;
    std::vector<Point3> vertices = f.vertices;
    if (!GrowRasterRings(8) || !GrowPieceBuffers(8))
        return -1;
    gDepthLineKind = FindConstantDepthDirection(vertices.data(), 4);
    ComputeMinDepthStep(vertices.data(), 4);
    FillPerspectivePolygon(state, pairs.data(), vertices.data(), 4);
    return ErrorProbe::worst;
}

// A plain loop copying kW x kH texels through the 32-bit table; pixels per second.
double PlainCopyRate(const Scene& scene)
{
    V_Offscreen* o = scene.Offscreen();
    uint8_t** rows = o->GetRowTable();
    uint8_t** texels = scene.Params().image->GetRowTable();
    const auto* table = static_cast<const uint32_t*>(scene.Params().colourTables->Table(kShadeWord32Bit));
    int64_t pixels = 0;
    const auto start = Clock::now();
    auto now = start;
    do {
        for (int32_t y = 0; y < kH; ++y) {
            auto* to = reinterpret_cast<uint32_t*>(rows[y]);
            const uint8_t* from = texels[y & (kTex - 1)];
            for (int32_t x = 0; x < kW; ++x)
                to[x] = table[from[x & (kTex - 1)]];
        }
        benchmark::ClobberMemory();
        pixels += int64_t{kW} * kH;
        now = Clock::now();
    } while (now - start < std::chrono::milliseconds(300));
    return static_cast<double>(pixels) / std::chrono::duration<double>(now - start).count();
}

template <class T>
V_TypedArray<T>* MakeList(const std::vector<T>& items)
{
    auto* list = NewObject<V_TypedArray<T>>();
    if (list == nullptr || list->InitItems(0, 8) != 0)
        return nullptr;
    for (const T& item : items)
        (void)list->AppendItem(item);
    return list;
}

// Argument 0: affine floor; 1: perspective floor to the horizon.
void BM_TexturedFloor(benchmark::State& state)
{
    Scene scene;
    if (!scene.Ready()) {
        state.SkipWithError("no software target");
        return;
    }
    const bool perspective = state.range(0) != 0;
    // z of the perspective floor: 40 times nearer at the bottom row than at the top one.
    const Floor f = perspective ? MakeFloor(0x4000, 0x4000 * 40) : MakeFloor(0x100000, 0x100000);
    auto* pairs = MakeList(f.pairs);
    gPerspectiveCounters = {};
    int64_t polygons = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        (void)DrawTexturedPolygon(scene.Offscreen(), pairs, f.vertices.data(), 4, scene.Region(), scene.Params());
        benchmark::ClobberMemory();
        ++polygons;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double pixels = static_cast<double>(polygons) * kW * kH;
    const double rate = pixels / seconds;
    const double baseline = PlainCopyRate(scene);
    state.counters["Mpixel/s"] = rate / 1e6;
    state.counters["ns/pixel"] = 1e9 / rate;
    state.counters["copy_Mpixel/s"] = baseline / 1e6;
    state.counters["copy_ns/pixel"] = 1e9 / baseline;
    state.counters["ratio_vs_copy"] = rate / baseline;
    if (perspective && polygons > 0) {
        state.counters["slices"] = static_cast<double>(gPerspectiveCounters.slices) / polygons;
        state.counters["pieces"] = static_cast<double>(gPerspectiveCounters.pieces) / polygons;
        state.counters["max_texel_error"] = LargestTexelError(scene, f);
        // Near the horizon one pixel covers hundreds of texels; the error in pixels of
        // that footprint (at most one texel per pixel counted) says how far off it looks.
        state.counters["max_error_px"] = ErrorProbe::worstPx;
    }
    pairs->Destroy();
}
BENCHMARK(BM_TexturedFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
