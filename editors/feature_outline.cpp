// The surface editor's outline record: projection, hit tests, handles, drag feedback and
// the filled or textured drawing of a surface's or feature's outline.
#include "editors/feature_outline.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "framework/app_palette.h"
#include "framework/drawing_layer.h"
#include "framework/offscreen.h"
#include "framework/pixmap.h"
#include "framework/plane_geometry.h"
#include "framework/port.h"
#include "framework/v_pane.h"
#include "raster/clip_region.h"
#include "raster/pick_state.h"
#include "raster/pipeline_lists.h"
#include "raster/polygon_pipeline.h"
#include "raster/textured_polygon2.h"
#include "scene/garden_surface.h"
#include "scene/object3d.h"
#include "scene/scene_services.h"
#include "scene/shade_tables.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "scene/transform.h"
#include "views/plan_clip.h"

namespace {

constexpr RGB48 kBlack{0, 0, 0};
constexpr RGB48 kWhite{0xFFFF, 0xFFFF, 0xFFFF};

// Colour words: up to kDarkWordLast the outline is drawn in black, up to kTintWordLast it
// is stippled, above that it is solid in its colour.
constexpr uint16_t kDarkWordLast = 0x0FFF;
constexpr uint16_t kTintWordLast = 0xEFFF;

// The two shared scratch arrays: the relative points of textured drawing and the texture
// pairs that go with them.
V_TypedArray<Point2>* gRelativePoints = nullptr;
// The two lists are separate because DrawTexture holds both at once. They outlive a drawing and
// are reused by the next one, until FreeFeatureScratch.
V_TypedArray<TexturePair>* gRelativePairs = nullptr;

// Takes the global by reference so that the list made on first use stays in it. Old contents may
// remain, so a caller sets the count itself, and it tests the answer for null.
template <class List>
List* Scratch(List*& list)
{
    MakeScratchList(list, 0, 4, false);
    return list;
}

// -x without overflowing on the most negative value.
int32_t Negate(int32_t x) { return x == INT32_MIN ? INT32_MAX : -x; }

// Saturates rather than wraps: a sum of 2^31 comes back as 2147483647, so a far-off point stays on
// its own side of the window instead of jumping to the other.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

Point2 ToPoint(const PlanPoint& p) { return Point2{p.x, p.y}; }

bool IsInsideView(const V_PlanView* view) { return view != nullptr && view->GetViewKind() == kViewSurfaceInside; }

// Differences of window points reach 2^32; kept to 2^30 they square and add in 64 bits.
int64_t Limit(int64_t d) { return std::clamp<int64_t>(d, -(int64_t{1} << 30), int64_t{1} << 30); }

// Distance as a whole number, for the radius of the round drag.
int32_t Distance(int64_t dx, int64_t dy)
{
    // With both differences held to 2^30 the squares sum to 2^61 at most. The sum is then capped
    // to 32 bits for IntSqrt, so a distance tops out at about 46340.
    dx = Limit(dx);
    dy = Limit(dy);
    const int64_t squared = std::min<int64_t>(dx * dx + dy * dy, INT32_MAX);
    return IntSqrt(static_cast<int32_t>(squared));
}

// Leaves the line open; a caller that wants a closed shape repeats the first point at the end.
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

// Starting at the last point lets n LineTo calls draw all n sides, the closing one included.
void DrawPointsClosed(PlanPen& pen, const Point2* p, int32_t n)
{
    if (n <= 0)
        return;
    pen.MoveTo(p[n - 1].x, p[n - 1].y);
    for (int32_t i = 0; i < n; ++i)
        pen.LineTo(p[i].x, p[i].y);
}

// The pen mode of the feedback is inverting whatever the caller left, and is put back.
class InvertingPen {
public:
    // Saves the mode before changing it. Declare the object ahead of the drawing calls: the mode
    // comes back at the end of the scope, early returns included. Copying is deleted because a
    // copy would restore the mode a second time.
    InvertingPen()
    {
        SavePenMode(saved_);
        (void)SetPenMode(kPenModeInvert);
    }
    ~InvertingPen() { RestorePenMode(saved_); }
    InvertingPen(const InvertingPen&) = delete;
    InvertingPen& operator=(const InvertingPen&) = delete;

private:
    int32_t saved_ = 0;
};

// Software drawing: a raster target that this drawing goes to, the span rasteriser chosen
// and neither GDI forced nor a pick running.
bool DrawingInSoftware()
{
    return RasterTargetIsCurrent() && gFlashGraphics != 0 && gGdiOnly == 0 && gPickMode == 0;
}

// Height in pixels over which the texture repeats: the rows of its buffer times the 16.16 factor
// repeatY, rounded. 64 rows at 1.5 give 96.
int32_t TextureHeight(const V_Texture& texture)
{
    const plat::Rect r = texture.GetBufferRect(0);
    return FixedRound(gFixedMul(IntToFixed(r.bottom - r.top), texture.repeatY));
}

// The feature comes first, because SetFeature fills in the surface as well; the surface's own
// points are used when no feature is set. Null when neither is there.
V_TypedArray<V_Point2>* SourcePoints(const V_FeatureOutline& o)
{
    if (o.feature != nullptr)
        return o.feature->editPoints;
    return o.surface != nullptr ? o.surface->editPoints : nullptr;
}

}  // namespace

