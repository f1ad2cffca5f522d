// The walk view's frame rate along the camera path through the reference garden, against
// Mesa's llvmpipe (OSMesa, one thread) drawing the same triangles, textures and size in
// the same process: nearest texels, a depth buffer, alpha test for cut-out billboards and
// glFinish per frame. Each run prints both frame rates and their ratio per size.
//
// The triangles are those our frames draw (the harness's triangle export), taken once per
// pose before timing; the sky card, which our renderer draws at one depth over the whole
// view, is drawn by llvmpipe first as a screen-space quad without depth.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/global_memory.h"
#include "raster/raster_counters.h"
#include "raster/texture_spans.h"
#include "scene/convex.h"
#include "scene/object3d.h"
#include "scene/texture.h"
#include "tools/walk_harness/garden_walk.h"
#include "tools/walk_harness/triangle_export.h"
#include "tools/walk_harness/walk_harness.h"
#include "views/observer.h"
#include "views/walk_render.h"
#include "views/walk_stats.h"

#if YD_HAVE_OSMESA
#include <GL/gl.h>
#include <GL/osmesa.h>
#endif

// Allocations made while gCountAllocations is set. Every allocation of the program ends in
// malloc, calloc or realloc, which this benchmark takes over and hands on to glibc's own.
namespace {
bool gCountAllocations = false;
int64_t gAllocations = 0;
}  // namespace

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);

void* malloc(size_t size)
{
    if (gCountAllocations)
        ++gAllocations;
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size)
{
    if (gCountAllocations)
        ++gAllocations;
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size)
{
    if (gCountAllocations)
        ++gAllocations;
    return __libc_realloc(block, size);
}
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kPathFrames = 48;
constexpr uint32_t kWalkOptions = kOptFill | kOptSeeInto | kOptSeeOut | kOptLinked | kOptTextures;

// The garden (the reference garden, or `plants` plants on beds), an observer and the
// path's poses at one size.
class Walk {
public:
    Walk(int32_t w, int32_t h, int32_t plants) : width_(w), height_(h)
    {
        ready_ = harness_.Start(w, h, 32) && (plants > 0 ? garden_.BuildBeds(plants) : garden_.Build());
        if (!ready_)
            return;
        observer_ = harness_.MakeObserver(garden_.Scene(), kWalkOptions);
        ready_ = observer_ != nullptr;
    }
    ~Walk()
    {
        if (observer_ != nullptr)
            observer_->Destroy();
        garden_.Destroy();
        harness_.Stop();
    }
    bool Ready() const { return ready_; }
    void Pose(int32_t frame)
    {
        const walk_harness::PathPose p = walk_harness::GardenPathPose(frame, kPathFrames);
        observer_->SetPosition(p.x, p.y, p.z);
        observer_->SetAngles(0, 0, p.yaw);
    }
    void Draw() { harness_.Draw(*observer_); }
    walk_harness::Picture Read() const { return harness_.Read(); }
    std::vector<uint8_t> RawRows() const { return harness_.RawRows(); }
    int32_t K() const { return observer_->k; }
    V_Object3D* Root() const { return garden_.Scene()->root; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

private:
    int32_t width_;
    int32_t height_;
    walk_harness::Harness harness_;
    walk_harness::GardenWorld garden_;
    V_Observer* observer_ = nullptr;
    bool ready_ = false;
};

#if YD_HAVE_OSMESA

// What llvmpipe draws: per path frame, batches of triangles by texture.
struct GlVertex {
    float s, t;
    uint8_t r, g, b, a;
    float x, y, z;
};
static_assert(sizeof(GlVertex) == 24);  // GL_T2F_C4UB_V3F

struct GlFrame {
    std::vector<GlVertex> sky;                       // screen space, drawn first
    const V_Texture* skyTexture = nullptr;
    std::map<const V_Texture*, std::vector<GlVertex>> batches;  // null: fills
};

class Llvmpipe {
public:
    Llvmpipe(int32_t w, int32_t h, int32_t k) : width_(w), height_(h), k_(k)
    {
        // One core, like our renderer: llvmpipe reads this when the context is made.
        setenv("LP_NUM_THREADS", "0", 1);
        context_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
        pixels_.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
        ready_ = context_ != nullptr &&
                 OSMesaMakeCurrent(context_, pixels_.data(), GL_UNSIGNED_BYTE, w, h) != 0;
    }
    ~Llvmpipe()
    {
        if (context_ != nullptr)
            OSMesaDestroyContext(context_);
    }
    bool Ready() const { return ready_; }
    std::string Renderer() const { return reinterpret_cast<const char*>(glGetString(GL_RENDERER)); }

    void Upload(const std::vector<walk_harness::ExportTexture>& textures)
    {
        for (const walk_harness::ExportTexture& e : textures) {
            if (names_.count(e.texture) != 0 || e.rgba.empty())
                continue;
            GLuint name = 0;
            glGenTextures(1, &name);
            glBindTexture(GL_TEXTURE_2D, name);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, e.width, e.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, e.rgba.data());
            names_[e.texture] = {name, e.width, e.height};
        }
    }

    GlFrame Convert(const std::vector<walk_harness::ExportTriangle>& triangles) const
    {
        GlFrame f;
        for (const walk_harness::ExportTriangle& t : triangles) {
            const auto found = t.texture != nullptr ? names_.find(t.texture) : names_.end();
            const float tw = found != names_.end() ? static_cast<float>(found->second.width) : 1.0f;
            const float th = found != names_.end() ? static_cast<float>(found->second.height) : 1.0f;
            const bool sky = t.texture != nullptr && std::strcmp(t.texture->name, "Sky") == 0;
            for (const walk_harness::ExportCorner& c : t.corner) {
                GlVertex v{};
                v.s = c.u / tw;
                v.t = c.v / th;
                v.r = static_cast<uint8_t>(t.colour >> 16);
                v.g = static_cast<uint8_t>(t.colour >> 8);
                v.b = static_cast<uint8_t>(t.colour);
                v.a = 255;
                if (t.texture != nullptr)
                    v.r = v.g = v.b = 255;
                if (sky) {
                    v.x = c.screenX;
                    v.y = c.screenY;
                    v.z = 0;
                    f.sky.push_back(v);
                } else {
                    v.x = c.x;
                    v.y = c.y;
                    v.z = -c.depth;
                    f.batches[t.texture].push_back(v);
                }
            }
            if (sky)
                f.skyTexture = t.texture;
        }
        return f;
    }

