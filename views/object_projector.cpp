// Projection, face fill, face picking and fit scale of the object projectors, and the
// letters of the trackball's test cube.
#include "views/object_projector.h"

#include <cmath>

#include "framework/drawing_layer.h"
#include "framework/fixed.h"
#include "framework/v_array.h"
#include "scene/convex.h"
#include "scene/object3d.h"
#include "scene/plan_view.h"
#include "scene/transform.h"

namespace {

// Shared by the projectors in this file whose pen field is null; Pen() hands it out by reference,
// so a pen mode or pattern left set by one would carry over to the next.
V_ProjectorPen gGdiPen;

// The arguments are 64-bit so that a 32-bit coordinate times a 2.14 matrix entry cannot overflow
// before it is rounded back.
int32_t R(int64_t a, int64_t b) { return RoundFixed214Product(a * b); }

// A 16.16 value to a 16-bit whole value, halves up.
int16_t ToShort(Fixed v) { return static_cast<int16_t>(FixedRound(v)); }

}  // namespace

// ---- The GDI pen ---------------------------------------------------------------------------

void V_ProjectorPen::ResetPen() { ResetPenAndPattern(); }

void V_ProjectorPen::SolidBlack()
{
    SelectPattern(kPatternSolid);
    SetForeColor(kColorBlack);
}

void V_ProjectorPen::MoveTo(int32_t x, int32_t y) { MovePenTo(x, y); }
void V_ProjectorPen::LineTo(int32_t x, int32_t y) { DrawLineTo(x, y); }

// ---- V_ObjectProjector -------------------------------------------------------------------------

void V_ObjectProjector::Init()
{
    // Dirty from the start, so the first ProjectWithMatrix or DrawFaces calls Project before it
    // reads the vectors.
    drawFlags = kProjectFill | kProjectOutline;
    dirty = 1;
}

void V_ObjectProjector::Destroy()
{
    // The vectors are ours; the object and the plan view belong to the owner.
    viewVertices = {};
    projected = {};
    normals = {};
    faceDepths = {};
    V_Object::Destroy();
}

void V_ObjectProjector::DrawFaceHook(int32_t) {}

V_ProjectorPen& V_ObjectProjector::Pen() const { return pen != nullptr ? *pen : gGdiPen; }

// Callers must test for null: it is the answer both without an object and for an object without
// pieces.
V_Piece* V_ObjectProjector::RootConvex() const
{
    if (object == nullptr || object->PieceCount() == 0)
        return nullptr;
    return object->PieceAt(0);
}

void V_ObjectProjector::Project()
{
    // Leaves dirty set, so the work is tried again at the next call once both pointers are there.
    if (object == nullptr || planView == nullptr)
        return;
    const Fixed s = planView->GetScale();
    // Only the object's own scale and shear: the turn is the matrix's, and the position
    // is left out so the object stays about the pane's centre.
    V_Vector3 scale{gFixedOne, gFixedOne, gFixedOne};
    // With no local transform the scale stays one and the shear zero, and the vertices are only
    // brought to pixels.
    V_Vector3 shear{};
    if (object->localTransform != nullptr) {
        object->localTransform->GetScale(scale);
        object->localTransform->GetShear(shear);
    }
    V_Transform t;
    t.Reset();
    t.SetScale(scale);
    t.SetShear(shear);

    const int32_t vertexCount = object->modelVertices != nullptr ? object->modelVertices->Count() : 0;
    viewVertices.assign(static_cast<size_t>(vertexCount), V_Vector3{});
    // Sized here and filled by ProjectWithMatrix; until then every point is (0, 0).
    projected.assign(static_cast<size_t>(vertexCount), Point2{});
    for (int32_t i = 0; i < vertexCount; ++i)
        viewVertices[static_cast<size_t>(i)] = planView->ScaleTripleToPixels(t.Apply(object->modelVertices->Item(i)));

    const V_Piece* convex = RootConvex();
    const int32_t polygonCount = convex != nullptr ? convex->PolygonCount() : 0;
    normals.assign(static_cast<size_t>(polygonCount), std::array<int16_t, 3>{});
    // FillFaces and PickFace take a depth of 0 as turned away, so after Project no face is drawn
    // or picked until ProjectWithMatrix has worked out the depths.
    faceDepths.assign(static_cast<size_t>(polygonCount), 0);
    sizeValue = convex != nullptr ? ToShort(FixedMulShort(s, convex->radius, 0)) : 0;

    const bool scaled = scale.x != gFixedOne || scale.y != gFixedOne || scale.z != gFixedOne;
    const bool sheared = shear.x != 0 || shear.y != 0 || shear.z != 0;
    for (int32_t i = 0; i < polygonCount; ++i) {
        const V_Direction16 n = convex->Polygon(i)->modelNormal;
        // The shift makes each component a whole number in 16.16, and ToShort below takes it back.
        // It is done unsigned so that a negative component shifts cleanly: -3 becomes 0xFFFD0000,
        // which is -3.0.
        V_Vector3 v{static_cast<Fixed>(uint32_t(n.x) << 16), static_cast<Fixed>(uint32_t(n.y) << 16),
                    static_cast<Fixed>(uint32_t(n.z) << 16)};
        if (scaled) {
            v.x = gFixedMul(v.x, gFixedDiv(gFixedOne, scale.x));
            v.y = gFixedMul(v.y, gFixedDiv(gFixedOne, scale.y));
            v.z = gFixedMul(v.z, gFixedDiv(gFixedOne, scale.z));
        }
        if (sheared) {
            const Fixed sa = shear.x, sb = shear.y, sc = shear.z;
            // Kept because the z line needs y as it was before the next line changes it.
            const Fixed y = v.y;
            v.y = v.y - gFixedMul(v.x, sa);
            v.z = v.z - (gFixedMul(y, sc) + gFixedMul(v.x, sb - gFixedMul(sa, sc)));
        }
        v = t.Apply(v);
        normals[static_cast<size_t>(i)] = {ToShort(v.x), ToShort(v.y), ToShort(v.z)};
    }
    dirty = 0;
}

