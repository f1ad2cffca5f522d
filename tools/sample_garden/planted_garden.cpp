// Writes the planted sample garden: a small garden laid out from the shipped galleries the
// way a user would lay it out. Each bed, path and plant is copied out of its gallery
// library ('COPY' of the library window) and pasted into a Top plan window of a design
// document (the Design pane's paste, which links each plant to its catalogue record by the
// entry's name and gives it the season's picture); it is then moved into its place. The
// lawn is the new garden's ground plane in the Grass texture. The garden is summer under
// the "Sunny" sky, and its home point looks up the path between the borders.
//
// Runs on the headless backend with the program's defaults only (no user settings), from
// the shipped set in <content> (content.db, TEXTURES, 2GALLERY, 3GALLERY), so every run
// writes the same bytes.
//
//     yd_planted_garden <content> -o <file.rur> [--copies N] [--open <garden.rur>] [--paste-all]
//
// With --copies the whole garden is then selected, copied and pasted N more times, as a
// user grows a garden by pasting (1 + N times forty plants): the large garden that reading
// and pasting are measured on. The N pastes share one separating-plane batch, closed once
// they are done: the planes are the walk's (this tool holds no Walk View), and a read of
// the file makes them in one batch too. Each pasted object would otherwise make planes with
// every copy near it on the root, only to drop them as it settles into the copy below;
// the garden written is the same (linking touching faces asks the batch for the partners
// the planes would name). --open starts from a garden written before instead of laying
// one out; --paste-all then selects, copies and pastes all of it once more and prints what
// that paste cost (CPU seconds, the process's peak memory before and after, objects added).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>

#include "catalogue/gallery_catalogue.h"
#include "catalogue/gallery_grid.h"
#include "catalogue/icon_strip.h"
#include "catalogue/library_document.h"
#include "catalogue/plant_library.h"
#include "catalogue/plant_link.h"
#include "document/app_documents.h"
#include "document/controller.h"
#include "document/edit_actions.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "document/undo.h"
#include "editors/color_palette.h"
#include "editors/design_document.h"
#include "editors/design_pane.h"
#include "editors/design_window.h"
#include "editors/editors_hooks.h"
#include "files/read_write_document.h"
#include "framework/app_init.h"
#include "framework/doc_frame.h"
#include "framework/file_dialog.h"
#include "framework/fourcc.h"
#include "framework/v_file_stream.h"
#include "framework/v_window.h"
#include "plat/config.h"
#include "plat/input.h"
#include "plat/window.h"
#include "raster/polygon_pipeline.h"
#include "scene/box_factory.h"
#include "scene/garden_object.h"
#include "scene/object3d.h"
#include "scene/plan_view.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "scene/transform.h"
#include "tools/sample_garden/sample_layout.h"

