// The partner index: per owner, its leaves and their pieces' spheres sorted along x, so a
// moved leaf meets only the leaves near it instead of every leaf of the owner; and per
// parent of many children, the children's reaches sorted along x, so a settling object is
// classified against the children near it only.
#include "scene/partner_index.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>
#include <utility>
#include <vector>

#include "scene/convex.h"
#include "scene/object3d.h"

namespace {

// A piece's sphere as it was when the index was built.
struct Sphere {
    int32_t x, y, z;
    int32_t radius;
    int32_t leaf;  // place among the owner's leaves
};

// ComputeSeparatingPlane's own sphere test, in the same 64-bit arithmetic (its sum of radii
// may be negative: the square decides, as there).
bool Meet(int32_t ax, int32_t ay, int32_t az, int32_t ar, const Sphere& b)
{
    const int64_t dx = int64_t{ax} - b.x, dy = int64_t{ay} - b.y, dz = int64_t{az} - b.z;
    const int64_t sum = int64_t{ar} + b.radius;
    return sum * sum > dx * dx + dy * dy + dz * dz;
}

// What an index knows of a member (a leaf, or a child): its kept bounds hold; it is read
// live (moved, changed or added since the build); it left.
enum : uint8_t { kKept = 0, kLive = 1, kGone = 2 };

// An edit scope builds an index again once this many members are read live: each search
// tests those one by one.
constexpr size_t kLiveBeforeRebuild = 128;
// Parents of fewer children are walked.
constexpr int32_t kFewChildren = 64;

using Place = std::pair<V_Object3D*, int32_t>;

// Members by address: those of the build, sorted, and those added since, in order (a
// member that left and came back is found among the added).
struct Places {
    std::vector<Place> built;
    std::vector<Place> added;

    void Clear()
    {
        built.clear();
        added.clear();
    }
    [[nodiscard]] int32_t Find(const V_Object3D* member, const std::vector<uint8_t>& state) const
    {
        for (auto it = added.rbegin(); it != added.rend(); ++it)
            if (it->first == member && state[static_cast<size_t>(it->second)] != kGone)
                return it->second;
        const auto at = std::lower_bound(built.begin(), built.end(), member,
                                         [](const Place& p, const V_Object3D* m) { return std::less<>()(p.first, m); });
        if (at != built.end() && at->first == member && state[static_cast<size_t>(at->second)] != kGone)
            return at->second;
        return -1;
    }
};

struct OwnerIndex {
    V_Object3D* owner = nullptr;
    std::vector<V_Object3D*> leaves;
    Places places;
    // Spheres with |radius| up to `reach`, by x; the larger ones apart, always tested.
    std::vector<Sphere> narrow;
    std::vector<Sphere> wide;
    int32_t reach = 0;
    std::vector<uint8_t> state;  // per leaf
    std::vector<int32_t> liveLeaves;
    std::vector<uint8_t> paired;  // per leaf: scratch of Compute
};

// A child's reach: the world boxes of its solid leaves, each axis's ends in order (a box
// whose ends are reversed still meets what lies between them), joined.
struct Reach {
    int16_t lo[3];
    int16_t hi[3];
    int32_t rank;  // place among the parent's children
};

struct ChildIndex {
    V_Object3D* parent = nullptr;
    std::vector<V_Object3D*> children;
    Places places;
    std::vector<Reach> narrow;  // by lo[0]; x extents up to `width`
    std::vector<Reach> wide;
    int32_t width = 0;
    std::vector<uint8_t> state;  // per child
    std::vector<int32_t> liveChildren;
    int32_t present = 0;  // children not gone
};

struct State {
    bool edits = false;
    std::vector<OwnerIndex> owners;  // the first `used` are current; the rest keep storage
    size_t used = 0;
    std::vector<ChildIndex> parents;  // likewise
    size_t usedParents = 0;
    std::vector<int32_t> candidates;
    std::vector<V_Object3D*> mine;
    std::vector<int32_t> minePlaces;
    std::vector<Sphere> spheres;
    std::vector<int32_t> sizes;
    std::vector<Reach> reaches;
};

// The scope's state while one is open. The storage stays between scopes, so a frame
// after the first builds its index without asking the allocator again.
State* sState = nullptr;
int64_t sBuilds = 0;

bool IsSolid(const V_Object3D& o) { return o.IsShape() || o.IsMesh(); }

void Build(State& state, OwnerIndex& index)
{
    ++sBuilds;
    index.leaves.clear();
    index.places.Clear();
    index.narrow.clear();
    index.wide.clear();
    index.reach = 0;
    index.liveLeaves.clear();
    V_Object3D* owner = index.owner;
    for (int32_t i = 0; i < owner->ChildCount(); ++i)
        CollectLeaves(owner->Child(i), index.leaves);
    const auto count = static_cast<int32_t>(index.leaves.size());
    index.state.assign(index.leaves.size(), kKept);
    std::vector<Sphere>& all = state.spheres;
    all.clear();
    for (int32_t i = 0; i < count; ++i) {
        V_Object3D* leaf = index.leaves[static_cast<size_t>(i)];
        index.places.built.emplace_back(leaf, i);
        for (int32_t k = 0; k < leaf->PieceCount(); ++k) {
            const V_Piece* p = leaf->PieceAt(k);
            all.push_back(Sphere{p->worldCentre.x, p->worldCentre.y, p->worldCentre.z, p->radius, i});
        }
    }
    std::sort(index.places.built.begin(), index.places.built.end());
    // Spheres up to four times the median size share the sorted list; the few large ones
    // (lawns, the greenhouse) would widen every search window and are tested apart.
    std::vector<int32_t>& sizes = state.sizes;
    sizes.clear();
    for (const Sphere& s : all)
        sizes.push_back(std::abs(s.radius));
    int32_t limit = 0;
    if (!sizes.empty()) {
        const auto middle = sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2);
        std::nth_element(sizes.begin(), middle, sizes.end());
        limit = std::max(*middle, 1) * 4;
    }
    for (const Sphere& s : all) {
        if (std::abs(s.radius) <= limit) {
            index.narrow.push_back(s);
            index.reach = std::max(index.reach, std::abs(s.radius));
        } else {
            index.wide.push_back(s);
        }
    }
    std::sort(index.narrow.begin(), index.narrow.end(), [](const Sphere& a, const Sphere& b) { return a.x < b.x; });
}

