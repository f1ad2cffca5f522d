// Settling garden objects after an edit: containment tests (boxes, spheres, vertices
// against faces), moving an object under the innermost object that contains it, and
// the face links between touching faces, with the saved links undoable edits restore.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "scene/convex.h"
#include "scene/garden_object.h"
#include "scene/partner_index.h"
#include "scene/scene_services.h"
#include "scene/stamped_table.h"
#include "scene/surface.h"

namespace {

V_PolygonPipelineServices sPipeline;

// The two flags of a containment walk.
struct Containment {
    bool in = false;
    bool out = false;

    void Take(int32_t answer)
    {
        in = answer != kContainApart;
        out = answer != kContainInside;
    }
    [[nodiscard]] int32_t Answer() const
    {
        if (in && out)
            return kContainOverlap;
        if (out)
            return kContainApart;
        return kContainInside;
    }
};

bool IsSolid(const V_Object3D& o) { return o.IsShape() || o.IsMesh(); }

// Empty objects and groups without children contain nothing and lie nowhere.
bool HoldsNothing(const V_Object3D& o) { return o.IsEmpty() || (o.IsGroup() && o.ChildCount() == 0); }

bool BoxesApartOnSomeAxis(const V_Box16& a, const V_Box16& b)
{
    for (int k = 0; k < 3; ++k)
        if (a.max[k] < b.min[k] || b.max[k] < a.min[k])
            return true;
    return false;
}

// What a quick look answers when only a vertex test could tell: never one of the three
// containment answers.
constexpr int32_t kContainUnknown = 0;

int64_t sContainmentTests = 0;
int64_t sShapeComparisons = 0;
int64_t sFaceTouchTests = 0;

// Whether Classify runs in full or only looks: a look answers kContainUnknown as soon as
// it would test one object's vertices against another's faces, and otherwise answers
// exactly as Classify does (nothing but kinds, classes, heights and boxes decided it).
enum class Depth { Full, Look };

template <Depth kDepth>
int32_t ClassifyAs(const V_Object3D& c, const V_Object3D& x);

// The candidate's vertices against the solid container.
template <Depth kDepth>
int32_t ClassifyVertices(const V_Object3D& c, const V_Object3D& x)
{
    if (BoxesApartOnSomeAxis(c.worldBox, x.worldBox))
        return kContainApart;
    if constexpr (kDepth == Depth::Look)
        return kContainUnknown;
    ++sContainmentTests;
    const V_Piece* piece = x.singlePiece;
    if (piece == nullptr || x.worldVertices == nullptr)
        return kContainApart;
    Containment flags;
    bool sawVertex = false;
    const int32_t vertexCount = x.worldVertices->Count();
    for (int32_t p = 0; p < piece->PolygonCount(); ++p) {
        const V_PiecePolygon* polygon = piece->Polygon(p);
        for (int32_t k = 0; k < polygon->IndexCount(); ++k) {
            const int32_t index = polygon->Indexes()[k];
            if (index >= vertexCount)
                continue;
            const V_Vector3 v = x.worldVertices->Item(index);
            sawVertex = true;
            const V_Point16 whole = RoundToUnits(v);
            const int32_t side = c.ClassifyPoint(whole);
            if (side == kPointInside)
                flags.in = true;
            else if (side == kPointOutside)
                flags.out = true;
            if (flags.in && flags.out)
                return kContainOverlap;
        }
    }
    // Every vertex on a face counts as inside; no vertex at all as apart.
    if (!sawVertex)
        return kContainApart;
    return flags.Answer();
}

template <Depth kDepth>
int32_t ClassifyAs(const V_Object3D& c, const V_Object3D& x)
{
    if (&c == &x || HoldsNothing(c) || HoldsNothing(x))
        return kContainApart;
    // A plant's billboard slab is made again whenever the plant is read or regrown and is
    // never written: whatever settled inside it would be lost with it on the next save.
    if (c.classCode == kClassBillboardSlab)
        return kContainApart;
    if (c.kind == kObjectWorldRoot)
        return kContainInside;
    if (c.IsGroup()) {
        if (x.parent == &c)
            return kContainApart;
        Containment flags;
        for (int32_t i = 0; i < c.ChildCount(); ++i) {
            const int32_t answer = ClassifyAs<kDepth>(*c.Child(i), x);
            if (answer == kContainUnknown)
                return kContainUnknown;
            flags.Take(answer);
            if (flags.in)
                break;
        }
        return flags.Answer();
    }
    if (!IsSolid(c))
        return kContainApart;
    if (c.IsShape() && c.end1Height == c.end2Height)
        return kContainApart;
    if (IsSolid(x))
        return ClassifyVertices<kDepth>(c, x);
    if (x.IsGroup()) {
        Containment flags;
        for (int32_t i = 0; i < x.ChildCount(); ++i) {
            const int32_t answer = ClassifyAs<kDepth>(c, *x.Child(i));
            if (answer == kContainUnknown)
                return kContainUnknown;
            flags.Take(answer);
            if (flags.in)
                break;
        }
        return flags.Answer();
    }
    return kContainApart;
}

int32_t Classify(const V_Object3D& c, const V_Object3D& x) { return ClassifyAs<Depth::Full>(c, x); }

// True when `a` and `b` give the same answers to Classify, as container and as candidate,
// against any third object outside both: of one kind, class and height, lying in the same
// box with the same world vertices and pieces, and for groups children alike in order.
// A garden pasted onto itself holds a copy of each object for every paste, all on one
// spot, and the copies answer alike.
bool SameShape(const V_Object3D& a, const V_Object3D& b)
{
    ++sShapeComparisons;
    if (a.kind != b.kind || a.classCode != b.classCode || a.end1Height != b.end1Height ||
        a.end2Height != b.end2Height || !(a.worldBox == b.worldBox))
        return false;
    if (a.IsGroup()) {
        if (a.ChildCount() != b.ChildCount())
            return false;
        for (int32_t i = 0; i < a.ChildCount(); ++i)
            if (!SameShape(*a.Child(i), *b.Child(i)))
                return false;
        return true;
    }
    if (a.PieceCount() != b.PieceCount() || (a.singlePiece == nullptr) != (b.singlePiece == nullptr))
        return false;
    if (a.PieceCount() == 0 && !SameVertices(a.worldVertices, b.worldVertices))
        return false;
    // Piece by piece with the vertices, as the plane pass compares them: copies found alike
    // there (or at an earlier settle) and unchanged since are not compared again.
    for (int32_t i = 0; i < a.PieceCount(); ++i)
        if (a.PieceAt(i)->object != &a || b.PieceAt(i)->object != &b || !PiecesLieAlike(*a.PieceAt(i), *b.PieceAt(i)))
            return false;
    // A listed object's single piece, if it keeps one, is none of the list's.
    return a.singlePiece == nullptr || a.pieceList == nullptr || SamePiece(*a.singlePiece, *b.singlePiece);
}

// Which objects were found alike while one object settles: settling asks about the same
// siblings several times over (its container, then what each of its members may hold), and
// an object found alike to one asked before stands for it in every later question. Kept
// only while the tree stays as it was: any object linked or unlinked clears it (a move
// changes a group's box, and what lies where).
//
// The notes are a table of open addressing (V_StampedTable) kept from one settle to the next
// (one settle at a time), emptied by a new generation: a settle in a stacked garden notes hundreds of copies
// and is cleared at every link, and a node of a hash map each was a third of its mallocs.
class AlikeShapes {
public:
    // A settle within a settle (none today) adds to the outer one's notes.
    AlikeShapes()
    {
        if (sCurrent == nullptr) {
            sCurrent = this;
            Clear();
        }
    }
    ~AlikeShapes()
    {
        if (sCurrent == this)
            sCurrent = nullptr;
    }
    AlikeShapes(const AlikeShapes&) = delete;
    AlikeShapes& operator=(const AlikeShapes&) = delete;

