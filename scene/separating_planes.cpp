// Separating planes between convex pieces: found from the pieces' faces and corners, kept as a
// pair of records, one in each piece, that know where each other stands.
#include "scene/convex.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "scene/convex_lists.h"
#include "scene/object3d.h"
#include "scene/scene_arrays.h"

namespace {

// Floor of the square root of a 64-bit value; the framework's integer root (with its
// small-value answers) where the value fits 32 bits, as the plane code was tuned on it.
int64_t IntSqrt64(int64_t v)
{
    if (v <= INT32_MAX)
        return IntSqrt(static_cast<int32_t>(v));
    auto r = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
    while (r > 0 && r * r > v)
        --r;
    while ((r + 1) * (r + 1) <= v)
        ++r;
    return r;
}

using NamedVertex = V_NamedVertex;

// Pieces whose object holds at most this many world vertices have theirs counted on the
// stack; larger ones are walked entry by entry.
constexpr int32_t kCountedVertices = 512;

// Whether all `count` vertices lie on the outer side of the plane through `v` with normal
// `n`, adding their distances (times the normal's length), each `uses` times, to `sum`.
bool AllOutside(const V_Point16& v, const V_Direction16& n, const NamedVertex* named, int32_t count, int64_t& sum)
{
    for (int32_t i = 0; i < count; ++i) {
        const NamedVertex& w = named[i];
        // round(w - v) for a whole-unit v is round(w) - v, wrapped to 16 bits alike.
        int32_t e[3] = {static_cast<int16_t>(w.x - v.x), static_cast<int16_t>(w.y - v.y),
                        static_cast<int16_t>(w.z - v.z)};
        // A unit either way is rounding: the vertex lies in the plane.
        for (int32_t& c : e) {
            if (c >= -1 && c <= 1)
                c = 0;
        }
        const int64_t d = int64_t{n.x} * e[0] + int64_t{n.y} * e[1] + int64_t{n.z} * e[2];
        if (d < 0)
            return false;
        sum += d * w.uses;
    }
    return true;
}

NamedVertex Rounded(const V_Vector3& w, int32_t uses)
{
    return NamedVertex{RoundToUnits(w.x), RoundToUnits(w.y), RoundToUnits(w.z), uses};
}

// The vertices inside `count` that y's polygons name, each once with its number of uses;
// y's object must hold at most kCountedVertices world vertices. Returns how many.
int32_t CountNamedVertices(const V_Piece& y, const V_Vector3* vertices, int32_t count, NamedVertex* out)
{
    int32_t uses[kCountedVertices];
    std::fill_n(uses, count, 0);
    for (int32_t i = 0; i < y.PolygonCount(); ++i) {
        const V_PiecePolygon* polygon = y.Polygon(i);
        const uint16_t* indexes = polygon->Indexes();
        for (int32_t k = 0; k < polygon->IndexCount(); ++k) {
            if (indexes[k] < count)
                ++uses[indexes[k]];
        }
    }
    int32_t named = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (uses[i] != 0)
            out[named++] = Rounded(vertices[i], uses[i]);
    }
    return named;
}

// AllOutside over every vertex entry of y's polygons, one use each, in slices.
bool AllEntriesOutside(const V_Point16& v, const V_Direction16& n, const V_Piece& y, const V_Vector3* vertices,
                       int32_t count, int64_t& sum)
{
    constexpr int32_t kSlice = 64;
    NamedVertex slice[kSlice];
    int32_t filled = 0;
    for (int32_t i = 0; i < y.PolygonCount(); ++i) {
        const V_PiecePolygon* polygon = y.Polygon(i);
        const uint16_t* indexes = polygon->Indexes();
        for (int32_t k = 0; k < polygon->IndexCount(); ++k) {
            if (indexes[k] >= count)
                continue;
            slice[filled++] = Rounded(vertices[indexes[k]], 1);
            if (filled == kSlice) {
                if (!AllOutside(v, n, slice, filled, sum))
                    return false;
                filled = 0;
            }
        }
    }
    return AllOutside(v, n, slice, filled, sum);
}

}  // namespace

