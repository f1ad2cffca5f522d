// The partner index: per owner, its leaves and their pieces' spheres sorted along x, so a
// moved leaf meets only the leaves near it instead of every leaf of the owner.
#include "scene/partner_index.h"

#include <algorithm>
#include <cstdlib>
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

struct OwnerIndex {
    V_Object3D* owner = nullptr;
    std::vector<V_Object3D*> leaves;
    std::vector<std::pair<V_Object3D*, int32_t>> places;  // leaves by address
    // Spheres with |radius| up to `reach`, by x; the larger ones apart, always tested.
    std::vector<Sphere> narrow;
    std::vector<Sphere> wide;
    int32_t reach = 0;
    std::vector<uint8_t> moved;  // per leaf: read live from its first move on
    std::vector<int32_t> movedLeaves;
};

struct State {
    std::vector<OwnerIndex> owners;  // the first `used` are current; the rest keep storage
    size_t used = 0;
    std::vector<int32_t> candidates;
    std::vector<V_Object3D*> mine;
    std::vector<Sphere> spheres;
    std::vector<int32_t> sizes;
};

// The scope's state while one is open. The storage stays between scopes, so a frame
// after the first builds its index without asking the allocator again.
State* sState = nullptr;
int64_t sBuilds = 0;

void Build(State& state, OwnerIndex& index)
{
    ++sBuilds;
    index.leaves.clear();
    index.places.clear();
    index.narrow.clear();
    index.wide.clear();
    index.reach = 0;
    index.movedLeaves.clear();
    V_Object3D* owner = index.owner;
    for (int32_t i = 0; i < owner->ChildCount(); ++i)
        CollectLeaves(owner->Child(i), index.leaves);
    const auto count = static_cast<int32_t>(index.leaves.size());
    index.moved.assign(index.leaves.size(), 0);
    std::vector<Sphere>& all = state.spheres;
    all.clear();
    for (int32_t i = 0; i < count; ++i) {
        V_Object3D* leaf = index.leaves[static_cast<size_t>(i)];
        index.places.emplace_back(leaf, i);
        for (int32_t k = 0; k < leaf->PieceCount(); ++k) {
            const V_Piece* p = leaf->PieceAt(k);
            all.push_back(Sphere{p->worldCentre.x, p->worldCentre.y, p->worldCentre.z, p->radius, i});
        }
    }
    std::sort(index.places.begin(), index.places.end());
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

OwnerIndex& IndexFor(State& state, V_Object3D* owner)
{
    for (size_t i = 0; i < state.used; ++i) {
        if (state.owners[i].owner == owner)
            return state.owners[i];
    }
    if (state.used == state.owners.size())
        state.owners.emplace_back();
    OwnerIndex& made = state.owners[state.used];
    made.owner = owner;
    Build(state, made);
    ++state.used;  // only once built: a build cut short by memory is no index
    return made;
}

int32_t PlaceOf(const OwnerIndex& index, V_Object3D* leaf)
{
    const auto at = std::lower_bound(index.places.begin(), index.places.end(), std::pair<V_Object3D*, int32_t>{leaf, 0});
    return at != index.places.end() && at->first == leaf ? at->second : -1;
}

// The leaves other than `self` with a piece whose sphere meets `piece`'s, into candidates.
void FindPartners(const OwnerIndex& index, const V_Piece& piece, int32_t self, std::vector<int32_t>& candidates)
{
    const int32_t x = piece.worldCentre.x, y = piece.worldCentre.y, z = piece.worldCentre.z;
    const int32_t r = piece.radius;
    const auto consider = [&](const Sphere& s) {
        if (s.leaf != self && index.moved[static_cast<size_t>(s.leaf)] == 0 && Meet(x, y, z, r, s))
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
    for (const int32_t m : index.movedLeaves) {
        if (m == self)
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
    CollectLeaves(object, state.mine);
    int32_t self = -1;
    for (V_Object3D* leaf : state.mine) {
        const int32_t place = PlaceOf(index, leaf);
        if (place < 0)
            return false;  // not among the owner's leaves: the walk decides
        if (index.moved[static_cast<size_t>(place)] == 0) {
            index.moved[static_cast<size_t>(place)] = 1;
            index.movedLeaves.push_back(place);
        }
        self = place;
    }
    // A moved group pairs its own leaves once each; the walk keeps that rule.
    if (state.mine.size() != 1)
        return false;
    V_Object3D* leaf = state.mine[0];
    state.candidates.clear();
    for (int32_t k = 0; k < leaf->PieceCount(); ++k)
        FindPartners(index, *leaf->PieceAt(k), self, state.candidates);
    std::sort(state.candidates.begin(), state.candidates.end());
    state.candidates.erase(std::unique(state.candidates.begin(), state.candidates.end()), state.candidates.end());
    for (const int32_t c : state.candidates)
        V_Object3D::PlanesBetweenLeaves(leaf, index.leaves[static_cast<size_t>(c)]);
    return true;
}

}  // namespace

bool V_PartnerIndex::enabled = true;

V_PartnerIndex::V_PartnerIndex()
{
    if (!enabled || sState != nullptr)
        return;
    static State kept;
    sState = &kept;
    open_ = true;
    Drop();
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
    if (sState != nullptr)
        sState->used = 0;
}

bool V_PartnerIndex::ComputePlanes(V_Object3D* owner, V_Object3D* object)
{
    if (sState == nullptr || owner == nullptr || object == nullptr)
        return false;
    try {
        return Compute(*sState, owner, object);
    } catch (const std::bad_alloc&) {
        // An index half built is no index: the walk makes the planes.
        Drop();
        return false;
    }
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
