// Plan-view drawing of garden objects, their features and the rubber-band feedback, from
// the outlines the objects cache per view.
#include "views/plan_drawing.h"

#include <cmath>
#include <vector>

#include "framework/drawing_layer.h"
#include "framework/plane_geometry.h"
#include "raster/clip_region.h"
#include "raster/pipeline_lists.h"
#include "scene/convex.h"
#include "scene/garden_object.h"
#include "scene/garden_surface.h"
#include "scene/scene_services.h"
#include "scene/surface.h"
#include "scene/transform.h"
#include "views/plan_clip.h"

namespace {

// Draws garden objects in plan views from their cached outlines, along with their features,
// selection marks and drag feedback. Object drawing walks the tree, drops what misses the view,
// projects stale outlines and sends clipped face edges to the default clip region. Feedback takes
// another route: the hit part and outline style choose a function that works out the moved corners
// in window pixels and traces them with a PlanPen. Pen mode, pattern, size and colours are shared
// drawing state, so they are set before the drawing they govern, and several functions put them
// back afterwards.
class LayerPen final : public PlanPen {
public:
    void MoveTo(int32_t x, int32_t y) override { MovePenTo(x, y); }
    void LineTo(int32_t x, int32_t y) override { DrawLineTo(x, y); }
};

constexpr RGB48 kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGB48 kBlack{0, 0, 0};

plat::Rect ToRect(const PlanRect& r) { return plat::Rect{r.left, r.top, r.right, r.bottom}; }

// Callers pass neighbours such as i - 1 and i + 3 without wrapping them, so any wrapping round the
// outline has to come from CornerInWindow.
Point2 Corner(const V_PlanOutline& outline, int32_t i)
{
    const PlanPoint p = outline.CornerInWindow(i);
    return Point2{p.x, p.y};
}

Point2 Minus(Point2 a, Point2 d) { return Point2{a.x - d.x, a.y - d.y}; }

// The closed outline of its corners, starting at the last, each through `map`.
template <class Map>
void DrawClosed(const V_PlanOutline& outline, PlanPen& pen, Map map)
{
    const int32_t n = outline.IndexCount();
    // An empty outline has no last corner, and the next step would ask for corner -1.
    if (n == 0)
        return;
    const Point2 last = map(Corner(outline, n - 1));
    pen.MoveTo(last.x, last.y);
    for (int32_t i = 0; i < n; ++i) {
        const Point2 p = map(Corner(outline, i));
        pen.LineTo(p.x, p.y);
    }
}

// The line is left open; a caller that wants a closed figure repeats the first point at the end,
// as DrawCorners does with c[0].
void Polyline(PlanPen& pen, std::initializer_list<Point2> points)
{
    bool first = true;
    for (const Point2& p : points) {
        if (first)
            pen.MoveTo(p.x, p.y);
        else
            pen.LineTo(p.x, p.y);
        first = false;
    }
}

void DrawCorners(PlanPen& pen, const std::array<Point2, 4>& c)
{
    Polyline(pen, {c[0], c[1], c[2], c[3], c[0]});
}

void DrawPolygonPoints(PlanPen& pen, const V_Array* points)
{
    // The empty case must leave here, since the pen starts from element n - 1.
    if (points == nullptr || points->Count() == 0)
        return;
    const auto* p = static_cast<const Point2*>(points->Data());
    const int32_t n = points->Count();
    pen.MoveTo(p[n - 1].x, p[n - 1].y);
    for (int32_t i = 0; i < n; ++i)
        pen.LineTo(p[i].x, p[i].y);
}

// The regular polygon of the round drags around the outline's centre.
void DrawRoundPolygon(const V_PlanOutline& outline, int32_t radius, int32_t startDegrees, PlanPen& pen)
{
    // The centre is stored with the view's origin still in it, so taking the origin off gives
    // window pixels. Without a view the origin counts as zero.
    const PlanPoint origin = outline.planView != nullptr ? outline.planView->GetOrigin() : PlanPoint{};
    const int32_t cx = outline.centre.x - origin.x, cy = outline.centre.y - origin.y;
    V_Array* points = MakePolygonPoints(outline.IndexCount(), cx, cy, radius, startDegrees);
    DrawPolygonPoints(pen, points);
    // The list was made for this one drawing and is released here once the pen has traced it.
    if (points != nullptr)
        points->Destroy();
}

int32_t Distance(int32_t dx, int32_t dy)
{
    // The squares are summed in 64 bits and then capped, because IntSqrt takes 32. For dx 40000
    // and dy 30000 the sum 2500000000 is capped at 2147483647, so the result is about 46340
    // instead of 50000.
    const int64_t squared = int64_t{dx} * dx + int64_t{dy} * dy;
    return IntSqrt(static_cast<int32_t>(std::min<int64_t>(squared, INT32_MAX)));
}

// These are the outline's points, not its corners in order, and they still include the view's
// origin. Polygon indexes refer to this list, and the clip takes the origin off later.
std::vector<Point2> OutlinePoints(const V_PlanOutline& outline)
{
    std::vector<Point2> points;
    for (int32_t i = 0; i < outline.PointCount(); ++i) {
        const PlanPoint p = outline.PointAt(i);
        points.push_back(Point2{p.x, p.y});
    }
    return points;
}

// The polygon's corners from the outline's point list, clipped to the view: window
// pixels with y negated, as the pipeline's drawing entries take them.
std::vector<Point2> ClippedCorners(const V_PlanOutline& outline, std::span<const int16_t> indexes)
{
    const V_PlanView* view = outline.planView;
    if (view == nullptr)
        return {};
    const std::vector<Point2> points = OutlinePoints(outline);
    return ClipIndexedToView(points, indexes, ToRect(view->GetPixelRect()), view->GetOrigin().x, view->GetOrigin().y);
}

std::vector<int16_t> PolygonIndexes(const V_PiecePolygon& polygon)
{
    std::vector<int16_t> indexes;
    // The clipper takes signed 16-bit indexes, so a polygon index has to stay at or below 32767 to
    // survive the cast.
    for (int32_t k = 0; k < polygon.IndexCount(); ++k)
        indexes.push_back(static_cast<int16_t>(polygon.Indexes()[k]));
    return indexes;
}

void OutlineFace(const V_PlanOutline& outline, const V_PiecePolygon& polygon, const PlanDrawInfo& info)
{
    if (gDefaultClipRegion == nullptr)
        return;
    const std::vector<Point2> corners = ClippedCorners(outline, PolygonIndexes(polygon));
    // One corner or none makes no edge. Two are still drawn, as the line that is left of a face.
    if (corners.size() < 2)
        return;
    // A locked object's edges come out in the pipeline's mid grey.
    const int32_t pattern = info.unlocked != 0 ? 0 : kPatternHalf;
    (void)gDefaultClipRegion->DrawPolygonWinding(corners, 4, 0, pattern, pattern, &kWhite, &info.colour, 1, nullptr);
}

// The outline is looked up by the view's index, and callers take a null result to mean there is
// nothing to draw in that view.
V_PlanOutline* OutlineOf(const V_GardenObject& object, const V_PlanView& view)
{
    return object.GetPlanOutline(view.GetIndex());
}

// The test is on the high byte alone: 0xFF03 passes, 0x01FF does not. Such an object can still
// have children that draw.
bool DrawsNothingOfItsOwn(const V_GardenObject& object) { return (object.kind & 0xFF00) == 0xFF00; }

// Whether the object's own box in the view's axes, a unit wider on every side, misses `cull`:
// read from the object itself, where its outline's box would take a few more reads. An empty
// box, or a surface view, is left to the outline's test.
bool BoxMisses(const V_GardenObject& object, const V_PlanView& view, const PlanRect& cull)
{
    const V_Box16& b = object.worldBox;
    // A minimum above its maximum on any axis marks an empty box, whose mapped corners would say
    // nothing about where the object is.
    if (b.min[0] > b.max[0] || b.min[1] > b.max[1] || b.min[2] > b.max[2] || view.GetViewKind() < kViewTop ||
        view.GetViewKind() > kViewLeft)
        return false;
    const V_Point16 a = view.MapPackedPoint(kMapWorldToView, V_Point16{b.min[0], b.min[1], b.min[2]});
    const V_Point16 c = view.MapPackedPoint(kMapWorldToView, V_Point16{b.max[0], b.max[1], b.max[2]});
    // Mapping can flip an axis, so the two corners are sorted again before the unit margin is
    // added. Widening to 32 bits first keeps -32768 - 1 from wrapping.
    const int32_t left = std::min<int32_t>(a.x, c.x) - 1, right = std::max<int32_t>(a.x, c.x) + 1;
    const int32_t bottom = std::min<int32_t>(a.y, c.y) - 1, top = std::max<int32_t>(a.y, c.y) + 1;
    // Here y grows upwards, so top is the larger value. The comparisons are strict: a widened box
    // that just touches the cull edge is kept.
    return right < cull.left || left > cull.right || top < cull.bottom || bottom > cull.top;
}

}  // namespace