// The owner's index when one is current (null otherwise).
OwnerIndex* FindOwnerIndex(State& state, const V_Object3D* owner)
{
    for (size_t i = 0; i < state.used; ++i) {
        if (state.owners[i].owner == owner)
            return &state.owners[i];
    }
    return nullptr;
}

OwnerIndex& IndexFor(State& state, V_Object3D* owner)
{
    if (OwnerIndex* found = FindOwnerIndex(state, owner); found != nullptr) {
        if (state.edits && found->liveLeaves.size() > kLiveBeforeRebuild)
            Build(state, *found);
        return *found;
    }
    if (state.used == state.owners.size())
        state.owners.emplace_back();
    OwnerIndex& made = state.owners[state.used];
    made.owner = owner;
    Build(state, made);
    ++state.used;  // only once built: a build cut short by memory is no index
    return made;
}

// The index at `i` goes; its storage moves to the end, kept for the next.
template <typename T>
void Retire(std::vector<T>& indexes, size_t& used, size_t i)
{
    --used;
    if (i != used)
        std::swap(indexes[i], indexes[used]);
}

void MakeLive(std::vector<uint8_t>& state, std::vector<int32_t>& live, int32_t place)
{
    if (state[static_cast<size_t>(place)] == kKept) {
        state[static_cast<size_t>(place)] = kLive;
        live.push_back(place);
    }
}

