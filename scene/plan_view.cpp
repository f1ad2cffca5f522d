// The plan-view record: frame, kind vocabulary and the mappings between world, view axes
// and pixels.
#include "scene/plan_view.h"

#include <cstdio>

#include "framework/drawing_layer.h"
#include "framework/plane_geometry.h"
#include "framework/v_array.h"

namespace {

// 180 / pi in 16.16 (57.2957763671875); the degree conversion rounds from this value.
constexpr Fixed kDegreesPerRadian = 3754936;

// Neg16 widens before negating, so the minus sign works on a 32-bit value; -32768 then narrows
// back to -32768, because +32768 has no 16-bit form.
constexpr Fixed Neg(Fixed a) { return FixedNeg(a); }
constexpr int16_t Neg16(int16_t a) { return static_cast<int16_t>(-static_cast<int32_t>(a)); }

// A whole 16-bit world value as 16.16.
constexpr Fixed Whole(int32_t n) { return IntToFixed(static_cast<int16_t>(n)); }

}  // namespace

// The returned strings are static, so callers may keep the pointer and must not free it. An
// unknown kind yields an empty string, not null, which lets PlanViewTitle format it without a
// check.
const char* PlanViewKindName(int32_t kind)
{
    static const char* const kNames[] = {"Top", "Bottom", "Front", "Back", "Right", "Left"};
    if (kind >= kViewTop && kind <= kViewLeft)
        return kNames[kind - 1];
    if (kind == kViewSurfaceInside || kind == kViewSurfaceOutside)
        return "Surface";
    return "";
}

void PlanViewTitle(int32_t kind, char* out, int32_t size)
{
    // A negative size would become a huge size_t in the snprintf calls below, and a size of 0
    // leaves no room even for the terminating zero, so in both cases the buffer is left untouched.
    if (size <= 0)
        return;
    if (kind == kViewSurfaceInside || kind == kViewSurfaceOutside)
        std::snprintf(out, static_cast<size_t>(size), "%s:%s", PlanViewKindName(kind),
                      kind == kViewSurfaceInside ? "Inside" : "Outside");
    else
        std::snprintf(out, static_cast<size_t>(size), "%s %s", PlanViewKindName(kind), "View");
}

V_Vector3 ShortPointToFixed(const V_Point16& p)
{
    return V_Vector3{IntToFixed(p.x), IntToFixed(p.y), IntToFixed(p.z)};
}

V_Point16 FixedPointToShort(const V_Vector3& p)
{
    return V_Point16{static_cast<int16_t>(FixedRound(p.x)), static_cast<int16_t>(FixedRound(p.y)),
                     static_cast<int16_t>(FixedRound(p.z))};
}

void V_PlanView::Init()
{
    flag1 = 1;
    flag2 = 1;
}

// Nothing cached here is recomputed: pixelBounds comes from worldRect, which is already in view
// axes. Since a new kind gives those axes another meaning, the caller has to supply a matching
// world rectangle through SetFrame.
void V_PlanView::SetViewKind(int16_t kind)
{
    if (viewKind != kind)
        viewKind = kind;
}

void V_PlanView::SetSurfaceSide(int32_t side)
{
    if (side == 0)
        SetViewKind(kViewSurfaceInside);
    else if (side == 2)
        SetViewKind(kViewSurfaceOutside);
}

int32_t V_PlanView::GetDepthAxis() const
{
    switch (viewKind) {
    case kViewFront:
    case kViewBack:
        return 2;
    case kViewRight:
    case kViewLeft:
        return 1;
    default:
        return 3;
    }
}

void V_PlanView::SetFrame(const PlanRect& pixels, const PlanRect& world, int32_t originX, int32_t originY,
                          Fixed newScale, int16_t depth)
{
    // Only the clip rectangle is widened: pixels (0, 0, 100, 80) are stored as (-5, -5, 105, 85),
    // while the world rectangle and pixelBounds keep their exact edges.
    pixelRect = PlanRect{pixels.left - 5, pixels.top - 5, pixels.right + 5, pixels.bottom + 5};
    worldRect = world;
    requestedOrigin = PlanPoint{originX, originY};
    origin = requestedOrigin;
    scale = newScale;
    pixelDepth = depth;
    // The scale must already be stored, as these four products read the member. Vertical edges are
    // negated because v grows upward and pixels grow downward: at scale 2.0 a world top of 10
    // gives -20 and a bottom of -10 gives 20, so top is the smaller value in pixelBounds.
    pixelBounds.left = FixedMulHigh(Whole(world.left), scale);
    pixelBounds.top = FixedMulHigh(Neg(Whole(world.top)), scale);
    pixelBounds.right = FixedMulHigh(Whole(world.right), scale);
    pixelBounds.bottom = FixedMulHigh(Neg(Whole(world.bottom)), scale);
    AlignDotPattern();
}