PlanPen& DrawingLayerPen()
{
    // The pen has no data of its own, so callers can share one instance, and the reference stays
    // valid until the program ends.
    static LayerPen pen;
    return pen;
}

// ---- Outlines -----------------------------------------------------------------------------------

void Draw(V_PlanOutline& outline, PlanDrawInfo& info)
{
    const V_PlanView* view = outline.planView;
    if (view == nullptr || view->IntersectsWorldRect(outline.worldBox) == 0)
        return;
    // Projection comes before the layer test, so an object on a hidden layer still has its stale
    // outline projected even though nothing is drawn.
    if (outline.updateState != 0)
        outline.Project(info);
    if ((LayerFlags(static_cast<const V_Layer*>(info.layer)) & kLayerHidden) != 0)
        return;
    SetPenMode(kPenModeNormal);
    DrawFaceEdges(outline, info.piece, view->GetOrigin().x, view->GetOrigin().y, info);
}

// The two origin arguments go unused, because the clip reads the origin from the outline's view.
// Front faces are outlined one by one, and the features on a face follow straight after its own
// edges, so they land on top of them.
void DrawFaceEdges(V_PlanOutline& outline, const V_Piece* piece, int32_t, int32_t, PlanDrawInfo& info)
{
    if (piece == nullptr || outline.planView == nullptr)
        return;
    const V_PlanView& view = *outline.planView;
    const bool showFeatures = (LayerFlags(static_cast<const V_Layer*>(info.layer)) & kLayerFeatures) != 0;
    bool anyFacing = false;
    for (int32_t p = 0; p < piece->PolygonCount(); ++p) {
        const V_PiecePolygon* polygon = piece->Polygon(p);
        const V_Direction16 n = polygon->worldNormal;
        const int32_t facing = view.ClassifyNormal(V_Point16{n.x, n.y, n.z});
        if ((facing & kFacingFront) != 0) {
            anyFacing = true;
            OutlineFace(outline, *polygon, info);
        }
        const V_Surface* surface = polygon->surface;
        // An edge-on face shows its features although its own edges are not drawn in this pass. A
        // face turned away shows neither.
        if (showFeatures && (facing & (kFacingFront | kFacingEdgeOn)) != 0 && surface != nullptr &&
            (surface->flags & kSurfaceAnyFeatureList) != 0) {
            // DrawPlanOutline passes this on as the symbol's thinPen, which leaves out the line
            // features and widens the pen of the default symbol.
            info.edgeOn = static_cast<int16_t>(facing & kFacingEdgeOn);
            for (int32_t side = 0; side < 3; ++side)
                for (int32_t k = 0; k < surface->FeatureCount(side); ++k)
                    if (auto* feature = dynamic_cast<V_GardenFeature*>(surface->FeatureAt(side, k)); feature != nullptr)
                        DrawPlanOutline(*feature, info);
        }
    }
    // With no front face, for example in a flat piece seen edge on, the object would vanish from
    // the plan, so its faces are all outlined instead.
    if (!anyFacing)
        for (int32_t p = 0; p < piece->PolygonCount(); ++p)
            OutlineFace(outline, *piece->Polygon(p), info);
}