// The depth column (m1, m4, m7) plays no part here. With the identity matrix, whose ones are
// 0x4000 at m0, m4 and m8, the vertex (10, 5, 20) goes to (10, -20). The negation is made in 64
// bits, before the product is rounded.
Point2 V_ObjectProjector::Rotate(const V_Vector3& v, const std::array<Fixed214, 9>& m)
{
    const int32_t x = R(v.x, m[0]) + R(v.y, m[3]) + R(v.z, m[6]);
    const int32_t y = R(-int64_t{v.x}, m[2]) + R(-int64_t{v.y}, m[5]) + R(-int64_t{v.z}, m[8]);
    return Point2{x, y};
}

void V_ObjectProjector::ProjectWithMatrix(const std::array<Fixed214, 9>& m)
{
    if (object == nullptr)
        return;
    // A virtual call, so in a trackball projector this scales the markers as well.
    if (dirty != 0)
        Project();
    // Project gives both vectors the same length; the second test covers a caller that has changed
    // one of these public fields.
    for (size_t i = 0; i < viewVertices.size() && i < projected.size(); ++i)
        projected[i] = Rotate(viewVertices[i], m);
    for (size_t i = 0; i < normals.size(); ++i) {
        const auto& n = normals[i];
        // The depth is the normal's component along the line of sight. With the identity matrix a
        // normal (0, -100, 0) gives -100 and faces the viewer, while (0, 100, 0) gives 100 and is
        // skipped.
        faceDepths[i] = static_cast<int16_t>(R(n[0], m[1]) + R(n[1], m[4]) + R(n[2], m[7]));
    }
}

void V_ObjectProjector::Draw() { DrawFaces(-1, 0); }

void V_ObjectProjector::DrawFaces(int32_t face, int32_t highlight)
{
    if (object == nullptr || planView == nullptr)
        return;
    if (dirty != 0)
        Project();
    const V_Piece* convex = RootConvex();
    if (convex == nullptr)
        return;
    // A highlight replaces the draw flags instead of adding to them, so the face's own fill is
    // left out and only its outline and the mark are drawn.
    FillFaces(projected, *convex, highlight != 0 ? kProjectOutline | kProjectHighlight : drawFlags, face);
}