// The sum counts a vertex once for every polygon entry naming it; it and the test do not
// depend on the order the vertices are taken in, so each vertex is rounded and tested once
// (boxes and prisms name each vertex three times).
bool FindFacePlane(const V_Piece& x, const V_Piece& y, V_Point16& point, V_Direction16& normal)
{
    const V_Vector3* xv = Vertices(x.object->worldVertices);
    const int32_t xCount = VertexCount(x.object->worldVertices);
    const V_Vector3* yv = Vertices(y.object->worldVertices);
    const int32_t yCount = VertexCount(y.object->worldVertices);
    NamedVertex named[kCountedVertices];
    const bool counted = yCount <= kCountedVertices;
    const int32_t namedCount = counted ? CountNamedVertices(y, yv, yCount, named) : 0;
    int64_t best = -1;
    bool found = false;
    for (int32_t g = 0; g < x.PolygonCount(); ++g) {
        const V_PiecePolygon* polygon = x.Polygon(g);
        if (polygon->IndexCount() == 0 || polygon->Indexes()[0] >= xCount)
            continue;
        const V_Vector3& first = xv[polygon->Indexes()[0]];
        const V_Point16 v = RoundToUnits(first);
        const V_Direction16& n = polygon->worldNormal;
        const int64_t toCentre = int64_t{n.x} * (y.worldCentre.x - v.x) + int64_t{n.y} * (y.worldCentre.y - v.y) +
                                 int64_t{n.z} * (y.worldCentre.z - v.z);
        if (toCentre < 0)
            continue;
        int64_t sum = 0;
        const bool outside = counted ? AllOutside(v, n, named, namedCount, sum)
                                     : AllEntriesOutside(v, n, y, yv, yCount, sum);
        if (outside && sum > best) {
            best = sum;
            found = true;
            point = v;
            normal = n;
        }
    }
    return found;
}

// In 64 bits: the sum of two radii and the squared distance of far centres would wrap in 16
// and 32 bits and report spheres apart that meet, or the reverse.
bool SpheresMeet(const V_Piece& a, const V_Piece& b)
{
    const int64_t dx = int64_t{a.worldCentre.x} - b.worldCentre.x;
    const int64_t dy = int64_t{a.worldCentre.y} - b.worldCentre.y;
    const int64_t dz = int64_t{a.worldCentre.z} - b.worldCentre.z;
    const int64_t radiusSum = int64_t{a.radius} + b.radius;
    return radiusSum * radiusSum > dx * dx + dy * dy + dz * dz;
}