// The leaves other than `self` with a piece whose sphere meets `piece`'s, into candidates.
void FindPartners(const OwnerIndex& index, const V_Piece& piece, int32_t self, std::vector<int32_t>& candidates)
{
    const int32_t x = piece.worldCentre.x, y = piece.worldCentre.y, z = piece.worldCentre.z;
    const int32_t r = piece.radius;
    const auto consider = [&](const Sphere& s) {
        if (s.leaf != self && index.state[static_cast<size_t>(s.leaf)] == kKept && Meet(x, y, z, r, s))
            candidates.push_back(s.leaf);
    };
    // Spheres that meet are closer along x than the sum of their radii' sizes.
    const int64_t window = int64_t{std::abs(r)} + index.reach;
    const auto first = std::lower_bound(index.narrow.begin(), index.narrow.end(), int64_t{x} - window,
                                        [](const Sphere& s, int64_t v) { return s.x < v; });
    for (auto it = first; it != index.narrow.end() && it->x <= int64_t{x} + window; ++it)
        consider(*it);
    for (const Sphere& s : index.wide)
        consider(s);
    for (const int32_t m : index.liveLeaves) {
        if (m == self || index.state[static_cast<size_t>(m)] != kLive)
            continue;
        const V_Object3D* leaf = index.leaves[static_cast<size_t>(m)];
        for (int32_t k = 0; k < leaf->PieceCount(); ++k) {
            const V_Piece* p = leaf->PieceAt(k);
            if (Meet(x, y, z, r, Sphere{p->worldCentre.x, p->worldCentre.y, p->worldCentre.z, p->radius, m})) {
                candidates.push_back(m);
                break;
            }
        }
    }
}

bool Compute(State& state, V_Object3D* owner, V_Object3D* object)
{
    OwnerIndex& index = IndexFor(state, owner);
    state.mine.clear();
    state.minePlaces.clear();
    CollectLeaves(object, state.mine);
    for (V_Object3D* leaf : state.mine) {
        const int32_t place = index.places.Find(leaf, index.state);
        if (place < 0)
            return false;  // not among the owner's leaves: the walk decides
        MakeLive(index.state, index.liveLeaves, place);
        state.minePlaces.push_back(place);
    }
    // Leaf by leaf in CollectLeaves' order, each with every partner but the moved leaves
    // before it (their pairs were made from those): the walk's rule for a moved group.
    index.paired.resize(index.leaves.size(), 0);
    for (size_t i = 0; i < state.mine.size(); ++i) {
        V_Object3D* leaf = state.mine[i];
        const int32_t self = state.minePlaces[i];
        state.candidates.clear();
        for (int32_t k = 0; k < leaf->PieceCount(); ++k)
            FindPartners(index, *leaf->PieceAt(k), self, state.candidates);
        std::sort(state.candidates.begin(), state.candidates.end());
        state.candidates.erase(std::unique(state.candidates.begin(), state.candidates.end()), state.candidates.end());
        for (const int32_t c : state.candidates)
            if (index.paired[static_cast<size_t>(c)] == 0)
                V_Object3D::PlanesBetweenLeaves(leaf, index.leaves[static_cast<size_t>(c)]);
        index.paired[static_cast<size_t>(self)] = 1;
    }
    for (const int32_t place : state.minePlaces)
        index.paired[static_cast<size_t>(place)] = 0;
    return true;
}

// ---- Children's reaches ------------------------------------------------------------------------

void Widen(Reach& r, const V_Box16& box)
{
    for (int k = 0; k < 3; ++k) {
        r.lo[k] = std::min({r.lo[k], box.min[k], box.max[k]});
        r.hi[k] = std::max({r.hi[k], box.min[k], box.max[k]});
    }
}

// The joined world boxes of the solids reached from `o` through groups: what Classify
// compares, either way round. False when there are none (the child answers 'apart').
bool AddReach(const V_Object3D& o, Reach& r, bool any)
{
    if (o.IsGroup()) {
        for (int32_t i = 0; i < o.ChildCount(); ++i)
            any = AddReach(*o.Child(i), r, any);
        return any;
    }
    if (!IsSolid(o))
        return any;
    if (!any) {
        for (int k = 0; k < 3; ++k) {
            r.lo[k] = std::min(o.worldBox.min[k], o.worldBox.max[k]);
            r.hi[k] = std::max(o.worldBox.min[k], o.worldBox.max[k]);
        }
        return true;
    }
    Widen(r, o.worldBox);
    return true;
}

bool Overlap(const Reach& a, const Reach& b)
{
    for (int k = 0; k < 3; ++k)
        if (a.hi[k] < b.lo[k] || b.hi[k] < a.lo[k])
            return false;
    return true;
}

