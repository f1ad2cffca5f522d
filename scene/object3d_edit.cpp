// Moving, rotating and scaling objects, and editing a shape's definition: heights, end
// offsets, outline points, shape kind, segments and slicing planes.
//
// Every edit that changes the number or order of faces moves the surface slots with
// the faces first (the numbering is in object3d_geometry.cpp), so colours, textures,
// features and links stay on the face with the same geometric role; faces whose
// geometry changes lose their links. Slot edits are skipped while the object has no
// surface array.
#include <algorithm>
#include <cstdlib>

#include "scene/object3d.h"
#include "scene/plane.h"
#include "scene/surface.h"
#include "scene/transform.h"

namespace {

// SetShapeKind refuses counts above this limit, which also keeps its cast of the segment count to
// int16_t from losing bits.
constexpr int32_t kMaxSegments = 256;  // twin: object3d_geometry.cpp

// Double kinds have side faces running to both ends and no cap of their own, so SetShapeKind
// counts their own faces as two equal halves.
bool IsDoubleKind(uint8_t k)
{
    return k == kShapeDoubleCone || k == kShapeEllipsoid;
}

}  // namespace

// ---- Slots ---------------------------------------------------------------------------------------

void V_Object3D::InsertSlots(int32_t at, int32_t n)
{
    if (surfaces == nullptr || n <= 0)
        return;
    // A position past the end becomes an append. All n empty slots go in at the same index, so the
    // surface that was at that index ends up n places higher.
    at = std::clamp(at, 0, surfaces->Count());
    for (int32_t i = 0; i < n; ++i)
        (void)surfaces->InsertItem(at, nullptr);
}

void V_Object3D::RemoveSlots(int32_t at, int32_t n)
{
    if (surfaces == nullptr || n <= 0 || at < 0)
        return;
    // The index stays put because each removal slides the later slots down onto it. The loop stops
    // early when the array runs out, so a count reaching past the end is harmless.
    for (int32_t i = 0; i < n && at < surfaces->Count(); ++i) {
        if (V_Surface* s = surfaces->Item(at); s != nullptr) {
            // The links must go before the surface is destroyed, or surfaces of other objects
            // would still refer to it.
            s->RemoveRelations(nullptr, nullptr, -1);
            s->Destroy();
        }
        (void)surfaces->Remove(at);
    }
}

// A short array (read from a file) is brought to the face count before an edit moves
// slots, so the positions the edit computes name the faces they mean.
void V_Object3D::PadSlots()
{
    if (surfaces != nullptr && surfaces->Count() < FaceCount())
        (void)EnsureSurfaceSlots(FaceCount());
}

void V_Object3D::UnlinkFace(int32_t face)
{
    // The guard matters because UnlinkFaces takes a negative face to mean all surfaces of the
    // object, so a failed index lookup would otherwise strip every link.
    if (face >= 0)
        UnlinkFaces(face, nullptr, -1, -1);
}

// ---- Transform operations -------------------------------------------------------------------------

void V_Object3D::Translate(Fixed dx, Fixed dy, Fixed dz)
{
    if (IsRootOrEmpty() || localTransform == nullptr)
        return;
    localTransform->Translate(dx, dy, dz);
    Update();
}

void V_Object3D::SetPosition(Fixed x, Fixed y, Fixed z)
{
    if (IsRootOrEmpty() || localTransform == nullptr)
        return;
    localTransform->SetPosition(V_Vector3{x, y, z});
    Update();
}

void V_Object3D::SetAngles(Fixed ax, Fixed ay, Fixed az)
{
    if (IsRootOrEmpty() || localTransform == nullptr)
        return;
    localTransform->SetAngles(V_Vector3{ax, ay, az});
    Update();
}

void V_Object3D::SetScale(Fixed sx, Fixed sy, Fixed sz)
{
    if (IsRootOrEmpty() || localTransform == nullptr)
        return;
    localTransform->SetScale(V_Vector3{sx, sy, sz});
    Update();
}

void V_Object3D::RotateAbout(Fixed ax, Fixed ay, Fixed az, Fixed cx, Fixed cy, Fixed cz)
{
    if (IsRootOrEmpty() || localTransform == nullptr)
        return;
    // The centre arrives in world coordinates, while localTransform is relative to the parent, so
    // it is taken back through the parent's world transform first. Without a parent transform it
    // is used as given.
    V_Vector3 centre{cx, cy, cz};
    if (parent != nullptr && parent->worldTransform != nullptr)
        centre = parent->worldTransform->ApplyInverse(centre);
    localTransform->RotateAbout(ax, ay, az, centre);
    Update();
}