void V_ObjectProjector::FillFaces(std::span<const Point2> points, const V_Piece& convex, int32_t flags, int32_t face)
{
    if (planView == nullptr)
        return;
    const PlanPoint origin = planView->GetOrigin();
    const int32_t depth = planView->GetPixelDepth();
    const PlanRect& pr = planView->GetPixelRect();
    const plat::Rect clip{pr.left, pr.top, pr.right, pr.bottom};
    V_ProjectorPen& p = Pen();
    std::vector<Point2> clipped;
    // The depths may be fewer than the polygons, for instance before the first Project, so the
    // loop stops at the shorter of the two.
    const int32_t count = std::min<int32_t>(convex.PolygonCount(), static_cast<int32_t>(faceDepths.size()));
    for (int32_t i = 0; i < count; ++i) {
        const V_PiecePolygon* polygon = convex.Polygon(i);
        // A face seen exactly edge on has depth 0 and is skipped too.
        if (faceDepths[static_cast<size_t>(i)] >= 0)
            continue;
        // `face` is compared with the polygon's faceIndex, not with its place i in the piece.
        if (face != -1 && polygon->faceIndex != face)
            continue;
        // The polygon code chooses: dark codes black, the middle range half tone, light
        // codes solid, each in the face's outside colour.
        const uint16_t code = polygon->colorWord;
        RGB48 fill = (flags & kProjectLit) != 0 ? polygon->litColor[1] : polygon->color[1];
        int32_t pattern = kPatternSolid;
        // The limits belong to the upper range: 0x0FFF is solid black, 0x1000 is already half tone
        // and 0xF000 is solid colour.
        if (code < 0x1000)
            fill = kColorBlack;
        else if (code < 0xF000)
            pattern = kPatternHalf;
        // Turns the draw flags into the pen's own bits: fill and outline together (3) give 12, the
        // highlight flags (6) give 4.
        const int32_t flagWord = ((flags & kProjectFill) != 0 ? 8 : 0) | ((flags & kProjectOutline) != 0 ? 4 : 0);
        const int32_t indexCount = polygon->IndexCount();
        const std::span<const int16_t> indexes(reinterpret_cast<const int16_t*>(polygon->Indexes()),
                                               static_cast<size_t>(indexCount));
        ClipProjectedFace(points, indexes, clip, origin.x, origin.y, clipped);
        if (!clipped.empty()) {
            p.Polygon(clipped, flagWord, 0, pattern, kPatternSolid, fill, kColorBlack);
            if ((flags & kProjectHighlight) != 0) {
                // Judged by the fill after the polygon code has had its say, so a face forced to
                // black is marked as a black one, whatever its stored colour.
                const RGB48 mark = depth < 4 || ColorBrightness(fill) > 0x4000 ? kColorBlack : kColorWhite;
                // The mark takes two passes, a dotted inverting fill and then an outline.
                p.Polygon(clipped, 8, kPenModeInvert, kPatternDot, kPatternSolid, mark, kColorBlack);
                p.Polygon(clipped, 4, 4, kPatternSolid, kPatternSolid, mark, kColorBlack);
                // The next face is drawn with pen mode 0, which leaves the pen as it is, so
                // without this it would inherit the highlight's mode.
                p.ResetPen();
            }
        }
        // Outside the clipping test: the hook runs for each face turned to the viewer, even one
        // clipped away entirely, and finds a solid black pen whatever the face was filled with.
        p.SolidBlack();
        // The hook gets the loop index, not the faceIndex; the letter strokes are matched against
        // that index.
        DrawFaceHook(i);
        // A single face ends at the first front-facing polygon with that faceIndex; later ones
        // sharing it are not drawn.
        if (face != -1)
            break;
    }
}

// Works on the points and depths of the last ProjectWithMatrix and does not refresh them when
// dirty. The position is compared before any origin is taken off, so a position in drawn
// coordinates needs the plan view's origin added first.
int32_t V_ObjectProjector::PickFace(int32_t x, int32_t y) const
{
    const V_Piece* convex = RootConvex();
    if (convex == nullptr)
        return -1;
    int32_t found = -1;
    const int32_t count = std::min<int32_t>(convex->PolygonCount(), static_cast<int32_t>(faceDepths.size()));
    for (int32_t i = 0; i < count; ++i) {
        if (faceDepths[static_cast<size_t>(i)] >= 0)
            continue;
        const V_PiecePolygon* polygon = convex->Polygon(i);
        const int32_t n = polygon->IndexCount();
        const uint16_t* idx = polygon->Indexes();
        // A polygon without indexes holds no point.
        bool inside = n > 0;
        for (int32_t j = 0; j < n && inside; ++j) {
            // A negative index turns into a huge size_t here and fails the range test below, which
            // rejects the polygon.
            const size_t a = static_cast<int16_t>(idx[j]);
            // The remainder joins the last vertex to the first, closing the outline.
            const size_t b = static_cast<int16_t>(idx[(j + 1) % n]);
            if (a >= projected.size() || b >= projected.size()) {
                inside = false;
                break;
            }
            // The point must not lie to the left of any edge, which relies on front faces running
            // round the same way on the screen.
            if (PointSide(Point2{x, y}, projected[a], projected[b]) == kSideLeft)
                inside = false;
        }
        // No break, so where front faces overlap the later polygon wins.
        if (inside)
            found = polygon->faceIndex;
    }
    return found;
}