namespace {

// Whether the pieces' world boxes lie apart on all three axes at once: such a pair takes no
// plane whatever its spheres say.
bool BoxesApart(const V_Piece& a, const V_Piece& b)
{
    const V_Box16& ba = a.worldBox;
    const V_Box16& bb = b.worldBox;
    const auto apart = [&](int k) { return ba.max[k] <= bb.min[k] || bb.max[k] <= ba.min[k]; };
    return apart(0) && apart(1) && apart(2);
}

// ComputeSeparatingPlane for pieces whose spheres meet (the callers test them first: a
// billboard's partners are found for its whole turn, and in a given frame most of them
// stand clear of its sphere), with the face search `find` (true: A's faces against B,
// false: B's against A, point, normal). Boxes apart on all three axes are rare among the
// rest.
// Both records of the plane at `point` with `normal` (as seen from A), or neither.
void AddPlanePair(V_Piece* a, V_Piece* b, const V_Point16& point, const V_Direction16& normal);

// The plane SeparatePieces would record for the pair, if any: false when it records none.
template <class Find>
bool FindSeparation(V_Piece* a, V_Piece* b, Find&& find, V_Point16& point, V_Direction16& normal);

template <class Find>
void SeparatePieces(V_Piece* a, V_Piece* b, Find&& find)
{
    V_Point16 point{};
    V_Direction16 normal{};
    if (FindSeparation(a, b, find, point, normal))
        AddPlanePair(a, b, point, normal);
}

template <class Find>
bool FindSeparation(V_Piece* a, V_Piece* b, Find&& find, V_Point16& point, V_Direction16& normal)
{
    const int64_t dx = int64_t{a->worldCentre.x} - b->worldCentre.x;
    const int64_t dy = int64_t{a->worldCentre.y} - b->worldCentre.y;
    const int64_t dz = int64_t{a->worldCentre.z} - b->worldCentre.z;
    const int64_t distance2 = dx * dx + dy * dy + dz * dz;
    if (BoxesApart(*a, *b))
        return false;
    const auto negated = [](const V_Direction16& n) {
        return V_Direction16{static_cast<int16_t>(-n.x), static_cast<int16_t>(-n.y), static_cast<int16_t>(-n.z)};
    };
    bool found = false;
    if (a->radius > b->radius) {
        found = find(true, point, normal);
        if (!found && find(false, point, normal)) {
            normal = negated(normal);
            found = true;
        }
    } else {
        found = find(false, point, normal);
        if (found)
            normal = negated(normal);
        else
            found = find(true, point, normal);
    }
    if (!found) {
        const int64_t wa = int64_t{a->radius} * a->radius;
        const int64_t wb = int64_t{b->radius} * b->radius;
        const int64_t w = wa + wb;
        const auto weighted = [&](int16_t ca, int16_t cb) {
            return w != 0 ? Clamp16((int64_t{ca} * wb + int64_t{cb} * wa) / w) : ca;
        };
        point = V_Point16{weighted(a->worldCentre.x, b->worldCentre.x), weighted(a->worldCentre.y, b->worldCentre.y),
                          weighted(a->worldCentre.z, b->worldCentre.z)};
        const int64_t len = IntSqrt64(distance2);
        // Pieces about one centre (a post through the middle of a fence's boards) have no
        // direction between them. A record without a normal would put each in front of the
        // other from every eye: a cycle that the depth order ends by leaving some third
        // piece where it stood (the lawn drawn over the boards). They get no record, and
        // their depths decide between them.
        if (len == 0)
            return false;
        normal = V_Direction16{Clamp16(-dx * 256 / len), Clamp16(-dy * 256 / len), Clamp16(-dz * 256 / len)};
    }
    return true;
}

void AddPlanePair(V_Piece* a, V_Piece* b, const V_Point16& point, const V_Direction16& normal)
{
    const auto negated = [](const V_Direction16& n) {
        return V_Direction16{static_cast<int16_t>(-n.x), static_cast<int16_t>(-n.y), static_cast<int16_t>(-n.z)};
    };
    // Both records or neither: clearing a piece's planes clears its partners' records
    // through its own, and a record held by one side alone would outlive the other piece.
    if (!a->AddSeparatingPlane(b, point, normal))
        return;
    if (!b->AddSeparatingPlane(a, point, negated(normal))) {
        a->RemoveSeparatingPlaneAt(a->separatingPlanes->Count() - 1);
        return;
    }
    // Each record knows where the other lies, so that either side drops both at once.
    const int32_t mine = a->separatingPlanes->Count() - 1;
    const int32_t theirs = b->separatingPlanes->Count() - 1;
    static_cast<V_SeparatingPlane*>(a->separatingPlanes->Data())[mine].mirror = theirs;
    static_cast<V_SeparatingPlane*>(b->separatingPlanes->Data())[theirs].mirror = mine;
}

}  // namespace

namespace {

// Whether the pair takes no plane for being twins: one of them is a twin already, or `a`
// becomes `b`'s now (pieces whose spheres meet; alike ones share centre and radius).
bool TwinPair(V_Piece* a, V_Piece* b)
{
    if (a->IsTwin() || b->IsTwin())
        return true;
    return a->worldCentre == b->worldCentre && a->radius == b->radius && TwinUp(a, b);
}

}  // namespace