    void Draw(const GlFrame& f)
    {
        glViewport(0, 0, width_, height_);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glAlphaFunc(GL_GREATER, 0.5f);
        glEnable(GL_ALPHA_TEST);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const float hw = static_cast<float>(width_) / 2.0f;
        const float hh = static_cast<float>(height_) / 2.0f;
        if (!f.sky.empty()) {
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(-hw, hw, -hh, hh, -1, 1);
            glDisable(GL_DEPTH_TEST);
            Bind(f.skyTexture);
            glInterleavedArrays(GL_T2F_C4UB_V3F, 0, f.sky.data());
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(f.sky.size()));
        }
        // Pixels per unit of lateral offset at depth 1 is K: the frustum at depth n spans
        // half widths of W n / K and H n / K.
        const double n = 1.0;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-hw * n / k_, hw * n / k_, -hh * n / k_, hh * n / k_, n, 70000.0);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        for (const auto& [texture, vertices] : f.batches) {
            Bind(texture);
            glInterleavedArrays(GL_T2F_C4UB_V3F, 0, vertices.data());
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
        }
        glFinish();
    }
    // The drawn pixels as a picture, top row first (GL's rows run bottom up).
    walk_harness::Picture Read() const
    {
        walk_harness::Picture p;
        p.width = width_;
        p.height = height_;
        for (int32_t y = height_ - 1; y >= 0; --y)
            for (int32_t x = 0; x < width_; ++x)
                for (int32_t c = 0; c < 3; ++c)
                    p.rgb.push_back(pixels_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4 + static_cast<size_t>(c)]);
        return p;
    }

private:
    struct Name {
        GLuint name;
        int32_t width, height;
    };
    void Bind(const V_Texture* texture)
    {
        const auto found = texture != nullptr ? names_.find(texture) : names_.end();
        if (found == names_.end()) {
            glDisable(GL_TEXTURE_2D);
            return;
        }
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, found->second.name);
    }

    int32_t width_;
    int32_t height_;
    int32_t k_;
    OSMesaContext context_ = nullptr;
    std::vector<uint8_t> pixels_;
    std::map<const V_Texture*, Name> names_;
    bool ready_ = false;
};

#endif

// A log of the spans a frame writes, over records of its own (a million spans; more are
// counted only).
struct SpanLogBuffer {
    SpanLogBuffer() : records(size_t{1} << 20)
    {
        log.records = records.data();
        log.capacity = static_cast<int64_t>(records.size());
    }
    // The spans logged, as many as the records hold.
    [[nodiscard]] int64_t Logged() const { return std::min(log.count, log.capacity); }
    std::vector<V_SpanRecord> records;
    V_SpanLog log;
};

// What a frame's pixels writes are worth: each span of the path's frames is logged in the
// order written, each fill handed to raster/ notes where the log stood when it was done,
// and the spans are replayed over a buffer holding, per pixel, the last span that wrote
// it. Every write is opaque (nothing reads what lies under it), so a pixel's last write
// is the one shown: the others are painted over, and an object none of whose span pixels
// is last would not change the frame if it were never drawn. Drawing near to far through
// a coverage mask would spare the painted-over pixels and pass over such objects; this
// says how much of either a frame holds. (Objects are told apart by their projected
// lists: a feature counts as one of its own. With the hook set, every face is drawn.)
struct Overdraw {
    double spanPixels = 0;         // per frame
    double paintedOver = 0;        // of them, written again later in the frame
    double backgroundOver = 0;     // of those, the background's
    double objects = 0;            // objects with span pixels
    double objectsHidden = 0;      // of them, with none left in the frame
    double hiddenPixels = 0;       // their span pixels
    bool attributed = true;        // false: the background's spans were not found first
};

struct DrawnMark {
    int64_t logCount;
    const void* object;
};
std::vector<DrawnMark>* sDrawnMarks = nullptr;
V_SpanLog* sMarkLog = nullptr;

void NoteDrawn(const V_DrawnPolygon& polygon)
{
    if (sDrawnMarks != nullptr && sMarkLog != nullptr)
        sDrawnMarks->push_back(DrawnMark{sMarkLog->count, polygon.records});
}