void V_ObjectProjector::HighlightAllFaces(V_Array& list)
{
    const V_Piece* convex = RootConvex();
    if (convex == nullptr || planView == nullptr)
        return;
    if (dirty != 0)
        Project();
    for (int32_t i = 0; i < convex->PolygonCount(); ++i) {
        const int32_t face = convex->Polygon(i)->faceIndex;
        // Polygons turned away draw nothing here, yet their face index is still appended, and a
        // faceIndex shared by two polygons is appended twice.
        FillFaces(projected, *convex, kProjectOutline | kProjectHighlight, face);
        (void)list.Append(&face);
    }
}

// The diagonal is used because no view of the box, however turned, is longer than it. A box of 30
// by 40 by 0 has a diagonal of 50; in a rectangle 200 wide and 100 high the scale is 100 / 50 =
// 2.0, or 0x20000. The box is the model's, so the object's own scale is not counted.
Fixed V_ObjectProjector::ComputeFitScale(Fixed& out, int32_t left, int32_t top, int32_t right, int32_t bottom) const
{
    double d = 0.0;
    if (object != nullptr) {
        const V_Box16& box = object->modelBox;
        double sum = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double e = static_cast<double>(box.max[k]) - box.min[k];
            sum += e * e;
        }
        d = std::sqrt(sum);
    }
    // Reached without an object as well as with a box of no size; it keeps the division below from
    // dividing by zero.
    if (d == 0.0)
        d = 1.0;
    const double side = std::min(right - left, bottom - top);
    out = DoubleToFixed(side / d);
    return out;
}

// ---- V_TrackballProjector ----------------------------------------------------------------------

void V_TrackballProjector::Init() { V_ObjectProjector::Init(); }

void V_TrackballProjector::Destroy()
{
    markers = {};
    viewMarkers = {};
    projectedMarkers = {};
    strokes = {};
    V_ObjectProjector::Destroy();
}

void V_TrackballProjector::Project()
{
    V_ObjectProjector::Project();
    // The base returns silently when it lacks a plan view, so the test is needed again. Without an
    // object the base does nothing, but the markers are still scaled.
    if (planView == nullptr)
        return;
    viewMarkers.resize(markers.size());
    for (size_t i = 0; i < markers.size(); ++i)
        viewMarkers[i] = planView->ScaleTripleToPixels(markers[i]);
}

void V_TrackballProjector::ProjectWithMatrix(const std::array<Fixed214, 9>& m)
{
    if (object == nullptr)
        return;
    // Must come before the markers are rotated: when dirty, it calls Project, which refreshes
    // viewMarkers.
    V_ObjectProjector::ProjectWithMatrix(m);
    projectedMarkers.resize(viewMarkers.size());
    for (size_t i = 0; i < viewMarkers.size(); ++i)
        projectedMarkers[i] = Rotate(viewMarkers[i], m);
}

void V_TrackballProjector::DrawFaceHook(int32_t polygon)
{
    if (planView == nullptr)
        return;
    const PlanPoint origin = planView->GetOrigin();
    V_ProjectorPen& p = Pen();
    for (const V_LetterStroke& s : strokes) {
        // Strokes added since the last ProjectWithMatrix have no projected markers yet and are
        // passed over rather than read beyond the end.
        if (s.polygon != polygon || s.first + s.count > static_cast<int32_t>(projectedMarkers.size()))
            continue;
        for (int32_t k = 0; k < s.count; ++k) {
            const Point2 q = projectedMarkers[static_cast<size_t>(s.first + k)];
            // The first marker only places the pen; without the move, a line would join this
            // stroke to the one before.
            if (k == 0)
                p.MoveTo(q.x - origin.x, q.y - origin.y);
            else
                p.LineTo(q.x - origin.x, q.y - origin.y);
        }
    }
}

// Runs from -e upward in steps of a third of e. For e = 3.0, k = 1 gives about -2.0, k = 3 gives 0
// and k = 5 about 2.0; with a negative direction k = 1 is read as 5 and gives about 2.0.
Fixed FaceLetterCoordinate(Fixed e, int32_t k, int32_t direction)
{
    static constexpr Fixed kThirds[6] = {0, 0x5556, 0xAAAA, 0x10000, 0x15556, 0x1AAAA};
    if (direction < 0)
        k = 6 - k;
    // Out of range gives the same result as k = 0. A mirrored k of 0 becomes 6 and ends here too.
    if (k < 0 || k > 5)
        return -e;
    return -e + gFixedMul(e, kThirds[k]);
}

