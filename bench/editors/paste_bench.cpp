// Edit > Paste in the Design window as the user gives it, at three garden sizes in one run:
// the 1,000 plants of a 1,000-plant garden on beds (with their beds) are copied once, then
// pasted through the Design pane into gardens of 100, 1,000 and 10,000 plants. Each paste is
// the pane's whole command: the clip read, the objects placed on the floor under the
// pointer, the undoable add that settles them into the world, the selection, the plan
// drawn again and the windows told. Printed: the time per pasted object at each size and
// the ratio of the 1,000-plant garden's to the 100-plant garden's (1.0: a paste costs what
// it touches, whatever the garden around it holds).
//
// The garden is read into a design document in a frame on the headless screen with its Top
// View open; times are the thread's CPU time, best of five rounds, each round pasting into
// every size in turn; reading and freeing the gardens is not timed.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "document/app_documents.h"
#include "document/controller.h"
#include "document/edit_actions.h"
#include "document/layers.h"
#include "document/undo.h"
#include "editors/design_document.h"
#include "editors/design_pane.h"
#include "editors/design_window.h"
#include "editors/editors_hooks.h"
#include "framework/app_init.h"
#include "framework/doc_frame.h"
#include "framework/fixed.h"
#include "framework/fourcc.h"
#include "framework/pane_input.h"
#include "framework/v_pane.h"
#include "framework/v_stream.h"
#include "framework/v_window.h"
#include "plat/gdi.h"
#include "plat/input.h"
#include "plat/window.h"
#include "raster/polygon_pipeline.h"
#include "scene/object3d.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tools/reference_garden/reference_garden.h"