template <class WalkT>
Overdraw MeasureOverdraw(WalkT& walk, int32_t w, int32_t h)
{
    Overdraw out;
    SpanLogBuffer spans;
    const std::vector<V_SpanRecord>& records = spans.records;
    V_SpanLog& log = spans.log;
    std::vector<int32_t> last(static_cast<size_t>(w) * static_cast<size_t>(h));
    std::vector<DrawnMark> marks;
    std::vector<int64_t> shown;
    std::map<const void*, std::pair<int64_t, int64_t>> perObject;  // span pixels, shown
    for (int32_t i = 0; i < kPathFrames; ++i) {
        walk.Pose(i);
        log.count = 0;
        marks.clear();
        sDrawnMarks = &marks;
        sMarkLog = &log;
        gRasterSpanLog = &log;
        gWalkDrawnHook = &NoteDrawn;
        walk.Draw();
        gWalkDrawnHook = nullptr;
        gRasterSpanLog = nullptr;
        sDrawnMarks = nullptr;
        sMarkLog = nullptr;
        const int64_t n = spans.Logged();
        std::fill(last.begin(), last.end(), -1);
        shown.assign(static_cast<size_t>(n), 0);
        auto clip = [&](const V_SpanRecord& r, int32_t& row, int32_t& x0, int32_t& x1) {
            row = r.row;
            x0 = std::max(r.x, 0);
            x1 = std::min(r.x + r.count, w);
            return row >= 0 && row < h && x1 > x0;
        };
        int64_t written = 0;
        for (int64_t k = 0; k < n; ++k) {
            int32_t row = 0, x0 = 0, x1 = 0;
            if (!clip(records[static_cast<size_t>(k)], row, x0, x1))
                continue;
            written += x1 - x0;
            std::fill(&last[static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(x0)],
                          &last[static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(x1)],
                          static_cast<int32_t>(k));
        }
        for (const int32_t k : last)
            if (k >= 0)
                ++shown[static_cast<size_t>(k)];
        int64_t drawnPixels = 0;
        for (int64_t k = 0; k < n; ++k)
            drawnPixels += shown[static_cast<size_t>(k)];
        out.spanPixels += static_cast<double>(written);
        out.paintedOver += static_cast<double>(written - drawnPixels);
        // The background is filled first, a span a row across the view.
        int64_t background = 0;
        while (background < std::min<int64_t>(n, h) && records[static_cast<size_t>(background)].row == background &&
               records[static_cast<size_t>(background)].x == 0 && records[static_cast<size_t>(background)].count == w)
            ++background;
        if (background != h) {
            out.attributed = false;
            background = 0;
        }
        for (int64_t k = 0; k < background; ++k)
            out.backgroundOver += w - shown[static_cast<size_t>(k)];
        int64_t from = background;
        perObject.clear();
        for (const DrawnMark& m : marks) {
            auto& [pixels, visible] = perObject[m.object];
            for (int64_t k = from; k < std::min(m.logCount, n); ++k) {
                pixels += records[static_cast<size_t>(k)].count;
                visible += shown[static_cast<size_t>(k)];
            }
            from = std::max(from, std::min(m.logCount, n));
        }
        for (const auto& [object, counts] : perObject) {
            if (counts.first == 0)
                continue;
            out.objects += 1;
            if (counts.second == 0) {
                out.objectsHidden += 1;
                out.hiddenPixels += static_cast<double>(counts.first);
            }
        }
    }
    const double perFrame = 1.0 / kPathFrames;
    out.spanPixels *= perFrame;
    out.paintedOver *= perFrame;
    out.backgroundOver *= perFrame;
    out.objects *= perFrame;
    out.objectsHidden *= perFrame;
    out.hiddenPixels *= perFrame;
    return out;
}

// Both renderers over the whole path per iteration; the counters are frames per second of
// each and their ratio (ours / baseline). `plants` 0 walks the reference garden, more a
// garden of that many plants on beds.
void WalkFrames(benchmark::State& state, int32_t w, int32_t h, int32_t plants)
{
    Walk walk(w, h, plants);
    if (!walk.Ready()) {
        state.SkipWithError("the garden could not be walked");
        return;
    }
#if YD_HAVE_OSMESA
    Llvmpipe gl(w, h, walk.K());
    if (!gl.Ready()) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    std::vector<GlFrame> frames;
    size_t triangles = 0;
    int64_t repeatsHeard = 0;
    {
        walk_harness::TriangleExport exported;
        for (int32_t i = 0; i < kPathFrames; ++i) {
            exported.Clear();
            walk.Pose(i);
            walk.Draw();
            // Like for like: llvmpipe gets each polygon once, however many openings our
            // frame drew it through.
            if (walk_harness::CountRepeats(exported.Triangles()) != 0) {
                state.SkipWithError("the triangles handed to llvmpipe hold exact repeats");
                return;
            }
            gl.Upload(exported.Textures());
            frames.push_back(gl.Convert(exported.Triangles()));
            triangles += exported.Triangles().size();
            repeatsHeard += exported.Repeats();
        }
    }
    const std::string label = gl.Renderer();
    // YD_WALK_DUMP=<folder>: the first pose as both renderers draw it, to compare by eye.
    if (const char* dump = std::getenv("YD_WALK_DUMP"); dump != nullptr) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h) +
                                 (plants > 0 ? "_beds" + std::to_string(plants) : std::string());
        walk.Pose(0);
        walk.Draw();
        gl.Draw(frames[0]);
        if (!walk_harness::WritePpm(std::string(dump) + "/walk_ours_" + size + ".ppm", walk.Read()) ||
            !walk_harness::WritePpm(std::string(dump) + "/walk_llvmpipe_" + size + ".ppm", gl.Read()))
            std::fprintf(stderr, "could not write the pictures into %s\n", dump);
    }
#else
    const std::string label = "baseline: memcpy of the frame (no OSMesa)";
    std::vector<uint8_t> from(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 1), to(from.size());
    size_t triangles = 0;
#endif
    // Each pose is drawn by one renderer and then the other, so a load spike on the shared
    // machine hits both alike; the rates use each pose's best time over the iterations.
    std::vector<double> bestOurs(kPathFrames, 1e9), bestTheirs(kPathFrames, 1e9);
    for (auto _ : state) {
        for (int32_t i = 0; i < kPathFrames; ++i) {
            const auto t0 = Clock::now();
            walk.Pose(i);
            walk.Draw();
            const auto t1 = Clock::now();
#if YD_HAVE_OSMESA
            gl.Draw(frames[static_cast<size_t>(i)]);
#else
            std::memcpy(to.data(), from.data(), from.size());
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
#endif
            const auto t2 = Clock::now();
            const auto k = static_cast<size_t>(i);
            bestOurs[k] = std::min(bestOurs[k], std::chrono::duration<double>(t1 - t0).count());
            bestTheirs[k] = std::min(bestTheirs[k], std::chrono::duration<double>(t2 - t1).count());
        }
    }
    double ours = 0, theirs = 0;
    for (int32_t i = 0; i < kPathFrames; ++i) {
        ours += bestOurs[static_cast<size_t>(i)];
        theirs += bestTheirs[static_cast<size_t>(i)];
    }
    const double oursFps = kPathFrames / ours;
    const double theirsFps = kPathFrames / theirs;
    state.counters["ours_fps"] = oursFps;
    state.counters["baseline_fps"] = theirsFps;
    state.counters["ratio"] = oursFps / theirsFps;
    state.counters["triangles_per_frame"] = static_cast<double>(triangles) / kPathFrames;