namespace {

namespace fs = std::filesystem;

// How high a standing walker's eye is.
constexpr double kEyeHeightMetres = 1.6;
// The garden as it stands a few summers after planting.
constexpr int32_t kYearsSincePlanting = 3;
// The garden's season and weather (the plant list's codes).
constexpr int32_t kSummer = 1;
constexpr int32_t kSunny = 3;
// Where the garden's middle lies, in metres east and north of the world's origin: inside
// the area the Top View opens on.
constexpr double kCentreX = 12.0;
constexpr double kCentreY = -9.5;

// One thing taken from a gallery: its file and entry, where its middle goes (metres east
// and north of the garden's centre) and whether it turns a quarter to run north-south.
struct Placing {
    const char* gallery;  // under 3GALLERY
    const char* entry;
    double x;
    double y;
    bool turned;
};

// The hard landscape first, so the plants stand in the beds.
const Placing kLandscape[] = {
    {"PATHS.AMB", "Paved path", 0.0, 1.0, true},
    {"PATHS.AMB", "Paved path", 0.0, 5.0, true},
    {"BEDS.AMB", "Mulched border", -1.45, 3.0, true},
    {"BEDS.AMB", "Mulched border", 1.45, 3.0, true},
    {"BEDS.AMB", "Rectangular bed", 0.0, 8.2, false},
    {"BEDS.AMB", "Round bed", -3.6, 7.2, false},
    {"BEDS.AMB", "Oval bed", 3.6, 7.2, false},
};

// Twenty species, two plants of each, mirrored across the path.
struct PlantPair {
    const char* name;
    double x;  // the east plant; its twin stands at -x
    double y;
};
const PlantPair kPlants[] = {
    // Flanking the path's start.
    {"Common Boxwood", 0.8, -0.6},
    // The borders either side of the path, front to back.
    {"Catmint", 1.45, 1.4},
    {"Purple Coneflower", 1.45, 2.2},
    {"Shasta Daisy", 1.45, 3.0},
    {"Black-eyed Susan", 1.45, 3.8},
    {"Woodland Sage", 1.45, 4.6},
    // The bed across the path's end.
    {"English Lavender", 0.35, 7.85},
    {"Garden Phlox", 0.8, 8.2},
    {"Feather Reed Grass", 0.3, 8.55},
    // The round bed and the oval one, a maple behind and smaller plants before it.
    {"Japanese Maple", 3.6, 7.45},
    {"Blue Plantain Lily", 3.05, 6.95},
    {"Bigleaf Hydrangea", 4.15, 6.95},
    // Shrubs and grasses on the lawn either side.
    {"Russian Sage", 2.7, 1.6},
    {"Rugosa Rose", 3.4, 3.6},
    {"Panicle Hydrangea", 4.6, 2.2},
    {"Butterfly Bush", 5.6, 4.4},
    {"Maiden Grass", 5.4, 7.0},
    {"Purple Smoke Bush", 7.2, 6.0},
    // Behind the beds, framing the view.
    {"Rose of Sharon", 2.4, 10.0},
    {"Kanzan Cherry", 6.0, 10.0},
};

// The design document; its written layout is the program's default one whatever windows
// the tool opened to place things.
class PlantedDesign : public V_DesignDocument {
public:
    int32_t WriteLeadingChunks(V_Stream& stream) override
    {
        const int32_t r = V_DesignDocument::WriteLeadingChunks(stream);
        sample_garden::WriteSampleLayout(GetPreferences()->Windows());
        return r;
    }

protected:
    ~PlantedDesign() override = default;
};

// The frame passes its windows' events to the design, as the program's frames do.
class PlantedFrame : public V_DocFrame {
public:
    void WindowEvent(V_Window* window, int32_t code) override
    {
        if (model != nullptr && window != nullptr)
            (void)model->ViewEvent(window, code);
    }
    V_DesignDocument* model = nullptr;
};

int Fail(const std::string& what)
{
    std::fprintf(stderr, "yd_planted_garden: %s\n", what.c_str());
    return 1;
}

bool RegisterClasses()
{
    const std::pair<const char*, plat::WNDPROC> classes[] = {
        {kDocFrameClassName, DocProc}, {kWindowClassName, WindowProc}, {kWindoidClassName, WindoidProc}};
    for (const auto& [name, proc] : classes) {
        plat::WNDCLASS wc;
        wc.lpfnWndProc = proc;
        wc.cbWndExtra = 4;
        wc.lpszClassName = name;
        if (plat::RegisterClass(&wc) == 0)
            return false;
    }
    return true;
}

// Everything the run made, released in reverse order whatever happened.
struct Run {
    fs::path settings;
    bool started = false;
    bool catalogue = false;
    bool galleries = false;
    bool strips = false;
    bool textures = false;
    bool undo = false;
    std::unique_ptr<V_Stream> clipboard;
    PlantedFrame* frame = nullptr;
    PlantedDesign* doc = nullptr;
    std::map<std::string, V_LibraryDocument*> libraries;