namespace {

// The strokes of each face in thirds of the half extent: the two coordinates that vary
// on the face, in the order of the face's name (B and F: x, z; L and R: y, z; the ends:
// x, y). A stroke ends at {9, 9}; a face's list ends at {99, 99}.
struct LetterFace {
    // The polygon's place in the root convex, as DrawFaceHook receives it, not a faceIndex.
    int polygon;
    int fixedAxis;   // 0 x, 1 y, 2 z
    int fixedSign;   // the face lies at +extent or -extent on that axis
    int8_t pairs[16][2];
};

// Unused places in a row are filled with {0, 0}, which is a valid point, so each row needs its
// {99, 99}. Polygon 4 shows the form: a bar from (-2, 2) to (2, 2), a break, then a stem from (0,
// 2) to (0, -2), making two strokes of two markers.
constexpr LetterFace kLetterFaces[] = {
    {0, 1, +1, {{2, 0}, {-1, 0}, {-2, -1}, {-1, -2}, {2, -2}, {2, 2}, {-1, 2}, {-2, 1}, {-1, 0}, {99, 99}}},
    {1, 0, -1, {{2, 2}, {2, -2}, {-2, -2}, {99, 99}}},
    {2, 2, -1, {{1, 2}, {1, -1}, {0, -1}, {-1, 0}, {0, 1}, {1, 1}, {9, 9}, {1, -2}, {-1, -2}, {99, 99}}},
    {3, 0, +1, {{-2, -2}, {-2, 2}, {1, 2}, {2, 1}, {1, 0}, {-2, 0}, {9, 9}, {0, 0}, {2, -2}, {99, 99}}},
    {4, 2, +1, {{-2, 2}, {2, 2}, {9, 9}, {0, 2}, {0, -2}, {99, 99}}},
    {5, 1, -1, {{2, 2}, {-2, 2}, {-2, -2}, {9, 9}, {-2, 0}, {1, 0}, {99, 99}}},
};

}  // namespace

// Adds to the markers and strokes already there, so a second call without emptying them keeps the
// first set and draws both.
void V_TrackballProjector::BuildFaceLetters(Fixed a, Fixed b, Fixed c)
{
    const Fixed extent[3] = {a, b, c};
    for (const LetterFace& f : kLetterFaces) {
        // The two varying axes in order: x before y before z, leaving out the fixed one.
        int axes[2];
        // For a face fixed on y (axis 1) the loop leaves axes = {0, 2}, so a pair is read as x, z.
        int n = 0;
        for (int k = 0; k < 3; ++k)
            if (k != f.fixedAxis)
                axes[n++] = k;
        // A stroke refers to its markers by position, so it must be started before its first
        // marker is added, and markers must not be removed or reordered afterwards.
        V_LetterStroke stroke{static_cast<int16_t>(f.polygon), static_cast<int16_t>(markers.size()), 0};
        for (const auto& pair : f.pairs) {
            if (pair[0] == 9 || pair[0] == 99) {
                // Both end marks store the stroke in hand; the count test keeps out an empty one.
                if (stroke.count > 0)
                    strokes.push_back(stroke);
                stroke = V_LetterStroke{static_cast<int16_t>(f.polygon), static_cast<int16_t>(markers.size()), 0};
                if (pair[0] == 99)
                    break;
                continue;
            }
            Fixed v[3] = {0, 0, 0};
            v[f.fixedAxis] = f.fixedSign > 0 ? extent[f.fixedAxis] : -extent[f.fixedAxis];
            // Adding 3 turns the table's -2 to 2 into k = 1 to 5, so each coordinate is the pair's
            // value in thirds of the extent: with an extent of 3.0, a 1 becomes k = 4 and lands at
            // about 1.0.
            for (int k = 0; k < 2; ++k)
                v[axes[k]] = FaceLetterCoordinate(extent[axes[k]], pair[k] + 3, 1);
            markers.push_back(V_Vector3{v[0], v[1], v[2]});
            ++stroke.count;
        }
    }
    // The new markers are scaled to pixels only in Project, which the next ProjectWithMatrix calls
    // because of this.
    dirty = 1;
}