void V_Object3D::ScaleAbout(Fixed sx, Fixed sy, Fixed sz, Fixed cx, Fixed cy, Fixed cz)
{
    if (IsRootOrEmpty() || localTransform == nullptr)
        return;
    // As in RotateAbout, the fixed point has to be expressed in the parent's space before the
    // local transform can use it.
    V_Vector3 centre{cx, cy, cz};
    if (parent != nullptr && parent->worldTransform != nullptr)
        centre = parent->worldTransform->ApplyInverse(centre);
    localTransform->ScaleAbout(sx, sy, sz, centre);
    Update();
}

// ---- Shape operations -----------------------------------------------------------------------------

void V_Object3D::AdjustHeights(Fixed d1, Fixed d2)
{
    if (!IsShape())
        return;
    end1Height = FixedAdd(end1Height, d1);
    end2Height = FixedAdd(end2Height, d2);
    Rebuild();
}

void V_Object3D::OffsetEnds(Fixed dx1, Fixed dy1, Fixed dx2, Fixed dy2)
{
    if (!IsShape())
        return;
    end1Offset = V_Point2{FixedAdd(end1Offset.x, dx1), FixedAdd(end1Offset.y, dy1)};
    end2Offset = V_Point2{FixedAdd(end2Offset.x, dx2), FixedAdd(end2Offset.y, dy2)};
    Rebuild();
}

void V_Object3D::FlipEnds()
{
    if (!IsShape())
        return;
    // Equal heights keep the face order (the second end stays the high one), so only a
    // real flip moves slots.
    const bool single = shapeKind == kShapeCone || shapeKind == kShapeDome;
    if (single && surfaces != nullptr && end1Height != end2Height && EffectiveSegments() > 0) {
        const int32_t own = OwnFaceCount();
        PadSlots();
        // A cone or dome has one cap, stored last when end 1 is the higher and first otherwise.
        // With 4 outline points and one segment there are 5 own faces, so the cap moves from slot
        // 4 to slot 0 or back.
        const int32_t from = end1Height > end2Height ? own - 1 : 0;
        if (from < surfaces->Count()) {
            // The pointer is taken out and put back without RemoveSlots, which would unlink and
            // destroy the surface.
            V_Surface* cap = surfaces->Item(from);
            (void)surfaces->Remove(from);
            (void)surfaces->InsertItem(own - 1 - from, cap);
        }
        // A dome's steps are stored apex first or base first depending on which end is
        // high: the steps swap order with the ends, each keeping its band.
        const int32_t steps = EffectiveSegments();
        const int32_t n = outline->Count();
        // The bands start at slot 1 when the cap has just landed in slot 0, and at slot 0 when it
        // has gone to the end.
        const int32_t first = (own - 1 - from) == 0 ? 1 : 0;
        if (steps >= 2 && first + steps * n <= surfaces->Count()) {
            auto* slot = static_cast<V_Surface**>(surfaces->Data());
            // Band g trades places with band steps - 1 - g, face by face. With 3 steps, bands 0
            // and 2 swap and band 1 stays, so running only to steps / 2 avoids swapping anything
            // back.
            for (int32_t g = 0; g < steps / 2; ++g) {
                for (int32_t i = 0; i < n; ++i)
                    std::swap(slot[first + g * n + i], slot[first + (steps - 1 - g) * n + i]);
            }
        }
    }
    std::swap(end1Height, end2Height);
    std::swap(end1Offset, end2Offset);
    Rebuild();
}

void V_Object3D::OffsetOutlinePoint(int32_t index, Fixed dx, Fixed dy)
{
    if (!IsShape() || outline == nullptr || index < 0 || index >= outline->Count())
        return;
    auto* p = static_cast<V_Point2*>(outline->Data());
    p[index] = V_Point2{FixedAdd(p[index].x, dx), FixedAdd(p[index].y, dy)};
    Rebuild();
}

void V_Object3D::OffsetOutlineEdge(int32_t index, Fixed dx, Fixed dy)
{
    if (!IsShape() || outline == nullptr || index < 0 || index >= outline->Count())
        return;
    auto* p = static_cast<V_Point2*>(outline->Data());
    // The edge runs from the given point to the next and wraps round: in a 4-point outline, edge 3
    // moves points 3 and 0.
    const int32_t next = (index + 1) % outline->Count();
    p[index] = V_Point2{FixedAdd(p[index].x, dx), FixedAdd(p[index].y, dy)};
    p[next] = V_Point2{FixedAdd(p[next].x, dx), FixedAdd(p[next].y, dy)};
    Rebuild();
}

