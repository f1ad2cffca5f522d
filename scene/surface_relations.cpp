// Face links: relations between faces of related objects, the overlap lists derived from
// them with their split index, counts and uncovered flags, and the coverage of the
// features of side 1 by the faces in those lists.
//
// Invariants (checked by the relation tests):
//  - A relation is held by both surfaces, each in the list of the kind it has as seen
//    from that surface; a relation list exists only while it holds entries, and so does
//    an overlap list.
//  - A face B in overlap list k of S is preceded, in one block, by the entries of B's
//    own overlap list j that it carried along (j = 0 for a parent face, else 1). Every
//    change of a list is passed on to the faces that carry that list, so the blocks keep
//    their sizes, and removing B removes exactly its block.
//  - contentCounts[side][k] sums what the faces of list k (and what they carry) show on
//    each side; when every relation is gone the lists are gone, the counts are 0 and the
//    uncovered flags 1.
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <array>
#include <limits>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "framework/plane_geometry.h"
#include "framework/v_stream.h"
#include "scene/convex.h"
#include "scene/feature.h"
#include "scene/stamped_table.h"
#include "scene/object3d.h"
#include "scene/scene_arrays.h"
#include "scene/surface.h"
#include "scene/read_depth.h"

namespace {

int32_t CountOf(const V_Array* list)
{
    return list != nullptr ? list->Count() : 0;
}

bool IsRealColorWord(uint16_t word)
{
    return word < kColorWordSpecial;
}

// A scratch array of 8-byte points for the projections, released at scope exit.
struct PointList {
    PointList()
    {
        array = NewObject<V_Array>();
        if (array != nullptr && array->Init(0, 8, 8) != 0) {
            array->Destroy();
            array = nullptr;
        }
    }
    ~PointList()
    {
        if (array != nullptr)
            array->Destroy();
    }
    PointList(const PointList&) = delete;
    PointList& operator=(const PointList&) = delete;
    V_Array* array = nullptr;
};

std::array<int16_t, 3> NormalOf(const V_PiecePolygon* polygon)
{
    return {polygon->worldNormal.x, polygon->worldNormal.y, polygon->worldNormal.z};
}

// Projects a surface's face (its first polygon over its object's world vertices) onto the
// plane `choice` names (chosen from the normal when 0). False when the face has no
// polygon or vertices to project.
bool ProjectSurface(const V_Surface* surface, int32_t& choice, V_Array& out)
{
    (void)out.SetCount(0);
    const V_PiecePolygon* polygon = surface != nullptr ? surface->FirstPolygon() : nullptr;
    const V_Object3D* object = surface != nullptr ? surface->owner : nullptr;
    if (polygon == nullptr || object == nullptr || object->worldVertices == nullptr)
        return false;
    const int32_t n = polygon->IndexCount();
    const V_TypedArray<V_Vector3>& world = *object->worldVertices;
    // Scratch kept per thread: every coverage test projects each face of an overlap list.
    static thread_local std::vector<Point3> corners;
    static thread_local std::vector<int32_t> order;
    corners.clear();
    order.clear();
    for (int32_t i = 0; i < n; ++i) {
        const uint16_t index = polygon->Indexes()[i];
        if (index >= world.Count())
            continue;
        const V_Vector3 v = world.Item(index);
        order.push_back(static_cast<int32_t>(corners.size()));
        corners.push_back(Point3{v.x, v.y, v.z});
    }
    ProjectFaceToPlane(NormalOf(polygon), order, corners, out, choice);
    return out.Count() >= 3;
}

// A rectangle's four 16-bit sides as one key, mixed for the table.
struct RectangleHash {
    size_t operator()(uint64_t key) const { return static_cast<size_t>(key * 0x9E3779B97F4A7C15ull >> 32); }
};

// The sum, from entry `last` down until it reaches `area`, of the most the faces of the list
// could cover of the region, taken from their objects' world boxes projected as `choice`
// projects (never less than the region's CoverBound of the faces themselves). Faces whose
// boxes project to the same rectangle cover no more together than that rectangle, so it
// counts once: a bed in a stack of pasted copies carries every copy's plants, each plant's
// rectangle many times over, and the sum of them all would call for every face to be
// projected.
int64_t RoughCoverBound(const V_PolyRegion& region, int32_t choice, const V_TypedArray<V_SurfaceLink>& list,
                        int32_t last, int64_t area)
{
    // The axes that become the projection's x and y, as ProjectFaceToPlane makes them.
    const int across = choice == kProjectYZ ? 1 : choice == kProjectZX ? 2 : 0;
    const int down = choice == kProjectYZ ? 2 : choice == kProjectZX ? 0 : 1;
    // The rectangles counted, each by its four 16-bit sides; scratch kept per thread.
    static thread_local V_StampedTable<uint64_t, bool, RectangleHash> counted;
    counted.Clear();
    int64_t reach = 0;
    for (int32_t n = last; n >= 0 && reach < area; --n) {
        const V_SurfaceLink link = list.Item(n);
        assert(link.surface == nullptr || link.object == link.surface->owner);
        if (link.object == nullptr)
            return area;  // no box to go by: the faces decide
        const V_Box16& box = link.object->worldBox;
        const int16_t sides[4] = {std::min(box.min[across], box.max[across]), std::min(box.min[down], box.max[down]),
                                  std::max(box.min[across], box.max[across]), std::max(box.min[down], box.max[down])};
        if (V_Surface::roughBoundsShareRectangles) {
            uint64_t key = 0;
            for (const int16_t side : sides)
                key = key << 16 | static_cast<uint16_t>(side);
            try {
                if (!counted.Insert(key, true))
                    continue;
            } catch (const std::bad_alloc&) {
                return area;  // no room to tell copies apart: the faces decide
            }
        }
        reach += region.CoverBoundOfBox(int64_t{sides[0]} - 1, int64_t{sides[1]} - 1, int64_t{sides[2]} + 1,
                                        int64_t{sides[3]} + 1);
    }
    return reach;
}

// The projection choice a normal gives, as ProjectFaceToPlane makes it.
int32_t ChoiceFor(const std::array<int16_t, 3>& normal)
{
    const int32_t nx = std::abs(int32_t{normal[0]});
    const int32_t ny = std::abs(int32_t{normal[1]});
    const int32_t nz = std::abs(int32_t{normal[2]});
    if (nx >= ny && nx >= nz)
        return kProjectYZ;
    return ny >= nx && ny >= nz ? kProjectZX : kProjectXY;
}

// Coverage lists are kept in ascending order.
void SortIndexes(V_TypedArray<int32_t>& list)
{
    auto* p = static_cast<int32_t*>(list.Data());
    if (p != nullptr)
        std::sort(p, p + list.Count());
}

void ProjectPoints(const V_TypedArray<V_Vector3>& points, int32_t choice, V_Array& out)
{
    (void)out.SetCount(0);
    static thread_local std::vector<Point3> corners;
    static thread_local std::vector<int32_t> order;
    corners.clear();
    order.clear();
    for (int32_t i = 0; i < points.Count(); ++i) {
        const V_Vector3 v = points.Item(i);
        order.push_back(i);
        corners.push_back(Point3{v.x, v.y, v.z});
    }
    // The normal only decides when the choice is still 0, which it never is here.
    ProjectFaceToPlane({0, 0, 256}, order, corners, out, choice);
}

// The place of `link` in an overlap list, searched from the end. A face stands once in a
// list, so either end finds the same place; from the end, a parent's face is met first:
// its block is the last of its children's lists, and in a nest as deep as repeated pastes
// make, the lists passing on a change hold the whole nest before it.
int32_t PlaceOf(const V_TypedArray<V_SurfaceLink>& list, const V_SurfaceLink& link)
{
    const auto* e = static_cast<const V_SurfaceLink*>(list.Data());
    int32_t at = list.Count() - 1;
    while (at >= 0 && !(e[at].object == link.object && e[at].surface == link.surface))
        --at;
    if (at < 0)
        at = kArrayNotFound;
    assert(at == list.FindItem(link));
    return at;
}

// Puts `own`'s entries (when any) and then `b` into `list` before entry `at`, moving the
// entries after them once: an overlap list in a nest of pastes holds the whole nest, and
// every change of it passes on to each face below. `own` may be `list` itself. False,
// with the list as it was, when there is no room.
bool InsertBlock(V_TypedArray<V_SurfaceLink>& list, int32_t at, const V_TypedArray<V_SurfaceLink>* own,
                 const V_SurfaceLink& b)
{
    const int32_t ownCount = CountOf(own);
    const int32_t count = list.Count();
    const int32_t size = ownCount + 1;
    if (count + size > list.Capacity() && list.Reserve(std::max(count + size, count + count / 2)) != 0)
        return false;
    if (list.SetCount(count + size) != 0)
        return false;
    auto* e = static_cast<V_SurfaceLink*>(list.Data());
    std::memmove(e + at + size, e + at, static_cast<size_t>(count - at) * sizeof(V_SurfaceLink));
    if (ownCount > 0) {
        const auto* from = static_cast<const V_SurfaceLink*>(own->Data());
        if (own == &list) {
            // The list's own entries, now in two parts on either side of the gap.
            std::memcpy(e + at, e, static_cast<size_t>(std::min(at, ownCount)) * sizeof(V_SurfaceLink));
            if (ownCount > at)
                std::memcpy(e + 2 * at, e + at + size, static_cast<size_t>(ownCount - at) * sizeof(V_SurfaceLink));
        } else {
            std::memcpy(e + at, from, static_cast<size_t>(ownCount) * sizeof(V_SurfaceLink));
        }
    }
    e[at + ownCount] = b;
    return true;
}

// Takes entries first to last (inclusive) out of `list`, moving the entries after them once.
void RemoveBlock(V_TypedArray<V_SurfaceLink>& list, int32_t first, int32_t last)
{
    const int32_t count = list.Count();
    const int32_t removed = last - first + 1;
    auto* e = static_cast<V_SurfaceLink*>(list.Data());
    std::memmove(e + first, e + last + 1, static_cast<size_t>(count - last - 1) * sizeof(V_SurfaceLink));
    // The last entries are now spare: taking them off the end moves nothing.
    for (int32_t n = 0; n < removed; ++n)
        (void)list.Remove(list.Count() - 1);
}

// Faces asked for together (AskForFaces).
constexpr int32_t kAskedFaces = 32;

// Asks for what testing or projecting the faces `surfaceAt(0 .. count - 1)` reads: each
// face's record, its first polygon with the polygon's indexes, its object's world vertices
// and, for the faces under test (`lists` bits), their overlap lists. In a large world each
// of these is a wait for memory by the time a read's cover tests run, and each is found
// only through the one before; asked for one step of that chain at a time for the whole
// group, the waits of the group overlap instead of following one another.
template <class SurfaceAt>
void AskForFaces(int32_t count, uint8_t lists, SurfaceAt surfaceAt)
{
    const auto ask = [](const void* p) {
        if (p != nullptr)
            __builtin_prefetch(p);
    };
    for (int32_t i = 0; i < count; ++i) {
        if (const V_Surface* s = surfaceAt(i); s != nullptr) {
            ask(&s->owner);
            ask(&s->colorWord);
            ask(&s->polygon);
            ask(&s->uncovered);
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        if (const V_Surface* s = surfaceAt(i); s != nullptr) {
            if (const V_PiecePolygon* polygon = s->FirstPolygon(); polygon != nullptr) {
                ask(&polygon->indexes);
                ask(&polygon->worldNormal);
            }
            if (s->owner != nullptr)
                ask(&s->owner->worldVertices);
            for (int32_t k = 0; k < 2; ++k)
                if ((lists & (1u << k)) != 0)
                    ask(s->overlaps[k]);
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        if (const V_Surface* s = surfaceAt(i); s != nullptr) {
            if (const V_PiecePolygon* polygon = s->FirstPolygon(); polygon != nullptr)
                ask(polygon->indexes);
            if (s->owner != nullptr)
                ask(s->owner->worldVertices);
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        if (const V_Surface* s = surfaceAt(i); s != nullptr) {
            if (const V_PiecePolygon* polygon = s->FirstPolygon(); polygon != nullptr && polygon->indexes != nullptr)
                ask(polygon->indexes->Data());
            if (s->owner != nullptr && s->owner->worldVertices != nullptr)
                ask(s->owner->worldVertices->Data());
            for (int32_t k = 0; k < 2; ++k)
                if ((lists & (1u << k)) != 0 && s->overlaps[k] != nullptr)
                    ask(s->overlaps[k]->Data());
        }
    }
}

}  // namespace

// ---- Relations -------------------------------------------------------------------------------

int32_t V_Surface::RelationKind(const V_Object3D* other) const
{
    if (other == nullptr || owner == nullptr)
        return -1;
    if (other->parent == owner->parent)
        return kRelationSiblings;
    if (other == owner->parent)
        return kRelationParent;
    if (other->parent == owner)
        return kRelationChildren;
    return -1;
}

int32_t V_Surface::RelationCount(int32_t kind) const
{
    return kind >= 0 && kind <= 2 ? CountOf(relations[kind]) : 0;
}

int32_t V_Surface::OverlapCount(int32_t list) const
{
    return list >= 0 && list <= 1 ? CountOf(overlaps[list]) : 0;
}

V_SurfaceLink V_Surface::OverlapAt(int32_t list, int32_t index) const
{
    V_SurfaceLink link;
    if (list >= 0 && list <= 1 && overlaps[list] != nullptr)
        (void)overlaps[list]->GetItem(index, link);
    return link;
}

void V_Surface::AddRelation(V_Object3D* otherObject, V_Surface* otherSurface)
{
    // No face relates to itself or to a face of its own object.
    if (otherObject == nullptr || otherSurface == nullptr || otherSurface == this || otherObject == owner)
        return;
    const int32_t k0 = RelationKind(otherObject);
    if (k0 < 0)
        return;
    // A face lies on one face of its parent at most: the parent's block decides where the
    // counted part of list 0 ends, and a second one would have no place in that order.
    const auto liesOnAnotherParentFace = [](const V_Surface* child, const V_Surface* parentFace) {
        for (int32_t r = 0; r < child->RelationCount(kRelationParent); ++r) {
            if (child->relations[kRelationParent]->Item(r).surface != parentFace)
                return true;
        }
        return false;
    };
    if ((k0 == kRelationParent && liesOnAnotherParentFace(this, otherSurface)) ||
        (k0 == kRelationChildren && liesOnAnotherParentFace(otherSurface, this)))
        return;
    if (relations[k0] == nullptr)
        relations[k0] = keptRelations.TakeOrMake(4);
    if (relations[k0] == nullptr || relations[k0]->AppendItem(V_SurfaceLink{otherObject, otherSurface}) < 0)
        return;
    const V_SurfaceLink a{owner, this};
    const V_SurfaceLink b{otherObject, otherSurface};
    switch (k0) {
    case kRelationSiblings: AddOverlap(0, a, b, 1); break;
    case kRelationParent: AddOverlap(0, a, b, 0); break;
    default: AddOverlap(1, a, b, 1); break;
    }
    if (!otherSurface->HasRelation(owner, this, -1))
        otherSurface->AddRelation(owner, this);
}

bool V_Surface::HasRelation(V_Object3D* otherObject, V_Surface* otherSurface, int32_t kind) const
{
    if (otherObject == nullptr && otherSurface != nullptr)
        otherObject = otherSurface->owner;
    if (otherObject == nullptr) {
        if (kind >= 0)
            return kind <= 2 && relations[kind] != nullptr;
        return relations[0] != nullptr || relations[1] != nullptr || relations[2] != nullptr;
    }
    const int32_t k = RelationKind(otherObject);
    if (k < 0 || relations[k] == nullptr || (kind >= 0 && kind != k))
        return false;
    // Read in place: a ground's list holds every bed on it and is searched as each is linked.
    const auto* e = static_cast<const V_SurfaceLink*>(relations[k]->Data());
    const int32_t n = relations[k]->Count();
    for (int32_t i = 0; i < n; ++i) {
        if (e[i].object == otherObject && (otherSurface == nullptr || e[i].surface == otherSurface))
            return true;
    }
    return false;
}

template <class Drop>
void V_Surface::RemoveRelationsWhere(int32_t kind, Drop&& drop)
{
    const int32_t firstKind = kind < 0 ? 0 : kind;
    const int32_t lastKind = kind < 0 ? 2 : kind;
    for (int32_t k0 = firstKind; k0 <= lastKind && k0 <= 2; ++k0) {
        int32_t n = 0;
        while (relations[k0] != nullptr && n < relations[k0]->Count()) {
            if (drop(relations[k0]->Item(n)))
                RemoveRelationAt(k0, n);
            else
                ++n;
        }
        if (relations[k0] != nullptr && relations[k0]->Count() == 0)
            DestroyArray(relations[k0]);
    }
}

void V_Surface::RemoveRelations(V_Object3D* otherObject, V_Surface* otherSurface, int32_t kind)
{
    if (otherObject == nullptr && otherSurface != nullptr)
        otherObject = otherSurface->owner;
    RemoveRelationsWhere(kind, [&](const V_SurfaceLink& e) {
        return (otherObject == nullptr || e.object == otherObject) &&
               (otherSurface == nullptr || e.surface == otherSurface);
    });
}

void V_Surface::RemoveRelationsNotIn(const V_TypedArray<V_Object3D*>* objects, int32_t kind)
{
    RemoveRelationsWhere(kind, [objects](const V_SurfaceLink& e) {
        return objects == nullptr || objects->FindItem(e.object) < 0;
    });
}

void V_Surface::RemoveRelationAt(int32_t kind, int32_t index)
{
    const V_SurfaceLink e = relations[kind]->Item(index);
    (void)relations[kind]->Remove(index);
    switch (kind) {
    case kRelationSiblings: RemoveOverlap(0, e, 1); break;
    case kRelationParent: RemoveOverlap(0, e, 0); break;
    default: RemoveOverlap(1, e, 1); break;
    }
    // The partner's entry is found by its surface, whatever kind it was filed under: an
    // object being destroyed has already left its parent's list, and the kind seen from
    // the partner would no longer find it.
    bool held = false;
    for (const auto* list : e.surface->relations) {
        for (int32_t i = 0; i < CountOf(list) && !held; ++i)
            held = list->Item(i).surface == this;
    }
    if (held)
        e.surface->RemoveRelations(owner, this, -1);
}

// ---- Overlaps --------------------------------------------------------------------------------
//
// Where entries go. A face related to this one stands in its overlap list as a block:
// the entries of the face's own list j, then the face. Faces that hold this face's list k
// as part of such a block (siblings and parents hold list 1, children list 0) get every
// change of it at the same place within the block, so each block stays a copy of the
// list it stands for and a removal takes out exactly what was put in. The first
// overlapSplit entries of list 0 are the sibling blocks and the part of the parent's block
// its own split counts; the rest is the parent's. A new sibling block therefore goes in
// before the parent's block, and a parent block at the end.

void V_Surface::AddOverlap(int32_t k, const V_SurfaceLink& a, const V_SurfaceLink& b, int32_t j)
{
    InsertOverlap(k, a, b, j, -1, 0);
}

void V_Surface::RemoveOverlap(int32_t k, const V_SurfaceLink& b, int32_t j)
{
    EraseOverlap(k, V_SurfaceLink{owner, this}, b, j, -1, 0, 0);
}

void V_Surface::InsertOverlap(int32_t k, const V_SurfaceLink& a, const V_SurfaceLink& b, int32_t j, int32_t offset,
                              int32_t aCount)
{
    if (overlaps[k] == nullptr)
        overlaps[k] = keptOverlaps.TakeOrMake(4);
    V_TypedArray<V_SurfaceLink>* list = overlaps[k];
    if (list == nullptr)
        return;
    // B's own list j goes in before B, in order.
    const V_TypedArray<V_SurfaceLink>* own = b.surface->overlaps[j];
    const auto size = CountOf(own) + 1;
    int32_t i = list->Count();
    const int32_t at = PlaceOf(*list, a);
    if (offset >= 0 && at >= 0) {
        // A's block here mirrors A's list as it was before the insertion.
        i = std::clamp(at - (aCount - size) + offset, 0, list->Count());
    } else if (at >= 0) {
        i = at;
    } else if (k == 0 && j == 1) {
        // A sibling's block goes before the parent's block.
        for (int32_t r = 0; r < RelationCount(kRelationParent); ++r) {
            const V_SurfaceLink p = relations[kRelationParent]->Item(r);
            if (const int32_t pAt = PlaceOf(*list, p); pAt >= 0)
                i = std::clamp(pAt - CountOf(p.surface->overlaps[0]), 0, i);
        }
    }
    // What the cover test of list k counts before the insertion: list 0's entries before
    // the split, list 1 whole.
    const int32_t countedBefore = CountedOverlaps(k);
    if (!InsertBlock(*list, i, own, b)) {
        // Without memory nothing changed.
        if (list->Count() == 0)
            DestroyArray(overlaps[k]);
        return;
    }
    const int32_t last = i + size - 1;
    if (k == 0) {
        if (j == 0)
            overlapSplit = static_cast<uint16_t>(b.surface->overlapSplit + i);
        else
            overlapSplit = static_cast<uint16_t>(overlapSplit + size);
        RefreshHost();
    }
    const int32_t sa = k == 0 ? 0 : 2;
    const int32_t sb = j == 0 ? 0 : 2;
    NoteCarryingChange();
    contentCounts[sa * 2 + k] = static_cast<int16_t>(contentCounts[sa * 2 + k] + b.surface->SideContentCount(j, sb));
    contentCounts[1 * 2 + k] = static_cast<int16_t>(contentCounts[1 * 2 + k] + b.surface->SideContentCount(j, 1));
    contentCounts[(2 - sa) * 2 + k] =
        static_cast<int16_t>(contentCounts[(2 - sa) * 2 + k] + b.surface->SideContentCount(j, 2 - sb));
    // Everyone holding this list as a block gets the same change.
    const V_SurfaceLink self{owner, this};
    const int32_t count = list->Count();
    if (k == 1) {
        for (int32_t r = 0; r < RelationCount(kRelationParent); ++r)
            relations[kRelationParent]->Item(r).surface->InsertOverlap(1, self, b, j, i, count);
        for (int32_t r = 0; r < RelationCount(kRelationSiblings); ++r)
            relations[kRelationSiblings]->Item(r).surface->InsertOverlap(0, self, b, j, i, count);
    } else {
        for (int32_t r = 0; r < RelationCount(kRelationChildren); ++r)
            relations[kRelationChildren]->Item(r).surface->InsertOverlap(0, self, b, j, i, count);
    }
    for (int32_t f = 0; f < FeatureCount(kSideBoth); ++f)
        FeatureAt(kSideBoth, f)->CoverRange(i, last, k);
    // A covered face stays covered when every face its test counted still counts: the test
    // takes each counted face away from the face's outline, and more faces take away no
    // less. A copy pasted onto a stack of copies lies on each of them, and each earlier
    // copy's faces, long covered, would otherwise be tested against their whole list
    // again at every paste. The flag is the test's answer unless the face waits in a cover
    // batch, which tests it all the same.
    const int32_t lastCountedBefore = countedBefore - 1;
    const int32_t movedTo = lastCountedBefore < i ? lastCountedBefore : lastCountedBefore + size;
    if (uncovered[k] == 0 && countedBefore > 0 && movedTo < CountedOverlaps(k))
        return;
    TestUncovered(k);
}

int32_t V_Surface::CountedOverlaps(int32_t k) const
{
    const int32_t count = OverlapCount(k);
    return k == 0 ? std::min<int32_t>(overlapSplit, count) : count;
}

void V_Surface::EraseOverlap(int32_t k, const V_SurfaceLink& a, const V_SurfaceLink& b, int32_t j, int32_t offset,
                             int32_t size, int32_t aCount)
{
    V_TypedArray<V_SurfaceLink>* list = overlaps[k];
    if (list == nullptr)
        return;
    int32_t first = -1;
    int32_t last = -1;
    if (offset >= 0) {
        // A's block here mirrors A's list as it was before the removal.
        const int32_t at = PlaceOf(*list, a);
        if (at < 0)
            return;
        first = at - (aCount + size) + offset;
        last = first + size - 1;
    } else {
        // A face that is not in the list has nothing here to take out.
        last = PlaceOf(*list, b);
        if (last < 0)
            return;
        first = last - CountOf(b.surface->overlaps[j]);
    }
    if (first < 0 || last >= list->Count() || last < first)
        return;
    const int32_t removed = last - first + 1;
    for (int32_t f = 0; f < FeatureCount(kSideBoth); ++f)
        FeatureAt(kSideBoth, f)->UncoverRange(first, last, k);
    RemoveBlock(*list, first, last);
    if (list->Count() == 0)
        DestroyArray(overlaps[k]);
    if (k == 0) {
        if (j == 0)
            overlapSplit = static_cast<uint16_t>(first);
        else
            overlapSplit = static_cast<uint16_t>(std::max(0, overlapSplit - removed));
        RefreshHost();
    }
    const int32_t sa = k == 0 ? 0 : 2;
    const int32_t sb = j == 0 ? 0 : 2;
    NoteCarryingChange();
    contentCounts[sa * 2 + k] = static_cast<int16_t>(contentCounts[sa * 2 + k] - b.surface->SideContentCount(j, sb));
    contentCounts[1 * 2 + k] = static_cast<int16_t>(contentCounts[1 * 2 + k] - b.surface->SideContentCount(j, 1));
    contentCounts[(2 - sa) * 2 + k] =
        static_cast<int16_t>(contentCounts[(2 - sa) * 2 + k] - b.surface->SideContentCount(j, 2 - sb));
    const V_SurfaceLink self{owner, this};
    const int32_t count = OverlapCount(k);
    if (k == 1) {
        for (int32_t r = 0; r < RelationCount(kRelationParent); ++r)
            relations[kRelationParent]->Item(r).surface->EraseOverlap(1, self, b, j, first, removed, count);
        for (int32_t r = 0; r < RelationCount(kRelationSiblings); ++r)
            relations[kRelationSiblings]->Item(r).surface->EraseOverlap(0, self, b, j, first, removed, count);
    } else {
        for (int32_t r = 0; r < RelationCount(kRelationChildren); ++r)
            relations[kRelationChildren]->Item(r).surface->EraseOverlap(0, self, b, j, first, removed, count);
    }
    TestUncovered(k);
}

void V_Surface::RefreshHost()
{
    V_Object3D* anchor = owner;
    if (overlaps[0] != nullptr && overlaps[0]->Count() > overlapSplit)
        anchor = overlaps[0]->Item(overlapSplit).object;
    anchorObject = anchor;
    hostObject = anchor != nullptr ? anchor->FindOwner() : nullptr;
}

void V_Surface::RefreshChildHosts() { RefreshChildHosts(NextFaceRefreshPass()); }

void V_Surface::RefreshChildHosts(uint32_t pass)
{
    for (int32_t r = 0; r < RelationCount(kRelationChildren); ++r) {
        const V_SurfaceLink e = relations[kRelationChildren]->Item(r);
        e.surface->RefreshHost();
        e.object->RefreshFaceRelations(pass);
    }
}

int32_t V_Surface::SideContentCount(int32_t list, int32_t side) const
{
    return contentCounts[side * 2 + list] + SideHasContent(side);
}

void V_Surface::AdjustOverlapCounts(int32_t side, int32_t delta)
{
    NoteCarryingChange();
    for (int32_t k = 0; k < 2; ++k) {
        for (int32_t n = 0; n < OverlapCount(k); ++n) {
            const int32_t t = (k == 0 && n >= overlapSplit) ? 1 : 0;
            const int32_t s = t == k ? 2 - side : side;
            V_Surface* other = overlaps[k]->Item(n).surface;
            other->contentCounts[s * 2 + t] = static_cast<int16_t>(other->contentCounts[s * 2 + t] + delta);
        }
    }
}

namespace {
int64_t sCoverTests = 0;
}  // namespace

bool V_Surface::roughBoundsShareRectangles = true;

int64_t V_Surface::CoverTests()
{
    return sCoverTests;
}

void V_Surface::TestUncovered(int32_t k)
{
    if (V_CoverBatch::Note(this, k))
        return;
    ++sCoverTests;
    uncovered[k] = 1;
    if (!IsRealColorWord(colorWord) || overlaps[k] == nullptr)
        return;
    PointList own, other;
    if (own.array == nullptr || other.array == nullptr)
        return;
    int32_t choice = 0;
    if (!ProjectSurface(this, choice, *own.array))
        return;
    V_PolyRegion region;
    region.Build(*own.array);
    // Each face taken from the region costs as much as the holes already cut in it, so a
    // ground with a thousand beds would cost the square of them; when the faces could not
    // cover it even laid edge to edge, some of it stays uncovered without cutting.
    const int32_t last = k == 0 ? std::min(overlapSplit - 1, overlaps[k]->Count() - 1) : overlaps[k]->Count() - 1;
    const int64_t area = region.OutlineArea();
    // First from the faces' objects' boxes, which needs no face projected (a ground under
    // a thousand beds would read every bed's polygon and vertices for this): a face's
    // rounded corners lie within its object's box, widened by a unit for the box's clamp to
    // 16 bits, so each box's bound is at least its face's.
    if (RoughCoverBound(region, choice, *overlaps[k], last, area) < area)
        return;
    int64_t reach = 0;
    const V_TypedArray<V_SurfaceLink>& list = *overlaps[k];
    for (int32_t n = last; n >= 0 && reach < area; --n) {
        // A long list (the ground's under a thousand beds) names faces read long before.
        if ((last - n) % kAskedFaces == 0)
            AskForFaces(std::min(n + 1, kAskedFaces), 0, [&](int32_t i) { return list.Item(n - i).surface; });
        if (ProjectSurface(list.Item(n).surface, choice, *other.array))
            reach += region.CoverBound(*other.array);
    }
    if (reach < area)
        return;
    // Once nothing is left uncovered, no face can change that.
    for (int32_t n = last; n >= 0 && region.HasUncovered() != 0; --n) {
        if (ProjectSurface(overlaps[k]->Item(n).surface, choice, *other.array))
            (void)region.Cover(*other.array);
    }
    uncovered[k] = region.HasUncovered();
}

// ---- Cover batches ------------------------------------------------------------------------------

namespace {

// The faces noted while the batch is open, in the order they were first noted, each with a
// bit for each list to test; a face's coverNote is its place here plus 1. A list rather
// than a map: a large world notes many thousand faces, and a node a note, hashed to no
// order, missed the cache on every note and again on every test.
struct CoverNote {
    V_Surface* surface;  // null once forgotten
    uint8_t lists;
};
using CoverNotes = std::vector<CoverNote>;
CoverNotes* sCoverNotes = nullptr;

}  // namespace

bool V_CoverBatch::enabled = true;

V_CoverBatch::V_CoverBatch()
{
    if (!enabled || sCoverNotes != nullptr)
        return;
    sCoverNotes = new (std::nothrow) CoverNotes;
    open_ = sCoverNotes != nullptr;
}

V_CoverBatch::~V_CoverBatch() { (void)Close(V_ReadEndShare{}, false); }

int32_t V_CoverBatch::Close(const V_ReadEndShare& share) { return Close(share, true); }

int32_t V_CoverBatch::Close(const V_ReadEndShare& share, bool shown)
{
    if (!open_)
        return 0;
    open_ = false;
    // Closed before testing: the tests below test at once.
    std::unique_ptr<CoverNotes> notes(sCoverNotes);
    sCoverNotes = nullptr;
    const auto total = static_cast<int64_t>(notes->size());
    for (int64_t done = 0; done < total; ++done) {
        if (done % kAskedFaces == 0) {
            const int64_t ahead = std::min<int64_t>(total - done, kAskedFaces);
            uint8_t lists = 0;
            for (int64_t i = done; i < done + ahead; ++i)
                lists = static_cast<uint8_t>(lists | (*notes)[static_cast<size_t>(i)].lists);
            AskForFaces(static_cast<int32_t>(ahead), lists,
                        [&](int32_t i) { return (*notes)[static_cast<size_t>(done + i)].surface; });
        }
        if (shown && done % 64 == 0) {
            if (const int32_t r = share.Step(done, total); r != 0) {
                // The faces left untested leave the batch all the same.
                for (size_t rest = static_cast<size_t>(done); rest < notes->size(); ++rest)
                    if (V_Surface* surface = (*notes)[rest].surface; surface != nullptr)
                        surface->coverNote = 0;
                return r;
            }
        }
        const CoverNote& note = (*notes)[static_cast<size_t>(done)];
        if (note.surface == nullptr)
            continue;
        note.surface->coverNote = 0;
        for (int32_t k = 0; k < 2; ++k)
            if ((note.lists & (1u << k)) != 0)
                note.surface->TestUncovered(k);
    }
    return shown ? share.Step(total, total) : 0;
}

void V_CoverBatch::Forget(const V_Surface* surface)
{
    if (sCoverNotes == nullptr || surface->coverNote == 0 || surface->coverNote > sCoverNotes->size())
        return;
    CoverNote& note = (*sCoverNotes)[surface->coverNote - 1];
    if (note.surface == surface)
        note.surface = nullptr;
    const_cast<V_Surface*>(surface)->coverNote = 0;
}

bool V_CoverBatch::Note(V_Surface* surface, int32_t k)
{
    if (sCoverNotes == nullptr)
        return false;
    const auto bit = static_cast<uint8_t>(1u << k);
    if (surface->coverNote != 0 && surface->coverNote <= sCoverNotes->size()) {
        CoverNote& note = (*sCoverNotes)[surface->coverNote - 1];
        if (note.surface == surface) {
            note.lists = static_cast<uint8_t>(note.lists | bit);
            return true;
        }
    }
    if (sCoverNotes->size() >= std::numeric_limits<uint32_t>::max())
        return false;
    try {
        sCoverNotes->push_back(CoverNote{surface, bit});
    } catch (const std::bad_alloc&) {
        return false;
    }
    surface->coverNote = static_cast<uint32_t>(sCoverNotes->size());
    return true;
}

// ---- 'CONN' entries --------------------------------------------------------------------------

int32_t V_Surface::WriteConnections(V_Stream& stream, int32_t childIndex, int32_t faceIndex,
                                    const V_TypedArray<V_Object3D*>* children, int32_t& count,
                                    const std::unordered_map<const V_Object3D*, int32_t>* indexes) const
{
    count = 0;
    const auto write = [&stream, &count](int32_t objectA, int32_t faceA, int32_t objectB, int32_t faceB) {
        int16_t values[4] = {static_cast<int16_t>(objectA), static_cast<int16_t>(faceA),
                             static_cast<int16_t>(objectB), static_cast<int16_t>(faceB)};
        for (int16_t& v : values) {
            if (const int32_t r = stream.ReadWriteValue(&v, kValueBig16); r != 0)
                return r;
        }
        ++count;
        return 0;
    };
    for (int32_t r = 0; r < RelationCount(kRelationParent); ++r) {
        const V_SurfaceLink e = relations[kRelationParent]->Item(r);
        if (const int32_t w = write(-1, e.surface->FaceIndex(), childIndex, faceIndex); w != 0)
            return w;
    }
    for (int32_t r = 0; r < RelationCount(kRelationSiblings); ++r) {
        const V_SurfaceLink e = relations[kRelationSiblings]->Item(r);
        int32_t otherIndex = -1;
        if (indexes != nullptr) {
            if (const auto at = indexes->find(e.object); at != indexes->end())
                otherIndex = at->second;
        } else if (children != nullptr) {
            otherIndex = children->FindItem(e.object);
        }
        if (otherIndex <= childIndex)
            continue;  // written from the earlier child, or not written at all
        if (const int32_t w = write(childIndex, faceIndex, otherIndex, e.surface->FaceIndex()); w != 0)
            return w;
    }
    return 0;
}

// ---- Feature coverage ------------------------------------------------------------------------

void V_Feature::RecomputeCoverage()
{
    if (owner == nullptr)
        return;
    if (colorWord < kColorWordSpecial && (owner->overlaps[0] != nullptr || owner->overlaps[1] != nullptr)) {
        for (auto* list : covered) {
            if (list != nullptr)
                (void)list->SetCount(0);
        }
        for (int32_t k = 0; k < 2; ++k)
            CoverRange(0, owner->OverlapCount(k) - 1, k);
        return;
    }
    uncovered[0] = 1;
    uncovered[1] = 1;
    DestroyArray(covered[0]);
    DestroyArray(covered[1]);
}

void V_Feature::CoverRange(int32_t first, int32_t last, int32_t k)
{
    if (owner == nullptr)
        return;
    const V_TypedArray<V_SurfaceLink>* list = owner->overlaps[k];
    if (colorWord >= kColorWordSpecial || list == nullptr) {
        uncovered[k] = 1;
        return;
    }
    const V_PiecePolygon* shown = owner->FirstPolygon();
    int32_t choice = ChoiceFor(shown != nullptr ? NormalOf(shown) : std::array<int16_t, 3>{0, 0, 0});
    if (covered[k] == nullptr)
        covered[k] = MakeArray<int32_t>(4);
    PointList mine, other;
    if (covered[k] == nullptr || mine.array == nullptr || other.array == nullptr || worldPoints == nullptr)
        return;
    ProjectPoints(*worldPoints, choice, *mine.array);
    V_PolyRegion region;
    region.Build(*mine.array);
    const auto coverWith = [&](int32_t index) {
        if (index < 0 || index >= list->Count())
            return 0;
        if (!ProjectSurface(list->Item(index).surface, choice, *other.array))
            return 0;
        return region.Cover(*other.array);
    };
    const auto counts = [&](int32_t index) { return k == 1 || index < owner->overlapSplit; };
    // Entries before the range cover as they did.
    for (int32_t m = 0; m < covered[k]->Count(); ++m) {
        if (const int32_t index = covered[k]->Item(m); index < first)
            (void)coverWith(index);
    }
    // The range was inserted before the entries that followed it: each of their indexes
    // moves up once.
    const int32_t size = last - first + 1;
    auto* indexes = static_cast<int32_t*>(covered[k]->Data());
    const int32_t known = covered[k]->Count();
    for (int32_t m = 0; m < known; ++m) {
        if (indexes[m] >= first)
            indexes[m] += size;
    }
    for (int32_t index = first; index <= last; ++index) {
        if (counts(index) && coverWith(index) == 1)
            (void)covered[k]->AppendItem(index);
    }
    // Entries after the range keep their place only while they still cover something.
    SortIndexes(*covered[k]);
    for (int32_t m = 0; m < covered[k]->Count();) {
        const int32_t index = covered[k]->Item(m);
        if (index > last && coverWith(index) == 0)
            (void)covered[k]->Remove(m);
        else
            ++m;
    }
    SortIndexes(*covered[k]);
    uncovered[k] = region.HasUncovered();
}

void V_Feature::UncoverRange(int32_t first, int32_t last, int32_t k)
{
    if (covered[k] == nullptr || owner == nullptr || owner->overlaps[k] == nullptr) {
        if (covered[k] == nullptr)
            uncovered[k] = 1;
        return;
    }
    const V_TypedArray<V_SurfaceLink>* list = owner->overlaps[k];
    V_TypedArray<int32_t>* mine = covered[k];
    for (;;) {
        int32_t highest = -1;
        for (int32_t m = 0; m < mine->Count(); ++m) {
            const int32_t index = mine->Item(m);
            if (index >= first && index <= last)
                highest = std::max(highest, index);
        }
        if (highest < 0)
            break;
        // What the leaving entry covered, its object's parent face may cover instead.
        const V_Object3D* leaving = list->Item(highest).object;
        int32_t stand = -1;
        for (int32_t n = highest + 1; n < list->Count() && stand < 0; ++n) {
            if (leaving != nullptr && list->Item(n).object == leaving->parent)
                stand = n;
        }
        if (stand >= 0) {
            if (mine->FindItem(stand) < 0)
                (void)mine->AppendItem(stand);
        } else {
            uncovered[k] = 1;
        }
        (void)mine->Remove(mine->FindItem(highest));
    }
    const int32_t size = last - first + 1;
    auto* indexes = static_cast<int32_t*>(mine->Data());
    for (int32_t m = 0; m < mine->Count(); ++m) {
        if (indexes[m] > last)
            indexes[m] -= size;
    }
    SortIndexes(*mine);
    if (mine->Count() == 0)
        DestroyArray(covered[k]);
}