// ---- Record ---------------------------------------------------------------------------------

int32_t V_FeatureOutline::Init()
{
    points = NewObject<V_TypedArray<PlanPoint>>();
    if (points == nullptr)
        return kArrayOutOfMemory;
    // A failure here frees the list and clears the pointer, so Delete can still be called on the
    // half-made record, as Create does.
    if (const int32_t r = points->InitItems(0, 4); r != 0) {
        points->Destroy();
        points = nullptr;
        return r;
    }
    surface = nullptr;
    feature = nullptr;
    planView = nullptr;
    // No point is hit yet; DrawDrag and DrawPointEdges turn down a vertex or edge index below
    // zero.
    hitIndex = -1;
    hitKind = kFeatureHitNone;
    side = kSideBoth;
    dirty = 1;
    return 0;
}

// Frees the point list and then the record itself, so the pointer is dead afterwards. The surface,
// feature and view are merely referred to and are left alone.
void V_FeatureOutline::Delete()
{
    if (points != nullptr) {
        points->Destroy();
        points = nullptr;
    }
    Destroy();
}

// Clearing the feature is what makes SourcePoints fall back to the surface. The projected points
// stay as they were until dirty is set.
void V_FeatureOutline::SetSurface(V_GardenSurface* newSurface)
{
    surface = newSurface;
    feature = nullptr;
}

void V_FeatureOutline::SetFeature(V_GardenFeature* newFeature)
{
    feature = newFeature;
    // An owner that is not a garden surface gives null here. The side then becomes kSideBoth, as
    // it does when the surface does not list the feature, and the outline counts as shown from
    // either side.
    surface = newFeature != nullptr ? dynamic_cast<V_GardenSurface*>(newFeature->owner) : nullptr;
    const int32_t found = surface != nullptr ? surface->FindFeatureSide(newFeature) : -1;
    side = static_cast<int16_t>(found >= 0 ? found : kSideBoth);
}

// ---- Projection -----------------------------------------------------------------------------

void V_FeatureOutline::Reproject()
{
    // Cleared before the work, so a failed projection is not retried until somebody sets dirty
    // again. Meanwhile the list is empty, and the hit tests and drawing find no points.
    dirty = 0;
    if (points == nullptr)
        return;
    const V_TypedArray<V_Point2>* source = SourcePoints(*this);
    // Without a source or a view the count is zero, which empties the list rather than keeping a
    // stale outline.
    const int32_t n = source != nullptr && planView != nullptr ? source->Count() : 0;
    if (points->SetCount(n) != 0) {
        (void)points->SetCount(0);
        return;
    }
    const bool inside = IsInsideView(planView);
    Fixed minX = 0, maxX = 0, minY = 0, maxY = 0;
    int32_t pxMin = 0, pxMax = 0, pyMin = 0, pyMax = 0;
    for (int32_t i = 0; i < n; ++i) {
        const V_Point2 s = source->Item(i);
        // Seen from inside, the surface is mirrored left to right: a point at 3.0 is projected
        // from -3.0. The box and centre below are built from the mirrored values too.
        const Fixed h = inside ? Negate(s.x) : s.x;
        const PlanPoint p = planView->ScaleToPixels(h, s.y);
        (void)points->SetItem(i, p);
        // The first point seeds the extents. Starting from zero would stretch the box to the
        // origin for an outline that lies wholly to one side of it.
        if (i == 0) {
            minX = maxX = h;
            minY = maxY = s.y;
            pxMin = pxMax = p.x;
            pyMin = pyMax = p.y;
            continue;
        }
        minX = std::min(minX, h);
        maxX = std::max(maxX, h);
        minY = std::min(minY, s.y);
        maxY = std::max(maxY, s.y);
        pxMin = std::min(pxMin, p.x);
        pxMax = std::max(pxMax, p.x);
        pyMin = std::min(pyMin, p.y);
        pyMax = std::max(pyMax, p.y);
    }
    // The box is in whole units of the view's axes, not pixels, with y upward, so its top is the
    // larger number. All four sides round down: x from 1.5 to 4.25 gives left 1 and right 4.
    box = PlanRect{FixedFloor(minX), FixedFloor(maxY), FixedFloor(maxX), FixedFloor(minY)};
    // Midpoint of the pixel extents, before the view's origin is taken off. The difference is
    // formed in 64 bits, since two far-apart 32-bit values could overflow it: -10 and 5 give -10 +
    // 7 = -3.
    centre = PlanPoint{Wrap(pxMin + ((int64_t{pxMax} - pxMin) >> 1)), Wrap(pyMin + ((int64_t{pyMax} - pyMin) >> 1))};
}