#if YD_HAVE_OSMESA
    // Triangles our frame drew again through a further opening, each time within that
    // opening only; llvmpipe is not given them.
    state.counters["redrawn_per_frame"] = static_cast<double>(repeatsHeard) / kPathFrames;
#endif
    // The breakdown: the path again with the stages timed (the timers cost some
    // 20 ns each, so this pass runs apart from the rates above), the span pixels and the
    // allocations counted. Traversal is what the stages leave of the frame: visibility
    // tests, depth order, face decisions and the recursion through openings. Here the
    // frames follow one another; above, each follows llvmpipe's, which leaves the caches
    // holding its own buffers: that, not posing, is why a frame of the rates takes longer.
    // Of three passes the fastest is kept, as a load spike on the shared machine would
    // otherwise land in one stage or another.
    V_WalkFrameStats stats;
    int64_t pixelsDrawn = 0;
    int64_t allocationsMade = 0;
    double staged = 1e9;
    double posing = 0;
    for (int32_t pass = 0; pass < 3; ++pass) {
        V_WalkFrameStats passStats;
        const int64_t pixelsBefore = gRasterSpanPixels;
        gAllocations = 0;
        double passTime = 0;
        double passPosing = 0;
        gWalkFrameStats = &passStats;
        for (int32_t i = 0; i < kPathFrames; ++i) {
            const auto t0 = Clock::now();
            walk.Pose(i);
            const auto t1 = Clock::now();
            gCountAllocations = true;
            walk.Draw();
            gCountAllocations = false;
            const auto t2 = Clock::now();
            passPosing += std::chrono::duration<double>(t1 - t0).count();
            passTime += std::chrono::duration<double>(t2 - t0).count();
        }
        gWalkFrameStats = nullptr;
        if (passTime < staged) {
            staged = passTime;
            posing = passPosing;
            stats = passStats;
            pixelsDrawn = gRasterSpanPixels - pixelsBefore;
            allocationsMade = gAllocations;
        }
    }
    // The plainest writing of the same pixels: each span the frame wrote, as one memset of
    // its 32-bit pixels into a buffer of the view's size; of three replays the fastest.
    double spanMemset = 0;
    {
        SpanLogBuffer spans;
        const std::vector<V_SpanRecord>& records = spans.records;
        std::vector<uint32_t> target(static_cast<size_t>(w) * static_cast<size_t>(h));
        for (int32_t i = 0; i < kPathFrames; ++i) {
            walk.Pose(i);
            spans.log.count = 0;
            gRasterSpanLog = &spans.log;
            walk.Draw();
            gRasterSpanLog = nullptr;
            const int64_t n = spans.Logged();
            double best = 1e9;
            for (int32_t replay = 0; replay < 3; ++replay) {
                const auto t0 = Clock::now();
                for (int64_t k = 0; k < n; ++k) {
                    const V_SpanRecord& r = records[static_cast<size_t>(k)];
                    const int32_t row = std::clamp(r.row, 0, h - 1);
                    const int32_t x = std::clamp(r.x, 0, w - 1);
                    const int32_t count = std::clamp(r.count, 0, w - x);
                    std::memset(&target[static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(x)],
                                0x5A + replay, static_cast<size_t>(count) * 4);
                }
                benchmark::DoNotOptimize(target.data());
                benchmark::ClobberMemory();
                best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
            }
            spanMemset += best;
        }
    }
    // The path's frames as bytes, hashed (64-bit FNV-1a over every frame's rows): a change
    // made for speed must leave this figure as it was at each size.
    uint64_t framesHash = 0xCBF29CE484222325u;
    for (int32_t i = 0; i < kPathFrames; ++i) {
        walk.Pose(i);
        walk.Draw();
        for (const uint8_t b : walk.RawRows())
            framesHash = (framesHash ^ b) * 0x100000001B3u;
    }
    const double perFrame = 1.0 / kPathFrames;
    const double turnMs = 1e-6 * static_cast<double>(stats.turnNs) * perFrame;
    const double transformMs = 1e-6 * static_cast<double>(stats.transformNs) * perFrame;
    const double setupMs = 1e-6 * static_cast<double>(stats.setupNs) * perFrame;
    const double rasterMs = 1e-6 * static_cast<double>(stats.rasterNs) * perFrame;
    const double stagedMs = 1000.0 * staged * perFrame;
    const double poseMs = 1000.0 * posing * perFrame;
    const double traversalMs = stagedMs - poseMs - turnMs - transformMs - setupMs - rasterMs;
    const double pixels = static_cast<double>(pixelsDrawn) * perFrame;
    const double allocations = static_cast<double>(allocationsMade) * perFrame;
    const double frameMs = 1000.0 * ours / kPathFrames;
    const double memsetMs = 1000.0 * spanMemset * perFrame;
    state.counters["pose_ms"] = poseMs;
    state.counters["traversal_ms"] = traversalMs;
    state.counters["turn_ms"] = turnMs;
    state.counters["transform_ms"] = transformMs;
    state.counters["setup_clip_ms"] = setupMs;
    state.counters["raster_ms"] = rasterMs;
    state.counters["pixels_per_frame"] = pixels;
    state.counters["allocations_per_frame"] = allocations;
    state.counters["span_memset_ms"] = memsetMs;
    // Frame against memset both drawn back to back, as a walk draws its frames; the rates'
    // frames follow llvmpipe's, whose buffers leave the caches cold for ours.
    state.counters["frame_over_memset"] = stagedMs / memsetMs;
    state.counters["rates_frame_over_memset"] = frameMs / memsetMs;
    state.SetLabel(label);
    const std::string garden = plants > 0 ? " of " + std::to_string(plants) + " plants on beds" : "";
    std::fprintf(stderr, "walk%s %dx%d: ours %.1f frames/s (%.2f ms), %s %.1f frames/s, ratio %.2f\n",
                 garden.c_str(), w, h, oursFps, frameMs, label.c_str(), theirsFps, oursFps / theirsFps);
    std::fprintf(stderr,
                 "  a timed frame, %.2f ms: posing the observer %.2f, traversal %.2f, billboard turns %.2f, transform "
                 "and projection %.2f, face set-up and view-plane clipping %.2f, raster (region clipping, spans, "
                 "textures) %.2f\n",
                 stagedMs, poseMs, traversalMs, turnMs, transformMs, setupMs, rasterMs);
    std::fprintf(stderr,
                 "  per frame: %.0f pieces tested, %.0f left out before set-up (their box beyond the view), %.0f "
                 "set up and shown, %.0f times a shown piece passed over in a list drawn through a region its bounds "
                 "miss (a list drawn through several portals counts its pieces each time), %.0f polygons to raster "
                 "(%.0f faces on one screen row or column passed over), %.0f span pixels (%.2f of the view), %.1f "
                 "allocations\n",
                 static_cast<double>(stats.piecesTested) * perFrame, static_cast<double>(stats.piecesOffView) * perFrame,
                 static_cast<double>(stats.piecesShown) * perFrame, static_cast<double>(stats.piecesMissed) * perFrame,
                 static_cast<double>(stats.rasterCalls) * perFrame, static_cast<double>(stats.facesFlat) * perFrame,
                 pixels, pixels / (static_cast<double>(w) * h), allocations);
    std::fprintf(stderr,
                 "  memset of the frame's span pixels, span by span: %.2f ms; the timed frame takes %.1f times that "
                 "(a frame of the rates, drawn after llvmpipe's, %.1f times); traversal and billboard turns %.2f ms "
                 "against raster %.2f ms\n",
                 memsetMs, stagedMs / memsetMs, frameMs / memsetMs, traversalMs + turnMs, rasterMs);
    const Overdraw over = MeasureOverdraw(walk, w, h);
    const double view = static_cast<double>(w) * h;
    std::fprintf(stderr,
                 "  overdraw: of %.0f span pixels in the view, %.0f (%.2f of the view) are painted over later in the "
                 "frame, %.0f of them the background's (their memset: %.2f ms); %.0f of the %.0f objects that write "
                 "pixels are painted over wholly (%.0f span pixels)%s\n",
                 over.spanPixels, over.paintedOver, over.paintedOver / view, over.backgroundOver,
                 over.spanPixels > 0 ? memsetMs * over.paintedOver / over.spanPixels : 0.0, over.objectsHidden,
                 over.objects, over.hiddenPixels, over.attributed ? "" : " (the background's spans not found first)");
    std::fprintf(stderr, "  hash of the path's %d frames: %016llx\n", kPathFrames,
                 static_cast<unsigned long long>(framesHash));
}