void DrawSelection(V_PlanOutline& outline, const PlanDrawInfo& info)
{
    if (outline.planView == nullptr)
        return;
    // The indexes and corners read below come from the projection, so a stale outline has to be
    // brought up to date first.
    if (outline.updateState != 0)
        outline.Project(info);
    const V_PlanView& view = *outline.planView;
    std::vector<int16_t> indexes;
    for (int32_t i = 0; i < outline.IndexCount(); ++i)
        indexes.push_back(static_cast<int16_t>(outline.IndexAt(i)));
    // The clipped copy serves only the dotted outline at the end. The handles use the unclipped
    // corners, so no handle appears where the view's edge cuts a side.
    const std::vector<Point2> clipped = ClippedCorners(outline, indexes);
    SelectPattern(outline.shapeMode == kOutlineModeBox ? kPatternHalf : kPatternSolid);
    SetPenMode(kPenModeInvert);
    SetForeColor(kBlack);
    SetBackColor(kWhite);
    const PlanRect& r = view.GetPixelRect();
    for (int32_t i = 0; i < outline.IndexCount(); ++i) {
        const Point2 c = Corner(outline, i);
        // The corner itself is tested, not its handle, so a corner right on the view's edge keeps
        // a handle that reaches two pixels past it.
        if (c.x < r.left || c.x > r.right || c.y < r.top || c.y > r.bottom)
            continue;
        // The box measures five each way: a corner at 10, 20 gives 8, 18 to 13, 23.
        const plat::Rect handle{c.x - 2, c.y - 2, c.x + 3, c.y + 3};
        // Profile outlines get hollow handles, the other modes filled ones.
        if (outline.shapeMode == kOutlineModeProfile)
            FrameRectangle(handle);
        else
            PaintRectangle(handle);
    }
    SelectPattern(kPatternDot);
    // Clipping can leave fewer than three corners, which enclose no area, and then only the
    // handles are shown.
    if (gDefaultClipRegion != nullptr && clipped.size() >= 3)
        (void)gDefaultClipRegion->DrawPolygonWinding(clipped, 8, 0, kPatternDot, 0, nullptr, nullptr, 1, nullptr);
    // Pattern and mode go back to their usual values for whatever draws next. The black and white
    // colours set above stay in force.
    SelectPattern(kPatternSolid);
    SetPenMode(kPenModeNormal);
}