void Build(State& state, ChildIndex& index)
{
    ++sBuilds;
    index.children.clear();
    index.places.Clear();
    index.narrow.clear();
    index.wide.clear();
    index.width = 0;
    index.liveChildren.clear();
    V_Object3D* parent = index.parent;
    std::vector<Reach>& all = state.reaches;
    all.clear();
    for (int32_t i = 0; i < parent->ChildCount(); ++i) {
        V_Object3D* child = parent->Child(i);
        index.children.push_back(child);
        index.places.built.emplace_back(child, i);
        Reach r{};
        r.rank = i;
        if (AddReach(*child, r, false))
            all.push_back(r);
    }
    index.present = parent->ChildCount();
    index.state.assign(index.children.size(), kKept);
    std::sort(index.places.built.begin(), index.places.built.end());
    std::vector<int32_t>& sizes = state.sizes;
    sizes.clear();
    for (const Reach& r : all)
        sizes.push_back(r.hi[0] - r.lo[0]);
    int32_t limit = 0;
    if (!sizes.empty()) {
        const auto middle = sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2);
        std::nth_element(sizes.begin(), middle, sizes.end());
        limit = std::max(*middle, 1) * 4;
    }
    for (const Reach& r : all) {
        if (r.hi[0] - r.lo[0] <= limit) {
            index.narrow.push_back(r);
            index.width = std::max(index.width, r.hi[0] - r.lo[0]);
        } else {
            index.wide.push_back(r);
        }
    }
    std::sort(index.narrow.begin(), index.narrow.end(), [](const Reach& a, const Reach& b) { return a.lo[0] < b.lo[0]; });
}

ChildIndex* FindChildIndex(State& state, const V_Object3D* parent)
{
    for (size_t i = 0; i < state.usedParents; ++i) {
        if (state.parents[i].parent == parent)
            return &state.parents[i];
    }
    return nullptr;
}

void DropChildIndex(State& state, const V_Object3D* parent)
{
    for (size_t i = 0; i < state.usedParents; ++i) {
        if (state.parents[i].parent == parent) {
            Retire(state.parents, state.usedParents, i);
            return;
        }
    }
}

void DropOwnerIndex(State& state, const V_Object3D* owner)
{
    for (size_t i = 0; i < state.used; ++i) {
        if (state.owners[i].owner == owner) {
            Retire(state.owners, state.used, i);
            return;
        }
    }
}

ChildIndex& ChildIndexFor(State& state, V_Object3D* parent)
{
    if (ChildIndex* found = FindChildIndex(state, parent); found != nullptr) {
        // A count that disagrees with the tree means a change the index was not told of.
        if (found->liveChildren.size() > kLiveBeforeRebuild || found->present != parent->ChildCount())
            Build(state, *found);
        return *found;
    }
    if (state.usedParents == state.parents.size())
        state.parents.emplace_back();
    ChildIndex& made = state.parents[state.usedParents];
    made.parent = parent;
    Build(state, made);
    ++state.usedParents;
    return made;
}

void Near(State& state, V_Object3D* parent, const V_Box16& box, std::vector<V_Object3D*>& out)
{
    ChildIndex& index = ChildIndexFor(state, parent);
    Reach q{};
    for (int k = 0; k < 3; ++k) {
        q.lo[k] = std::min(box.min[k], box.max[k]);
        q.hi[k] = std::max(box.min[k], box.max[k]);
    }
    std::vector<int32_t>& ranks = state.candidates;
    ranks.clear();
    const auto consider = [&](const Reach& r) {
        if (index.state[static_cast<size_t>(r.rank)] == kKept && Overlap(q, r))
            ranks.push_back(r.rank);
    };
    // A reach that meets the box starts no further left than its widest narrow extent.
    const int32_t from = int32_t{q.lo[0]} - index.width;
    const auto first = std::lower_bound(index.narrow.begin(), index.narrow.end(), from,
                                        [](const Reach& r, int32_t v) { return r.lo[0] < v; });
    for (auto it = first; it != index.narrow.end() && it->lo[0] <= q.hi[0]; ++it)
        consider(*it);
    for (const Reach& r : index.wide)
        consider(r);
    for (const int32_t c : index.liveChildren) {
        if (index.state[static_cast<size_t>(c)] != kLive)
            continue;
        Reach r{};
        if (AddReach(*index.children[static_cast<size_t>(c)], r, false) && Overlap(q, r))
            ranks.push_back(c);
    }
    std::sort(ranks.begin(), ranks.end());
    ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
    out.clear();
    for (const int32_t c : ranks)
        out.push_back(index.children[static_cast<size_t>(c)]);
}