void V_FeatureOutline::ProjectIfDirty()
{
    if (dirty != 0)
        Reproject();
}

// The origin is subtracted at each call and not stored in the points, so a change of origin alone
// needs no reprojection. An index out of range answers (0, 0).
PlanPoint V_FeatureOutline::WindowPoint(int32_t i) const
{
    if (points == nullptr || i < 0 || i >= points->Count())
        return PlanPoint{};
    const PlanPoint p = points->Item(i);
    const PlanPoint origin = planView != nullptr ? planView->GetOrigin() : PlanPoint{};
    return PlanPoint{Wrap(int64_t{p.x} - origin.x), Wrap(int64_t{p.y} - origin.y)};
}

PlanPoint V_FeatureOutline::WindowCentre() const
{
    const PlanPoint origin = planView != nullptr ? planView->GetOrigin() : PlanPoint{};
    return PlanPoint{Wrap(int64_t{centre.x} - origin.x), Wrap(int64_t{centre.y} - origin.y)};
}

// Point i taken around the outline (any i; the caller has three points or more).
PlanPoint V_FeatureOutline::Around(int32_t i) const
{
    const int32_t n = PointCount();
    // The remainder of a negative number is negative in C++, hence the second step: with n = 5, i
    // = -2 gives -2, then 3, then 3.
    return WindowPoint(((i % n) + n) % n);
}

bool V_FeatureOutline::OnShownSide() const
{
    return side == kSideBoth || (planView != nullptr && side == planView->GetSurfaceSide());
}

// ---- Hit tests ------------------------------------------------------------------------------

int32_t V_FeatureOutline::HitTest(PlanPoint& point, int32_t flags, int32_t editFlag)
{
    ProjectIfDirty();
    const int32_t n = PointCount();
    if (n < 3 || !OnShownSide())
        return kFeatureHitNone;
    // The PointSide answer that means outside the outline; it depends on which side of the surface
    // is viewed.
    const int32_t s = planView->GetSurfaceSide() == kSideOutside ? 1 : 0;
    int32_t result = kFeatureHitBody;
    if (editFlag != 0) {
        for (int32_t i = 0; i < n && result == kFeatureHitBody; ++i) {
            const PlanPoint p = WindowPoint(i);
            // The box is half open: a vertex at x = 100 takes 97 to 102. The arithmetic is in 64
            // bits so that a vertex saturated at the 32-bit limit does not overflow.
            if (point.x >= int64_t{p.x} - 3 && point.x < int64_t{p.x} + 3 && point.y >= int64_t{p.y} - 3 &&
                point.y < int64_t{p.y} + 3) {
                result = kFeatureHitVertex;
                hitIndex = static_cast<int16_t>(i);
                point = p;
            }
        }
        // Edge i runs from point i to point i + 1, and the last one closes back to point 0.
        // DrawDrag and DrawPointEdges read hitIndex the same way.
        for (int32_t i = 0; i < n && result == kFeatureHitBody; ++i) {
            const Point2 a = ToPoint(WindowPoint(i)), b = ToPoint(Around(i + 1));
            if (PointNearSegment(ToPoint(point), a, b) != 0) {
                const Point2 foot = FootOfPerpendicular(point.x, point.y, a.x, a.y, b.x, b.y);
                point = PlanPoint{foot.x, foot.y};
                result = kFeatureHitEdge;
                hitIndex = static_cast<int16_t>(i);
            }
        }
    }
    if (result == kFeatureHitBody) {
        // One edge with the point on its outer side is enough to reject the body. Vertex and edge
        // hits skip this test, so they hold slightly outside the outline as well.
        for (int32_t i = 0; i < n; ++i) {
            if (PointSide(ToPoint(point), ToPoint(WindowPoint(i)), ToPoint(Around(i + 1))) == s) {
                result = kFeatureHitNone;
                break;
            }
        }
    }
    // What is stored can differ from what is answered. While editing, a miss is stored as a body
    // hit though none is returned. Otherwise a plain click stores the result, while with Shift a
    // body hit stores none and a miss leaves the old kind in place.
    if (editFlag != 0) {
        hitKind = static_cast<int16_t>(result == kFeatureHitNone ? kFeatureHitBody : result);
    } else if ((flags & kMouseShift) == 0) {
        hitKind = static_cast<int16_t>(result);
    } else if (result != kFeatureHitNone) {
        hitKind = static_cast<int16_t>(result == kFeatureHitBody ? kFeatureHitNone : result);
    }
    return result;
}