bool SeparatingPlaneMade(const V_Piece& a, const V_Piece& b)
{
    if (!SpheresMeet(a, b) || BoxesApart(a, b))
        return false;
    // Apart from pieces about one centre, a pair without a face plane takes the plane
    // between the centres (FindSeparation).
    if (!(a.worldCentre == b.worldCentre))
        return true;
    V_Point16 point{};
    V_Direction16 normal{};
    return FindFacePlane(a, b, point, normal) || FindFacePlane(b, a, point, normal);
}

void ComputeSeparatingPlane(V_Piece* a, V_Piece* b)
{
    if (!SpheresMeet(*a, *b) || TwinPair(a, b))
        return;
    SeparatePieces(a, b, [&](bool aFirst, V_Point16& point, V_Direction16& normal) {
        return aFirst ? FindFacePlane(*a, *b, point, normal) : FindFacePlane(*b, *a, point, normal);
    });
}

namespace {

int64_t sMemoReused = 0;

// Pieces found lying alike are noted with each piece (its kept face planes), as one of a
// class: the note names the class's first piece and that piece's geometry stamp then, and
// holds while the noted piece's own stamp is the one it had then. Lying alike is an
// equivalence (equal boxes, vertices, indexes and normals), so two pieces noted in one class
// lie alike without being compared: pasted copies stay as they are from one paste to the
// next, and each paste meets them all again, each compared against whichever copy the
// search kept, in the plane pass and again in the settle; with one note of the last piece
// compared, each such change of partner compared the copy afresh. A stamp is new after any
// change of a piece's world geometry or polygons, and unique, so a piece made where a gone
// one was never takes its notes; the first piece of a class is only ever compared by
// address and stamp, never read. (A table of notes beside the pieces, a million entries in
// a large stacked garden, was a cache miss for every pair a paste met.)
struct AlikeClass {
    const V_Piece* first;
    uint64_t stamp;
};

// The class the piece's note names, or the piece alone while it holds no note made at its
// present geometry.
AlikeClass ClassOf(const V_Piece& p)
{
    if (p.alikeAs != nullptr)
        return AlikeClass{p.alikeAs, p.alikeAsStamp};
    return AlikeClass{&p, p.geometryStamp};
}

bool NotedAlike(const V_Piece& b, const V_Piece& c)
{
    if (b.geometryStamp == 0 || c.geometryStamp == 0)
        return false;
    const AlikeClass cb = ClassOf(b), cc = ClassOf(c);
    return cb.first == cc.first && cb.stamp == cc.stamp;
}

// The note is a cache of the comparison, which reads the pieces only: `compared`, just
// found lying alike to `b`, joins b's class.
void NoteAlike(const V_Piece& b, const V_Piece& compared)
{
    if (b.geometryStamp == 0 || compared.geometryStamp == 0)
        return;
    const AlikeClass joined = ClassOf(b);
    auto& c = const_cast<V_Piece&>(compared);
    c.alikeAs = joined.first;
    c.alikeAsStamp = joined.stamp;
}

// Whether FindSeparation answers alike for `b` and `c` against any one piece: the same
// centre, radius and box, the same world vertices, and polygons naming the same vertices
// with the same world normals.
bool LieAlike(const V_Piece& b, const V_Piece& c)
{
    // Centre and radius first, inline: most kept partners differ there.
    if (b.radius != c.radius || !(b.worldCentre == c.worldCentre) || b.object == nullptr || c.object == nullptr)
        return false;
    if (NotedAlike(b, c))
        return true;
    if (!SamePiece(b, c) || !SameVertices(b.object->worldVertices, c.object->worldVertices))
        return false;
    NoteAlike(b, c);
    return true;
}

}  // namespace

bool PiecesLieAlike(const V_Piece& a, const V_Piece& b) { return LieAlike(a, b); }


int64_t V_PlaneMemo::Reused() { return sMemoReused; }

bool V_PlaneMemo::enabled = true;