void V_PlanView::AlignDotPattern() const { MakeDotPattern(origin.x, origin.y); }

int32_t V_PlanView::IntersectsWorldRect(const PlanRect& rect) const
{
    // The strict comparisons are what let touching edges count: a world top of 10 and a rect
    // bottom of 10 still meet. Both rectangles must be in view axes with top the larger value; a
    // rectangle with top as the smaller value would be rejected wrongly.
    if (worldRect.bottom > rect.top || worldRect.top < rect.bottom || worldRect.right < rect.left ||
        worldRect.left > rect.right)
        return 0;
    return 1;
}

V_Vector3 V_PlanView::MapPoint(int32_t mode, const V_Vector3& p) const { return MapPointInKind(viewKind, mode, p); }

V_Vector3 V_PlanView::MapPointInKind(int16_t kind, int32_t mode, const V_Vector3& p)
{
    const Fixed a = p.x;
    const Fixed b = p.y;
    const Fixed c = p.z;
    // In kinds 1 to 6 this table and the one below are exact inverses, so a change to a row here
    // needs the matching change there. Front takes world (2, 3, 5) to view (2, 5, -3), and the
    // second table returns (2, 3, 5). Kind 7 writes 0 for the third value in both directions, so
    // depth does not survive it. Top and kind 8 use the default row and pass through unchanged.
    if (mode == kMapWorldToView) {
        switch (kind) {
        case kViewBottom: return {Neg(a), b, Neg(c)};
        case kViewFront: return {a, c, Neg(b)};
        case kViewBack: return {Neg(a), c, b};
        case kViewRight: return {b, c, a};
        case kViewLeft: return {Neg(b), c, Neg(a)};
        case kViewSurfaceInside: return {Neg(a), b, 0};
        default: return {a, b, c};
        }
    }
    switch (kind) {
    case kViewBottom: return {Neg(a), b, Neg(c)};
    case kViewFront: return {a, Neg(c), b};
    case kViewBack: return {Neg(a), c, b};
    case kViewRight: return {c, a, b};
    case kViewLeft: return {Neg(c), Neg(a), b};
    case kViewSurfaceInside: return {Neg(a), b, 0};
    default: return {a, b, c};
    }
}

// Repeats the rows of MapPointInKind for 16-bit values, so the two must be kept in step. Kind 7
// has no row here and falls to the default, which returns the point without mirroring h.
V_Point16 V_PlanView::MapPackedPoint(int32_t mode, const V_Point16& p) const
{
    const int16_t a = p.x;
    const int16_t b = p.y;
    const int16_t c = p.z;
    if (mode == kMapWorldToView) {
        switch (viewKind) {
        case kViewBottom: return {Neg16(a), b, Neg16(c)};
        case kViewFront: return {a, c, Neg16(b)};
        case kViewBack: return {Neg16(a), c, b};
        case kViewRight: return {b, c, a};
        case kViewLeft: return {Neg16(b), c, Neg16(a)};
        default: return {a, b, c};
        }
    }
    switch (viewKind) {
    case kViewBottom: return {Neg16(a), b, Neg16(c)};
    case kViewFront: return {a, Neg16(c), b};
    case kViewBack: return {Neg16(a), c, b};
    case kViewRight: return {c, a, b};
    case kViewLeft: return {Neg16(c), Neg16(a), b};
    default: return {a, b, c};
    }
}

V_Point2 V_PlanView::MapPointToPair(int32_t mode, const V_Vector3& p) const
{
    const V_Vector3 m = MapPoint(mode, p);
    return V_Point2{m.x, m.y};
}

// The result is relative to the unshifted pixel space, so a scroll does not change it; callers
// subtract the origin for window pixels. In a top view at scale 4.0, world (3, 2, 1) becomes (12,
// -8, -4).
V_Vector3 V_PlanView::WorldToPixels(const V_Vector3& world) const
{
    const V_Vector3 m = MapPoint(kMapWorldToView, world);
    return V_Vector3{FixedMulHigh(m.x, scale), FixedMulHigh(Neg(m.y), scale), FixedMulHigh(Neg(m.z), scale)};
}

PlanPoint V_PlanView::WorldToPixelPair(const V_Vector3& world) const
{
    const V_Vector3 m = MapPoint(kMapWorldToView, world);
    return PlanPoint{FixedMulHigh(m.x, scale), FixedMulHigh(Neg(m.y), scale)};
}

// The inputs are already in view axes, so the view kind plays no part here, unlike in
// WorldToPixelPair.
PlanPoint V_PlanView::ScaleToPixels(Fixed h, Fixed v) const
{
    return PlanPoint{FixedMulHigh(h, scale), FixedMulHigh(Neg(v), scale)};
}