    ~Run()
    {
        for (auto& [name, library] : libraries) {
            V_Window* w = library->FindViewWindow(kKindGalleryWalk);
            library->Destroy();
            if (w != nullptr)
                w->Destroy();
        }
        if (doc != nullptr)
            doc->Destroy();
        if (frame != nullptr) {
            frame->model = nullptr;
            frame->Destroy();
            frame->Free();
        }
        if (undo)
            ExitUndo();
        gClipboardStream = nullptr;
        clipboard.reset();
        if (catalogue) {
            gPlantList.SetEnvironment(0, 3);
            InstallPlantListServices(V_PlantListServices{});
            InstallPlantLinkServices(V_PlantLinkServices{});
            gAttachPlantLinkHook = nullptr;
            ClosePlantCatalogue();
        }
        if (galleries)
            FreeGalleryCatalogues();
        if (strips)
            DestroyIconStrips();
        if (textures)
            DestroyTextureLibrary();
        InstallDesignWindowServices(V_DesignWindowServices{});
        InstallDocumentServices(V_DocumentServices{});
        ExitPolygonPipeline();
        if (gDocumentList != nullptr)
            gDocumentList->Destroy();
        gDocumentList = nullptr;
        if (plat::IsStarted())
            plat::Shutdown();
        if (!settings.empty())
            fs::remove_all(settings);
    }
};

Fixed Units(double metres, double unitMetres) { return DoubleToFixed(metres / unitMetres); }

// The process's CPU time and its peak resident memory in MB.
double CpuSeconds()
{
    rusage u{};
    (void)::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
double PeakMegabytes()
{
    rusage u{};
    (void)::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv)
{
    int32_t copies = 0;
    std::string opened;
    bool pasteAll = false;
    bool usage = argc >= 4 && std::strcmp(argv[2], "-o") == 0;
    for (int i = 4; usage && i < argc; ++i) {
        if (std::strcmp(argv[i], "--copies") == 0 && i + 1 < argc)
            copies = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--open") == 0 && i + 1 < argc)
            opened = fs::absolute(argv[++i]).string();
        else if (std::strcmp(argv[i], "--paste-all") == 0)
            pasteAll = true;
        else
            usage = false;
    }
    if (!usage || copies < 0)
        return Fail("usage: yd_planted_garden <content folder> -o <file.rur> [--copies N] [--open <garden.rur>] "
                    "[--paste-all]");
    const std::string content = fs::absolute(argv[1]).string();
    const std::string out = fs::absolute(argv[3]).string();
    if (!fs::is_regular_file(fs::path(content) / "content.db"))
        return Fail("no content.db in " + content);
    fs::create_directories(fs::path(out).parent_path());

    Run run;
    // The program's own defaults: an empty settings folder.
    run.settings = fs::temp_directory_path() / ("yd_planted_garden_" + std::to_string(::getpid()));
    fs::create_directories(run.settings);
    ::setenv("XDG_CONFIG_HOME", run.settings.c_str(), 1);

    plat::StartupOptions options;
    options.backend = plat::BackendChoice::Headless;
    options.screenSize = {1024, 768};
    options.screenDepth = 32;
    if (!plat::Startup(options) || !RegisterClasses())
        return Fail("the headless screen did not start");
    gDocumentList = NewObject<V_TypedArray<V_DocFrame*>>();
    if (gDocumentList == nullptr || gDocumentList->InitItems(0, 4) != 0)
        return Fail("no memory");
    ProbeFileSystem();
    InitPolygonPipeline();
    InstallControllerHooks();
    InstallColorPaletteHook();
    RegisterEditActions();
    run.textures = CreateTextureLibrary() == 0;
    if (!run.textures)
        return Fail("no texture library");
    run.strips = CreateIconStrips() == 0;
    if (!run.strips)
        return Fail("no icon strips");
    InstallDesignDocumentHooks();
    run.clipboard = std::make_unique<V_Stream>(kStreamWriting);
    gClipboardStream = run.clipboard.get();

    // The shipped set, found where the program finds it beside itself.
    SetGalleryProgramFolder(content.c_str());
    LoadGalleryCatalogues();
    run.galleries = true;
    const std::string database = (fs::path(content) / "content.db").string();
    if (!plat::WriteProfileString(plat::kClassesKey, kCatalogueValueName, database.c_str()))
        return Fail("the settings could not be written");
    OpenContentDatabase();
    run.catalogue = true;
    if (gPlantLibrary == nullptr)
        return Fail("no plant catalogue");
    InstallPlantServices();
    // Pasted plants take the summer picture.
    gPlantList.SetEnvironment(kSummer, kSunny);

    // A design document with a Top plan window to paste into, shown as the program shows
    // its frames (a hidden frame's windows never come to the front).
    SetShowCommand(plat::SW_SHOW);
    run.frame = NewObject<PlantedFrame>();
    if (run.frame == nullptr || run.frame->Init(kStartUntitled, nullptr, kFrameWithWindow) != 1)
        return Fail("no document frame");
    run.frame->RestoreParkedPosition();
    SetActiveDocFrame(run.frame);
    SetFrontFrame(run.frame);
    (void)plat::test::RunUntilIdle();
    run.doc = NewObject<PlantedDesign>();
    if (run.doc == nullptr || run.doc->Init(run.frame) != 0)
        return Fail("the design document could not be made");
    run.frame->model = run.doc;
    if (!opened.empty()) {
        auto* file = NewObject<V_FileStream>();
        if (file == nullptr || file->InitFromPath(opened) != 0) {
            if (file != nullptr)
                file->Destroy();
            return Fail("bad garden path");
        }
        V_DocumentTransfer transfer;
        transfer.model = run.doc;
        transfer.file = file;
        const int32_t read = ReadWriteDocument(transfer, kTransferNamedFile);
        file->Destroy();
        if (read != kTransferDone)
            return Fail("the garden could not be read: " + transfer.failure);
    }
    run.doc->OpenView(plat::Rect{0x8000, 0x8000, 0x8000, 0x8000}, 0, 0, gFixedOne, nullptr, kViewTop);
    (void)plat::test::RunUntilIdle();
    auto* window = run.doc->WindowCount() > 0
                       ? dynamic_cast<V_DesignWindow*>(run.doc->WindowAt(run.doc->WindowCount() - 1))
                       : nullptr;
    V_DesignPane* pane = window != nullptr ? window->Pane() : nullptr;
    if (pane == nullptr)
        return Fail("no Design pane");
    (void)BeginUndo(kUndoNone);
    run.undo = true;

    V_Preferences* prefs = run.doc->GetPreferences();
    const double unit = prefs->Units()->metres;
    // The garden laid out from the galleries, unless one written before was opened.
    if (opened.empty()) {
        // The lawn: the new garden's ground plane, in the shipped grass.
        V_BoxRecord record;
        record.root = run.doc->GetRoot();
        record.scene = run.doc->GetScene();
        V_GardenObject* ground = CreateGroundPlane(record);
        V_Texture* grass = gAllTextures != nullptr ? gAllTextures->FindByName("Grass") : nullptr;
        if (ground == nullptr || grass == nullptr)
            return Fail("no lawn");
        ground->ApplyTexture(grass, kSideOutside);

        // Copies the named entry out of its gallery and pastes it into the design; the pasted
        // object then moves so its middle is at (x, y) metres. False when anything failed.
        auto place = [&](const char* gallery, const char* entry, double x, double y, bool turned) -> bool {
            V_LibraryDocument*& library = run.libraries[gallery];
            if (library == nullptr) {
                library = NewObject<V_LibraryDocument>();
                if (library == nullptr || library->Init(nullptr) != 0)
                    return false;
                auto* stream = NewObject<V_FileStream>();
                if (stream == nullptr ||
                    stream->InitFromPath((fs::path(content) / "3GALLERY" / gallery).string()) != 0) {
                    if (stream != nullptr)
                        stream->Destroy();
                    return false;
                }
                library->SetLibraryStream(stream);
                library->OpenView(plat::Rect{0x8000, 0x8000, 0x8000, 0x8000}, 0, 0, 0, nullptr, kKindGalleryWalk);
                if (library->LoadLibrary() != 0 || library->GetLibraryWindow() == nullptr)
                    return false;
            }
            V_LibraryWalkWindow* libraryWindow = library->GetLibraryWindow();
            V_GalleryGridPane* grid = libraryWindow->Grid();
            int32_t index = -1;
            for (int32_t i = 0; grid != nullptr && i < grid->ItemCount() && index < 0; ++i) {
                char caption[256] = {};
                grid->ItemAt(i)->GetCaption(caption, sizeof caption);
                if (std::strcmp(caption, entry) == 0)
                    index = i;
            }
            if (index < 0)
                return false;
            grid->SelectItem(index);
            if (libraryWindow->DoCommand(kLibraryCommandCopy) != 0 || pane->PasteClip(entry) != 0)
                return false;
            (void)plat::test::RunUntilIdle();
            V_Object3D* root = run.doc->GetRoot();
            auto* placed = root->ChildCount() > 0 ? dynamic_cast<V_GardenObject*>(root->Child(root->ChildCount() - 1))
                                                  : nullptr;
            if (placed == nullptr || placed->localTransform == nullptr)
                return false;
            V_Vector3 low{}, high{};
            placed->GetBounds(low, high);
            const V_Vector3 middle{(low.x + high.x) / 2, (low.y + high.y) / 2, 0};
            if (turned) {
                placed->localTransform->RotateAbout(0, 0, DoubleToFixed(std::acos(0.0)), middle);
                placed->Update();
            }
            placed->localTransform->Translate(FixedSub(Units(kCentreX + x, unit), middle.x),
                                              FixedSub(Units(kCentreY + y, unit), middle.y), 0);
            placed->Update();
            if (placed->plantLink != nullptr)
                (void)placed->plantLink->Grow(kYearsSincePlanting);
            return true;
        };

        for (const Placing& p : kLandscape)
            if (!place(p.gallery, p.entry, p.x, p.y, p.turned))
                return Fail(std::string("could not place ") + p.entry);
        for (const PlantPair& p : kPlants)
            for (const double side : {1.0, -1.0})
                if (!place("PLANTS.AMB", p.name, side * p.x, p.y, false))
                    return Fail(std::string("could not plant ") + p.name);

        // Home, where the Walk View opens and Home Observer returns: a standing eye on the
        // lawn south of the path, far enough back to see the whole planting, looking north
        // up the path.
        const Fixed eye = Units(kEyeHeightMetres, unit);
        Fixed* home = prefs->Defaults()->home;
        home[0] = Units(kCentreX, unit) & ~0xFFFF;
        home[1] = Units(kCentreY - 9.0, unit) & ~0xFFFF;
        home[2] = eye & ~0xFFFF;
        const Fixed level[3] = {0, 0, 0};
        run.doc->SetObserverPose(home, level);
        prefs->Environment()->season = kSummer;
        prefs->Environment()->weather = kSunny;
        (void)run.doc->UpdateWorldExtent(run.doc->GetRoot());
    }

    if (copies > 0) {
        pane->SelectAll(1);
        if (pane->ClipCommand(FourCC("COPY"), 0) != 0)
            return Fail("the garden could not be copied");
        {
            // The pastes share one plane batch (see the header).
            V_PlaneBatch batch(run.doc->GetRoot());
            for (int32_t i = 0; i < copies; ++i) {
                if (pane->ClipCommand(FourCC("PAST"), 0) != 0)
                    return Fail("the garden could not be pasted");
                (void)plat::test::RunUntilIdle();
            }
        }
        (void)run.doc->UpdateWorldExtent(run.doc->GetRoot());
    }
    if (pasteAll) {
        const int32_t before = run.doc->CountObjects(0);
        const int64_t touchTests = V_GardenObject::FaceTouchTests();
        const double peakBefore = PeakMegabytes();
        const double t0 = CpuSeconds();
        pane->SelectAll(1);
        if (pane->ClipCommand(FourCC("COPY"), 0) != 0)
            return Fail("the garden could not be copied");
        const double t1 = CpuSeconds();
        if (pane->ClipCommand(FourCC("PAST"), 0) != 0)
            return Fail("the garden could not be pasted");
        (void)plat::test::RunUntilIdle();
        const double t2 = CpuSeconds();
        std::printf("yd_planted_garden: pasted %d objects onto %d: copy %.2f s, paste %.2f s of CPU; "
                    "peak %.0f MB before, %.0f MB after; %lld pairs of faces tested for touching\n",
                    run.doc->CountObjects(0) - before, before, t1 - t0, t2 - t1, peakBefore, PeakMegabytes(),
                    static_cast<long long>(V_GardenObject::FaceTouchTests() - touchTests));
    }

    auto* file = NewObject<V_FileStream>();
    if (file == nullptr || file->InitFromPath(out) != 0) {
        if (file != nullptr)
            file->Destroy();
        return Fail("bad output path");
    }
    V_DocumentTransfer transfer;
    transfer.model = run.doc;
    transfer.file = file;
    transfer.objectCount = run.doc->CountObjects(0);
    const int32_t outcome = ReadWriteDocument(transfer, kTransferSend);
    file->Destroy();
    if (outcome != kTransferDone)
        return Fail("the document could not be written");
    std::printf("yd_planted_garden: %s\n", out.c_str());
    return 0;
}
