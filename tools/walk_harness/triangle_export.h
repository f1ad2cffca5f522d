// The triangles a walk-view frame draws, for a comparison renderer: every polygon the face
// and feature renderers fill or texture (heard through gWalkDrawnHook) cut into a fan, with
// its corners' places in view space, their screen points, its fill colour or its texture
// and texture coordinates; and the texture images as RGBA.
#pragma once

#include <cstdint>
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

// Records the triangles of every frame drawn while it lives; one at a time.
class TriangleExport {
public:
    TriangleExport();
    ~TriangleExport();
    TriangleExport(const TriangleExport&) = delete;
    TriangleExport& operator=(const TriangleExport&) = delete;

    void Clear() { triangles_.clear(); }
    [[nodiscard]] const std::vector<ExportTriangle>& Triangles() const { return triangles_; }
    // The images of the textures the triangles name, in first-use order.
    [[nodiscard]] std::vector<ExportTexture> Textures() const;

private:
    std::vector<ExportTriangle> triangles_;
};

// One line per triangle: "f rrggbb stipple" or "t <texture name>", then per corner
// "x y depth sx sy u v". False when the file could not be written.
[[nodiscard]] bool WriteTriangles(const std::string& path, const std::vector<ExportTriangle>& triangles);

}  // namespace walk_harness