// Handles are hollow here whatever the shape mode. The outline is read as it stands, with no
// projection, so it has to be current before the call.
void DrawPointHandles(const V_PlanOutline& outline)
{
    if (outline.planView == nullptr)
        return;
    SetPenMode(kPenModeInvert);
    SelectPattern(kPatternSolid);
    const PlanRect& r = outline.planView->GetPixelRect();
    for (int32_t i = 0; i < outline.IndexCount(); ++i) {
        const Point2 c = Corner(outline, i);
        if (c.x - 2 >= r.left && c.x - 2 <= r.right && c.y >= r.top && c.y <= r.bottom)
            FrameRectangle(plat::Rect{c.x - 2, c.y - 2, c.x + 3, c.y + 3});
    }
    SelectPattern(kPatternSolid);
    SetPenMode(kPenModeNormal);
}

// ---- Feedback -----------------------------------------------------------------------------------

void DrawTranslated(const V_PlanOutline& outline, int32_t dx, int32_t dy, PlanPen& pen)
{
    // The offset is anchor minus current, so subtracting it moves the outline along with the
    // pointer: anchor 10 and current 15 give dx -5, and a corner at 100 is drawn at 105.
    DrawClosed(outline, pen, [&](Point2 p) { return Point2{p.x - dx, p.y - dy}; });
}

void DrawRotated(const V_PlanOutline& outline, int32_t cx, int32_t cy, int32_t degrees, PlanPen& pen)
{
    int32_t s = 0, c = 0;
    // Taking the angle from 360 turns the outline anticlockwise on a screen whose y grows
    // downwards.
    SinCosDegrees(360 - degrees, s, c);
    DrawClosed(outline, pen, [&](Point2 p) {
        const int32_t u = p.x - cx, w = p.y - cy;
        // Sine and cosine are scaled by 128, and adding 64 before the shift rounds to the nearest
        // pixel. At 90 degrees s is -128 and c is 0, so a corner 10 to the right of the centre
        // gets a y offset of (-1280 + 64) >> 7 = -10, straight above it.
        return Point2{((u * c - w * s + 64) >> 7) + cx, ((w * c + u * s + 64) >> 7) + cy};
    });
}

void DrawScaled(const V_PlanOutline& outline, int32_t cx, int32_t cy, Fixed sx, Fixed sy, PlanPen& pen)
{
    // A zero factor counts as one, so an axis without a scale keeps its size instead of collapsing
    // onto the centre.
    const Fixed fx = sx != 0 ? sx : gFixedOne;
    const Fixed fy = sy != 0 ? sy : gFixedOne;
    DrawClosed(outline, pen, [&](Point2 p) {
        // The offset from the centre is cut to 16 bits for the multiply, so corners must lie
        // within 32767 pixels of it. Rounding is left until after scaling.
        const Fixed x = FixedMulShort(fx, static_cast<int16_t>(p.x - cx), 0);
        const Fixed y = FixedMulShort(fy, static_cast<int16_t>(p.y - cy), 0);
        return Point2{FixedRound(x) + cx, FixedRound(y) + cy};
    });
}

int32_t DrawPointEdges(const V_PlanOutline& outline, int32_t x, int32_t y, int32_t i, int32_t flag, PlanPen& pen)
{
    const auto P = [&](int32_t k) { return Corner(outline, k); };
    const Point2 q{x, y};
    // Flag zero draws the two existing edges that meet at corner i and ignores the pointer.
    // Otherwise the pointer is tried as a new corner between i and i + 1.
    if (flag == 0) {
        Polyline(pen, {P(i - 1), P(i), P(i + 1)});
        return 1;
    }
    if (OrientationsAgree(P(i - 1), P(i), P(i + 2), P(i + 1), q) == 1) {
        Polyline(pen, {P(i), q, P(i + 1)});
        return 1;
    }
    // The new point was refused: the edge is drawn unbroken, and the 0 tells the caller so.
    Polyline(pen, {P(i), P(i + 1)});
    return 0;
}