    // The one settle's notes, or none outside a settle.
    static AlikeShapes* Current()
    {
        if (sCurrent != nullptr && sCurrent->changes_ != V_Object3D::WorldChanges()) {
            Clear();
            sCurrent->changes_ = V_Object3D::WorldChanges();
        }
        return sCurrent;
    }
    // The object `o` was found alike, if any.
    const V_Object3D* StandIn(const V_Object3D& o) const
    {
        const V_Object3D* const* alike = sNotes.Find(&o);
        return alike != nullptr ? *alike : nullptr;
    }
    // The first note of `o` holds, as a map's emplace keeps it.
    void Note(const V_Object3D& o, const V_Object3D& alike)
    {
        try {
            (void)sNotes.Insert(&o, &alike);
        } catch (const std::bad_alloc&) {
            // unnoted, it is compared again
        }
    }

private:
    struct PointerHash {
        size_t operator()(const V_Object3D* o) const
        {
            const auto bits = reinterpret_cast<uintptr_t>(o);
            return static_cast<size_t>((bits >> 4) * 0x9E3779B97F4A7C15ull >> 16);
        }
    };
    static void Clear() { sNotes.Clear(); }

    static inline AlikeShapes* sCurrent = nullptr;
    static inline V_StampedTable<const V_Object3D*, const V_Object3D*, PointerHash> sNotes;
    uint64_t changes_ = V_Object3D::WorldChanges();
};

// Classify against one fixed object `o` for many others, as container (`oIsCandidate`)
// or as candidate: an answer is kept for each shape met, and an object alike to one
// already asked answers as it did. Settling a copy in a stacked garden meets every
// earlier copy of each object nearby, a chain of them where each copy nests in the last.
// An object that holds `o` through groups alone (or is `o`) is asked directly: there
// Classify tells the group of `o` apart from its copies.
class ClassifyAgainst {
public:
    ClassifyAgainst(const V_Object3D& o, bool oIsCandidate) : o_(o), oIsCandidate_(oIsCandidate) {}