V_Vector3 V_PlanView::ScaleTripleToPixels(const V_Vector3& values) const
{
    // Rounding differs from the other pixel mappings: a product of -2.5 becomes -2 here but -3
    // through FixedMulHigh, so results of the two can be a pixel apart.
    return V_Vector3{FixedRound(gFixedMul(values.x, scale)), FixedRound(gFixedMul(values.y, scale)),
                     FixedRound(gFixedMul(values.z, scale))};
}

V_Vector3 V_PlanView::MapRotation(int32_t mode, const V_Vector3& angles) const
{
    const Fixed a1 = angles.x;
    const Fixed a2 = angles.y;
    const Fixed a3 = angles.z;
    // View order puts the turn about the line of sight last, with the same sign that ViewAxisAngle
    // gives in mode 1. Front takes (10, 20, 30) to (30, 20, -10), and the table below restores it.
    // Surface kinds have no row and yield zeros in both directions.
    if (mode == kMapWorldToView) {
        switch (viewKind) {
        case kViewTop: return {a1, a2, a3};
        case kViewBottom: return {a1, a2, Neg(a3)};
        case kViewFront: return {a3, a2, Neg(a1)};
        case kViewBack: return {a3, a2, a1};
        case kViewRight: return {a3, a1, a2};
        case kViewLeft: return {a3, a1, Neg(a2)};
        default: return {0, 0, 0};
        }
    }
    switch (viewKind) {
    case kViewTop: return {a1, a2, a3};
    case kViewBottom: return {a1, a2, Neg(a3)};
    case kViewFront: return {Neg(a3), a2, a1};
    case kViewBack: return {a3, a2, a1};
    case kViewRight: return {a2, a3, a1};
    case kViewLeft: return {a2, Neg(a3), a1};
    default: return {0, 0, 0};
    }
}

// Undoes ViewAxisAngle in mode 1: passing this triple back to it returns w for each kind. The
// signs in the two switches therefore have to change together.
V_Vector3 V_PlanView::DepthVector(Fixed w) const
{
    switch (viewKind) {
    case kViewBottom:
    case kViewSurfaceInside: return {0, 0, Neg(w)};
    case kViewFront: return {Neg(w), 0, 0};
    case kViewBack: return {w, 0, 0};
    case kViewRight: return {0, w, 0};
    case kViewLeft: return {0, Neg(w), 0};
    default: return {0, 0, w};
    }
}

Fixed V_PlanView::ViewAxisAngle(const V_Vector3& angles, int32_t mode) const
{
    const Fixed a1 = angles.x;
    const Fixed a2 = angles.y;
    const Fixed a3 = angles.z;
    if (mode == 1) {
        switch (viewKind) {
        case kViewBottom:
        case kViewSurfaceInside: return Neg(a3);
        case kViewFront: return Neg(a1);
        case kViewBack: return a1;
        case kViewRight: return a2;
        case kViewLeft: return Neg(a2);
        default: return a3;
        }
    }
    // Other modes drop the sign that depends on the viewing side, so Top and Bottom agree, as do
    // Front with Back and Right with Left. Kind 7 is the exception and stays negated.
    switch (viewKind) {
    case kViewFront:
    case kViewBack: return a1;
    case kViewRight:
    case kViewLeft: return a2;
    case kViewSurfaceInside: return Neg(a3);
    default: return a3;
    }
}

int32_t V_PlanView::ViewAngleDegrees(const V_Vector3& angles) const
{
    const Fixed product = gFixedMul(ViewAxisAngle(angles, 1), kDegreesPerRadian);
    // The shift rounds toward minus infinity, so the low 16 bits are a positive fraction even for
    // negative angles. For -30.25 degrees it gives -31 with fraction 0.75, which the next step
    // raises to -30 and the wrap turns into 330.
    int32_t degrees = static_cast<int16_t>(product >> 16);
    // Exactly one half rounds down here, unlike FixedRound.
    if ((product & 0xFFFF) > 0x8000)
        ++degrees;
    while (degrees < 0)
        degrees += 360;
    // Needed after rounding as well as for large turns: 359.7 degrees rounds to 360 and has to
    // come out as 0.
    while (degrees >= 360)
        degrees -= 360;
    return degrees;
}

Fixed V_PlanView::MapDepthValue(Fixed value) const
{
    return viewKind == kViewSurfaceInside ? Neg(value) : value;
}

V_Point2 V_PlanView::MapDepth(Fixed value, Fixed second) const
{
    return V_Point2{MapDepthValue(value), second};
}

