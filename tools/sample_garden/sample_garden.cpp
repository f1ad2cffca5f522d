// Writes the sample garden: the reference garden (tools/reference_garden) as a design
// document file, written by the design document through the file layer's document
// transfer, with the default window layout (the frame, a Top plan window and the Walk
// View) and a home at eye height on the garden's edge in its preferences. Runs on the headless backend with the program's defaults
// only (no user settings), so every run writes the same bytes.
//
//     yd_sample_garden -o <file.rur>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <unistd.h>

#include "document/controller.h"
#include "document/edit_actions.h"
#include "document/layers.h"
#include "document/preferences.h"
#include "editors/color_palette.h"
#include "editors/design_document.h"
#include "files/read_write_document.h"
#include "framework/app_init.h"
#include "framework/doc_frame.h"
#include "framework/file_dialog.h"
#include "framework/v_file_stream.h"
#include "framework/v_window.h"
#include "plat/window.h"
#include "raster/polygon_pipeline.h"
#include "scene/garden_object.h"
#include "scene/object3d.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tools/reference_garden/reference_garden.h"
#include "tools/sample_garden/sample_layout.h"

namespace {

namespace fs = std::filesystem;

// How high a standing walker's eye is.
constexpr double kEyeHeightMetres = 1.6;

// The garden's layers by their number in the reference garden.
constexpr const char* kLayerNames[reference_garden::kLayerCount] = {"Ground", "Beds", "Paths",
                                                                     "Walls", "Buildings", "Plants"};

// The design document with the garden's texture list as its own list, written with the
// samples' window layout.
class SampleDesign : public V_DesignDocument {
public:
    int32_t WriteLeadingChunks(V_Stream& stream) override
    {
        const int32_t r = V_DesignDocument::WriteLeadingChunks(stream);
        sample_garden::WriteSampleLayout(GetPreferences()->Windows());
        return r;
    }

protected:
    ~SampleDesign() override = default;
};

int Fail(const char* what)
{
    std::fprintf(stderr, "yd_sample_garden: %s\n", what);
    return 1;
}

template <class Visit>
void ForEach(V_Object3D* object, const Visit& visit)
{
    visit(object);
    for (int32_t i = 0; i < object->ChildCount(); ++i)
        ForEach(object->Child(i), visit);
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
    V_DocFrame* frame = nullptr;
    SampleDesign* doc = nullptr;
    reference_garden::Garden garden;
    bool gardenBuilt = false;
    fs::path settings;
    ~Run()
    {
        if (doc != nullptr)
            doc->Destroy();
        if (gardenBuilt)
            reference_garden::DestroyGarden(garden);
        if (frame != nullptr) {
            frame->Destroy();
            frame->Free();
        }
        DestroyTextureLibrary();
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "-o") != 0)
        return Fail("usage: yd_sample_garden -o <file.rur>");
    const std::string out = fs::absolute(argv[2]).string();
    fs::create_directories(fs::path(out).parent_path());

    Run run;
    // The program's own defaults: an empty settings folder.
    run.settings = fs::temp_directory_path() / ("yd_sample_garden_" + std::to_string(::getpid()));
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
    // Long names, as the program allows them at start-up (the temporary file's name is the
    // document's with ".TMP" added).
    ProbeFileSystem();
    InitPolygonPipeline();
    InstallControllerHooks();
    // The object defaults keep their recent colours in the colour palette, as in the program.
    InstallColorPaletteHook();
    RegisterEditActions();
    InstallPlantListServices(V_PlantListServices{});
    if (CreateTextureLibrary() != 0)
        return Fail("no texture library");

    // The frame whose client area the default layout is measured in.
    run.frame = NewObject<V_DocFrame>();
    if (run.frame == nullptr || run.frame->Init(kStartUntitled, nullptr, kFrameWithWindow) != 1)
        return Fail("no document frame");
    run.frame->RestoreParkedPosition();
    SetActiveDocFrame(run.frame);

    // The garden is built under its own layer table, then moves to the document's layers.
    reference_garden::InstallReferenceLayers();
    run.doc = NewObject<SampleDesign>();
    if (run.doc == nullptr || run.doc->Init(run.frame) != 0)
        return Fail("the design document could not be made");
    if (reference_garden::BuildGarden(run.doc->GetScene(), run.garden) != 0)
        return Fail("the reference garden could not be built");
    run.gardenBuilt = true;
    run.doc->UseTextures(run.garden.textures);
    // Each object's layer number, read while the garden's own layer table is installed.
    std::unordered_map<V_GardenObject*, int32_t> layerOf;
    ForEach(run.doc->GetRoot(), [&layerOf](V_Object3D* o) {
        if (auto* g = dynamic_cast<V_GardenObject*>(o); g != nullptr && g->GetLayer() != nullptr)
            layerOf[g] = LayerIndex(g->GetLayer());
    });
    InstallLayerSceneServices();
    V_ListRows* layers = run.doc->GetLayers();
    if (layers == nullptr)
        return Fail("the document has no layer list");
    ClearLayers(*layers);
    for (const char* name : kLayerNames) {
        V_Layer* layer = NewLayer(name);
        if (layer == nullptr || layers->AppendItem(layer) < 0)
            return Fail("no memory for the layers");
    }
    for (const auto& [object, n] : layerOf)
        object->SetLayer(n >= 0 && n < layers->Count() ? LayerAt(layers, n) : LayerAt(layers, 0), 0);
    (void)run.doc->UpdateWorldExtent(run.doc->GetRoot());

    // Home, where the Walk View opens and Home Observer returns: a standing eye, 1.6 m
    // above the lawn at the garden's south edge, looking north over the garden.
    V_Preferences* prefs = run.doc->GetPreferences();
    const double metres = prefs->Units()->metres;
    const auto eye = static_cast<int32_t>(std::lround(kEyeHeightMetres / metres));
    Fixed* home = prefs->Defaults()->home;
    home[0] = IntToFixed(reference_garden::kSouthEdgeX);
    home[1] = IntToFixed(reference_garden::kSouthEdgeY);
    home[2] = IntToFixed(reference_garden::kGroundTop + eye);
    const Fixed level[3] = {0, 0, 0};
    run.doc->SetObserverPose(home, level);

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
    // Silent: no progress window on the headless screen.
    const int32_t outcome = ReadWriteDocument(transfer, kTransferSend);
    file->Destroy();
    if (outcome != kTransferDone)
        return Fail("the document could not be written");
    std::printf("yd_sample_garden: %s\n", out.c_str());
    return 0;
}