void V_Object3D::InsertOutlinePoint(int32_t index, const V_Point2& point)
{
    PadSlots();
    if (!IsShape() || outline == nullptr)
        return;
    const int32_t n = outline->Count();
    if (index < 0 || index > n)
        return;
    const int32_t steps = std::max(0, SideFacesPerPoint());
    // The edge ending at the point now ending the new edge changes: its faces lose links.
    const int32_t changed = index == n ? 0 : index;
    // Links are dropped while the outline still has its old count, since SideFaceIndex must name
    // the faces as they are now. An empty outline has no edge to change.
    for (int32_t k = 0; k < steps && n > 0; ++k)
        UnlinkFace(SideFaceIndex(changed, k));
    // Working from the last step down keeps an insertion from shifting the positions still to be
    // computed for earlier steps. The point itself is added only afterwards.
    for (int32_t k = steps - 1; k >= 0; --k)
        InsertSlots(SideFaceIndex(index, k), 1);
    (void)outline->InsertItem(index, point);
    Rebuild();
}

void V_Object3D::DeleteOutlinePoint(int32_t index)
{
    PadSlots();
    if (!IsShape() || outline == nullptr)
        return;
    const int32_t n = outline->Count();
    // An outline never drops below three points through this call.
    if (n <= 3 || index < 0 || index >= n)
        return;
    const int32_t steps = std::max(0, SideFacesPerPoint());
    for (int32_t k = steps - 1; k >= 0; --k) {
        UnlinkFace(SideFaceIndex(index, k));
        // Side face i belongs to the edge ending at point i. Deleting the point removes that face
        // and stretches the following one to a new start, so the following face loses its links
        // too; after the last point it is face 0.
        UnlinkFace(SideFaceIndex((index + 1) % n, k));
        RemoveSlots(SideFaceIndex(index, k), 1);
    }
    (void)outline->Remove(index);
    Rebuild();
}

// Each new point's slots go where the face numbering of the outline as it is at that
// moment puts them, so surfaces of later steps keep their faces when several points are
// added at once.
void V_Object3D::AddOutlinePoints(int32_t count)
{
    PadSlots();
    if (!IsShape() || outline == nullptr || outline->Count() == 0 || count <= 0)
        return;
    const int32_t steps = std::max(0, SideFacesPerPoint());
    for (int32_t c = 0; c < count; ++c) {
        const int32_t n = outline->Count();
        // New points are copies of the last one, so they coincide with it until they are moved.
        // Nothing is rebuilt here.
        const V_Point2 last = outline->Item(n - 1);
        for (int32_t k = steps - 1; k >= 0; --k)
            InsertSlots(SideFaceIndex(n, k), 1);
        if (outline->AppendItem(last) < 0)
            return;
    }
}

void V_Object3D::RemoveOutlinePoints(int32_t count)
{
    PadSlots();
    if (!IsShape() || outline == nullptr || count <= 0 || count > outline->Count() - 3)
        return;
    const int32_t steps = std::max(0, SideFacesPerPoint());
    // Points come off the tail, always at this same index: with 6 points and a count of 2, index 4
    // is removed twice. A count that would leave fewer than three points is refused whole.
    const int32_t first = outline->Count() - count;
    for (int32_t c = 0; c < count; ++c) {
        for (int32_t k = steps - 1; k >= 0; --k)
            RemoveSlots(SideFaceIndex(first, k), 1);
        (void)outline->Remove(first);
    }
}

