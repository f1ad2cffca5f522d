// V_PlanView: the record of one orthographic, axis-aligned look at the world (top,
// bottom, front, back, right, left, or one side of a surface) with the window of the
// world it shows, its zoom and pixel origin, and every mapping between world
// coordinates, the view's own axes (h across to the right, v up, d toward the viewer)
// and its pixels.
//
// It sits in scene/ because every garden object keeps one cached outline per plan view
// (plan_outline.h); the panes that own the records live higher up.
//
// Pixels: a point (h, v) of the view is (h × scale, −v × scale) in unshifted pixel
// space; subtracting the origin gives window pixels. Every product with the scale is
// FixedMulHigh (whole pixels, halves away from zero) unless a function says otherwise;
// a whole world unit enters it as a 16.16 value with the integer in the high half.
//
// Life: NewObject<V_PlanView>(), Init, SetIndex, SetViewKind, SetFrame on every zoom,
// scroll or size change, Delete. No operation fails; kinds outside 1..8 and modes other
// than 0 and 1 are the caller's mistake.
#pragma once

#include <cstdint>

#include "framework/fixed.h"
#include "framework/v_object.h"
#include "scene/vector3.h"

class V_Array;

// View kinds. Frozen: views store them and the surface editor switches between 7 and 8.
inline constexpr int16_t kViewTop = 1;
inline constexpr int16_t kViewBottom = 2;
inline constexpr int16_t kViewFront = 3;
inline constexpr int16_t kViewBack = 4;
inline constexpr int16_t kViewRight = 5;
inline constexpr int16_t kViewLeft = 6;
inline constexpr int16_t kViewSurfaceInside = 7;   // shows surface side 0, h mirrored
inline constexpr int16_t kViewSurfaceOutside = 8;  // shows surface side 2

// Mapping modes.
inline constexpr int32_t kMapWorldToView = 0;
inline constexpr int32_t kMapViewToWorld = 1;

// Facing codes of ClassifyNormal: bit 0 faces the viewer, 2 edge-on, 4 square to the line
// of sight, 8 oblique.
inline constexpr int32_t kFacingFront = 1;
inline constexpr int32_t kFacingEdgeOn = 2;
inline constexpr int32_t kFacingSquare = 4;
inline constexpr int32_t kFacingOblique = 8;

// A rectangle of four 32-bit values. In world and view coordinates top is the larger
// vertical value; in window pixels top is the smaller.
struct PlanRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend constexpr bool operator==(const PlanRect&, const PlanRect&) = default;
};

// A pair of 32-bit integers (pixels, or 16.16 where said).
struct PlanPoint {
    int32_t x = 0;
    int32_t y = 0;
    friend constexpr bool operator==(const PlanPoint&, const PlanPoint&) = default;
};

// The name of kinds 1 to 6 ("Top" ... "Left"), "Surface" for 7 and 8, "" otherwise.
[[nodiscard]] const char* PlanViewKindName(int32_t kind);
// The window title: "<name> View" for kinds 1 to 6 ("%s %s"), "Surface:Inside" or
// "Surface:Outside" for 7 and 8 ("%s:%s"). Writes at most size - 1 bytes and a zero.
void PlanViewTitle(int32_t kind, char* out, int32_t size);

// (x, y, z) whole units to 16.16 with the integer in the high half.
[[nodiscard]] V_Vector3 ShortPointToFixed(const V_Point16& p);
// Each 16.16 value to whole units, rounded half up (FixedRound), kept to 16 bits.
[[nodiscard]] V_Point16 FixedPointToShort(const V_Vector3& p);

class V_PlanView : public V_Object {
public:
    V_PlanView() = default;

    // ---- Record management ----------------------------------------------------------------
    // Both flags 1.
    void Init();
    // Frees the record.
    void Delete() { Destroy(); }
    void SetIndex(int32_t newIndex) { index = newIndex; }
    [[nodiscard]] int32_t GetIndex() const { return index; }
    void SetViewKind(int16_t kind);
    [[nodiscard]] int16_t GetViewKind() const { return viewKind; }
    // 0 for kind 7, 2 for kind 8 (surface views only).
    [[nodiscard]] int32_t GetSurfaceSide() const { return viewKind == kViewSurfaceOutside ? 2 : 0; }
    // Side 0 makes kind 7, side 2 kind 8; any other side changes nothing.
    void SetSurfaceSide(int32_t side);
    // 2 (y) for front and back, 1 (x) for right and left, 3 (z) otherwise.
    [[nodiscard]] int32_t GetDepthAxis() const;
    void SetFlags(int16_t first, int16_t second)
    {
        flag1 = first;
        flag2 = second;
    }
    [[nodiscard]] Fixed GetScale() const { return scale; }
    [[nodiscard]] int16_t GetPixelDepth() const { return pixelDepth; }
    [[nodiscard]] PlanPoint GetOrigin() const { return origin; }
    [[nodiscard]] const PlanRect& GetPixelRect() const { return pixelRect; }
    [[nodiscard]] const PlanRect& GetWorldRect() const { return worldRect; }
    [[nodiscard]] const PlanRect& GetPixelBounds() const { return pixelBounds; }
    // Stores the pixel rectangle widened by 5 on every side (the clip rectangle), the
    // world rectangle (view axes, whole units, top >= bottom), both origins, the scale
    // (16.16 pixels per unit) and depth; computes the pixel bounds (each world edge
    // taken as a 16-bit whole value) and aligns the dot pattern to the origin.
    void SetFrame(const PlanRect& pixels, const PlanRect& world, int32_t originX, int32_t originY,
                  Fixed newScale, int16_t depth);
    // Aligns the single-dot fill pattern to the origin (the last step of SetFrame).
    void AlignDotPattern() const;
    // 1 when `rect` (top >= bottom) meets the world rectangle, touching edges included.
    [[nodiscard]] int32_t IntersectsWorldRect(const PlanRect& rect) const;

