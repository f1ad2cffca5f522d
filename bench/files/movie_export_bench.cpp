// Movie export along the camera path through the reference garden at 640 x 480: the frames
// drawn as a movie writer draws them, with no writer, beside the same frames written by
// each movie format. Each format's run prints its frames per second, the drawing alone's
// and their ratio, so the writer's share of an export shows at once.
//
// A format is one function: BENCHMARK of a function calling RunExport with its writer's
// maker (and the options it needs).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "document/preferences.h"
#include "files/avi_writer.h"
#include "files/flc_writer.h"
#include "framework/fixed.h"
#include "framework/fourcc.h"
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

// A format written through a file object of its own (AVI) rather than a memory stream:
// `open` makes and opens it before the export, `close` closes and frees it and answers
// the file's length.
struct OutputFile {
    std::function<V_Stream*()> open;
    std::function<int64_t(V_Stream*)> close;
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
    // memory stream (or the format's own file). Seconds; the output's length in *bytes; -1
    // when the writer failed.
    double Write(V_MovieWriter* writer, int64_t* bytes, const OutputFile* file = nullptr)
    {
        V_Stream memory(kStreamWriting);
        V_Stream* out = file != nullptr ? file->open() : &memory;
        const auto start = Clock::now();
        (void)writer->Init(options_, out);
        (void)writer->Begin(plat::Rect{0, 0, kWidth, kHeight}, 32, kFrames);
        (void)writer->WriteFrames(pane_, observer_);
        const int32_t result = writer->End();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        writer->Destroy();
        int32_t length = 0;
        if (file != nullptr) {
            *bytes = file->close(out);
        } else {
            (void)memory.GetLength(&length);
            *bytes = length;
        }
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
               const std::function<void(V_PrefTransfer&)>& configure = nullptr, const OutputFile* file = nullptr)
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
        const double s = run.Write(make(), &bytes, file);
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

// AVI goes to a scratch file on disk, as the export writes it; the time includes the
// file's writes but not its close (which only writes the headers and the index again).
OutputFile AviFile(const std::string& path)
{
    return OutputFile{[path]() -> V_Stream* {
                          std::error_code ec;
                          std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
                          auto* f = NewObject<V_AviFile>();
                          (void)f->Init(2, FourCC("AVI "), FourCC("AVI "), "Video for Windows (*.AVI)|*.AVI|",
                                        "Save AVI As");
                          V_PathRecord record;
                          if (record.SetPath(path) == 0)
                              (void)f->SetPathRecord(record);
                          (void)f->Open(1);
                          return f;
                      },
                      [path](V_Stream* s) -> int64_t {
                          auto* f = static_cast<V_AviFile*>(s);
                          (void)f->Close();
                          f->Destroy();
                          std::error_code ec;
                          const auto n = std::filesystem::file_size(path, ec);
                          const bool measured = !ec;
                          std::filesystem::remove_all(std::filesystem::path(path).parent_path(), ec);
                          return measured ? static_cast<int64_t>(n) : -1;
                      }};
}

// In a folder of its own: file names stay within the start-up name limit (8 and 3).
std::string ScratchAvi()
{
    return (std::filesystem::temp_directory_path() / ("yd_bench_" + std::to_string(::getpid())) / "movie.avi").string();
}

void BM_Avi(benchmark::State& state)
{
    const OutputFile file = AviFile(ScratchAvi());
    RunExport(state, "AVI", MakeAviWriter, nullptr, &file);
}
BENCHMARK(BM_Avi)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AviMotionJpeg(benchmark::State& state)
{
    const OutputFile file = AviFile(ScratchAvi());
    RunExport(
        state, "AVI Motion JPEG", MakeAviWriter,
        [](V_PrefTransfer& o) {
            o.compressor = static_cast<int32_t>(plat::kHandlerMotionJpeg);
            o.quality = 7500;
        },
        &file);
}
BENCHMARK(BM_AviMotionJpeg)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