int32_t DrawVertexDrag(const V_PlanOutline& outline, int32_t x, int32_t y, int32_t, int32_t i, PlanPen& pen)
{
    const auto P = [&](int32_t k) { return Corner(outline, k); };
    const Point2 q{x, y};
    int32_t ok = 1;
    // A triangle skips the test: with three corners, i - 2 and i + 1 are the same one, so there
    // are not two separate neighbours on each side to compare.
    if (outline.IndexCount() > 3)
        ok = OrientationsAgree(P(i - 2), P(i - 1), P(i + 2), P(i + 1), q);
    // A refused position leaves the dragged corner out and joins its neighbours directly, so the
    // user sees that the drop would not be taken.
    if (ok != 0)
        Polyline(pen, {P(i - 1), q, P(i + 1)});
    else
        Polyline(pen, {P(i - 1), P(i + 1)});
    return ok;
}

void DrawRectVertexDrag(const V_PlanOutline& outline, int32_t x, int32_t y, Fixed angle, int32_t i, PlanPen& pen)
{
    // Corner i + 2 lies opposite the dragged one in a four-cornered outline and serves as the
    // fixed point. The pointer's distance from corner i is the offset.
    const Point2 a = Corner(outline, i), p = Corner(outline, i + 2);
    std::array<Point2, 4> corners{};
    MakeRotatedRect(corners, p.x, p.y, a.x, a.y, x - a.x, y - a.y, angle, kRotatedRectFree);
    DrawCorners(pen, corners);
}

void DrawRectEdgeDrag(const V_PlanOutline& outline, int32_t x, int32_t y, Fixed angle, int32_t i, PlanPen& pen)
{
    const Point2 a = Corner(outline, i), p = Corner(outline, i + 2);
    // An edge drag resizes in one direction only: edges 0 and 2 leave out the y offset, the other
    // two the x offset.
    const int32_t mode = (i == 0 || i == 2) ? kRotatedRectNoOffsetY : kRotatedRectNoOffsetX;
    std::array<Point2, 4> corners{};
    MakeRotatedRect(corners, p.x, p.y, a.x, a.y, x - a.x, y - a.y, angle, mode);
    DrawCorners(pen, corners);
}

void DrawRoundVertexDrag(const V_PlanOutline& outline, int32_t x, int32_t y, PlanPen& pen)
{
    const PlanPoint origin = outline.planView != nullptr ? outline.planView->GetOrigin() : PlanPoint{};
    const int32_t dx = x - (outline.centre.x - origin.x), dy = y - (outline.centre.y - origin.y);
    // The pointer sets both radius and start angle, so a corner follows it. With dx 3 and dy 4
    // from the centre, the radius is 5.
    DrawRoundPolygon(outline, Distance(dx, dy), AtanDegrees(dx, dy), pen);
}

void DrawRoundEdgeDrag(const V_PlanOutline& outline, int32_t x, int32_t y, PlanPen& pen)
{
    const PlanPoint origin = outline.planView != nullptr ? outline.planView->GetOrigin() : PlanPoint{};
    const int32_t dx = x - (outline.centre.x - origin.x), dy = y - (outline.centre.y - origin.y);
    // The first corner keeps the direction of the outline's first point.
    const PlanPoint first = outline.PointCount() > 0 ? outline.PointAt(0) : outline.centre;
    // Only the radius follows the pointer, so the polygon grows or shrinks without turning. Point
    // and centre both include the view's origin, which cancels in the subtraction.
    DrawRoundPolygon(outline, Distance(dx, dy), AtanDegrees(first.x - outline.centre.x, first.y - outline.centre.y),
                     pen);
}

int32_t DrawEdgeDrag(const V_PlanOutline& outline, int32_t dx, int32_t dy, int32_t, int32_t i, int32_t shapeKind,
                     PlanPen& pen)
{
    // Shape kinds outside this range draw no feedback, yet return 1 so that the drag is not
    // reported as refused.
    if (shapeKind < kShapePrism || shapeKind > kShapeEllipsoid)
        return 1;
    const auto P = [&](int32_t k) { return Corner(outline, k); };
    const Point2 d{dx, dy};
    const Point2 half{dx >> 1, dy >> 1};
    const bool profile = outline.shapeMode == kOutlineModeProfile;
    if (profile && (shapeKind == kShapeDoubleCone || shapeKind == kShapeEllipsoid)) {
        // The dragged corner moves the full distance, its neighbours half of it, and the opposite
        // corner stays, which stretches the profile evenly. A move of 10 pixels shifts the four
        // corners by 10, 5, 5 and 0.
        Polyline(pen, {P(i + 2), Minus(P(i - 1), half), Minus(P(i), d), Minus(P(i + 1), half), P(i + 2)});
        return 1;
    }
    if (profile && (shapeKind == kShapeCone || shapeKind == kShapeDome)) {
        // Corner 2 is the tip: it moves alone while corners 0 and 1 hold the base in place.
        if (i == 2) {
            Polyline(pen, {P(1), Minus(P(2), d), P(0)});
            return 1;
        }
        // A hit on either other edge is treated as a drag of edge 0, the base, and goes on to the
        // general case.
        i = 0;
    }
    int32_t ok = 1;
    // Moving an edge can make a larger outline cross itself, so two corners on each side are
    // checked against the moved edge. With four corners or fewer the move is accepted unchecked.
    if (outline.IndexCount() > 4)
        ok = OutlineStaysSimple(P(i + 3), P(i + 2), P(i - 2), P(i - 1), Minus(P(i), d), Minus(P(i + 1), d));
    if (ok != 0)
        Polyline(pen, {P(i - 1), Minus(P(i), d), Minus(P(i + 1), d), P(i + 2)});
    else
        Polyline(pen, {P(i + 2), P(i - 1)});
    return ok;
}