void BM_WalkGardenFrame(benchmark::State& state)
{
    WalkFrames(state, static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), 0);
}
BENCHMARK(BM_WalkGardenFrame)->Args({640, 480})->Args({1280, 800})->Unit(benchmark::kMillisecond)->Iterations(5);

// The path through a garden of 10,000 plants on beds (1,000 beds of ten, 11,001 objects):
// the frame's cost must follow what it shows, not the objects the world holds.
void BM_WalkBedsGarden(benchmark::State& state)
{
    WalkFrames(state, static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
               static_cast<int32_t>(state.range(2)));
}
BENCHMARK(BM_WalkBedsGarden)->Args({1280, 800, 10000})->Unit(benchmark::kMillisecond)->Iterations(30);

// The walk's series, in milliseconds: the reference garden at 640x480 and 1280x800
// (width, height, 0), and with WalkSeries the 10,000-plant beds garden at 1280x800.
void ReferenceSeries(benchmark::internal::Benchmark* b)
{
    b->Args({640, 480, 0})->Args({1280, 800, 0})->Unit(benchmark::kMillisecond);
}
void WalkSeries(benchmark::internal::Benchmark* b)
{
    ReferenceSeries(b);
    b->Args({1280, 800, 10000});
}

// The path drawn two ways taking turns pose by pose, `flag` false and true (the way of each
// pose alternates between rounds), so that the shared machine's load falls on both alike;
// each pose's best time each way is summed. The frames must be the same. `beforeEach(i)`
// runs untimed before each timed frame of pose i.
struct TwoWays {
    double offMs = 0;
    double onMs = 0;
};
// `setWay` chooses the way (false, true) before each frame, and before `beforeEach`.
bool TimeTwoWays(benchmark::State& state, Walk& walk, const std::function<void(bool)>& setWay, TwoWays& out,
                 const std::function<void(int32_t)>& beforeEach)
{
    std::vector<uint8_t> rows[2];
    for (const bool on : {false, true}) {
        setWay(on);
        for (int32_t i = 0; i < kPathFrames; ++i) {
            walk.Pose(i);
            walk.Draw();
            const std::vector<uint8_t> frame = walk.RawRows();
            rows[on ? 1 : 0].insert(rows[on ? 1 : 0].end(), frame.begin(), frame.end());
        }
    }
    setWay(true);
    if (rows[0] != rows[1]) {
        state.SkipWithError("the frames differ");
        return false;
    }
    std::vector<double> best[2] = {std::vector<double>(kPathFrames, 1e9), std::vector<double>(kPathFrames, 1e9)};
    int32_t round = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < kPathFrames; ++i) {
            const bool on = (i + round) % 2 == 0;
            setWay(on);
            beforeEach(i);
            const auto t0 = Clock::now();
            walk.Pose(i);
            walk.Draw();
            const double t = std::chrono::duration<double>(Clock::now() - t0).count();
            double& b = best[on ? 1 : 0][static_cast<size_t>(i)];
            b = std::min(b, t);
        }
        setWay(true);
        ++round;
    }
    double sum[2] = {0, 0};
    for (int32_t k = 0; k < 2; ++k)
        for (const double t : best[k])
            sum[k] += t;
    out.offMs = 1000.0 * sum[0] / kPathFrames;
    out.onMs = 1000.0 * sum[1] / kPathFrames;
    return true;
}
bool TimeTwoWays(benchmark::State& state, Walk& walk, bool& flag, TwoWays& out,
                 const std::function<void(int32_t)>& beforeEach)
{
    return TimeTwoWays(state, walk, [&flag](bool on) { flag = on; }, out, beforeEach);
}

