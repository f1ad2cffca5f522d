// The triangle export: the drawn-polygon hook cut into fans.
#include "tools/walk_harness/triangle_export.h"

#include <cstdio>
#include <cstring>

#include "framework/app_palette.h"
#include "framework/pixmap.h"
#include "raster/pipeline_lists.h"
#include "raster/textured_fill.h"
#include "scene/texture.h"
#include "views/walk_render.h"

namespace walk_harness {

namespace {

// The drawn-polygon hook is a plain function pointer, so it reaches the live TriangleExport
// through this shared variable, which the constructor sets and the destructor clears. While it is
// set, each polygon the walk view reports is cut into a fan of triangles, and each triangle goes
// through Add, which keeps the first of identical ones. Textures and WriteTriangles work
// afterwards from the kept list and draw nothing themselves.
TriangleExport* sSink = nullptr;

// Keeps the high byte of each 16-bit channel: red 0xFFFF, green 0x8000, blue 0 gives 0xFF8000.
uint32_t Rgb8(const RGB48& c)
{
    return (uint32_t{static_cast<uint8_t>(c.red >> 8)} << 16) | (uint32_t{static_cast<uint8_t>(c.green >> 8)} << 8) |
           static_cast<uint8_t>(c.blue >> 8);
}

void Heard(const V_DrawnPolygon& d)
{
    if (sSink == nullptr || d.records == nullptr || d.count < 3)
        return;
    // The image size matters only to the flips below.
    int32_t width = 1, height = 1;
    if (d.params != nullptr && d.params->image != nullptr) {
        plat::Rect r{};
        d.params->image->GetBounds(r);
        width = r.right - r.left;
        height = r.bottom - r.top;
    }
    auto corner = [&](int32_t i) {
        // Without keepOrder the corners are taken backwards: for a count of 4, corners 0 to 3 read
        // entries 3, 2, 1, 0. The texture pairs follow k directly, while the vertex records may go
        // through the index list.
        const int32_t k = d.keepOrder != 0 ? i : d.count - 1 - i;
        V_ProjectedVertex rec;
        std::memcpy(&rec, &d.records[d.indexes != nullptr ? d.indexes[k] : k], sizeof rec);
        ExportCorner c;
        c.x = rec.lateral;
        c.y = rec.height;
        c.depth = rec.depth;
        c.screenX = rec.x;
        c.screenY = rec.y;
        // The pairs are 16.16 fixed point. With a 32-texel height, a stored v of 2.0 becomes 31 -
        // 2 = 29, and flipV turns that back into 2. Without pairs, u and v stay 0.
        if (d.pairs != nullptr) {
            // The rasteriser's order: v against the texture height first, then the flips.
            float u = static_cast<float>(d.pairs[k].u) / 65536.0f;
            float v = static_cast<float>(d.textureHeight - 1) - static_cast<float>(d.pairs[k].v) / 65536.0f;
            if (d.params != nullptr && d.params->flipU != 0)
                u = static_cast<float>(width - 1) - u;
            if (d.params != nullptr && d.params->flipV != 0)
                v = static_cast<float>(height - 1) - v;
            c.u = u;
            c.v = v;
        }
        return c;
    };
    const ExportCorner first = corner(0);
    // Every triangle shares corner 0, so five corners give (0,1,2), (0,2,3) and (0,3,4).
    for (int32_t i = 1; i + 1 < d.count; ++i) {
        ExportTriangle t;
        t.corner[0] = first;
        t.corner[1] = corner(i);
        t.corner[2] = corner(i + 1);
        t.texture = d.texture;
        if (d.texture == nullptr) {
            t.colour = Rgb8(d.fill);
            t.stipple = d.fillPattern == 1 ? 1 : 0;
        }
        sSink->Add(t);
    }
}

// Copies the bit pattern, so keys compare without rounding and even a NaN has a definite place in
// the set's order. 0.0 and -0.0 count as different.
uint32_t Bits(float f)
{
    uint32_t b = 0;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

}  // namespace

// Seven words per corner and four for the triangle fill the 25 exactly, so a new field needs a
// larger TriangleKey. Corner order counts: the same triangle begun at another corner has another
// key.
TriangleKey KeyOf(const ExportTriangle& t)
{
    TriangleKey k{};
    size_t n = 0;
    for (const ExportCorner& c : t.corner) {
        k[n++] = Bits(c.x);
        k[n++] = Bits(c.y);
        k[n++] = Bits(c.depth);
        k[n++] = static_cast<uint16_t>(c.screenX);
        k[n++] = static_cast<uint16_t>(c.screenY);
        k[n++] = Bits(c.u);
        k[n++] = Bits(c.v);
    }
    k[n++] = t.colour;
    k[n++] = t.stipple;
    const auto texture = reinterpret_cast<uintptr_t>(t.texture);
    k[n++] = static_cast<uint32_t>(texture);
    // Widened first, because shifting a 32-bit uintptr_t by 32 would be undefined.
    k[n++] = static_cast<uint32_t>(static_cast<uint64_t>(texture) >> 32);
    return k;
}

// The list A, B, A, A gives 2.
int64_t CountRepeats(const std::vector<ExportTriangle>& triangles)
{
    std::set<TriangleKey> seen;
    int64_t repeats = 0;
    for (const ExportTriangle& t : triangles)
        repeats += seen.insert(KeyOf(t)).second ? 0 : 1;
    return repeats;
}

// The set only answers whether a triangle was kept before; the vector holds the order of first
// hearing. Both must be emptied together, or a triangle could count as a repeat without being in
// the list.
void TriangleExport::Add(const ExportTriangle& t)
{
    if (seen_.insert(KeyOf(t)).second)
        triangles_.push_back(t);
    else
        ++repeats_;
}

TriangleExport::TriangleExport()
{
    sSink = this;
    gWalkDrawnHook = &Heard;
}

TriangleExport::~TriangleExport()
{
    gWalkDrawnHook = nullptr;
    sSink = nullptr;
}

// Reads through the stored texture pointers, so the textures must still exist when this is called.
// A texture without an image still gets an entry, with zero size and no bytes.
std::vector<ExportTexture> TriangleExport::Textures() const
{
    std::vector<ExportTexture> out;
    for (const ExportTriangle& t : triangles_) {
        if (t.texture == nullptr)
            continue;
        bool known = false;
        for (const ExportTexture& e : out)
            known = known || e.texture == t.texture;
        if (known)
            continue;
        ExportTexture e;
        e.texture = t.texture;
        e.cutOut = t.texture->drawOverColor != 0;
        V_Pixmap* image = t.texture->GetPixels(0);
        if (image != nullptr) {
            plat::Rect r{};
            image->GetBounds(r);
            e.width = r.right - r.left;
            e.height = r.bottom - r.top;
            uint8_t** rows = image->GetRowTable();
            if (rows != nullptr && e.width > 0 && e.height > 0) {
                e.rgba.reserve(static_cast<size_t>(e.width) * static_cast<size_t>(e.height) * 4);
                for (int32_t y = 0; y < e.height; ++y)
                    for (int32_t x = 0; x < e.width; ++x) {
                        const uint8_t index = rows[y][x];
                        RGB48 c{};
                        CubeColor(c, index);
                        e.rgba.push_back(static_cast<uint8_t>(c.red >> 8));
                        e.rgba.push_back(static_cast<uint8_t>(c.green >> 8));
                        e.rgba.push_back(static_cast<uint8_t>(c.blue >> 8));
                        // Index 0 is transparent only in a cut-out texture; elsewhere it is an
                        // ordinary opaque colour.
                        e.rgba.push_back(e.cutOut && index == 0 ? 0 : 255);
                    }
            }
            // Reached even when no rows were copied, so the row table and the pixels are released
            // for every image obtained.
            image->ReleaseRowTable();
            (void)t.texture->ReleasePixels();
        }
        out.push_back(std::move(e));
    }
    return out;
}

bool WriteTriangles(const std::string& path, const std::vector<ExportTriangle>& triangles)
{
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
        return false;
    for (const ExportTriangle& t : triangles) {
        if (t.texture != nullptr)
            std::fprintf(f, "t %s", t.texture->name);
        else
            std::fprintf(f, "f %06x %d", t.colour, t.stipple);
        // %g keeps six significant digits, so 1234.5678 is written as 1234.57 and triangles with
        // different keys can print alike.
        for (const ExportCorner& c : t.corner)
            std::fprintf(f, "  %g %g %g %d %d %g %g", static_cast<double>(c.x), static_cast<double>(c.y),
                         static_cast<double>(c.depth), c.screenX, c.screenY, static_cast<double>(c.u),
                         static_cast<double>(c.v));
        std::fprintf(f, "\n");
    }
    // Buffered output may fail only when flushed, so the result of closing decides success.
    return std::fclose(f) == 0;
}

}  // namespace walk_harness