// `object`'s reach changed: in its parent's index, and in each index above while the parent
// is a group (a group's reach is its solids').
void ReachChanged(State& state, const V_Object3D* object)
{
    for (const V_Object3D* n = object; n->parent != nullptr; n = n->parent) {
        if (ChildIndex* index = FindChildIndex(state, n->parent); index != nullptr) {
            const int32_t place = index->places.Find(n, index->state);
            if (place < 0)
                DropChildIndex(state, n->parent);
            else
                MakeLive(index->state, index->liveChildren, place);
        }
        if (!n->parent->IsGroup())
            return;
    }
}

// Whether `object`'s leaves come last in `owner`'s leaf order: it is the last child of its
// parent, and so is each group between it and the owner.
bool AtEnd(const V_Object3D* owner, const V_Object3D* object)
{
    for (const V_Object3D* n = object; n != owner; n = n->parent) {
        const V_Object3D* p = n->parent;
        if (p == nullptr || p->ChildCount() == 0 || p->Child(p->ChildCount() - 1) != n)
            return false;
    }
    return true;
}

}  // namespace

bool V_PartnerIndex::enabled = true;

V_PartnerIndex::V_PartnerIndex(Use use)
{
    if (!enabled || sState != nullptr)
        return;
    static State kept;
    sState = &kept;
    open_ = true;
    Drop();
    kept.edits = use == Use::Edits;
}

V_PartnerIndex::~V_PartnerIndex()
{
    if (!open_)
        return;
    Drop();  // nothing of this scope's tree may be trusted by the next
    sState = nullptr;
}

void V_PartnerIndex::Drop()
{
    if (sState != nullptr) {
        sState->used = 0;
        sState->usedParents = 0;
    }
}

bool V_PartnerIndex::ComputePlanes(V_Object3D* owner, V_Object3D* object)
{
    if (sState == nullptr || owner == nullptr || object == nullptr)
        return false;
    // An edit settles objects into small owners (a bed, a stack of twins) as often as into
    // the garden: a walk over a few children costs less than an index of them.
    if (sState->edits && owner->ChildCount() < kFewChildren)
        return false;
    try {
        return Compute(*sState, owner, object);
    } catch (const std::bad_alloc&) {
        // An index half built is no index: the walk makes the planes.
        Drop();
        return false;
    }
}

bool V_PartnerIndex::ChildrenNear(V_Object3D* parent, const V_Box16& box, std::vector<V_Object3D*>& out)
{
    if (sState == nullptr || !sState->edits || parent == nullptr || parent->ChildCount() < kFewChildren)
        return false;
    try {
        Near(*sState, parent, box, out);
        return true;
    } catch (const std::bad_alloc&) {
        Drop();
        return false;
    }
}

void V_PartnerIndex::Linked(V_Object3D* owner, V_Object3D* object)
{
    if (sState == nullptr)
        return;
    if (!sState->edits) {
        Drop();
        return;
    }
    State& state = *sState;
    OwnerIndex* index = FindOwnerIndex(state, owner);
    if (index == nullptr)
        return;  // built from the tree when first asked
    try {
        state.mine.clear();
        CollectLeaves(object, state.mine);
        bool fits = AtEnd(owner, object);
        for (size_t i = 0; fits && i < state.mine.size(); ++i)
            fits = index->places.Find(state.mine[i], index->state) < 0;
        if (!fits) {
            DropOwnerIndex(state, owner);
            return;
        }
        for (V_Object3D* leaf : state.mine) {
            const auto place = static_cast<int32_t>(index->leaves.size());
            index->leaves.push_back(leaf);
            index->state.push_back(kLive);
            index->liveLeaves.push_back(place);
            index->places.added.emplace_back(leaf, place);
        }
    } catch (const std::bad_alloc&) {
        Drop();
    }
}