    int32_t operator()(const V_Object3D& other)
    {
        if (!V_GardenObject::shareContainmentAnswers || HoldsThroughGroups(other))
            return Ask(other);
        // Many pairs are told apart by kinds, classes, heights and boxes alone (a billboard
        // slab holds nothing; most neighbours' boxes miss): cheaper than comparing shapes
        // with the kept ones, and the answer asking would give.
        if (const int32_t quick = Look(other); quick != kContainUnknown)
            return quick;
        AlikeShapes* alike = AlikeShapes::Current();
        const V_Object3D* standIn = alike != nullptr ? alike->StandIn(other) : nullptr;
        if (standIn != nullptr && !HoldsThroughGroups(*standIn)) {
            for (int32_t i = 0; i < count_; ++i)
                if (kept_[i].object == standIn)
                    return kept_[i].answer;
            return Keep(*standIn, Ask(*standIn));
        }
        for (int32_t i = 0; i < count_; ++i) {
            if (SameShape(*kept_[i].object, other)) {
                if (alike != nullptr)
                    alike->Note(other, *kept_[i].object);
                return kept_[i].answer;
            }
        }
        return Keep(other, Ask(other));
    }

private:
    static constexpr int32_t kKept = 8;
    struct Kept {
        const V_Object3D* object;
        int32_t answer;
    };
    int32_t Keep(const V_Object3D& asked, int32_t answer)
    {
        kept_[next_] = Kept{&asked, answer};
        next_ = (next_ + 1) % kKept;
        count_ = std::min(count_ + 1, kKept);
        return answer;
    }
    int32_t Ask(const V_Object3D& other) const { return oIsCandidate_ ? Classify(other, o_) : Classify(o_, other); }
    int32_t Look(const V_Object3D& other) const
    {
        return oIsCandidate_ ? ClassifyAs<Depth::Look>(other, o_) : ClassifyAs<Depth::Look>(o_, other);
    }
    bool HoldsThroughGroups(const V_Object3D& other) const
    {
        if (&other == &o_)
            return true;
        for (const V_Object3D* up = o_.parent; up != nullptr && up->IsGroup(); up = up->parent)
            if (up == &other)
                return true;
        return false;
    }
    const V_Object3D& o_;
    const bool oIsCandidate_;
    Kept kept_[kKept] = {};
    int32_t count_ = 0;
    int32_t next_ = 0;
};

// The children near a settling object lie anywhere in a large garden and are each read
// cold: in a stacked garden a pasted object meets a copy of itself and of its neighbours for
// every paste. Before a run of them is asked about, what the questions read is asked for,
// a step of each chain for the whole run at once (each child's record; its list of
// children and that list's elements; their records; the pieces of every leaf among them),
// so that the misses overlap instead of coming one after another.
constexpr size_t kAskAhead = 16;

void AskForRecord(const V_Object3D& o)
{
    const auto* bytes = reinterpret_cast<const char*>(&o);
    for (size_t at = 0; at < sizeof(V_Object3D); at += 64)
        __builtin_prefetch(bytes + at);
}

// The children at [from, to) of `near`, or down from `from` to `to` (from > to) for a walk
// from the end; `run` is scratch.
void AskForNear(const std::vector<V_Object3D*>& near, size_t from, size_t to, std::vector<const V_Object3D*>& run)
{
    run.clear();
    try {
        run.reserve(kAskAhead * 8);
    } catch (const std::bad_alloc&) {
        return;  // asked for as it is read
    }
    // Within the room reserved: a run of children holding many more is asked for in part.
    const auto add = [&run](const V_Object3D* o) {
        if (run.size() < run.capacity())
            run.push_back(o);
    };
    for (size_t i = from; i != to; i = from < to ? i + 1 : i - 1)
        add(near[from < to ? i : i - 1]);
    for (const V_Object3D* child : run)
        AskForRecord(*child);
    for (const V_Object3D* child : run)
        if (child->children != nullptr)
            __builtin_prefetch(child->children);
    for (const V_Object3D* child : run)
        if (child->children != nullptr && child->children->Data() != nullptr)
            __builtin_prefetch(child->children->Data());
    // Those the children hold join the run, then every leaf's pieces are asked for.
    const size_t children = run.size();
    for (size_t i = 0; i < children; ++i)
        for (int32_t k = 0; k < run[i]->ChildCount(); ++k)
            add(run[i]->Child(k));
    for (size_t i = children; i < run.size(); ++i)
        AskForRecord(*run[i]);
    for (const V_Object3D* o : run) {
        // Most leaves hold a single piece, read in line.
        const int32_t n = o->pieceList != nullptr ? o->PieceCount() : o->singlePiece != nullptr ? 1 : 0;
        for (int32_t k = 0; k < n; ++k) {
            const V_Piece* p = o->pieceList != nullptr ? o->PieceAt(k) : o->singlePiece;
            __builtin_prefetch(&p->worldCentre);
            __builtin_prefetch(&p->geometryStamp);
        }
    }
}

V_Object3D* FindContainerOf(V_Object3D& o)
{
    if (o.kind == kObjectWorldRoot)
        return &o;
    if (o.IsGroup()) {
        for (int32_t i = 0; i < o.ChildCount(); ++i)
            if (V_Object3D* found = FindContainerOf(*o.Child(i)); found != nullptr)
                return found;
        return nullptr;
    }
    if (!IsSolid(o))
        return nullptr;
    V_Object3D* r = o.FindOwner();
    if (r == nullptr || r == &o)
        return nullptr;
    if (r->kind != kObjectWorldRoot && Classify(*r, o) == kContainApart) {
        do {
            V_Object3D* up = r->FindOwner();
            if (up == nullptr)
                break;  // only the world tree has an end
            r = up;
        } while (r->kind != kObjectWorldRoot && Classify(*r, o) != kContainInside);
    }
    // Among many children, only those near the object can hold it (an open edit scope
    // knows them); they are tested in the same order.
    std::vector<V_Object3D*> near;
    std::vector<const V_Object3D*> run;
    ClassifyAgainst classify(o, true);
    for (;;) {
        V_Object3D* inner = nullptr;
        if (V_PartnerIndex::ChildrenNear(r, o.worldBox, near)) {
            for (size_t i = 0; i < near.size(); ++i) {
                if (i % kAskAhead == 0)
                    AskForNear(near, i, std::min(near.size(), i + kAskAhead), run);
                if (classify(*near[i]) == kContainInside) {
                    inner = near[i];
                    break;
                }
            }
        } else {
            for (int32_t i = 0; i < r->ChildCount(); ++i) {
                V_Object3D* child = r->Child(i);
                if (classify(*child) == kContainInside) {
                    inner = child;
                    break;
                }
            }
        }
        if (inner == nullptr)
            return r;
        r = inner;
    }
}

void Regroup(V_Object3D& o);

struct ObjectList {
    V_TypedArray<V_Object3D*>* list = NewObject<V_TypedArray<V_Object3D*>>();
    ObjectList()
    {
        if (list != nullptr && list->InitItems(0, 8) != 0) {
            list->Destroy();
            list = nullptr;
        }
    }
    ~ObjectList()
    {
        if (list != nullptr)
            list->Destroy();
    }
    ObjectList(const ObjectList&) = delete;
    ObjectList& operator=(const ObjectList&) = delete;
};

void RegroupSolid(V_Object3D& o)
{
    if (o.ChildCount() > 0 && o.parent != nullptr) {
        ObjectList leaving;
        if (leaving.list == nullptr)
            return;
        for (int32_t i = o.ChildCount() - 1; i >= 0; --i) {
            V_Object3D* child = o.Child(i);
            if (Classify(o, *child) == kContainApart)
                (void)leaving.list->AppendItem(child);
        }
        if (leaving.list->Count() > 0) {
            o.MoveChildren(*leaving.list, *o.parent);
        }
    }
    V_Object3D* owner = o.FindOwner();
    if (owner == nullptr || owner->children == nullptr)
        return;
    V_Object3D* top = o.FindTopGroup();
    ObjectList adopted;
    if (adopted.list == nullptr)
        return;
    // A sibling that would lie deeper than a file may hold stays beside the object.
    ClassifyAgainst classify(o, false);
    const auto take = [&](V_Object3D* sibling) {
        if (sibling != top && classify(*sibling) == kContainInside && sibling->FitsUnder(o))
            (void)adopted.list->AppendItem(sibling);
    };
    if (std::vector<V_Object3D*> near; V_PartnerIndex::ChildrenNear(owner, o.worldBox, near)) {
        std::vector<const V_Object3D*> run;
        for (size_t i = near.size(); i > 0; --i) {
            if ((near.size() - i) % kAskAhead == 0)
                AskForNear(near, i, i > kAskAhead ? i - kAskAhead : 0, run);
            take(near[i - 1]);
        }
    } else {
        for (int32_t i = owner->ChildCount() - 1; i >= 0; --i)
            take(owner->Child(i));
    }
    if (adopted.list->Count() > 0) {
        owner->MoveChildren(*adopted.list, o);
    }
}

// The container itself, or the nearest one above it, under which `o` still lies within
// the levels a file may hold: an object settled there stays where it is in the world,
// beside the container it lies in.
V_Object3D* ShallowEnough(V_Object3D& o, V_Object3D* container)
{
    while (container != nullptr && container != o.parent && !o.FitsUnder(*container))
        container = container->parent;
    return container;
}

void Regroup(V_Object3D& o)
{
    if (IsSolid(o)) {
        RegroupSolid(o);
    } else if (o.IsGroup()) {
        for (int32_t i = 0; i < o.ChildCount(); ++i)
            Regroup(*o.Child(i));
    }
}

Point3 ToPoint3(const V_Vector3& v) { return Point3{v.x, v.y, v.z}; }

// The polygon's world vertices projected onto the plane that drops `dropAxis` (0 x, 1
// y, 2 z), in whole units, then prepared by the pipeline.
void ProjectPolygon(const V_Object3D& o, const V_PiecePolygon& polygon, int dropAxis, int32_t keepOrder,
                    std::vector<Point2>& out)
{
    std::vector<Point2> projected;
    const int32_t vertexCount = o.worldVertices != nullptr ? o.worldVertices->Count() : 0;
    for (int32_t k = 0; k < polygon.IndexCount(); ++k) {
        const int32_t index = polygon.Indexes()[k];
        if (index >= vertexCount)
            continue;
        const V_Vector3 v = o.worldVertices->Item(index);
        const int32_t x = FixedRound(v.x), y = FixedRound(v.y), z = FixedRound(v.z);
        switch (dropAxis) {
        case 0: projected.push_back({y, z}); break;
        case 1: projected.push_back({z, x}); break;
        default: projected.push_back({x, y}); break;
        }
    }
    sPipeline.preparePoints(projected, keepOrder, out);
}

bool ValidVertex(const V_Object3D& o, const V_PiecePolygon& polygon, int32_t position)
{
    return position < polygon.IndexCount() && o.worldVertices != nullptr &&
           polygon.Indexes()[position] < o.worldVertices->Count();
}

}  // namespace

