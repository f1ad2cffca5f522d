// yd_fontdump: rasterises a scalable face at one character height into a glyph source
// for yd_fontgen (see fontgen.cpp for the format), written to standard output.
//
//   yd_fontdump <font file> <char height> <face name> [first] [last] [weight]
//
// The program's text faces were made this way from DejaVu and then kept as text, so the
// build does not depend on the tool or on the fonts it read.
#include "font_internal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: yd_fontdump <font file> <char height> <face name> [first] [last] [weight]\n");
        return 2;
    }
    const int charHeight = std::atoi(argv[2]);
    const int first = argc > 4 ? std::atoi(argv[4]) : 32;
    const int last = argc > 5 ? std::atoi(argv[5]) : 126;
    const int weight = argc > 6 ? std::atoi(argv[6]) : 400;
    auto font = plat::font::FontInstance::OpenFile(argv[1], 0, charHeight);
    if (!font || font->IsBitmapFace() || first < 0 || last > 255 || first > last) {
        std::fprintf(stderr, "%s: cannot rasterise\n", argv[1]);
        return 1;
    }
    const plat::font::FontMetrics& m = font->Metrics();
    std::printf("; %s, rasterised at a character height of %d pixels\n", font->FamilyName().c_str(), charHeight);
    std::printf("face %s\nheight %d\nascent %d\nleading %d\nweight %d\ncharset 255\ndefault 63\n",
                argv[3], m.height, m.ascent, m.internalLeading, weight);
    for (int code = first; code <= last; ++code) {
        const plat::font::GlyphImage& g = font->Glyph(static_cast<uint8_t>(code));
        const int width = g.advance > 0 ? g.advance : 1;
        std::printf("char %d %d", code, width);
        if (code > 32 && code < 127) std::printf(" ; %c", code);
        std::printf("\n");
        for (int y = 0; y < m.height; ++y) {
            std::string row(static_cast<size_t>(width), '.');
            const int gy = y - (m.ascent - g.top);
            for (int x = 0; x < width && gy >= 0 && gy < g.height; ++x) {
                const int gx = x - g.left;
                if (gx >= 0 && gx < g.width &&
                    g.coverage[static_cast<size_t>(gy * g.width + gx)] >= 128)
                    row[static_cast<size_t>(x)] = '#';
            }
            std::printf("%s\n", row.c_str());
        }
    }
    return 0;
}
