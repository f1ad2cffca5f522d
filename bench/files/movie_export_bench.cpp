// Movie export along the camera path through the reference garden at 640 x 480: the frames
// drawn as a movie writer draws them, with no writer, beside the same frames written by
// each movie format. Each format's run prints its frames per second, the drawing alone's
// and their ratio, so the writer's share of an export shows at once.
//
// A format is one function: BENCHMARK of a function calling RunExport with its writer's
// maker (and the options it needs).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "document/preferences.h"
#include "files/flc_writer.h"
#include "framework/fixed.h"
#include "framework/offscreen.h"
#include "framework/port.h"
#include "framework/v_pane.h"
#include "framework/v_stream.h"
#include "scene/scene.h"
#include "tools/walk_harness/garden_walk.h"
#include "tools/walk_harness/walk_harness.h"
#include "views/observer.h"
#include "views/scene_observer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kFrames = 60;
constexpr uint32_t kWalkOptions = kOptFill | kOptSeeInto | kOptSeeOut | kOptLinked | kOptTextures;

// Draws its observer's frame into whatever port it is drawn into, as the walk pane draws
// an exported picture.
class FramePane : public V_Pane {
public:
    void Update(int32_t, int32_t, int32_t) override
    {
        (void)BeginDraw();
        if (observer != nullptr)
            observer->DrawFrame(0);
        EndDraw();
    }
    V_SceneObserver* observer = nullptr;

protected:
    ~FramePane() override = default;
};

// The garden, an observer holding the path's 60 viewpoints, and the pane.
class Export {
public:
    Export()
    {
        ready_ = harness_.Start(kWidth, kHeight, 32) && garden_.Build();
        if (!ready_)
            return;
        observer_ = NewObject<V_SceneObserver>();
        ready_ = observer_ != nullptr && observer_->Init(garden_.Scene()) == 0;
        if (!ready_)
            return;
        observer_->SetOptions(kWalkOptions);
        observer_->SetLens(35, 36);
        observer_->SetViewHalfSize(kWidth / 2, kHeight / 2);
        for (int32_t i = 0; i < kFrames; ++i) {
            const walk_harness::PathPose p = walk_harness::GardenPathPose(i, kFrames);
            auto* v = NewObject<V_Viewpoint>();
            v->Set(IntToFixed(p.x), IntToFixed(p.y), IntToFixed(p.z), 0, 0, IntToFixed(p.yaw));
            ready_ = ready_ && observer_->viewpoints->AppendItem(v) >= 0;
        }
        pane_ = NewObject<FramePane>();
        pane_->Init(0);
        pane_->observer = observer_;
        options_ = NewObject<V_PrefTransfer>();
        options_->Reset();
        options_->frameRate = 15;
    }
    ~Export()
    {
        if (options_ != nullptr)
            options_->Destroy();
        if (pane_ != nullptr)
            pane_->Destroy();
        if (observer_ != nullptr)
            observer_->Destroy();
        garden_.Destroy();
        harness_.Stop();
    }
    [[nodiscard]] bool Ready() const { return ready_; }
    V_PrefTransfer& Options() { return *options_; }

    // The frames alone: each viewpoint drawn into a frame-sized offscreen, as the writers
    // draw. Seconds.
    double DrawOnly()
    {
        auto* offscreen = NewObject<V_Offscreen>();
        if (offscreen->Create(plat::Rect{0, 0, kWidth, kHeight}, -1, nullptr) != 0) {
            offscreen->Dispose();
            return 0;
        }
        (void)offscreen->SetKind(kPortPicture);
        const auto start = Clock::now();
        for (int32_t i = 0; i < kFrames; ++i) {
            (void)observer_->GoToViewpoint(i);
            (void)pane_->DrawInto(offscreen);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        offscreen->Dispose();
        return seconds;
    }

    // One export through the writer's operations as the walk window drives them, into a
    // memory stream. Seconds; the stream's length in *bytes; -1 when the writer failed.
    double Write(V_MovieWriter* writer, int64_t* bytes)
    {
        V_Stream out(kStreamWriting);
        const auto start = Clock::now();
        (void)writer->Init(options_, &out);
        (void)writer->Begin(plat::Rect{0, 0, kWidth, kHeight}, 32, kFrames);
        (void)writer->WriteFrames(pane_, observer_);
        const int32_t result = writer->End();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        writer->Destroy();
        int32_t length = 0;
        (void)out.GetLength(&length);
        *bytes = length;
        return result == 0 ? seconds : -1;
    }

private:
    walk_harness::Harness harness_;
    walk_harness::GardenWorld garden_;
    V_SceneObserver* observer_ = nullptr;
    FramePane* pane_ = nullptr;
    V_PrefTransfer* options_ = nullptr;
    bool ready_ = false;
};

// Runs one format: per iteration the 60 frames drawn alone, then written by a new writer
// from `make` (`configure` may set the export options first).
void RunExport(benchmark::State& state, const char* name, const std::function<V_MovieWriter*()>& make,
               const std::function<void(V_PrefTransfer&)>& configure = nullptr)
{
    Export run;
    if (!run.Ready()) {
        state.SkipWithError("the garden could not be set up");
        return;
    }
    if (configure)
        configure(run.Options());
    double drawSeconds = 0, writeSeconds = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        drawSeconds += run.DrawOnly();
        const double s = run.Write(make(), &bytes);
        if (s < 0) {
            state.SkipWithError("the writer failed");
            return;
        }
        writeSeconds += s;
    }
    const double frames = static_cast<double>(kFrames) * static_cast<double>(state.iterations());
    const double drawFps = frames / drawSeconds;
    const double writeFps = frames / writeSeconds;
    state.counters["draw_fps"] = drawFps;
    state.counters["export_fps"] = writeFps;
    state.counters["ratio"] = writeFps / drawFps;
    state.counters["file_bytes"] = static_cast<double>(bytes);
    std::printf("%s: %d frames %dx%d: drawing alone %.1f fps, written %.1f fps, ratio %.3f, %lld bytes\n", name,
                kFrames, kWidth, kHeight, drawFps, writeFps, writeFps / drawFps, static_cast<long long>(bytes));
}

void BM_Flc(benchmark::State& state) { RunExport(state, "FLC", MakeFlcWriter); }
BENCHMARK(BM_Flc)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
