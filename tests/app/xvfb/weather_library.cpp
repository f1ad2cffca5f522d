// Writes a weather texture library for the Xvfb scripts: the four skies the weathers name,
// each one plain colour and unlit, as skies are, with the program's own texture table writer on the headless
// screen. Usage: yd_weather_library <file.tlb> [name=r,g,b ...]. With textures named after
// the file, the library holds those instead, lit, for texturing objects. Prints each
// texture's name and colour, one "name r g b" a line.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "plat/window.h"
#include "scene/texture.h"
#include "tests/catalogue/texture_library_writer.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: yd_weather_library <file.tlb> [name=r,g,b ...]\n");
        return 2;
    }
    plat::StartupOptions options;
    options.backend = plat::BackendChoice::Headless;
    options.screenSize = {640, 480};
    options.screenDepth = 32;
    if (!plat::Startup(options) || CreateTextureLibrary() != 0) {
        std::fprintf(stderr, "yd_weather_library: the headless screen did not start\n");
        return 1;
    }
    struct Sky {
        const char* name;
        uint8_t r, g, b;
    };
    const Sky skies[] = {
        {"Overcast", 150, 150, 150}, {"Partly cloudy", 100, 150, 200}, {"Sunny", 250, 200, 0}, {"Sunset", 250, 100, 50}};
    std::vector<texture_library_writer::PlainTexture> textures;
    for (int i = 2; i < argc; ++i) {
        char name[64] = {};
        int r = 0, g = 0, b = 0;
        if (std::sscanf(argv[i], "%63[^=]=%d,%d,%d", name, &r, &g, &b) != 4 || r < 0 || r > 255 || g < 0 || g > 255 ||
            b < 0 || b > 255) {
            std::fprintf(stderr, "yd_weather_library: %s is no name=r,g,b\n", argv[i]);
            return 2;
        }
        textures.push_back({name, RGB48{static_cast<uint16_t>(r * 257), static_cast<uint16_t>(g * 257),
                                        static_cast<uint16_t>(b * 257)}});
        std::printf("%s %d %d %d\n", name, r, g, b);
    }
    for (const Sky& s : skies) {
        if (argc > 2)
            break;
        textures.push_back({s.name, RGB48{static_cast<uint16_t>(s.r * 257), static_cast<uint16_t>(s.g * 257),
                                          static_cast<uint16_t>(s.b * 257)},
                            16, 16, false});
        std::printf("%s %d %d %d\n", s.name, s.r, s.g, s.b);
    }
    const std::string out = std::filesystem::absolute(argv[1]).string();
    const int32_t r = texture_library_writer::WriteTextureLibrary(out, textures);
    DestroyTextureLibrary();
    plat::Shutdown();
    if (r != 0) {
        std::fprintf(stderr, "yd_weather_library: %s could not be written (%d)\n", out.c_str(), r);
        return 1;
    }
    return 0;
}
