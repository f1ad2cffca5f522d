// A wall's front face with the features the surface editor's tests work on: a door with a
// pointed top (free outline), a window (rectangle) and a round window on both sides, a
// hatch on one side only (the side a test's view does not show), and a textured panel.
// The face is 100 x 40 units; the features do not overlap:
//   door 10..30 x 0..30, window 50..74 x 16..30, round 77..99 x 15..37 (centre 88, 26),
//   hatch 82..96 x 2..12, panel 56..72 x 2..14.
#pragma once

#include <cmath>
#include <vector>

#include "framework/colour.h"
#include "framework/fixed.h"
#include "framework/v_array.h"
#include "scene/convex.h"
#include "scene/garden_object.h"
#include "scene/garden_surface.h"
#include "scene/object3d.h"
#include "scene/texture.h"

namespace wall_test {

inline Fixed Units(double v) { return static_cast<Fixed>(std::lround(v * 65536.0)); }

inline std::vector<V_Point2> RectOutline(double w, double h)
{
    return {{0, 0}, {0, Units(h)}, {Units(w), Units(h)}, {Units(w), 0}};
}

inline std::vector<V_Point2> CircleOutline(double r, int n)
{
    std::vector<V_Point2> out;
    for (int i = 0; i < n; ++i) {
        const double a = -2.0 * 3.14159265358979 * i / n;
        out.push_back({Units(std::round(r * std::cos(a))), Units(std::round(r * std::sin(a)))});
    }
    return out;
}

// The face of `wall` looking along -y (the front of a box made by the garden box maker).
inline V_GardenSurface* FrontFace(V_GardenObject& wall)
{
    for (int32_t f = 0; f < wall.FaceCount(); ++f) {
        const V_PiecePolygon* p = wall.GetPiecePolygon(f);
        if (p != nullptr && p->worldNormal.y < 0 && p->worldNormal.x == 0 && p->worldNormal.z == 0)
            return static_cast<V_GardenSurface*>(wall.GetSurface(f));
    }
    return nullptr;
}

// A polygon feature of `surface` at (x, y) on `side`, reddish with colour word `word`.
inline V_GardenFeature* LayFeature(V_GardenSurface& surface, const std::vector<V_Point2>& outline, int16_t style,
                                   double x, double y, int32_t side, uint16_t word = kColorWordNone)
{
    auto* feature = static_cast<V_GardenFeature*>(surface.NewFeature());
    if (feature == nullptr)
        return nullptr;
    feature->Init();
    auto* points = NewObject<V_TypedArray<V_Point2>>();
    if (points == nullptr || points->InitItems(0, 4) != 0) {
        if (points != nullptr)
            points->Destroy();
        feature->Destroy();
        return nullptr;
    }
    for (const V_Point2& p : outline)
        (void)points->AppendItem(p);
    feature->MakePolygon(*points, Units(x), Units(y));
    points->Destroy();
    feature->SetSubtype(style);
    feature->SetColor(RGB48{0x8000, 0x2000, 0x2000}, word);
    surface.AddFeature(feature, side);
    return feature;
}

struct WallFeatures {
    V_GardenFeature* door = nullptr;      // free outline, both sides
    V_GardenFeature* window = nullptr;    // rectangle, both sides
    V_GardenFeature* round = nullptr;     // circular, 8 points, both sides
    V_GardenFeature* hatch = nullptr;     // rectangle on `hiddenSide` only
    V_GardenFeature* panel = nullptr;     // free rectangle, both sides, textured (when given)

    [[nodiscard]] std::vector<V_GardenFeature*> All() const { return {door, window, round, hatch, panel}; }
};

// Lays the five features on `surface`; `texture` (may be null) goes on the panel.
inline WallFeatures LayWallFeatures(V_GardenSurface& surface, int32_t hiddenSide, V_Texture* texture)
{
    WallFeatures w;
    w.door = LayFeature(surface, {{0, 0}, {0, Units(24)}, {Units(10), Units(30)}, {Units(20), Units(24)}, {Units(20), 0}},
                        kOutlineFree, 10, 0, kSideBoth);
    w.window = LayFeature(surface, RectOutline(24, 14), kOutlineAxisAligned, 50, 16, kSideBoth);
    w.round = LayFeature(surface, CircleOutline(11, 8), kOutlineCircular, 88, 26, kSideBoth);
    w.hatch = LayFeature(surface, RectOutline(14, 10), kOutlineAxisAligned, 82, 2, hiddenSide);
    w.panel = LayFeature(surface, RectOutline(16, 12), kOutlineFree, 56, 2, kSideBoth);
    if (w.panel != nullptr && texture != nullptr)
        w.panel->SetTexture(texture);
    return w;
}

}  // namespace wall_test