// ---- Features ---------------------------------------------------------------------------------

void DrawPlanOutline(V_GardenFeature& feature, PlanDrawInfo& info, PlanPen& pen)
{
    if ((feature.GetFlags() & kFeatureHidden) != 0 || info.planView == nullptr)
        return;
    V_PlanOutline* outline = feature.GetPlanOutline(info.planView->GetIndex());
    if (outline == nullptr)
        return;
    const V_Layer* layer = static_cast<const V_Layer*>(info.layer);
    FeatureSymbol symbol;
    // The world points are used only if the outline has to be projected again; otherwise the
    // symbol is drawn from the cached points.
    symbol.points = feature.worldPoints;
    symbol.picture = feature.picture;
    // A layer with its own colour overrides the colour of the features on it.
    symbol.colour = (LayerFlags(layer) & kLayerOwnColour) != 0 ? LayerColour(layer) : feature.GetColor();
    symbol.code = feature.GetSubtype();
    symbol.thinPen = info.edgeOn;
    // The drawing's code stands for the feature's while it is drawn.
    const int16_t savedCode = info.outlineStyle;
    // No return lies between this change and the restore below, so the caller's info comes back as
    // it was for the next feature.
    info.outlineStyle = feature.GetSubtype();
    DrawFeatureSymbol(*outline, symbol, pen);
    info.outlineStyle = savedCode;
}

void DrawFeatureSymbol(V_PlanOutline& outline, const FeatureSymbol& symbol, PlanPen& pen)
{
    V_PlanView* view = outline.planView;
    if (view == nullptr)
        return;
    // The view's pixel depth is its second scale value: colour only where colours show.
    if (view->GetPixelDepth() > 2)
        SetForeColor(symbol.colour);
    if (outline.updateState != 0) {
        // A projection started from here needs just the points and the view, so a small info of
        // its own is enough. The cast is there because the info holds a non-const pointer.
        PlanDrawInfo info;
        info.vertices = const_cast<V_TypedArray<V_Vector3>*>(symbol.points);
        info.planView = view;
        outline.Project(info);
    }
    const PlanPoint origin = view->GetOrigin();
    std::vector<Point2> points;
    for (int32_t i = 0; i < outline.PointCount(); ++i) {
        const PlanPoint p = outline.PointAt(i);
        // Taking the origin off gives window pixels, which both the pen and the clip in the
        // default case expect.
        points.push_back(Point2{p.x - origin.x, p.y - origin.y});
    }
    const bool thin = symbol.thinPen != 0;
    switch (symbol.code) {
    case 10:
    case 11:
        // Line features are left out on an edge-on face. The empty test guards points[0].
        if (thin || points.empty())
            return;
        SelectPattern(kPatternSolid);
        pen.MoveTo(points[0].x, points[0].y);
        for (size_t i = 1; i < points.size(); ++i)
            pen.LineTo(points[i].x, points[i].y);
        return;
    case 12:
        if (thin || points.empty())
            return;
        SelectPattern(kPatternSolid);
        // Starting at the last point closes the figure, where codes 10 and 11 leave the line open.
        pen.MoveTo(points.back().x, points.back().y);
        for (const Point2& p : points)
            pen.LineTo(p.x, p.y);
        return;
    case 13:
    case 14:
    case 15:  // the picture: nothing draws it yet
        return;
    default: {
        // The view's flag2 acts as the pen width here, more than doubled for an edge-on face. With
        // flag2 at 2 the pen size is 1 normally, and 5 - 1 = 4 when thin is set.
        const int32_t w = thin ? view->flag2 * 2 + 1 : view->flag2;
        SetPenSize(w - 1, w - 1);
        const std::vector<Point2> corners = ClipToView(points, ToRect(view->GetPixelRect()));
        if (!corners.empty() && gDefaultClipRegion != nullptr) {
            (void)gDefaultClipRegion->DrawPolygonWinding(corners, 4, 0, kPatternHalf, kPatternHalf, &kWhite,
                                                         &symbol.colour, 1, nullptr);
        }
        // The pen size is shared, so it returns to the view's flag1 before anything else draws,
        // also when clipping left no corners.
        SetPenSize(view->flag1, view->flag1);
        return;
    }
    }
}