bool SamePiece(const V_Piece& a, const V_Piece& b)
{
    if (!(a.worldBox == b.worldBox) || !(a.worldCentre == b.worldCentre) || a.radius != b.radius ||
        a.PolygonCount() != b.PolygonCount())
        return false;
    for (int32_t p = 0; p < a.PolygonCount(); ++p) {
        const V_PiecePolygon& qa = *a.Polygon(p);
        const V_PiecePolygon& qb = *b.Polygon(p);
        const int32_t n = qa.IndexCount();
        if (n != qb.IndexCount() || !(qa.worldNormal == qb.worldNormal))
            return false;
        // Most faces name a handful of vertices: compared in place, not through a call.
        const uint16_t* ia = qa.Indexes();
        const uint16_t* ib = qb.Indexes();
        if (n <= 8) {
            for (int32_t k = 0; k < n; ++k)
                if (ia[k] != ib[k])
                    return false;
        } else if (std::memcmp(ia, ib, static_cast<size_t>(n) * sizeof(uint16_t)) != 0) {
            return false;
        }
    }
    return true;
}

bool SameVertices(const V_TypedArray<V_Vector3>* a, const V_TypedArray<V_Vector3>* b)
{
    const int32_t n = a != nullptr ? a->Count() : 0;
    if (n != (b != nullptr ? b->Count() : 0))
        return false;
    if (n == 0)
        return true;
    return a->ElementSize() == b->ElementSize() &&
           std::memcmp(a->Data(), b->Data(), static_cast<size_t>(n) * static_cast<size_t>(a->ElementSize())) == 0;
}