namespace {

using Bytes = std::vector<uint8_t>;

double CpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Bytes Contents(V_Stream& s)
{
    int32_t length = 0;
    (void)s.GetLength(&length);
    Bytes out(static_cast<size_t>(length));
    (void)s.SetMode(kStreamReading);
    (void)s.ReadWriteAt(out.data(), length, 0);
    return out;
}

void Load(V_Stream& s, const Bytes& bytes)
{
    (void)s.SetMode(kStreamWriting);
    (void)s.SetPosition(0);
    (void)s.SetLength(0);
    Bytes copy = bytes;
    (void)s.ReadWrite(copy.data(), static_cast<int32_t>(copy.size()));
}

// A frame that hands its windows' events to the design, as the program's frame does.
class DesignFrame : public V_DocFrame {
public:
    void WindowEvent(V_Window* window, int32_t code) override
    {
        if (model != nullptr && window != nullptr)
            (void)model->ViewEvent(window, code);
    }
    V_DesignDocument* model = nullptr;
};

// The headless screen, the program's window classes and the services a design uses.
bool StartScreen()
{
    plat::StartupOptions o;
    o.backend = plat::BackendChoice::Headless;
    o.screenSize = {1280, 800};
    o.screenDepth = 32;
    if (!plat::Startup(o))
        return false;
    const std::pair<const char*, plat::WNDPROC> classes[] = {{kDocFrameClassName, DocProc},
                                                             {kWindowClassName, WindowProc},
                                                             {kWindoidClassName, WindoidProc},
                                                             {kPaneClassName, PaneProc}};
    for (const auto& [name, proc] : classes) {
        plat::WNDCLASS wc;
        wc.lpfnWndProc = proc;
        wc.cbWndExtra = 4;
        wc.lpszClassName = name;
        if (plat::RegisterClass(&wc) == 0)
            return false;
    }
    gDocumentList = NewObject<V_TypedArray<V_DocFrame*>>();
    if (gDocumentList->InitItems(0, 4) != 0)
        return false;
    SetShowCommand(plat::SW_SHOW);
    InitPolygonPipeline();
    InstallControllerHooks();
    RegisterEditActions();
    InstallPlantListServices(V_PlantListServices{});
    if (CreateTextureLibrary() != 0)
        return false;
    InstallDesignDocumentHooks();
    gClipboardStream = NewObject<V_Stream>(kStreamWriting);
    return gClipboardStream != nullptr;
}

void StopScreen()
{
    gClipboardStream->Destroy();
    gClipboardStream = nullptr;
    ExitUndo();
    DestroyTextureLibrary();
    InstallDesignWindowServices(V_DesignWindowServices{});
    InstallDocumentServices(V_DocumentServices{});
    ExitPolygonPipeline();
    gDocumentList->Destroy();
    gDocumentList = nullptr;
    plat::Shutdown();
}

// The document of a garden of `plants` plants on beds, as bytes.
Bytes GardenBytes(int32_t plants)
{
    reference_garden::InstallReferenceLayers();
    auto* built = NewObject<V_DesignDocument>();
    Bytes out;
    if (built->Init(nullptr) == 0 && reference_garden::BuildBedsGarden(built->GetScene(), plants) == 0) {
        V_Stream s(kStreamWriting);
        if (built->Serialize(s) == 0)
            out = Contents(s);
    }
    built->Destroy();
    InstallLayerSceneServices();
    return out;
}

// Every pixel of a pane, row by row.
std::vector<plat::COLORREF> PanePixels(V_Pane* pane)
{
    std::vector<plat::COLORREF> out(static_cast<size_t>(pane->localBounds.right) *
                                    static_cast<size_t>(std::max(pane->localBounds.bottom, 0)));
    plat::HDC dc = plat::GetDC(pane->GetHwnd());
    for (int32_t y = 0; y < pane->localBounds.bottom; ++y)
        plat::GetPixelRow(dc, 0, y, pane->localBounds.right, out.data() + static_cast<size_t>(y) * pane->localBounds.right);
    plat::ReleaseDC(pane->GetHwnd(), dc);
    return out;
}

// A garden read into a design in a frame, its Top View open.
class OpenGarden {
public:
    explicit OpenGarden(const Bytes& bytes)
    {
        frame = NewObject<DesignFrame>();
        if (frame->Init(kStartUntitled, nullptr, kFrameWithWindow) != 1)
            return;
        frame->RestoreParkedPosition();
        SetActiveDocFrame(frame);
        SetFrontFrame(frame);
        doc = NewObject<V_DesignDocument>();
        if (doc->Init(frame) != 0)
            return;
        frame->model = doc;
        V_Stream s(kStreamWriting);
        Load(s, bytes);
        (void)s.SetMode(kStreamReading);
        (void)s.SetPosition(0);
        if (doc->Serialize(s) != 0)
            return;
        constexpr plat::Rect kAnywhere{0x8000, 0x8000, 0x8000, 0x8000};
        doc->OpenView(kAnywhere, 0, 0, gFixedOne, nullptr, kViewTop);
        (void)plat::test::RunUntilIdle();
        if (doc->WindowCount() < 1)
            return;
        auto* window = dynamic_cast<V_DesignWindow*>(doc->WindowAt(doc->WindowCount() - 1));
        pane = window != nullptr ? window->Pane() : nullptr;
    }
    ~OpenGarden()
    {
        if (doc != nullptr)
            doc->Destroy();
        frame->model = nullptr;
        frame->Destroy();
        frame->Free();
        (void)plat::test::RunUntilIdle();
    }
    OpenGarden(const OpenGarden&) = delete;
    OpenGarden& operator=(const OpenGarden&) = delete;
    [[nodiscard]] int32_t Objects() const { return doc->GetRoot()->CountObjects(1); }