int32_t V_FeatureOutline::IntersectsRect(const PlanRect& rect)
{
    ProjectIfDirty();
    if (PointCount() == 0)
        return 0;
    // The rectangle may come with its corners in either order. After this, top is the larger y, as
    // in box. The test compares boxes, not the outline itself, and boxes that just touch count as
    // meeting.
    const int32_t top = std::max(rect.top, rect.bottom), bottom = std::min(rect.top, rect.bottom);
    const int32_t left = std::min(rect.left, rect.right), right = std::max(rect.left, rect.right);
    if (bottom > box.top || top < box.bottom || right < box.left || left > box.right)
        return 0;
    return 1;
}

// ---- Handles and feedback ---------------------------------------------------------------------

void V_FeatureOutline::DrawHandles()
{
    ProjectIfDirty();
    if (planView == nullptr)
        return;
    const PlanRect& r = planView->GetPixelRect();
    // Because the pen inverts, drawing the same handles a second time takes them off again.
    const InvertingPen invert;
    SetForeColor(kBlack);
    SelectPattern(kPatternSolid);
    for (int32_t i = 0; i < PointCount(); ++i) {
        const PlanPoint c = WindowPoint(i);
        if (c.x < r.left || c.x > r.right || c.y < r.top || c.y > r.bottom)
            continue;
        PaintRectangle(plat::Rect{c.x - 2, c.y - 2, c.x + 3, c.y + 3});
    }
}

// Leaves the pen mode to the caller; DrawDrag has the inverting pen in force when it calls this.
void V_FeatureOutline::DrawClosed(PlanPen& pen, PlanPoint offset) const
{
    std::vector<Point2> moved;
    for (int32_t i = 0; i < PointCount(); ++i) {
        const PlanPoint p = WindowPoint(i);
        moved.push_back(Point2{Wrap(int64_t{p.x} + offset.x), Wrap(int64_t{p.y} + offset.y)});
    }
    DrawPointsClosed(pen, moved.data(), static_cast<int32_t>(moved.size()));
}