// ---- Hooks ----------------------------------------------------------------------------------

void InstallPolygonPipelineServices(const V_PolygonPipelineServices& services) { sPipeline = services; }

const V_PolygonPipelineServices& PolygonPipelineServices() { return sPipeline; }

// ---- Saved links ------------------------------------------------------------------------------

int32_t V_FaceLinkSet::Make()
{
    for (auto*& list : lists) {
        if (list != nullptr)
            continue;
        list = NewObject<V_TypedArray<V_FaceLinkRecord>>();
        if (list == nullptr)
            return kArrayOutOfMemory;
        if (list->InitItems(0, 4) != 0) {
            list->Destroy();
            list = nullptr;
            return kArrayOutOfMemory;
        }
    }
    return 0;
}

void V_FaceLinkSet::Release()
{
    for (auto*& list : lists) {
        if (list != nullptr)
            list->Destroy();
        list = nullptr;
    }
}

// ---- Tests --------------------------------------------------------------------------------------

int32_t V_GardenObject::BoundingSpheresIntersect(const V_Object3D& other) const
{
    bool apartEverywhere = true;
    for (int k = 0; k < 3; ++k)
        if (!(worldBox.max[k] <= other.worldBox.min[k] || other.worldBox.max[k] <= worldBox.min[k]))
            apartEverywhere = false;
    if (apartEverywhere)
        return 0;
    const V_Piece* a = singlePiece;
    const V_Piece* b = other.singlePiece;
    if (a == nullptr || b == nullptr)
        return 0;
    // 64 bits throughout: centres far apart must not wrap into a false contact.
    const int64_t dx = int64_t{a->worldCentre.x} - b->worldCentre.x;
    const int64_t dy = int64_t{a->worldCentre.y} - b->worldCentre.y;
    const int64_t dz = int64_t{a->worldCentre.z} - b->worldCentre.z;
    const int64_t r = int64_t{a->radius} + b->radius;
    return dx * dx + dy * dy + dz * dz < r * r ? 1 : 0;
}

int32_t V_GardenObject::ClassifyObject(const V_Object3D& candidate) const { return Classify(*this, candidate); }

bool V_GardenObject::shareContainmentAnswers = true;