// ---- Objects ------------------------------------------------------------------------------------

void DrawPlanObjectOutlines(V_GardenObject& object, V_PlanView& view, const PlanRect* cull)
{
    // An outline whose box misses the view's world window draws nothing: it is passed over
    // before its drawing is prepared (a large garden the view shows a corner of, or an area
    // redraw).
    V_PlanOutline* outline = DrawsNothingOfItsOwn(object) || (cull != nullptr && BoxMisses(object, view, *cull))
                                 ? nullptr
                                 : OutlineOf(object, view);
    if (!DrawsNothingOfItsOwn(object))
        SetPenMode(kPenModeNormal);
    // The outline is null both for objects without a drawing of their own and for culled ones, and
    // these go straight on to their children.
    if (outline != nullptr && view.IntersectsWorldRect(outline->worldBox) != 0) {
        PlanDrawInfo info;
        object.FillPlanDrawInfo(&view, info);
        if ((object.GetLockFlags() & kLockHidden) != 0) {
            // A hidden object is not drawn, but its stale outline is still projected, which keeps
            // it current for other readers.
            if (outline->updateState != 0)
                outline->Project(info);
        } else if (!object.IsGroup()) {
            Draw(*outline, info);
        }
    }
    // Children are visited even when the parent is hidden, culled or a group, because each is
    // tested by its own box and flags.
    for (int32_t i = 0; i < object.ChildCount(); ++i)
        if (auto* child = dynamic_cast<V_GardenObject*>(object.Child(i)); child != nullptr)
            DrawPlanObjectOutlines(*child, view, cull);
    SelectPattern(kPatternSolid);
}

void DrawPlanObjectFilled(V_GardenObject& object, V_PlanView& view)
{
    // Locked and hidden objects get no selection marks.
    if ((object.GetLockFlags() & (kLockLocked | kLockHidden)) != 0)
        return;
    V_PlanOutline* outline = OutlineOf(object, view);
    if (outline == nullptr)
        return;
    PlanDrawInfo info;
    // DrawSelection may have to project a stale outline, and takes what it needs for that from
    // this info.
    object.FillPlanDrawInfo(&view, info);
    DrawSelection(*outline, info);
}

void DrawOutlineHandles(V_GardenObject& object, V_PlanView& view, int32_t)
{
    // The object itself is tested, not its children, so a caller that wants their handles has to
    // call for them too.
    if (DrawsNothingOfItsOwn(object))
        return;
    if (const V_PlanOutline* outline = OutlineOf(object, view); outline != nullptr)
        DrawPointHandles(*outline);
}

int32_t DrawOutlineMoved(V_GardenObject& object, int32_t anchorX, int32_t anchorY, int32_t currentX, int32_t currentY,
                         int32_t value, int32_t flags, V_PlanView& view, PlanPen& pen)
{
    const V_PlanOutline* outline = OutlineOf(object, view);
    if (outline == nullptr)
        return 1;
    const int32_t dx = anchorX - currentX, dy = anchorY - currentY;
    // A profile answers only to an edge drag. Any other hit draws the outline where it is, with a
    // zero offset, to show that it will not move.
    if (outline->shapeMode == kOutlineModeProfile) {
        if (object.GetHitPart() == kHitEdge)
            return DrawEdgeDrag(*outline, dx, dy, value, object.hitIndex, object.shapeKind, pen);
        DrawTranslated(*outline, 0, 0, pen);
        return 1;
    }
    DrawTranslated(*outline, dx, dy, pen);
    // Children follow by their own hit parts. Their results are dropped, so a child that refuses
    // the move does not change the 1 returned here.
    if ((flags & kFeedbackNoChildren) == 0 && !object.IsGroup())
        for (int32_t i = 0; i < object.ChildCount(); ++i)
            if (auto* child = dynamic_cast<V_GardenObject*>(object.Child(i)); child != nullptr)
                (void)DrawOutlineMovedTree(*child, anchorX, anchorY, currentX, currentY, value, flags, view, pen);
    return 1;
}