void ComputeSeparatingPlane(V_Piece* a, V_Piece* b, V_PlaneMemo& memo)
{
    if (!V_PlaneMemo::enabled) {
        ComputeSeparatingPlane(a, b);
        return;
    }
    if (!SpheresMeet(*a, *b) || TwinPair(a, b))
        return;
    if (memo.a_ != a) {
        memo.a_ = a;
        memo.count_ = memo.next_ = 0;
    }
    for (int32_t i = 0; i < memo.count_; ++i) {
        const V_PlaneMemo::Answer& kept = memo.kept_[i];
        if (LieAlike(*kept.b, *b)) {
            ++sMemoReused;
            if (kept.record)
                AddPlanePair(a, b, kept.point, kept.normal);
            return;
        }
    }
    V_PlaneMemo::Answer answer;
    answer.b = b;
    answer.record = FindSeparation(
        a, b,
        [&](bool aFirst, V_Point16& point, V_Direction16& normal) {
            return aFirst ? FindFacePlane(*a, *b, point, normal) : FindFacePlane(*b, *a, point, normal);
        },
        answer.point, answer.normal);
    if (answer.record)
        AddPlanePair(a, b, answer.point, answer.normal);
    memo.kept_[memo.next_] = answer;
    memo.next_ = (memo.next_ + 1) % V_PlaneMemo::kKept;
    memo.count_ = std::min(memo.count_ + 1, V_PlaneMemo::kKept);
}

namespace {

// ComputeSeparatingPlaneKept once the spheres meet. Kept out of line: a billboard's turn
// tries some three partners for each one whose sphere meets its own, and the test alone
// needs none of this frame.
[[gnu::noinline]] void SeparateMeetingPiecesKept(V_Piece* a, V_Piece* b)
{
    // Within a turn no twin is made: its lead is being shown.
    if (a->IsTwin() || b->IsTwin())
        return;
    SeparatePieces(a, b, [&](bool aFirst, V_Point16& point, V_Direction16& normal) {
        V_Piece* x = aFirst ? a : b;
        V_Piece* y = aFirst ? b : a;
        V_FacePlaneSet fx, fy;
        if (x->KeptFacePlanes(fx) && y->KeptFacePlanes(fy))
            return FindFacePlane(fx, fy, point, normal);
        return FindFacePlane(*x, *y, point, normal);
    });
}

}  // namespace

void ComputeSeparatingPlaneKept(V_Piece* a, V_Piece* b)
{
    if (SpheresMeet(*a, *b))
        SeparateMeetingPiecesKept(a, b);
}

void ComputeSeparatingPlane(V_Piece* a, V_Piece* b, const V_FacePlaneSet& fa, const V_FacePlaneSet& fb)
{
    if (!SpheresMeet(*a, *b) || TwinPair(a, b))
        return;
    SeparatePieces(a, b, [&](bool aFirst, V_Point16& point, V_Direction16& normal) {
        return aFirst ? FindFacePlane(fa, fb, point, normal) : FindFacePlane(fb, fa, point, normal);
    });
}