    // ---- Mappings (mode 0 world to view, 1 view to world) --------------------------------
    [[nodiscard]] V_Vector3 MapPoint(int32_t mode, const V_Vector3& p) const;
    // The same table for a given kind.
    [[nodiscard]] static V_Vector3 MapPointInKind(int16_t kind, int32_t mode, const V_Vector3& p);
    // The same table on whole units, kinds 1 to 6.
    [[nodiscard]] V_Point16 MapPackedPoint(int32_t mode, const V_Point16& p) const;
    [[nodiscard]] V_Vector3 MapPlanePoint(int32_t mode, Fixed h, Fixed v) const
    {
        return MapPoint(mode, V_Vector3{h, v, 0});
    }
    [[nodiscard]] V_Point2 MapPointToPair(int32_t mode, const V_Vector3& p) const;
    // World point (16.16) to (h × s, −v × s, −d × s) whole pixels.
    [[nodiscard]] V_Vector3 WorldToPixels(const V_Vector3& world) const;
    [[nodiscard]] PlanPoint WorldToPixelPair(const V_Vector3& world) const;
    // (h, v) in view axes (16.16) to (h × s, −v × s).
    [[nodiscard]] PlanPoint ScaleToPixels(Fixed h, Fixed v) const;
    // Each value × s through gFixedMul, rounded half up, no sign change.
    [[nodiscard]] V_Vector3 ScaleTripleToPixels(const V_Vector3& values) const;
    // Rotation triples (a1 about y, a2 about x, a3 about z) between world and view order.
    [[nodiscard]] V_Vector3 MapRotation(int32_t mode, const V_Vector3& angles) const;
    // A triple holding w on the rotation component about the line of sight.
    [[nodiscard]] V_Vector3 DepthVector(Fixed w) const;
    // The turn about the line of sight: mode 1 signed, mode 0 unsigned.
    [[nodiscard]] Fixed ViewAxisAngle(const V_Vector3& angles, int32_t mode) const;
    // ViewAxisAngle (mode 1) in whole degrees 0..359; an exact half rounds down.
    [[nodiscard]] int32_t ViewAngleDegrees(const V_Vector3& angles) const;
    // Surface views only: the value negated in kind 7.
    [[nodiscard]] Fixed MapDepthValue(Fixed value) const;
    [[nodiscard]] V_Point2 MapDepth(Fixed value, Fixed second) const;
    // Which face (1, 2 the ends, 3..6 the sides) of a shape along `shapeAxis` the view
    // looks at; 0 for an axis outside 1..3.
    [[nodiscard]] int32_t FaceForAxis(int32_t shapeAxis) const;
    // Facing code (kFacing...) of a normal; 0 in kinds 7 and 8.
    [[nodiscard]] int32_t ClassifyNormal(const V_Point16& normal) const;
    // Turns a freshly drawn outline (8-byte 16.16 (h, v) points) into shape-local form:
    // centred (on `centre` when useCentre, else on its box), turned by the view kind and
    // stored clockwise (kinds 1 to 6). Returns the centre in world coordinates.
    [[nodiscard]] V_Vector3 NormalizeOutline(V_Array& points, const V_Vector3& centre, int32_t useCentre) const;

    // Fields in the design's order.
    int32_t index = 0;
    PlanRect pixelRect{};
    PlanRect worldRect{};
    PlanPoint requestedOrigin{};
    PlanRect pixelBounds{};
    PlanPoint origin{};
    Fixed scale = 0;
    int16_t pixelDepth = 0;
    int16_t viewKind = 0;
    int16_t flag1 = 0;
    int16_t flag2 = 0;

protected:
    ~V_PlanView() override = default;
};