int32_t DrawOutlineMovedTree(V_GardenObject& object, int32_t anchorX, int32_t anchorY, int32_t currentX,
                             int32_t currentY, int32_t value, int32_t flags, V_PlanView& view, PlanPen& pen)
{
    const V_PlanOutline* outline = OutlineOf(object, view);
    if (outline == nullptr)
        return 1;
    // The object's own style counts only for a ring outline whose children take part. Otherwise
    // the drag falls back to the free style, which moves single corners or edges without keeping a
    // rectangle or circle.
    const bool asIs = (flags & kFeedbackNoChildren) == 0 && outline->shapeMode == kOutlineModeRing;
    const int32_t style = asIs ? object.GetOutlineStyle() : kOutlineFree;
    // An object without a transform keeps zero angles, so its rectangle is dragged unrotated.
    V_Vector3 angles{};
    if (object.worldTransform != nullptr)
        object.worldTransform->GetAngles(angles);
    const Fixed angle = view.ViewAxisAngle(angles, 1);
    int32_t result = 1;
    switch (object.GetHitPart()) {
    case kHitPoint:
        // Only the free style can report a refusal; the rectangle and round drags redraw the whole
        // figure and leave the result at 1.
        if (style == kOutlineFree)
            result = DrawVertexDrag(*outline, currentX, currentY, 0, object.hitIndex, pen);
        else if (style == kOutlineAxisAligned)
            DrawRectVertexDrag(*outline, currentX, currentY, angle, object.hitIndex, pen);
        else if (style == kOutlineCircular)
            DrawRoundVertexDrag(*outline, currentX, currentY, pen);
        break;
    case kHitEdge:
        if (style == kOutlineFree) {
            int32_t dx = anchorX - currentX, dy = anchorY - currentY;
            if (outline->shapeMode == kOutlineModeProfile) {
                // The drag keeps to the shape's axis.
                const bool dropVertical = object.axis == 1 || (object.axis == 2 && view.GetDepthAxis() != 3);
                // With axis 1 a drag of 12, 7 becomes 12, 0. With axis 2 the view's depth axis
                // decides which part is dropped.
                if (dropVertical)
                    dy = 0;
                else
                    dx = 0;
            }
            result = DrawEdgeDrag(*outline, dx, dy, value, object.hitIndex, object.shapeKind, pen);
        } else if (style == kOutlineAxisAligned) {
            DrawRectEdgeDrag(*outline, currentX, currentY, angle, object.hitIndex, pen);
        } else if (style == kOutlineCircular) {
            DrawRoundEdgeDrag(*outline, currentX, currentY, pen);
        }
        break;
    case kHitHandle:
    case kHitBody:
        DrawTranslated(*outline, anchorX - currentX, anchorY - currentY, pen);
        // One refusing child turns the result to 0, but the loop goes on so that the remaining
        // children are still drawn.
        if ((flags & kFeedbackNoChildren) == 0 && !object.IsGroup())
            for (int32_t i = 0; i < object.ChildCount(); ++i)
                if (auto* child = dynamic_cast<V_GardenObject*>(object.Child(i)); child != nullptr)
                    if (DrawOutlineMovedTree(*child, anchorX, anchorY, currentX, currentY, value, flags, view, pen) == 0)
                        result = 0;
        break;
    default:
        break;
    }
    return result;
}

void DrawOutlineRotated(V_GardenObject& object, int32_t cx, int32_t cy, int32_t degrees, V_PlanView& view,
                        PlanPen& pen)
{
    // Only this object's outline is turned; children need calls of their own. A missing outline
    // draws nothing.
    if (const V_PlanOutline* outline = OutlineOf(object, view); outline != nullptr)
        DrawRotated(*outline, cx, cy, degrees, pen);
}

void DrawOutlineScaled(V_GardenObject& object, int32_t cx, int32_t cy, Fixed sx, Fixed sy, int32_t, V_PlanView& view,
                       PlanPen& pen)
{
    // Scaling goes no further than this outline, just as turning does, and the unnamed argument
    // has no effect.
    if (const V_PlanOutline* outline = OutlineOf(object, view); outline != nullptr)
        DrawScaled(*outline, cx, cy, sx, sy, pen);
}

int32_t DrawOutlinePointEdges(V_GardenObject& object, int32_t x, int32_t y, int32_t, int32_t, V_PlanView& view,
                              PlanPen& pen)
{
    const V_PlanOutline* outline = OutlineOf(object, view);
    if (outline == nullptr)
        return 1;
    // An edge hit asks for a new corner on that edge; any other hit shows the two edges at the hit
    // corner. The result is 0 only when a new corner is refused.
    return DrawPointEdges(*outline, x, y, object.hitIndex, object.GetHitPart() == kHitEdge ? 1 : 0, pen);
}