int64_t V_GardenObject::ContainmentTests() { return sContainmentTests; }

int64_t V_GardenObject::ShapeComparisons() { return sShapeComparisons; }

bool V_GardenObject::shareTouchAnswers = true;

int64_t V_GardenObject::FaceTouchTests() { return sFaceTouchTests; }

namespace {

// A face of the object linking its faces, with its plane once found: the same for every
// face of every partner it is tested against.
struct OwnFace {
    const V_PiecePolygon* polygon = nullptr;
    bool planeKnown = false;
    bool planeValid = false;
    Fixed a = 0, b = 0, c = 0, d = 0;
};

// FacesTouch for the polygons of the two faces. `spheresMeet`: the caller found the
// objects' bounding spheres meeting already (it holds for every pair of their faces).
// `own`, when given, holds pa and keeps its plane for the next pair.
int32_t PolygonsTouch(const V_GardenObject& self, const V_PiecePolygon& pa, const V_Object3D& other,
                      const V_PiecePolygon& pb, bool spheresMeet, OwnFace* own)
{
    const V_Direction16 na = pa.worldNormal;
    const V_Direction16 nb = pb.worldNormal;
    // Siblings meet face to face (opposite normals); parent and child lie flush.
    const int sign = self.parent == other.parent ? 1 : -1;
    const int32_t s[3] = {na.x + sign * nb.x, na.y + sign * nb.y, na.z + sign * nb.z};
    for (int32_t c : s)
        if (std::abs(c) > 3)
            return 0;
    if (!spheresMeet && self.BoundingSpheresIntersect(other) == 0)
        return 0;
    OwnFace scratch;
    OwnFace& face = own != nullptr ? *own : scratch;
    if (!face.planeKnown) {
        face.planeKnown = true;
        const int32_t n = pa.IndexCount();
        const int32_t positions[3] = {0, (n + 2) / 4, (n + 1) / 2};
        face.planeValid = true;
        for (int32_t position : positions)
            face.planeValid = face.planeValid && ValidVertex(self, pa, position);
        if (face.planeValid)
            (void)PlaneFromPoints(ToPoint3(self.worldVertices->Item(pa.Indexes()[positions[0]])),
                                  ToPoint3(self.worldVertices->Item(pa.Indexes()[positions[1]])),
                                  ToPoint3(self.worldVertices->Item(pa.Indexes()[positions[2]])), face.a, face.b,
                                  face.c, face.d);
    }
    if (!face.planeValid || !ValidVertex(other, pb, 0))
        return 0;
    const V_Vector3 first = other.worldVertices->Item(pb.Indexes()[0]);
    const Fixed distance = PointPlaneDistance(first.x, first.y, first.z, face.a, face.b, face.c, face.d);
    if (std::abs(int64_t{distance}) > gFixedOne * 2)
        return 0;
    if (sPipeline.preparePoints == nullptr || sPipeline.newRegion == nullptr || sPipeline.intersectPolygon == nullptr ||
        sPipeline.deleteRegion == nullptr)
        return 0;
    const int32_t ax = std::abs(na.x), ay = std::abs(na.y), az = std::abs(na.z);
    const int drop = (ax >= ay && ax >= az) ? 0 : (ay >= ax && ay >= az) ? 1 : 2;
    const auto along = [drop](const V_Direction16& v) { return drop == 0 ? v.x : drop == 1 ? v.y : v.z; };
    // Regions want polygons clockwise on the screen (y down). Faces run clockwise seen
    // from outside, so a face whose normal points along the dominant axis keeps its order
    // once y is flipped, and one pointing against it is reversed.
    std::vector<Point2> polygonA, polygonB;
    ProjectPolygon(self, pa, drop, along(na) > 0 ? 1 : 0, polygonA);
    ProjectPolygon(other, pb, drop, along(nb) > 0 ? 1 : 0, polygonB);
    void* region = sPipeline.newRegion();
    if (region == nullptr)
        return 0;
    void* withA = sPipeline.intersectPolygon(region, polygonA);
    void* withBoth = withA != nullptr ? sPipeline.intersectPolygon(withA, polygonB) : nullptr;
    const int32_t touching = withBoth != nullptr ? 1 : 0;
    sPipeline.deleteRegion(withBoth);
    sPipeline.deleteRegion(withA);
    sPipeline.deleteRegion(region);
    return touching;
}

// The polygon of each of an object's `faces` faces as GetPiecePolygon finds it (the first
// polygon naming the face, piece by piece), in one pass over its polygons rather than one
// for each face; the pass stops once every face has its polygon. A holder's piece list
// carries what it holds, and a bed in a stack of pasted copies holds the chain above it.
void FacePolygons(const V_Object3D& object, int32_t faces, std::vector<const V_PiecePolygon*>& out)
{
    out.assign(static_cast<size_t>(faces), nullptr);
    int32_t missing = faces;
    for (int32_t i = 0; i < object.PieceCount() && missing > 0; ++i) {
        const V_Piece* piece = object.PieceAt(i);
        for (int32_t p = 0; p < piece->PolygonCount(); ++p) {
            const V_PiecePolygon* polygon = piece->Polygon(p);
            const int32_t face = polygon->faceIndex;
            if (face >= 0 && face < faces && out[static_cast<size_t>(face)] == nullptr) {
                out[static_cast<size_t>(face)] = polygon;
                if (--missing == 0)
                    break;
            }
        }
    }
}

// The faces of one partner that touched the linking object's, kept for partners lying
// alike: a copy pasted onto a stack meets every earlier copy of its neighbours, each lying
// exactly as the first, and PolygonsTouch reads of a partner only its world vertices, its
// faces' polygons (indexes and normals), whether it shares the object's parent and whether
// the bounding spheres meet (tested for each partner before).
struct TouchAnswer {
    const V_Object3D* partner = nullptr;
    bool sibling = false;
    std::vector<const V_PiecePolygon*> polygons;  // by face
    std::vector<std::pair<int32_t, int32_t>> touching;  // own face, partner's face, in the order tested
};

bool SamePolygon(const V_PiecePolygon* a, const V_PiecePolygon* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    const int32_t n = a->IndexCount();
    return n == b->IndexCount() && a->worldNormal == b->worldNormal &&
           (n == 0 || std::memcmp(a->Indexes(), b->Indexes(), static_cast<size_t>(n) * sizeof(uint16_t)) == 0);
}

// Whether `partner`, with its faces' polygons, gives the touching pairs `answer` holds.
bool TouchesAlike(const TouchAnswer& answer, const V_Object3D& partner, bool sibling,
                  const std::vector<const V_PiecePolygon*>& polygons)
{
    if (answer.sibling != sibling || answer.polygons.size() != polygons.size())
        return false;
    const V_TypedArray<V_Vector3>* a = answer.partner->worldVertices;
    const V_TypedArray<V_Vector3>* b = partner.worldVertices;
    const int32_t n = a != nullptr ? a->Count() : 0;
    if (n != (b != nullptr ? b->Count() : 0) || (n > 0 && !(a->Item(0) == b->Item(0))))
        return false;
    for (size_t j = 0; j < polygons.size(); ++j)
        if (!SamePolygon(answer.polygons[j], polygons[j]))
            return false;
    return SameVertices(a, b);
}

}  // namespace