// Draws the outline as the drag would leave it: the whole of it for a body drag or a rectangle or
// round feature, otherwise just the sides that change. Answers 1 when the new shape is acceptable,
// 0 when it is not or nothing could be drawn.
int32_t V_FeatureOutline::DrawDrag(const PlanPoint& press, const PlanPoint& pointer, Fixed, int32_t flags,
                                   PlanPen& pen)
{
    ProjectIfDirty();
    const int32_t n = PointCount();
    if (n < 3)
        return 0;
    const InvertingPen invert;
    const PlanPoint d{Wrap(int64_t{pointer.x} - press.x), Wrap(int64_t{pointer.y} - press.y)};
    if (hitKind == kFeatureHitBody) {
        DrawClosed(pen, d);
        return 1;
    }
    if ((hitKind != kFeatureHitVertex && hitKind != kFeatureHitEdge) || hitIndex < 0 || hitIndex >= n)
        return 0;
    const bool ctrl = (flags & kMouseCtrl) != 0;
    // Ctrl lifts the shape rules of the feature. A surface's own outline has no subtype and is
    // free as well, so the two shaped branches below can rely on feature being set.
    const int32_t style = ctrl || feature == nullptr ? kOutlineFree : feature->GetSubtype();
    const int32_t i = hitIndex;
    const auto P = [this](int32_t k) { return ToPoint(Around(k)); };
    const Point2 q = ToPoint(pointer);
    if (style == kOutlineAxisAligned) {
        const Fixed turn = feature->placement != nullptr ? feature->placement->GetAngleZ() : 0;
        // Mirroring the view reverses the sense of the turn, so the sign changes with it.
        const Fixed angle = IsInsideView(planView) ? Negate(turn) : turn;
        // The anchor is two points on: dragging corner 1 holds corner 3. For an edge, the dragged
        // point is its first end and the anchor lies on the opposite edge.
        const Point2 dragged = P(i), anchor = P(i + 2);
        // A corner uses the free mode. Edges 0 and 2 share one restricted mode and edges 1 and 3
        // the other, so opposite edges behave alike.
        const int32_t mode = hitKind == kFeatureHitVertex ? kRotatedRectFree
                             : (i == 0 || i == 2)         ? kRotatedRectNoOffsetY
                                                          : kRotatedRectNoOffsetX;
        std::array<Point2, 4> corners{};
        MakeRotatedRect(corners, dragged.x, dragged.y, anchor.x, anchor.y, d.x, d.y, angle, mode);
        Polyline(pen, {corners[0], corners[1], corners[2], corners[3], corners[0]});
        return 1;
    }
    if (style == kOutlineCircular) {
        const PlanPoint c = WindowCentre();
        const PlanPoint towards = hitKind == kFeatureHitVertex ? pointer : WindowPoint(0);
        // The centre stays put and the pointer sets the radius: centre (100, 100) and pointer
        // (130, 140) give 50. A vertex drag also turns the polygon towards the pointer, while an
        // edge drag keeps the direction of point 0 and so changes the size alone.
        const int32_t radius = Distance(int64_t{pointer.x} - c.x, int64_t{pointer.y} - c.y);
        const int32_t start = AtanDegrees(static_cast<double>(towards.x) - c.x, static_cast<double>(towards.y) - c.y);
        // The polygon belongs to this method and must be destroyed once drawn.
        V_Array* round = MakePolygonPoints(n, c.x, c.y, radius, start);
        if (round == nullptr)
            return 0;
        DrawPointsClosed(pen, static_cast<const Point2*>(round->Data()), round->Count());
        round->Destroy();
        return 1;
    }
    if (hitKind == kFeatureHitVertex) {
        // A triangle, or a drag with Ctrl, takes the pointer as it is. Otherwise the new corner
        // must agree in orientation with its neighbours; if not, the line below joins the two
        // neighbours directly, leaving the point out.
        if (ctrl || n <= 3 || OrientationsAgree(P(i - 2), P(i - 1), P(i + 2), P(i + 1), q) != 0) {
            Polyline(pen, {P(i - 1), q, P(i + 1)});
            return 1;
        }
        Polyline(pen, {P(i - 1), P(i + 1)});
        return 0;
    }
    // Both ends of the dragged edge move by the same amount, so it keeps its length and direction.
    const auto moved = [&](int32_t k) {
        const Point2 p = P(k);
        return Point2{Wrap(int64_t{p.x} + d.x), Wrap(int64_t{p.y} + d.y)};
    };
    // The test needs more than four points: with four, P(i + 3) and P(i - 1) are the same point.
    // On failure the feedback skips the edge and joins its outer neighbours.
    if (n > 4 && !ctrl && OutlineStaysSimple(P(i + 3), P(i + 2), P(i - 2), P(i - 1), moved(i), moved(i + 1)) == 0) {
        Polyline(pen, {P(i + 2), P(i - 1)});
        return 0;
    }
    Polyline(pen, {P(i - 1), moved(i), moved(i + 1), P(i + 2)});
    return 1;
}

void V_FeatureOutline::DrawScaled(const PlanPoint& anchor, Fixed sx, Fixed sy, PlanPen& pen)
{
    ProjectIfDirty();
    // A factor of zero counts as 1.0, so that axis keeps its size instead of collapsing onto the
    // anchor.
    const int64_t fx = sx != 0 ? sx : gFixedOne;
    const int64_t fy = sy != 0 ? sy : gFixedOne;
    const InvertingPen invert;
    std::vector<Point2> scaled;
    for (int32_t i = 0; i < PointCount(); ++i) {
        const PlanPoint p = WindowPoint(i);
        const int64_t dx = Limit(int64_t{p.x} - anchor.x), dy = Limit(int64_t{p.y} - anchor.y);
        // Adding 0x8000 rounds the 16.16 product to the nearest pixel: 3 pixels at 1.5 are 4.5 and
        // become 5. The offsets were limited to 2^30, so the product fits in 64 bits.
        scaled.push_back(Point2{Wrap(anchor.x + ((fx * dx + 0x8000) >> 16)), Wrap(anchor.y + ((fy * dy + 0x8000) >> 16))});
    }
    DrawPointsClosed(pen, scaled.data(), static_cast<int32_t>(scaled.size()));
}