// The two ways frame after frame.
bool DrawTwoWays(benchmark::State& state, bool& flag, TwoWays& out)
{
    Walk walk(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
              static_cast<int32_t>(state.range(2)));
    if (!walk.Ready()) {
        state.SkipWithError("the garden could not be walked");
        return false;
    }
    return TimeTwoWays(state, walk, flag, out, [](int32_t) {});
}

// One way of drawing the path: how it is told and its counter's name.
struct WayName {
    const char* told;
    const char* counter;
};

// Counters and a line for the two ways DrawTwoWays timed, the second against the first.
void ReportTwoWays(benchmark::State& state, const TwoWays& t, const char* what, WayName off, WayName on)
{
    state.counters[off.counter] = t.offMs;
    state.counters[on.counter] = t.onMs;
    std::fprintf(stderr, "%s, %dx%d: %.2f ms a frame %s, %.2f ms %s (%.1f %% of the frame saved), the frames the same\n",
                 what, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), t.offMs, off.told, t.onMs,
                 on.told, 100.0 * (t.offMs - t.onMs) / t.offMs);
}

// Faces on one screen row or column handed to the rasteriser, and passed over.
void BM_WalkBedsFlatFaces(benchmark::State& state)
{
    TwoWays t;
    if (!DrawTwoWays(state, gWalkSkipsFlatFaces, t))
        return;
    ReportTwoWays(state, t, "faces on one screen row or column", {"drawn", "drawn_ms"},
                  {"passed over", "passed_over_ms"});
}
BENCHMARK(BM_WalkBedsFlatFaces)->Args({1280, 800, 10000})->Unit(benchmark::kMillisecond)->Iterations(20);

// Pieces set up and drawn from their polygons, and from their render records.
void BM_WalkBedsRenderRecords(benchmark::State& state)
{
    TwoWays t;
    if (!DrawTwoWays(state, gWalkUsesRenderRecords, t))
        return;
    ReportTwoWays(state, t, "render records", {"from the polygons", "polygons_ms"},
                  {"from the records", "records_ms"});
}
BENCHMARK(BM_WalkBedsRenderRecords)->Args({1280, 800, 10000})->Unit(benchmark::kMillisecond)->Iterations(20);

// Textured spans over power-of-two images sampled by one loop for every image, and with
// their coordinates kept shifted to the index bits.
void BM_WalkGardenShiftedSpans(benchmark::State& state)
{
    TwoWays t;
    if (!DrawTwoWays(state, gTextureSpansShifted, t))
        return;
    ReportTwoWays(state, t, "shifted texture coordinates", {"masked", "masked_ms"}, {"shifted", "shifted_ms"});
}
BENCHMARK(BM_WalkGardenShiftedSpans)->Apply(ReferenceSeries)->Iterations(20);

#if YD_HAVE_OSMESA
// The path drawn two ways taking turns pose by pose, `flag` false and true, each of our
// frames right after llvmpipe's frame of the pose, as the rates are measured: the caches
// hold llvmpipe's buffers rather than the garden. Each pose's best time each way is
// summed; the frames must be the same.
bool DrawTwoWaysAfterLlvmpipe(benchmark::State& state, const std::function<std::function<void(bool)>(Walk&)>& ways,
                              TwoWays& out)
{
    const auto w = static_cast<int32_t>(state.range(0));
    const auto h = static_cast<int32_t>(state.range(1));
    Walk walk(w, h, static_cast<int32_t>(state.range(2)));
    if (!walk.Ready()) {
        state.SkipWithError("the garden could not be walked");
        return false;
    }
    Llvmpipe gl(w, h, walk.K());
    if (!gl.Ready()) {
        state.SkipWithError("no OSMesa context");
        return false;
    }
    std::vector<GlFrame> frames;
    {
        walk_harness::TriangleExport exported;
        for (int32_t i = 0; i < kPathFrames; ++i) {
            exported.Clear();
            walk.Pose(i);
            walk.Draw();
            gl.Upload(exported.Textures());
            frames.push_back(gl.Convert(exported.Triangles()));
        }
    }
    return TimeTwoWays(state, walk, ways(walk), out, [&](int32_t i) { gl.Draw(frames[static_cast<size_t>(i)]); });
}
bool DrawTwoWaysAfterLlvmpipe(benchmark::State& state, bool& flag, TwoWays& out)
{
    return DrawTwoWaysAfterLlvmpipe(
        state, [&flag](Walk&) { return std::function<void(bool)>([&flag](bool on) { flag = on; }); }, out);
}