void GatherFacePlanes(const V_Piece& piece, std::vector<V_FaceStart>& faces, std::vector<V_NamedVertex>& vertices,
                      std::vector<int32_t>& uses)
{
    const V_Vector3* world = Vertices(piece.object->worldVertices);
    const int32_t count = VertexCount(piece.object->worldVertices);
    uses.assign(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < piece.PolygonCount(); ++i) {
        const V_PiecePolygon* polygon = piece.Polygon(i);
        const uint16_t* indexes = polygon->Indexes();
        const int32_t n = polygon->IndexCount();
        if (n > 0 && indexes[0] < count) {
            const V_Vector3& first = world[indexes[0]];
            faces.push_back(V_FaceStart{RoundToUnits(first), polygon->worldNormal});
        }
        for (int32_t k = 0; k < n; ++k) {
            if (indexes[k] < count)
                ++uses[indexes[k]];
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        if (uses[static_cast<size_t>(i)] != 0)
            vertices.push_back(Rounded(world[i], uses[static_cast<size_t>(i)]));
    }
}

bool FindFacePlane(const V_FacePlaneSet& x, const V_FacePlaneSet& y, V_Point16& point, V_Direction16& normal)
{
    int64_t best = -1;
    bool found = false;
    for (const V_FaceStart& face : x.faces) {
        const V_Point16& v = face.point;
        const V_Direction16& n = face.normal;
        const int64_t toCentre = int64_t{n.x} * (y.centre.x - v.x) + int64_t{n.y} * (y.centre.y - v.y) +
                                 int64_t{n.z} * (y.centre.z - v.z);
        if (toCentre < 0)
            continue;
        int64_t sum = 0;
        if (AllOutside(v, n, y.vertices.data(), static_cast<int32_t>(y.vertices.size()), sum) && sum > best) {
            best = sum;
            found = true;
            point = v;
            normal = n;
        }
    }
    return found;
}

namespace {

// One scratch count for every gathering: sized once for the largest piece met.
std::vector<int32_t> sGatherUses;

}  // namespace

namespace {

// The kept lists again from the world geometry of a piece whose polygons name every vertex
// of its object and have not changed since the lists were gathered: the named vertices are
// then all the world vertices in order, with the counts of uses as they were, so each face's
// first vertex and normal and each vertex are only rounded anew. False, with the lists left
// part done, when the world or the faces the polygons give no longer match the kept ones.
bool RefreshFacePlanes(const V_Piece& piece, V_KeptFacePlanes& kept)
{
    const V_Vector3* world = Vertices(piece.object->worldVertices);
    const int32_t count = VertexCount(piece.object->worldVertices);
    if (count != kept.worldCount || kept.vertices.size() != static_cast<size_t>(count))
        return false;
    size_t f = 0;
    for (int32_t i = 0; i < piece.PolygonCount(); ++i) {
        const V_PiecePolygon* polygon = piece.Polygon(i);
        const uint16_t* indexes = polygon->Indexes();
        if (polygon->IndexCount() == 0 || indexes[0] >= count)
            continue;
        if (f == kept.faces.size())
            return false;
        const V_Vector3& first = world[indexes[0]];
        kept.faces[f++] = V_FaceStart{RoundToUnits(first), polygon->worldNormal};
    }
    if (f != kept.faces.size())
        return false;
    for (int32_t k = 0; k < count; ++k) {
        V_NamedVertex& vertex = kept.vertices[static_cast<size_t>(k)];
        vertex = Rounded(world[k], vertex.uses);
    }
    return true;
}

}  // namespace

bool V_Piece::GatherKeptFacePlanes(V_FacePlaneSet& out)
{
    std::vector<int32_t>& uses = sGatherUses;
    try {
        if (keptFacePlanes == nullptr)
            keptFacePlanes = new V_KeptFacePlanes;
        V_KeptFacePlanes& kept = *keptFacePlanes;
        if (kept.stamp != geometryStamp || kept.stamp == 0) {
            // A billboard's turn moves its world vertices and normals but not its polygons:
            // which vertices they name, and how often, stands from the last gathering.
            const bool samePolygons = kept.polygonStamp == polygonStamp && polygonStamp != 0;
            kept.stamp = 0;
            if (!samePolygons || namesEveryVertex == 0 || !RefreshFacePlanes(*this, kept)) {
                kept.polygonStamp = 0;
                kept.faces.clear();
                kept.vertices.clear();
                GatherFacePlanes(*this, kept.faces, kept.vertices, uses);
                kept.worldCount = VertexCount(object->worldVertices);
                kept.polygonStamp = polygonStamp;
            }
            kept.stamp = geometryStamp;
        }
        out = V_FacePlaneSet{kept.faces, kept.vertices, worldCentre};
        return true;
    } catch (const std::bad_alloc&) {
        // Gathered in part, if at all: the next call gathers again.
        return false;
    }
}