void V_FeatureOutline::DrawRotated(const PlanPoint& centreAt, Fixed angle, PlanPen& pen)
{
    ProjectIfDirty();
    int32_t s = 0, c = 0;
    // Whole degrees are used and the fraction is dropped. Subtracting from 360 reverses the sense
    // of the turn, because window y grows downward.
    SinCosDegrees(360 - angle / gFixedOne, s, c);
    const InvertingPen invert;
    std::vector<Point2> turned;
    for (int32_t i = 0; i < PointCount(); ++i) {
        const PlanPoint p = WindowPoint(i);
        // The sine and cosine are scaled by 128, hence the shift by 7 with 64 added for rounding.
        // An angle of 90 becomes 270, with s = -128 and c = 0, and a point 10 to the right of the
        // centre lands 10 above it.
        const int64_t u = int64_t{p.x} - centreAt.x, w = int64_t{p.y} - centreAt.y;
        turned.push_back(Point2{Wrap(((u * c - w * s + 64) >> 7) + centreAt.x),
                                Wrap(((w * c + u * s + 64) >> 7) + centreAt.y)});
    }
    DrawPointsClosed(pen, turned.data(), static_cast<int32_t>(turned.size()));
}

// Feedback for one hit point or edge. On a vertex it draws the two sides that meet there and
// ignores the pointer. On an edge it shows the edge bent through the pointer, as if a point were
// put in, or the plain edge and 0 if the orientations would disagree.
int32_t V_FeatureOutline::DrawPointEdges(const PlanPoint& pointer, PlanPen& pen)
{
    ProjectIfDirty();
    const int32_t n = PointCount();
    if (n < 3 || hitIndex < 0 || hitIndex >= n)
        return 0;
    const int32_t i = hitIndex;
    const auto P = [this](int32_t k) { return ToPoint(Around(k)); };
    const InvertingPen invert;
    if (hitKind == kFeatureHitVertex) {
        Polyline(pen, {P(i - 1), P(i), P(i + 1)});
        return 1;
    }
    if (hitKind != kFeatureHitEdge)
        return 0;
    if (OrientationsAgree(P(i - 1), P(i), P(i + 2), P(i + 1), ToPoint(pointer)) != 0) {
        Polyline(pen, {P(i), ToPoint(pointer), P(i + 1)});
        return 1;
    }
    Polyline(pen, {P(i), P(i + 1)});
    return 0;
}

// ---- Filling --------------------------------------------------------------------------------

V_TypedArray<Point2>* V_FeatureOutline::MakeRelativePoints(const PlanPoint& point)
{
    // The answer is the shared list, good until the next call or FreeFeatureScratch; the caller
    // must not destroy it.
    V_TypedArray<Point2>* out = Scratch(gRelativePoints);
    if (out == nullptr)
        return nullptr;
    const int32_t n = PointCount();
    if (out->SetCount(n) != 0)
        return nullptr;
    for (int32_t i = 0; i < n; ++i) {
        const PlanPoint p = points->Item(i);
        // Points far to the left or above are held at -32767 from the reference point.
        const int64_t x = std::max<int64_t>(int64_t{p.x} - point.x, -0x7FFF);
        const int64_t y = std::max<int64_t>(int64_t{p.y} - point.y, -0x7FFF);
        (void)out->SetItem(i, Point2{Wrap(x), Wrap(y)});
    }
    return out;
}