int32_t V_GardenObject::FacesTouch(const V_Object3D& other, int32_t otherFace, int32_t ownFace) const
{
    const V_PiecePolygon* pa = GetPiecePolygon(ownFace);
    const V_PiecePolygon* pb = other.GetPiecePolygon(otherFace);
    if (pa == nullptr || pb == nullptr)
        return 0;
    return PolygonsTouch(*this, *pa, other, *pb, false, nullptr);
}

// ---- Settling --------------------------------------------------------------------------------

V_Object3D* V_GardenObject::FindContainer() { return FindContainerOf(*this); }

void V_GardenObject::UpdateContainer()
{
    AlikeShapes alike;
    if (IsSolid(*this)) {
        if (parent == nullptr)
            return;
        V_Object3D* container = ShallowEnough(*this, FindContainer());
        if (container != nullptr && container != parent)
            MoveToGroup(container);
        RegroupContents();
    } else if (IsGroup()) {
        if (ChildCount() == 0)
            return;
        V_Object3D* answer = nullptr;
        for (int32_t i = 0; i < ChildCount(); ++i) {
            answer = FindContainerOf(*Child(i));
            if (answer == parent)
                break;
        }
        answer = ShallowEnough(*this, answer);
        if (answer != nullptr && answer != parent)
            MoveToGroup(answer);
        for (int32_t i = 0; i < ChildCount(); ++i)
            Regroup(*Child(i));
    }
}

void V_GardenObject::RegroupContents() { Regroup(*this); }