    DesignFrame* frame = nullptr;
    V_DesignDocument* doc = nullptr;
    V_DesignPane* pane = nullptr;
};

struct PasteResult {
    int32_t plants = 0;
    double perObject = 1e9;  // seconds
    int64_t planes = 0;      // separating-plane records the paste made
};

void BM_DesignPanePaste(benchmark::State& state)
{
    if (!StartScreen()) {
        state.SkipWithError("no headless screen");
        return;
    }
    // The clip: everything a Select All takes in the 1,000-plant garden (the locked ground
    // stays), copied by the pane.
    Bytes clip;
    int32_t clipObjects = 0;
    {
        OpenGarden source(GardenBytes(1000));
        if (source.pane != nullptr) {
            source.pane->SelectAll(1);
            for (int32_t i = 0; i < source.pane->selection->Count(); ++i)
                clipObjects += source.pane->selection->Item(i)->CountObjects(1);
            if (source.pane->ClipCommand(FourCC("COPY"), 0) >= 0)
                clip = Contents(*gClipboardStream);
        }
    }
    if (clip.empty() || clipObjects == 0) {
        StopScreen();
        state.SkipWithError("no clip");
        return;
    }

    // Sizes by YD_PASTE_SIZES (say "10000", to profile one), rounds by YD_PASTE_ROUNDS.
    std::vector<int32_t> sizes{100, 1000, 10000};
    if (const char* only = std::getenv("YD_PASTE_SIZES"); only != nullptr && std::atoi(only) > 0)
        sizes = {std::atoi(only)};
    int32_t rounds = 5;
    if (const char* given = std::getenv("YD_PASTE_ROUNDS"); given != nullptr && std::atoi(given) > 0)
        rounds = std::atoi(given);
    std::vector<Bytes> gardens;
    for (const int32_t plants : sizes)
        gardens.push_back(GardenBytes(plants));

    std::vector<PasteResult> results;
    for (auto _ : state) {
        results.assign(sizes.size(), PasteResult{});
        // Each round pastes into every size in turn, so that a spell of load on the machine
        // falls on all sizes alike rather than on one; each size keeps its best round.
        for (int32_t round = 0; round < rounds; ++round) {
            for (size_t n = 0; n < sizes.size(); ++n) {
                PasteResult& r = results[n];
                r.plants = sizes[n];
                OpenGarden garden(gardens[n]);
                if (garden.pane == nullptr) {
                    state.SkipWithError("the garden did not open");
                    break;
                }
                const int32_t before = garden.Objects();
                const int64_t planesBefore = reference_garden::PlaneRecords(garden.doc->GetRoot());
                Load(*gClipboardStream, clip);
                const double t0 = CpuSeconds();
                const int32_t pasted = garden.pane->ClipCommand(FourCC("PAST"), 0);
                const double spent = CpuSeconds() - t0;
                if (pasted != 0 || garden.Objects() != before + clipObjects)
                    state.SkipWithError("the paste did not add the clip");
                r.perObject = std::min(r.perObject, spent / clipObjects);
                // The paste drew only where it put objects: what it left must be what a whole
                // redraw draws (untimed).
                if (round == 0) {
                    const std::vector<plat::COLORREF> drawn = PanePixels(garden.pane);
                    garden.pane->Refresh();
                    if (PanePixels(garden.pane) != drawn)
                        state.SkipWithError("the paste's redraw differs from a whole redraw");
                }
                r.planes = reference_garden::PlaneRecords(garden.doc->GetRoot()) - planesBefore;
            }
        }
    }
    StopScreen();

    // The planes made show what a paste meets. The gardens are laid out alike (a bed every
    // 500 units, rows of 40 beds), and the clip (3 rows of beds, 20,000 by 1,200 units) lands
    // at the same place in each: in the 100-plant garden (one row of 10 beds, beside it) on
    // bare ground, in the 1,000-plant one on about 20 beds, in the 10,000-plant one on about
    // 60 beds and their plants. So the time per plane record made is printed beside the time
    // per object: the cost of what the paste touches.
    std::fprintf(stderr, "%8s %16s %22s %20s\n", "plants", "paste us/object", "plane records/object",
                 "us/plane record");
    const auto perPlane = [clipObjects](const PasteResult& r) {
        return r.planes > 0 ? r.perObject * clipObjects / static_cast<double>(r.planes) : 0.0;
    };
    for (const PasteResult& r : results)
        std::fprintf(stderr, "%8d %16.2f %22.1f %20.2f\n", r.plants, r.perObject * 1e6,
                     static_cast<double>(r.planes) / clipObjects, perPlane(r) * 1e6);
    if (results.size() == 3) {
        const double ratio = results[1].perObject / results[0].perObject;
        state.counters["paste_ratio_1000_to_100"] = ratio;
        state.counters["paste_ratio_10000_to_100"] = results[2].perObject / results[0].perObject;
        state.counters["paste_us_per_object_1000"] = results[1].perObject * 1e6;
        const double planeRatio = perPlane(results[0]) > 0 ? perPlane(results[2]) / perPlane(results[0]) : 0.0;
        state.counters["paste_plane_ratio_10000_to_100"] = planeRatio;
        std::fprintf(stderr,
                     "Design pane paste of %d objects, per object: 1,000-plant garden over 100-plant garden %.2f, "
                     "10,000 over 100 %.2f (1.0: the same whatever the garden around holds); per plane record "
                     "made, 10,000 over 100 %.2f\n",
                     clipObjects, ratio, results[2].perObject / results[0].perObject, planeRatio);
    }
}

BENCHMARK(BM_DesignPanePaste)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