// Every drawn object's walk lists in both layouts at once, the lists' records first and
// each vertex list's record on the line of its first elements, swapped in and out object
// by object.
class RenderListLayouts {
public:
    // Both layouts are made afresh, object by object, one after the other (which first
    // changing with each object), and the walk's own blocks let go: neither way keeps the
    // place the first frame gave its blocks, next to the objects' render records.
    explicit RenderListLayouts(V_Object3D& root)
    {
        Gather(root);
        bool packedFirst = true;
        for (Lists& other : others_) {
            V_Object3D& o = *other.object;
            Lists walks = Take(o);
            Lists made[2];
            bool both = true;
            for (const bool packed : {packedFirst, !packedFirst}) {
                V_Object3D::packsRenderLists = packed;
                both = both && o.MakeRenderListsTogether(walks.face->Capacity(), kClipExtra);
                made[packed ? 1 : 0] = Take(o);
            }
            V_Object3D::packsRenderLists = true;
            packedFirst = !packedFirst;
            if (!both) {
                for (Lists& l : made)
                    Free(l);
                Put(walks);
                other.block = nullptr;
                continue;
            }
            Free(walks);
            Put(made[1]);
            other = made[0];
        }
        std::erase_if(others_, [](const Lists& l) { return l.block == nullptr; });
    }
    ~RenderListLayouts()
    {
        Use(true);
        for (Lists& l : others_)
            Free(l);
    }
    RenderListLayouts(const RenderListLayouts&) = delete;
    RenderListLayouts& operator=(const RenderListLayouts&) = delete;
    int64_t Objects() const { return static_cast<int64_t>(others_.size()); }
    void Use(bool packed)
    {
        if (packed == packed_)
            return;
        for (Lists& other : others_) {
            Lists mine = Take(*other.object);
            Put(other);
            other = mine;
        }
        packed_ = packed;
    }

private:
    static constexpr int32_t kClipExtra = 4;  // the walk's sizing: one crossing a side plane
    struct Lists {
        V_Object3D* object = nullptr;
        void* block = nullptr;
        V_Array* face = nullptr;
        V_Array* screen = nullptr;
        std::vector<V_TypedArray<uint16_t>*> clips;
    };
    template <class F>
    static void EachPolygon(V_Object3D& o, F&& f)
    {
        for (int32_t p = 0; p < o.PieceCount(); ++p)
            for (int32_t i = 0; o.PieceAt(p) != nullptr && i < o.PieceAt(p)->PolygonCount(); ++i)
                if (V_PiecePolygon* g = o.PieceAt(p)->Polygon(i); g != nullptr)
                    f(*g);
    }
    // An object whose lists all lie in its block, as the walk's sizing made them.
    void Gather(V_Object3D& o)
    {
        bool lent = o.renderLists != nullptr && o.faceCache != nullptr && o.faceCache->BlockLent() &&
                    o.screenCache != nullptr && o.screenCache->BlockLent();
        EachPolygon(o, [&](V_PiecePolygon& g) { lent = lent && g.clipIndexes != nullptr && g.clipIndexes->BlockLent(); });
        if (lent)
            others_.push_back(Lists{&o, nullptr, nullptr, nullptr, {}});
        for (int32_t i = 0; i < o.ChildCount(); ++i)
            Gather(*o.Child(i));
    }
    static Lists Take(V_Object3D& o)
    {
        Lists l{&o, o.renderLists, o.faceCache, o.screenCache, {}};
        o.renderLists = nullptr;
        o.faceCache = nullptr;
        o.screenCache = nullptr;
        EachPolygon(o, [&](V_PiecePolygon& g) {
            l.clips.push_back(g.clipIndexes);
            g.clipIndexes = nullptr;
        });
        return l;
    }
    static void Free(Lists& l)
    {
        if (l.block == nullptr)
            return;
        l.face->Destroy();
        l.screen->Destroy();
        for (V_Array* clip : l.clips)
            clip->Destroy();
        GlobalFree(l.block);
        l.block = nullptr;
    }
    static void Put(const Lists& l)
    {
        V_Object3D& o = *l.object;
        o.renderLists = l.block;
        o.faceCache = l.face;
        o.screenCache = l.screen;
        size_t k = 0;
        EachPolygon(o, [&](V_PiecePolygon& g) { g.clipIndexes = l.clips[k++]; });
    }
    std::vector<Lists> others_;
    bool packed_ = true;
};

// Each vertex list's record kept apart from its elements, and on the line of the first
// with the view list asked for as one run; each frame after llvmpipe's, as the rates are
// measured.
void BM_WalkGardenPackedRenderLists(benchmark::State& state)
{
    TwoWays t;
    std::shared_ptr<RenderListLayouts> layouts;
    const auto ways = [&](Walk& walk) {
        layouts = std::make_shared<RenderListLayouts>(*walk.Root());
        state.counters["objects_both_ways"] = static_cast<double>(layouts->Objects());
        return std::function<void(bool)>([l = layouts](bool packed) {
            l->Use(packed);
            gWalkAsksViewListAtOnce = packed;
        });
    };
    const bool timed = DrawTwoWaysAfterLlvmpipe(state, ways, t);
    layouts.reset();
    if (!timed)
        return;
    ReportTwoWays(state, t, "vertex lists' records, after llvmpipe's frame", {"apart", "apart_ms"},
                  {"on their elements' line", "packed_ms"});
}
BENCHMARK(BM_WalkGardenPackedRenderLists)
    ->Apply(WalkSeries)
    ->Iterations(10);

// The view list packed, asked for as its record first and its elements two set-ups later,
// and as one run; each frame after llvmpipe's, as the rates are measured.
void BM_WalkGardenViewListAtOnce(benchmark::State& state)
{
    TwoWays t;
    if (!DrawTwoWaysAfterLlvmpipe(state, gWalkAsksViewListAtOnce, t))
        return;
    ReportTwoWays(state, t, "view list asked for, after llvmpipe's frame", {"in two steps", "two_steps_ms"},
                  {"at once", "at_once_ms"});
}
BENCHMARK(BM_WalkGardenViewListAtOnce)
    ->Apply(WalkSeries)
    ->Iterations(10);