void V_GardenObject::LinkTouchingFaces()
{
    const int32_t faces = FaceCount();
    if (faces <= 0)
        return;
    std::vector<V_Object3D*> partners;
    if (parent != nullptr)
        partners.push_back(parent);
    std::vector<const V_Piece*> waiting;
    if (singlePiece != nullptr && V_PlaneBatch::PlanePartners(singlePiece, waiting)) {
        // The lists wait for an open plane batch to close: the pieces they would name now,
        // each partner with its twins, are those linking without a batch meets.
        for (const V_Piece* other : waiting)
            if (other != singlePiece && other->object != nullptr)
                partners.push_back(other->object);
    } else if (singlePiece != nullptr) {
        // A twin meets what its lead meets, and the twins of those: they hold no planes.
        const V_Piece* planes = singlePiece->IsTwin() ? singlePiece->twinLead : singlePiece;
        for (int32_t i = 0; i < planes->SeparatingPlaneCount(); ++i) {
            const V_Piece* other = planes->separatingPlanes->Item(i).other;
            if (other == nullptr || other->object == nullptr)
                continue;
            partners.push_back(other->object);
            for (const V_Piece* t = other->firstTwin; t != nullptr; t = t->nextTwin) {
                if (t->object != nullptr && t != singlePiece)
                    partners.push_back(t->object);
            }
        }
    }
    for (int32_t i = 0; i < ChildCount(); ++i)
        partners.push_back(Child(i));
    // FacesTouch for every pair of faces, with each face's polygon found once (not once a
    // pair) and partners whose bounding spheres miss this one's passed over whole: no pair
    // of their faces can touch. Linking changes no polygon, nor this object's vertices.
    std::vector<const V_PiecePolygon*> theirPolygons;
    FacePolygons(*this, faces, theirPolygons);
    std::vector<OwnFace> own(static_cast<size_t>(faces));
    for (int32_t i = 0; i < faces; ++i)
        own[static_cast<size_t>(i)].polygon = theirPolygons[static_cast<size_t>(i)];
    // The answers of the last few partners tested, for those lying alike (a card meets some
    // dozen neighbours' copies in turn).
    constexpr size_t kKeptAnswers = 16;
    std::vector<TouchAnswer> answers;
    size_t nextAnswer = 0;
    for (V_Object3D* partner : partners) {
        const int32_t theirs = partner->FaceCount();
        if (theirs <= 0 || BoundingSpheresIntersect(*partner) == 0)
            continue;
        FacePolygons(*partner, theirs, theirPolygons);
        const bool sibling = parent == partner->parent;
        const TouchAnswer* alike = nullptr;
        if (shareTouchAnswers)
            for (const TouchAnswer& answer : answers)
                if (TouchesAlike(answer, *partner, sibling, theirPolygons)) {
                    alike = &answer;
                    break;
                }
        if (alike != nullptr) {
            for (const auto& [i, j] : alike->touching)
                LinkFaces(i, partner, j);
            continue;
        }
        TouchAnswer tested;
        for (int32_t i = 0; i < faces; ++i) {
            OwnFace& face = own[static_cast<size_t>(i)];
            if (face.polygon == nullptr)
                continue;
            for (int32_t j = 0; j < theirs; ++j) {
                const V_PiecePolygon* pb = theirPolygons[static_cast<size_t>(j)];
                if (pb == nullptr)
                    continue;
                ++sFaceTouchTests;
                if (PolygonsTouch(*this, *face.polygon, *partner, *pb, true, &face) != 0) {
                    LinkFaces(i, partner, j);
                    tested.touching.emplace_back(i, j);
                }
            }
        }
        if (!shareTouchAnswers)
            continue;
        tested.partner = partner;
        tested.sibling = sibling;
        tested.polygons = theirPolygons;
        if (answers.size() < kKeptAnswers) {
            answers.push_back(std::move(tested));
        } else {
            answers[nextAnswer] = std::move(tested);
            nextAnswer = (nextAnswer + 1) % kKeptAnswers;
        }
    }
}

void V_GardenObject::RecheckFaceLinks()
{
    V_FaceLinkSet set;
    if (set.Make() != 0) {
        set.Release();
        return;
    }
    (void)CollectFaceLinks(set);
    for (auto* list : set.lists) {
        for (int32_t i = 0; i < list->Count(); ++i) {
            const V_FaceLinkRecord record = list->Item(i);
            const bool touching = FacesTouch(*record.other, record.otherFace, record.ownFace) != 0;
            UnlinkFaces(record.ownFace, record.other, record.otherFace, -1);
            if (touching)
                LinkFaces(record.ownFace, record.other, record.otherFace);
        }
    }
    set.Release();
}

int32_t V_GardenObject::CollectFaceLinks(V_FaceLinkSet& set) const
{
    if (surfaces == nullptr)
        return -1;
    for (int32_t face = 0; face < surfaces->Count(); ++face) {
        const V_Surface* surface = surfaces->Item(face);
        if (surface == nullptr)
            continue;
        for (int k = 0; k < 3; ++k) {
            const V_TypedArray<V_SurfaceLink>* relations = surface->relations[k];
            if (relations == nullptr || set.lists[k] == nullptr)
                continue;
            for (int32_t r = 0; r < relations->Count(); ++r) {
                const V_SurfaceLink link = relations->Item(r);
                if (link.object == nullptr)
                    continue;
                int32_t otherFace = -1;
                if (link.object->surfaces != nullptr)
                    otherFace = link.object->surfaces->FindItem(link.surface);
                const V_FaceLinkRecord record{link.object, static_cast<int16_t>(otherFace < 0 ? -1 : otherFace),
                                              static_cast<int16_t>(face)};
                (void)set.lists[k]->AppendItem(record);
            }
        }
    }
    return 0;
}

int32_t V_GardenObject::RestoreFaceLinks(const V_FaceLinkSet& set)
{
    for (const auto* list : set.lists) {
        if (list == nullptr)
            continue;
        for (int32_t i = 0; i < list->Count(); ++i) {
            const V_FaceLinkRecord record = list->Item(i);
            LinkFaces(record.ownFace, record.other, record.otherFace);
        }
    }
    return 0;
}