void V_FeatureOutline::DrawTextured(int32_t)
{
    ProjectIfDirty();
    const int32_t n = PointCount();
    if (n < 3 || planView == nullptr || surface == nullptr || gDefaultClipRegion == nullptr)
        return;
    const int32_t viewSide = planView->GetSurfaceSide();
    RGB48 colour{};
    V_Texture* texture = nullptr;
    uint16_t word = 0;
    V_Array* pairs = nullptr;
    // A feature brings its own colour, texture and coordinates; a bare surface keeps a set for
    // either side, so the side in view selects which to use.
    if (feature != nullptr) {
        colour = feature->GetColor();
        texture = feature->GetTexture();
        word = feature->GetColorWord();
        pairs = feature->GetTexCoords();
    } else {
        surface->GetSideColor(viewSide, colour);
        texture = surface->GetSideTexture(viewSide);
        word = surface->GetColorWord();
        pairs = surface->texCoords[viewSide == kSideInside ? 0 : 1];
    }
    std::vector<Point2> window;
    for (int32_t i = 0; i < n; ++i)
        window.push_back(ToPoint(WindowPoint(i)));
    const PlanRect& r = planView->GetPixelRect();
    const std::vector<Point2> clipped = ClipToView(window, plat::Rect{r.left, r.top, r.right, r.bottom});
    const auto polygon = [&](int32_t flags, int32_t fillPattern, int32_t outlinePattern, const RGB48& fill,
                             const RGB48& edge) {
        // Clipping can leave fewer than three points when the outline lies outside the pane; then
        // there is nothing to fill.
        if (clipped.size() >= 3)
            (void)gDefaultClipRegion->DrawPolygonWinding(clipped, flags, 0, fillPattern, outlinePattern, &fill, &edge,
                                                         1, nullptr);
    };
    // A feature on the side facing away is drawn half-toned in white with its edge in its colour,
    // and is not textured.
    if (!OnShownSide()) {
        polygon(4, kPatternHalf, kPatternHalf, kWhite, colour);
        SelectPattern(kPatternSolid);
        return;
    }
    // Worked through: a word of 0x0FFF fills solid black, 0x1000 to 0xEFFF fills with the light
    // pattern in the colour, and 0xF000 upward fills solid in the colour.
    const int32_t pattern = word > kDarkWordLast && word <= kTintWordLast ? kPatternLight : kPatternSolid;
    const RGB48 fill = word <= kDarkWordLast ? kBlack : colour;
    // The coordinates arrive as an untyped array that DrawTexture casts to TexturePair, so the
    // element size and a count of at least n are checked here first.
    const bool textured = texture != nullptr && DrawingInSoftware() && pairs != nullptr &&
                          pairs->ElementSize() == static_cast<int32_t>(sizeof(TexturePair)) && pairs->Count() >= n;
    // Pixels obtained here must be released after drawing. A null answer falls through to the
    // plain fill, so the outline still appears.
    V_Pixmap* image = textured ? texture->GetPixels(0) : nullptr;
    if (image != nullptr) {
        // For a dark word the solid polygon goes down first and the texture is drawn on top of it;
        // the order matters.
        if (word <= kDarkWordLast)
            polygon(12, kPatternSolid, kPatternSolid, colour, kBlack);
        DrawTexture(*texture, image, *pairs);
        (void)texture->ReleasePixels();
    } else {
        polygon(12, pattern, kPatternSolid, fill, kBlack);
    }
    SelectPattern(kPatternSolid);
}

// Expects the checks of DrawTextured to have passed: a view, three points or more, enough pairs,
// and a raster target in use. If a list cannot be made, it returns without drawing.
void V_FeatureOutline::DrawTexture(const V_Texture& texture, V_Pixmap* image, V_Array& pairs)
{
    const int32_t n = PointCount();
    const bool inside = IsInsideView(planView);
    V_TypedArray<Point2>* relative = MakeRelativePoints(planView->GetOrigin());
    V_TypedArray<TexturePair>* uv = Scratch(gRelativePairs);
    if (relative == nullptr || uv == nullptr || uv->SetCount(n) != 0)
        return;
    const std::span<const TexturePair> source(static_cast<const TexturePair*>(pairs.Data()), static_cast<size_t>(n));
    const V_TexturePairList* flipped = FlipTextureV(source, TextureHeight(texture), 0);
    if (flipped == nullptr || flipped->Count() < n)
        return;
    // The rasteriser wants the points clockwise on the screen; the inside view mirrors
    // the outline, so there (or for an outline stored the other way) both lists turn.
    double area = 0;
    // Sums twice the signed area. With y downward a positive sum is clockwise: (0,0), (10,0),
    // (10,10), (0,10) gives 200. Zero means the outline has collapsed, and nothing is drawn.
    for (int32_t i = 0; i < n; ++i) {
        const Point2 a = relative->Item(i), b = relative->Item(i + 1 < n ? i + 1 : 0);
        area += double(a.x) * b.y - double(b.x) * a.y;
    }
    if (area == 0)
        return;
    // Copied because the flipped list is read-only here and may have to be reversed.
    for (int32_t i = 0; i < n; ++i)
        (void)uv->SetItem(i, flipped->Item(i));
    // Both lists turn together, so that pair i still belongs to point i.
    if (area < 0) {
        relative->Reverse();
        uv->Reverse();
    }
    TextureDrawParams params;
    params.transparent = texture.drawOverColor;
    params.carried = texture.drawParam;
    // The view's mirroring and the texture's own switch combine: outside, flipU is 1 when the
    // switch is off; inside, it is 1 when the switch is on.
    params.flipU = (texture.flipSwitch != 0) != !inside ? 1 : 0;
    params.flipV = texture.flipY;
    params.mirrorU = texture.spanSwitchA;
    params.mirrorV = texture.spanSwitchB;
    // Full light in the target's own pixel values: the editor draws into whatever
    // offscreen is the raster target, which need not have the screen's palette.
    V_Offscreen* target = gRasterTarget;
    BuildColorCube();
    // Refilled on every call, since the target and its colour tables may differ from the last
    // time.
    static V_ShadeRecord fullLight;
    BuildShadeRecord(fullLight, 0, target->ColorTables(), target->Planes() * target->BitsPerPixel());
    params.colourTables = &fullLight;
    params.image = image;
    (void)DrawTexturedPolygon2(params, target, uv, relative, nullptr);
}