// A set-up asking ahead for every piece's polygon records, vertex lists and surfaces, and
// only for those of pieces with a current render record; each frame after llvmpipe's, as
// the rates are measured.
void BM_WalkGardenAheadOnlyWithRecords(benchmark::State& state)
{
    TwoWays t;
    if (!DrawTwoWaysAfterLlvmpipe(state, gWalkAsksAheadOnlyWithRecords, t))
        return;
    ReportTwoWays(state, t, "set-up lines asked for ahead, after llvmpipe's frame", {"for every piece", "every_ms"},
                  {"with records only", "records_only_ms"});
}
BENCHMARK(BM_WalkGardenAheadOnlyWithRecords)
    ->Apply(ReferenceSeries)
    ->Iterations(10);

// A turning card making its separating planes with every partner as it turns, and leaving
// them owed for the depth order to make those it draws together; each frame after
// llvmpipe's, as the rates are measured.
void BM_WalkGardenOwedTurnPlanes(benchmark::State& state)
{
    TwoWays t;
    if (!DrawTwoWaysAfterLlvmpipe(state, V_Object3D::owesTurnPlanes, t))
        return;
    ReportTwoWays(state, t, "card planes, after llvmpipe's frame", {"made at each turn", "each_turn_ms"},
                  {"owed", "owed_ms"});
}
BENCHMARK(BM_WalkGardenOwedTurnPlanes)
    ->Apply(ReferenceSeries)
    ->Iterations(10);

// Every card of a list read for its sphere test, and the cards its records leave out
// unread (hidden under the option, or the sphere about the pivot beyond the view); each
// frame after llvmpipe's, as the rates are measured.
void BM_WalkGardenCardsFromSpheres(benchmark::State& state)
{
    TwoWays t;
    if (!DrawTwoWaysAfterLlvmpipe(state, gWalkCardsFromSpheres, t))
        return;
    ReportTwoWays(state, t, "cards from their sphere records, after llvmpipe's frame", {"read", "read_ms"},
                  {"from records", "records_ms"});
}
BENCHMARK(BM_WalkGardenCardsFromSpheres)
    ->Apply(WalkSeries)
    ->Iterations(10);
#endif

// The same two ways, frame after frame.
void BM_WalkGardenCardsFromSpheresInTurn(benchmark::State& state)
{
    Walk walk(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
              static_cast<int32_t>(state.range(2)));
    if (!walk.Ready()) {
        state.SkipWithError("the garden could not be walked");
        return;
    }
    TwoWays t;
    if (!TimeTwoWays(state, walk, gWalkCardsFromSpheres, t, [](int32_t) {}))
        return;
    ReportTwoWays(state, t, "cards from their sphere records, frame after frame", {"read", "read_ms"},
                  {"from records", "records_ms"});
    // The cards the records left out unread over a pass of the path, of the neighbours tested.
    V_WalkFrameStats stats;
    gWalkFrameStats = &stats;
    for (int32_t i = 0; i < kPathFrames; ++i) {
        walk.Pose(i);
        walk.Draw();
    }
    gWalkFrameStats = nullptr;
    const double cards = static_cast<double>(stats.cardsFromRecords) / kPathFrames;
    state.counters["cards_left_unread"] = cards;
    std::fprintf(stderr, "  a frame: %.0f cards left out unread by their records, of %.0f neighbours tested\n", cards,
                 static_cast<double>(stats.piecesTested) / kPathFrames);
}
BENCHMARK(BM_WalkGardenCardsFromSpheresInTurn)
    ->Apply(WalkSeries)
    ->Iterations(20);

// The same two ways, frame after frame, with the pairs each way makes a frame.
void BM_WalkGardenOwedTurnPlanesInTurn(benchmark::State& state)
{
    Walk walk(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
              static_cast<int32_t>(state.range(2)));
    if (!walk.Ready()) {
        state.SkipWithError("the garden could not be walked");
        return;
    }
    TwoWays t;
    if (!TimeTwoWays(state, walk, V_Object3D::owesTurnPlanes, t, [](int32_t) {}))
        return;
    ReportTwoWays(state, t, "card planes, frame after frame", {"made at each turn", "each_turn_ms"},
                  {"owed", "owed_ms"});
    // The pairs of a card's piece and a partner's whose plane each way makes, over a second
    // pass of the path (the first leaves the cards as that way leaves them).
    double pairs[2] = {0, 0};
    for (const bool owed : {false, true}) {
        V_Object3D::owesTurnPlanes = owed;
        for (int32_t pass = 0; pass < 2; ++pass) {
            const int64_t before = V_Object3D::TurnPairsMade();
            for (int32_t i = 0; i < kPathFrames; ++i) {
                walk.Pose(i);
                walk.Draw();
            }
            pairs[owed ? 1 : 0] = static_cast<double>(V_Object3D::TurnPairsMade() - before) / kPathFrames;
        }
    }
    V_Object3D::owesTurnPlanes = true;
    state.counters["each_turn_pairs"] = pairs[0];
    state.counters["owed_pairs"] = pairs[1];
    std::fprintf(stderr, "  pairs of pieces a frame makes planes for: %.0f made at each turn, %.0f owed\n", pairs[0],
                 pairs[1]);
}
BENCHMARK(BM_WalkGardenOwedTurnPlanesInTurn)
    ->Apply(WalkSeries)
    ->Iterations(20);

// The same two ways, frame after frame.
void BM_WalkGardenAheadOnlyWithRecordsInTurn(benchmark::State& state)
{
    TwoWays t;
    if (!DrawTwoWays(state, gWalkAsksAheadOnlyWithRecords, t))
        return;
    ReportTwoWays(state, t, "set-up lines asked for ahead, frame after frame", {"for every piece", "every_ms"},
                  {"with records only", "records_only_ms"});
}
BENCHMARK(BM_WalkGardenAheadOnlyWithRecordsInTurn)
    ->Apply(WalkSeries)
    ->Iterations(20);

}  // namespace