void V_Object3D::SetShapeKind(uint8_t newKind, int32_t newSegments)
{
    if (!IsShape() || outline == nullptr || newKind < kShapePrism || newKind > kShapeEllipsoid)
        return;
    if (shapeKind < kShapePrism || shapeKind > kShapeEllipsoid || EffectiveSegments() == 0)
        return;
    // Kinds up to the double cone have exactly one segment, so newSegments is ignored for them.
    const int32_t targetSegments = newKind <= kShapeDoubleCone ? 1 : newSegments;
    if (targetSegments < 1 || targetSegments > kMaxSegments)
        return;
    PadSlots();
    const bool targetPrism = newKind == kShapePrism;
    const bool targetDouble = IsDoubleKind(newKind);
    // Each pass takes one step; five steps reach any target, the bound only guards.
    for (int pass = 0; pass < 8; ++pass) {
        // The order of the branches sets the route. A prism becoming an ellipsoid with 8 segments
        // goes to cone, then double cone, then ellipsoid; a dome becoming a prism first drops to
        // one segment as a cone, then gains its second cap.
        const bool isPrism = shapeKind == kShapePrism;
        const bool isDouble = IsDoubleKind(shapeKind);
        const int32_t steps = EffectiveSegments();
        if (isPrism == targetPrism && isDouble == targetDouble && steps == targetSegments)
            break;
        const bool end1High = end1Height > end2Height;
        const int32_t n = outline->Count();
        const int32_t own = OwnFaceCount();
        if (isPrism && !targetPrism) {
            // The cap at the lower end stays and the one at the higher end goes, as that end
            // becomes the apex.
            RemoveSlots(end1High ? 0 : own - 1, 1);
            shapeKind = kShapeCone;
        } else if (!isDouble && targetDouble) {
            const int32_t at = end1High ? own - 1 : 0;
            RemoveSlots(at, 1);
            // The cap gives way to a second set of side faces as large as the first: a 4-point
            // cone has 5 own faces, loses 1 and gains 4, making 8.
            InsertSlots(at, own - 1);
            shapeKind = shapeKind == kShapeCone ? kShapeDoubleCone : kShapeEllipsoid;
        } else if (steps != targetSegments) {
            // Bands are added or removed next to the cap, or at the middle of a double kind, so
            // those nearest an apex keep their surfaces. For a 4-point ellipsoid going from 3
            // segments to 1, at is 12 - 8 = 4 and count is 16: slots 4 to 19 go, leaving 4 faces
            // at each end.
            int32_t at = (end1High || isDouble) ? n * steps : 1;
            int32_t count = n * std::abs(targetSegments - steps);
            if (targetSegments < steps && (end1High || isDouble))
                at -= count;
            if (isDouble)
                count *= 2;
            if (targetSegments <= steps)
                RemoveSlots(at, count);
            else
                InsertSlots(at, count);
            segments = static_cast<int16_t>(targetSegments);
            // The kind follows the segment count, so asking a prism for a dome with one segment
            // yields a cone.
            if (targetSegments != 1) {
                if (shapeKind == kShapeCone) shapeKind = kShapeDome;
                if (shapeKind == kShapeDoubleCone) shapeKind = kShapeEllipsoid;
            } else {
                if (shapeKind == kShapeDome) shapeKind = kShapeCone;
                if (shapeKind == kShapeEllipsoid) shapeKind = kShapeDoubleCone;
            }
        } else if (isDouble && !targetDouble) {
            // The half on the lower end's side is replaced by a single cap, undoing the step from
            // single to double.
            const int32_t at = end1High ? own / 2 : 0;
            RemoveSlots(at, own / 2);
            InsertSlots(at, 1);
            shapeKind = shapeKind == kShapeDoubleCone ? kShapeCone : kShapeDome;
        } else if (!isPrism && targetPrism) {
            InsertSlots(end1High ? 0 : own, 1);
            shapeKind = kShapePrism;
        }
    }
    segments = static_cast<int16_t>(targetSegments);
    Rebuild();
}

void V_Object3D::SetSegments(int32_t newSegments)
{
    if (!IsShape() || (shapeKind != kShapeDome && shapeKind != kShapeEllipsoid))
        return;
    // Going down to one segment turns the dome into a cone or the ellipsoid into a double cone,
    // after which this call no longer applies.
    SetShapeKind(shapeKind, newSegments);
}

// ---- Slicing planes ---------------------------------------------------------------------------------

void V_Object3D::AddSlicePlane(V_Plane* plane)
{
    InsertSlicePlane(plane, slicePlanes != nullptr ? slicePlanes->Count() : 0);
}

void V_Object3D::InsertSlicePlane(V_Plane* plane, int32_t index)
{
    PadSlots();
    if (IsRootOrEmpty() || plane == nullptr || GetOrCreateSlicePlanes() == nullptr)
        return;
    const int32_t at = std::clamp(index, 0, slicePlanes->Count());
    // The cap's slot goes in before the plane, and is taken out again if the plane cannot be
    // stored, so slots and planes stay matched.
    InsertSlots(SliceCapFaceIndex(at), 1);
    if (slicePlanes->InsertItem(at, plane) < 0) {
        RemoveSlots(SliceCapFaceIndex(at), 1);
        return;
    }
    Rebuild();
}

void V_Object3D::RemoveSlicePlane(V_Plane* plane)
{
    PadSlots();
    if (IsRootOrEmpty() || slicePlanes == nullptr)
        return;
    const int32_t i = slicePlanes->FindItem(plane);
    if (i < 0)
        return;
    // The cap's index is worked out while the plane is still listed, and its links and slot go
    // before the plane does.
    const int32_t face = SliceCapFaceIndex(i);
    UnlinkFace(face);
    RemoveSlots(face, 1);
    (void)slicePlanes->Remove(i);
    Rebuild();
}
