// texturegen <folder>: the shipped texture libraries, TEXTURES.TLB, PAVING.TLB and
// WEATHER.TLB, drawn into <folder> (the program's TEXTURES folder).
#include <cstdio>
#include <filesystem>
#include <string>

#include "plat/window.h"
#include "scene/texture.h"
#include "tools/content/texture_library_file.h"

// Exit status is 2 for wrong arguments, 1 for a failed start or write, and 0 once all three
// libraries are written.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: texturegen <folder>\n");
        return 2;
    }
    plat::StartupOptions options;
    options.backend = plat::BackendChoice::Headless;
    options.screenSize = {640, 480};
    options.screenDepth = 32;
    // The order matters: the texture library is created only once the platform has started.
    if (!plat::Startup(options) || CreateTextureLibrary() != 0) {
        std::fprintf(stderr, "texturegen: the headless screen did not start\n");
        return 1;
    }
    const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
    // The error_code overload reports failure without throwing, and a folder that already exists
    // is no error.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    struct Library {
        const char* file;
        std::vector<TextureArt> pictures;
    };
    const Library libraries[] = {
        {"TEXTURES.TLB", GardenTextures()}, {"PAVING.TLB", PavingTextures()}, {"WEATHER.TLB", SkyTextures()}};
    int status = 0;
    for (const Library& library : libraries) {
        const std::string path = (folder / library.file).string();
        if (const int32_t r = WriteTextureLibraryFile(path, library.pictures); r != 0) {
            std::fprintf(stderr, "texturegen: %s could not be written (%d)\n", path.c_str(), r);
            status = 1;
            // Leaves the loop rather than returning, so the teardown below still runs. Libraries
            // written before the failure stay on disk.
            break;
        }
    }
    // Undone in the reverse order of the start.
    DestroyTextureLibrary();
    plat::Shutdown();
    return status;
}
