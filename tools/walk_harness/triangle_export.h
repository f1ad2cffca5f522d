// The triangles a walk-view frame draws, for a comparison renderer: every polygon the face
// and feature renderers fill or texture (heard through gWalkDrawnHook) cut into a fan, with
// its corners' places in view space, their screen points, its fill colour or its texture
// and texture coordinates; and the texture images as RGBA.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class V_Texture;

namespace walk_harness {

// A corner: view space in world units (x to the right, y up, depth ahead of the eye), the
// screen point the frame drew it at (pixels from the view centre, y up), and the texel the
// rasteriser samples there (u and v after the draw's flips, in texels of the image).
struct ExportCorner {
    float x = 0;
    float y = 0;
    float depth = 0;
    int16_t screenX = 0;
    int16_t screenY = 0;
    float u = 0;
    float v = 0;
};

struct ExportTriangle {
    ExportCorner corner[3];
    uint32_t colour = 0;                 // 0xRRGGBB of a fill; 0 for a texture
    uint8_t stipple = 0;                 // a fill drawn with the 50 % stipple
    const V_Texture* texture = nullptr;  // null for fills
};

// A texture's image: width x height RGBA bytes, top row first; the transparent texel of a
// cut-out texture has alpha 0, every other alpha 255.
struct ExportTexture {
    const V_Texture* texture = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool cutOut = false;
    std::vector<uint8_t> rgba;
};

// A triangle's every field as words, equal exactly when the triangles are.
using TriangleKey = std::array<uint32_t, 25>;
[[nodiscard]] TriangleKey KeyOf(const ExportTriangle& t);

// Records the triangles of every frame drawn while it lives; one at a time. The frame draws
// a polygon once for each opening it is seen through, each time only within that opening
// (the sky once per opening the world root shows through, a wall behind a row of beds once
// per bed), so the same triangle is heard again and again; it is kept once, as a renderer
// with a depth buffer draws it once for all its pixels. Clear() starts the next frame.
class TriangleExport {
public:
    TriangleExport();
    ~TriangleExport();
    TriangleExport(const TriangleExport&) = delete;
    TriangleExport& operator=(const TriangleExport&) = delete;

    void Clear()
    {
        triangles_.clear();
        seen_.clear();
        repeats_ = 0;
    }
    void Add(const ExportTriangle& t);
    [[nodiscard]] const std::vector<ExportTriangle>& Triangles() const { return triangles_; }
    // How many triangles heard since Clear() repeated one kept.
    [[nodiscard]] int64_t Repeats() const { return repeats_; }
    // The images of the textures the triangles name, in first-use order.
    [[nodiscard]] std::vector<ExportTexture> Textures() const;

private:
    std::vector<ExportTriangle> triangles_;
    std::set<TriangleKey> seen_;
    int64_t repeats_ = 0;
};

// How many triangles of a list repeat one before them exactly.
[[nodiscard]] int64_t CountRepeats(const std::vector<ExportTriangle>& triangles);

// One line per triangle: "f rrggbb stipple" or "t <texture name>", then per corner
// "x y depth sx sy u v". False when the file could not be written.
[[nodiscard]] bool WriteTriangles(const std::string& path, const std::vector<ExportTriangle>& triangles);

}  // namespace walk_harness