void V_PartnerIndex::Unlinked(V_Object3D* owner, V_Object3D* object)
{
    if (sState == nullptr)
        return;
    if (!sState->edits) {
        Drop();
        return;
    }
    State& state = *sState;
    OwnerIndex* index = FindOwnerIndex(state, owner);
    if (index == nullptr)
        return;
    try {
        state.mine.clear();
        CollectLeaves(object, state.mine);
    } catch (const std::bad_alloc&) {
        Drop();
        return;
    }
    for (V_Object3D* leaf : state.mine) {
        const int32_t place = index->places.Find(leaf, index->state);
        if (place < 0) {
            DropOwnerIndex(state, owner);
            return;
        }
        index->state[static_cast<size_t>(place)] = kGone;
    }
}

void V_PartnerIndex::GeometryChanged(V_Object3D* object)
{
    if (sState == nullptr || !sState->edits)
        return;
    State& state = *sState;
    if (!object->IsGroup()) {
        if (V_Object3D* owner = object->FindOwner(); owner != nullptr) {
            if (OwnerIndex* index = FindOwnerIndex(state, owner); index != nullptr) {
                const int32_t place = index->places.Find(object, index->state);
                try {
                    if (place >= 0)
                        MakeLive(index->state, index->liveLeaves, place);
                } catch (const std::bad_alloc&) {
                    DropOwnerIndex(state, owner);
                }
            }
        }
    }
    try {
        ReachChanged(state, object);
    } catch (const std::bad_alloc&) {
        Drop();
    }
}

void V_PartnerIndex::ChildJoined(V_Object3D* parent, V_Object3D* child)
{
    if (sState == nullptr || !sState->edits)
        return;
    State& state = *sState;
    try {
        if (ChildIndex* index = FindChildIndex(state, parent); index != nullptr) {
            if (parent->Child(parent->ChildCount() - 1) != child || index->places.Find(child, index->state) >= 0) {
                DropChildIndex(state, parent);
            } else {
                const auto place = static_cast<int32_t>(index->children.size());
                index->children.push_back(child);
                index->state.push_back(kLive);
                index->liveChildren.push_back(place);
                index->places.added.emplace_back(child, place);
                ++index->present;
            }
        }
        if (parent->IsGroup())
            ReachChanged(state, parent);
    } catch (const std::bad_alloc&) {
        Drop();
    }
}

void V_PartnerIndex::ChildLeft(V_Object3D* parent, V_Object3D* child)
{
    if (sState == nullptr || !sState->edits)
        return;
    State& state = *sState;
    if (ChildIndex* index = FindChildIndex(state, parent); index != nullptr) {
        const int32_t place = index->places.Find(child, index->state);
        if (place < 0) {
            DropChildIndex(state, parent);
        } else {
            index->state[static_cast<size_t>(place)] = kGone;
            --index->present;
        }
    }
    try {
        if (parent->IsGroup())
            ReachChanged(state, parent);
    } catch (const std::bad_alloc&) {
        Drop();
    }
}

void V_PartnerIndex::Forget(const V_Object3D* object)
{
    if (sState == nullptr)
        return;
    if (!sState->edits) {
        Drop();
        return;
    }
    // Its address may come back as another object: no index may know it by it.
    State& state = *sState;
    DropOwnerIndex(state, object);
    DropChildIndex(state, object);
    for (size_t i = 0; i < state.used; ++i) {
        OwnerIndex& index = state.owners[i];
        if (const int32_t place = index.places.Find(object, index.state); place >= 0)
            index.state[static_cast<size_t>(place)] = kGone;
    }
    // A child leaves its parent's index when it leaves the parent's list (ChildLeft).
}

int64_t V_PartnerIndex::BuildCount()
{
    return sBuilds;
}

void CollectLeaves(V_Object3D* object, std::vector<V_Object3D*>& out)
{
    if (object->IsGroup()) {
        for (int32_t i = 0; i < object->ChildCount(); ++i)
            CollectLeaves(object->Child(i), out);
    } else {
        out.push_back(object);
    }
}