// ---- Installation ---------------------------------------------------------------------------

namespace {

V_FeatureOutline* Create()
{
    auto* outline = NewObject<V_FeatureOutline>();
    if (outline != nullptr && outline->Init() != 0) {
        outline->Delete();
        return nullptr;
    }
    return outline;
}

// A 16.16 point of the view's axes in window pixels.
PlanPoint ViewPointToWindow(const V_FeatureOutline& o, const V_Point2& p)
{
    if (o.planView == nullptr)
        return PlanPoint{};
    const PlanPoint px = o.planView->ScaleToPixels(p.x, p.y);
    const PlanPoint origin = o.planView->GetOrigin();
    return PlanPoint{Wrap(int64_t{px.x} - origin.x), Wrap(int64_t{px.y} - origin.y)};
}

}  // namespace

void InstallFeatureOutlines()
{
    V_FeatureOutlineServices s;
    s.create = &Create;
    s.destroy = [](V_FeatureOutline* o) { o->Delete(); };
    s.setSurface = [](V_FeatureOutline* o, V_GardenSurface* surface) { o->SetSurface(surface); };
    s.setFeature = [](V_FeatureOutline* o, V_GardenFeature* feature) { o->SetFeature(feature); };
    // A new view can change both the scale and the mirroring, so the projected points are marked
    // stale along with it.
    s.setPlanView = [](V_FeatureOutline* o, V_PlanView* view) {
        o->SetPlanView(view);
        o->SetDirty(1);
    };
    s.setDirty = [](V_FeatureOutline* o, int32_t mode) { o->SetDirty(mode); };
    s.setHitKind = [](V_FeatureOutline* o, int32_t kind) { o->SetHitKind(kind); };
    s.getHitKind = [](const V_FeatureOutline* o) { return o->GetHitKind(); };
    s.setSide = [](V_FeatureOutline* o, int32_t side) { o->SetSide(side); };
    s.getHitIndex = [](const V_FeatureOutline* o) { return o->GetHitIndex(); };
    s.getPlanView = [](const V_FeatureOutline* o) { return o->GetPlanView(); };
    // The snapped position stays in the local p; the caller of this service gets the hit kind
    // alone, and reads the index through getHitIndex.
    s.hitTest = [](V_FeatureOutline* o, const V_Point2& point, int32_t hitFlags, int32_t editFlag) {
        PlanPoint p = ViewPointToWindow(*o, point);
        return o->HitTest(p, hitFlags, editFlag);
    };
    s.intersectsRect = [](V_FeatureOutline* o, const PlanRect& rect) { return o->IntersectsRect(rect); };
    s.drawTextured = [](V_FeatureOutline* o, int32_t selected) { o->DrawTextured(selected); };
    s.drawHandles = [](V_FeatureOutline* o) { o->DrawHandles(); };
    s.drawDrag = [](V_FeatureOutline* o, const PlanPoint& press, const PlanPoint& pointer, Fixed angle,
                    int32_t flags) { return o->DrawDrag(press, pointer, angle, flags); };
    s.drawScaled = [](V_FeatureOutline* o, const PlanPoint& anchor, Fixed sx, Fixed sy) {
        o->DrawScaled(anchor, sx, sy);
    };
    s.drawRotated = [](V_FeatureOutline* o, const PlanPoint& centre, Fixed angle) { o->DrawRotated(centre, angle); };
    s.drawPointEdges = [](V_FeatureOutline* o, const PlanPoint& pointer) { return o->DrawPointEdges(pointer); };
    InstallFeatureOutlineServices(s);
}

// The pointers are cleared so that a later drawing makes the lists anew through Scratch. Not to be
// called while a list from MakeRelativePoints is still in use.
void FreeFeatureScratch()
{
    if (gRelativePoints != nullptr) {
        gRelativePoints->Destroy();
        gRelativePoints = nullptr;
    }
    if (gRelativePairs != nullptr) {
        gRelativePairs->Destroy();
        gRelativePairs = nullptr;
    }
}
