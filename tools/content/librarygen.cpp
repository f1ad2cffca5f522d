// librarygen <plants.tsv> <folder>: the gallery libraries, written into <folder>/3GALLERY
// and <folder>/2GALLERY, each with the icons the gallery renders for its entries. Runs on
// the headless screen with a configuration folder of its own, so the user's preferences
// never change what is drawn.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "document/app_documents.h"
#include "document/controller.h"
#include "framework/app_palette.h"
#include "framework/display.h"
#include "framework/file_dialog.h"
#include "framework/offscreen.h"
#include "framework/port.h"
#include "framework/screens.h"
#include "framework/v_stream.h"
#include "plat/window.h"
#include "raster/polygon_pipeline.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tools/content/gallery_builder.h"
#include "tools/content/texture_library_file.h"

namespace {

int Fail(const std::string& what)
{
    std::fprintf(stderr, "librarygen: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: librarygen <plants.tsv> <folder>\n");
        return 2;
    }
    std::vector<PlantFacts> plants;
    if (std::string error = ReadPlantFactsFile(argv[1], plants); !error.empty())
        return Fail(std::string(argv[1]) + ": " + error);
    const std::filesystem::path folder = std::filesystem::absolute(argv[2]);

    // Long file names, as the program allows them at start-up (BUILDINGS.AMB has nine).
    ProbeFileSystem(folder.parent_path().string());
    char configTemplate[] = "/tmp/librarygen-XXXXXX";
    const char* config = ::mkdtemp(configTemplate);
    if (config == nullptr)
        return Fail("no scratch folder for the configuration");
    ::setenv("XDG_CONFIG_HOME", config, 1);

    plat::StartupOptions options;
    options.backend = plat::BackendChoice::Headless;
    options.screenSize = {640, 480};
    // Icons are stored at the screen's depth: an 8-bit screen gives 8-bit icons with
    // 1-bit masks, as the galleries draw them.
    options.screenDepth = 8;
    if (!plat::Startup(options))
        return Fail("the headless screen did not start");
    gGraphicsCaps.canBitBlt = true;
    gDirectDrawingAvailable = 0;
    CreatePaletteWindow(nullptr);
    // The two shared offscreens, made before the screen list as the program makes them:
    // the texture library builds its shading tables only when the pane offscreen exists,
    // and without them every face would be drawn black.
    for (V_Offscreen** shared : {&gPortOffscreen, &gPaneOffscreen}) {
        *shared = NewObject<V_Offscreen>();
        if (*shared == nullptr || (*shared)->Create(plat::Rect{0, 0, 32, 32}, GetScreenDepth(), nullptr) != 0)
            return Fail("no shared offscreens");
    }
    BuildScreenList();
    InitPolygonPipeline();
    InstallControllerHooks();
    auto clipboard = std::make_unique<V_Stream>(kStreamWriting);
    gClipboardStream = clipboard.get();

    std::string error;
    V_TextureList* textures = nullptr;
    if (CreateTextureLibrary() != 0) {
        error = "no texture library";
    } else {
        textures = NewObject<V_TextureList>();
        std::vector<TextureArt> pictures = GardenTextures();
        for (TextureArt& art : PavingTextures())
            pictures.push_back(std::move(art));
        if (textures == nullptr || textures->InitList() != 0 || MakeTextures(pictures, *textures) != 0)
            error = "the textures could not be made";
    }
    // The previews read each entry's textures into the program's list of every texture, as
    // they do in the program: an entry's texture named like a shipped one is that one.
    gAllTextures = textures;
    std::vector<GalleryLibrary> libraries;
    if (error.empty())
        error = MakeGalleryLibraries(plants, *textures, libraries);
    for (const GalleryLibrary& library : libraries) {
        if (!error.empty())
            break;
        std::error_code ec;
        std::filesystem::create_directories(folder / library.folder, ec);
        const std::string path = (folder / library.folder / library.file).string();
        error = WriteGalleryLibrary(path, library);
        if (error.empty())
            error = BuildGalleryIcons(path);
        if (!error.empty())
            std::filesystem::remove(path, ec);
    }

    gAllTextures = nullptr;
    if (textures != nullptr) {
        while (textures->Count() > 0)
            textures->Item(textures->Count() - 1)->Delete();
        textures->Destroy();
    }
    DestroyTextureLibrary();
    gClipboardStream = nullptr;
    clipboard.reset();
    ExitPolygonPipeline();
    if (gPaneOffscreen != nullptr)
        gPaneOffscreen->Dispose();
    if (gPortOffscreen != nullptr)
        gPortOffscreen->Dispose();
    DisposeScreenList();
    DeletePalette();
    plat::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(config, ec);
    return error.empty() ? 0 : Fail(error);
}