int32_t V_PlanView::FaceForAxis(int32_t shapeAxis) const
{
    static constexpr int8_t kAxisX[6] = {4, 3, 6, 5, 1, 2};
    static constexpr int8_t kAxisY[6] = {4, 3, 2, 1, 6, 5};
    // A shape along z shows the face whose number equals the view kind, so this returns before the
    // range check and gives 7 or 8 in surface views.
    if (shapeAxis == 3)
        return viewKind;
    // Besides rejecting other axes, this keeps viewKind - 1 within the six table entries. For
    // example, a shape along x seen from the right (kind 5) reads entry 4 of kAxisX and shows end
    // face 1.
    if ((shapeAxis != 1 && shapeAxis != 2) || viewKind < kViewTop || viewKind > kViewLeft)
        return 0;
    return (shapeAxis == 1 ? kAxisX : kAxisY)[viewKind - 1];
}

int32_t V_PlanView::ClassifyNormal(const V_Point16& normal) const
{
    int32_t along = 0;
    int32_t facingSign = 1;
    int32_t other1 = 0;
    int32_t other2 = 0;
    // Picks the normal's component along the line of sight and the sign it has when pointing at
    // the viewer. The signs agree with the d axis of MapPointInKind: Front looks from negative y,
    // so its sign is -1.
    switch (viewKind) {
    case kViewTop:
    case kViewBottom:
        along = normal.z;
        other1 = normal.x;
        other2 = normal.y;
        facingSign = viewKind == kViewTop ? 1 : -1;
        break;
    case kViewFront:
    case kViewBack:
        along = normal.y;
        other1 = normal.x;
        other2 = normal.z;
        facingSign = viewKind == kViewBack ? 1 : -1;
        break;
    case kViewRight:
    case kViewLeft:
        along = normal.x;
        other1 = normal.y;
        other2 = normal.z;
        facingSign = viewKind == kViewRight ? 1 : -1;
        break;
    default:
        return 0;
    }
    // Edge-on has a tolerance of 5 units of the normal and is returned alone, without the square
    // or oblique bit.
    if (along >= -5 && along <= 5)
        return kFacingEdgeOn;
    // In a front view, normal (0, -100, 0) gives 1 + 4 = 5, and (0, 100, 0) gives 4, square but
    // facing away. The side components have no tolerance, so a single unit in either makes the
    // face oblique.
    int32_t code = (along > 0) == (facingSign > 0) ? kFacingFront : 0;
    code += (other1 != 0 || other2 != 0) ? kFacingOblique : kFacingSquare;
    return code;
}

// Rewrites the points in place, so the array must hold Point2 elements. When useCentre is set,
// `centre` is taken in view axes, like the points, although the result is in world coordinates.
V_Vector3 V_PlanView::NormalizeOutline(V_Array& points, const V_Vector3& centre, int32_t useCentre) const
{
    const int32_t n = points.Count();
    auto* p = static_cast<Point2*>(points.Data());
    V_Vector3 c = centre;
    if (useCentre == 0) {
        Fixed minH = gFixedMaxCoord;
        Fixed minV = gFixedMaxCoord;
        Fixed maxH = gFixedMinCoord;
        Fixed maxV = gFixedMinCoord;
        for (int32_t i = 0; i < n; ++i) {
            if (p[i].x <= minH) minH = p[i].x;
            if (p[i].x >= maxH) maxH = p[i].x;
            if (p[i].y <= minV) minV = p[i].y;
            if (p[i].y >= maxV) maxV = p[i].y;
        }
        // Halving each bound first keeps the sum inside 16.16 for any pair of bounds.
        const Fixed two = 2 * gFixedOne;
        // Bounds of -20 and 60 give -10 + 30 = 20. The depth is set to 0 because the points carry
        // none.
        c = V_Vector3{gFixedDiv(minH, two) + gFixedDiv(maxH, two), gFixedDiv(minV, two) + gFixedDiv(maxV, two), 0};
    }
    // Centring comes before the turn because c is in the axes the points were drawn in. In a front
    // view, point (30, 10) with centre (20, 5) becomes (10, 5) and is stored swapped as (5, 10).
    for (int32_t i = 0; i < n; ++i) {
        const Fixed h = p[i].x - c.x;
        const Fixed v = p[i].y - c.y;
        switch (viewKind) {
        case kViewBottom:
        case kViewLeft:
        case kViewSurfaceInside: p[i] = Point2{Neg(h), v}; break;
        case kViewFront: p[i] = Point2{v, h}; break;
        case kViewBack: p[i] = Point2{v, Neg(h)}; break;
        default: p[i] = Point2{h, v}; break;
        }
    }
    // This has to follow the loop, since mirroring h or swapping h and v flips the winding.
    // Reversing also renumbers the points, so indices taken before the call may no longer match.
    // Surface kinds keep the order in which they were drawn.
    if (viewKind != kViewSurfaceInside && viewKind != kViewSurfaceOutside && PolygonWinding(points) == 0)
        points.Reverse();
    // With a centre computed from the box, the world coordinate along the line of sight comes back
    // as 0, so a caller that needs a depth has to set it.
    return MapPoint(kMapViewToWorld, c);
}
