// Billboard turns: a card turned to the eye, and the partners whose separating planes its
// turn makes again.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "scene/object3d.h"
#include "scene/convex.h"
#include "scene/partner_index.h"
#include "scene/transform.h"

// A billboard turns to the eye in every frame of a walk, and each turn makes its separating
// planes again. The leaves it can meet at any turn are found once and kept while no object
// joins, leaves or is rebuilt (WorldChanges) and no piece's bounds change other than by a
// turn (WorldBoundsChanges); a turn then tries only those, in the owner's leaf order, so
// the records come out as a walk over every leaf would make them.
struct V_Object3D::TurnPartners {
    const V_Object3D* owner = nullptr;
    uint64_t worldChanges = 0;
    uint64_t boundsChanges = 0;
    std::vector<V_Object3D*> leaves;
    // The leaves' pieces, in their order: the depth order asks after each of them without
    // reading the leaf.
    std::vector<V_Piece*> pieces;
    // While the card owes planes: the partner pieces its planes were made with since its
    // last turn (with room for all of them from the search, so a frame takes no memory),
    // and its place among the cards that owe planes, in the order of their last turns.
    std::vector<const V_Piece*> fresh;
    V_Object3D* card = nullptr;
    TurnPartners* prevOwed = nullptr;
    TurnPartners* nextOwed = nullptr;
};

namespace {

// A sphere in whole units, its centre and radius widened to 64 bits.
struct Reach {
    int64_t x = 0, y = 0, z = 0, radius = 0;
};

bool Meets(const Reach& a, const Reach& b)
{
    const int64_t dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    const int64_t sum = a.radius + b.radius;
    return sum >= 0 && sum * sum > dx * dx + dy * dy + dz * dz;
}

Reach PieceReach(const V_Piece& piece)
{
    return Reach{piece.worldCentre.x, piece.worldCentre.y, piece.worldCentre.z, std::abs(int64_t{piece.radius})};
}

// Where a billboard's pieces can lie at any turn about its vertical axis. The turn is the
// object's own, before its parent's transform: a vertex keeps its distance from the axis
// point up to the parent's scale ratio. The pieces' spheres come from the boxes of their
// vertices, whose centres and half diagonals each lie within sqrt(3) times the vertices'
// reach: twice that bounds every sphere a turn can give. False when no bound is known (a
// sheared parent, a flat scale, no vertices).
bool TurnReach(const V_Object3D& object, Reach& out)
{
    const V_Transform* world = object.worldTransform;
    if (world == nullptr || object.worldVertices == nullptr || object.worldVertices->Count() == 0)
        return false;
    double ratio = 1.0;
    if (const V_Object3D* parent = object.parent; parent != nullptr && parent->worldTransform != nullptr) {
        const V_Transform& p = *parent->worldTransform;
        if (p.HasShear())
            return false;
        const V_Vector3& s = p.ScaleFactors();
        const double a[3] = {std::abs(FixedToDouble(s.x)), std::abs(FixedToDouble(s.y)), std::abs(FixedToDouble(s.z))};
        const double least = std::min({a[0], a[1], a[2]});
        if (!(least > 0.0))
            return false;
        ratio = std::max({a[0], a[1], a[2]}) / least;
    }
    const V_Vector3& axis = world->Position();
    const double px = FixedToDouble(axis.x), py = FixedToDouble(axis.y), pz = FixedToDouble(axis.z);
    const auto* v = static_cast<const V_Vector3*>(object.worldVertices->Data());
    double reach = 0.0;
    for (int32_t i = 0; i < object.worldVertices->Count(); ++i) {
        const double dx = FixedToDouble(v[i].x) - px, dy = FixedToDouble(v[i].y) - py, dz = FixedToDouble(v[i].z) - pz;
        reach = std::max(reach, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    const double radius = std::ceil(2.0 * std::sqrt(3.0) * ratio * reach) + 4.0;
    if (!std::isfinite(radius) || radius > 1.0e9)
        return false;
    out = Reach{std::llround(px), std::llround(py), std::llround(pz), static_cast<int64_t>(radius)};
    return true;
}

int64_t sTurnPartnerSearches = 0;
int64_t sTurnsMade = 0;
int64_t sTurnWorldBuilds = 0;
int64_t sTurnPairsMade = 0;

// The cards that owe planes, first turned first.
V_Object3D::TurnPartners* sFirstOwed = nullptr;
V_Object3D::TurnPartners* sLastOwed = nullptr;
// Set while MakeAllOwedTurnPlanes runs, and while a turning card's children are updated
// (the frame goes on, and makes what it needs itself).
int32_t sOwedHeld = 0;

void LeaveOwed(V_Object3D::TurnPartners& kept)
{
    if (kept.prevOwed != nullptr)
        kept.prevOwed->nextOwed = kept.nextOwed;
    else if (sFirstOwed == &kept)
        sFirstOwed = kept.nextOwed;
    if (kept.nextOwed != nullptr)
        kept.nextOwed->prevOwed = kept.prevOwed;
    else if (sLastOwed == &kept)
        sLastOwed = kept.prevOwed;
    kept.prevOwed = kept.nextOwed = nullptr;
}

void JoinOwedLast(V_Object3D::TurnPartners& kept)
{
    kept.prevOwed = sLastOwed;
    kept.nextOwed = nullptr;
    if (sLastOwed != nullptr)
        sLastOwed->nextOwed = &kept;
    else
        sFirstOwed = &kept;
    sLastOwed = &kept;
}

bool Fresh(const V_Object3D::TurnPartners& kept, const V_Piece* theirs)
{
    return std::find(kept.fresh.begin(), kept.fresh.end(), theirs) != kept.fresh.end();
}

// Notes a partner piece made fresh, within the room the search gave: past it the pair is
// only made again when next asked for.
void NoteFresh(V_Object3D::TurnPartners& kept, const V_Piece* theirs)
{
    if (kept.fresh.size() < kept.fresh.capacity())
        kept.fresh.push_back(theirs);
}

// Drops the records of the plane between `mine` and `theirs`, on both sides.
void DropPlaneBetween(V_Piece* mine, V_Piece* theirs)
{
    const int32_t n = mine->SeparatingPlaneCount();
    const auto* records = n > 0 ? static_cast<const V_SeparatingPlane*>(mine->separatingPlanes->Data()) : nullptr;
    for (int32_t i = 0; i < n; ++i) {
        if (records[i].other != theirs)
            continue;
        const V_SeparatingPlane record = records[i];
        if (mine->MirrorOf(record, i) != nullptr)
            theirs->RemoveSeparatingPlaneAt(record.mirror);
        else
            theirs->RemoveSeparatingPlane(mine);
        mine->RemoveSeparatingPlaneAt(i);
        return;
    }
}

bool Turns(const V_Object3D& object)
{
    return object.classCode == kClassBillboardSlab && !object.IsGroup();
}

// Where every leaf of one owner can lie: a turning billboard by its turn's reach, any other
// leaf by its pieces' spheres. Made once per owner while the world and its bounds stand,
// and shared by all its billboards, so finding one billboard's partners looks at the
// spheres near it instead of collecting and measuring every leaf again.
struct ReachSphere {
    Reach reach;
    int32_t leaf = 0;  // place among the owner's leaves
};

struct TurnWorld {
    const V_Object3D* owner = nullptr;
    uint64_t worldChanges = 0;
    uint64_t boundsChanges = 0;
    std::vector<V_Object3D*> leaves;
    // Spheres up to `reach` in radius, by x; the few larger ones (lawns, the greenhouse)
    // would widen every search window and are tested apart.
    std::vector<ReachSphere> narrow;
    std::vector<ReachSphere> wide;
    int64_t reach = 0;
    std::vector<int32_t> found;
};

// A few owners at once (a garden and the worlds of other open windows); a stale entry is
// made again in place, keeping its storage.
constexpr size_t kTurnWorlds = 4;
TurnWorld sTurnWorlds[kTurnWorlds];
size_t sNextTurnWorld = 0;

void BuildTurnWorld(TurnWorld& world, V_Object3D* owner)
{
    ++sTurnWorldBuilds;
    world.owner = nullptr;
    world.leaves.clear();
    world.narrow.clear();
    world.wide.clear();
    world.reach = 0;
    for (int32_t i = 0; i < owner->ChildCount(); ++i)
        CollectLeaves(owner->Child(i), world.leaves);
    std::vector<ReachSphere> all;
    for (size_t i = 0; i < world.leaves.size(); ++i) {
        const V_Object3D& leaf = *world.leaves[i];
        const auto place = static_cast<int32_t>(i);
        // Twins meet no one: a card turning among a stack of copies tries their lead alone.
        bool allTwins = leaf.PieceCount() > 0;
        for (int32_t k = 0; k < leaf.PieceCount() && allTwins; ++k)
            allTwins = leaf.PieceAt(k)->IsTwin();
        if (allTwins)
            continue;
        Reach turn;
        if (Turns(leaf) && TurnReach(leaf, turn)) {
            all.push_back(ReachSphere{turn, place});
        } else {
            for (int32_t k = 0; k < leaf.PieceCount(); ++k)
                all.push_back(ReachSphere{PieceReach(*leaf.PieceAt(k)), place});
        }
    }
    std::vector<int64_t> sizes;
    sizes.reserve(all.size());
    for (const ReachSphere& s : all)
        sizes.push_back(s.reach.radius);
    int64_t limit = 0;
    if (!sizes.empty()) {
        const auto middle = sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2);
        std::nth_element(sizes.begin(), middle, sizes.end());
        limit = std::max<int64_t>(*middle, 1) * 4;
    }
    for (const ReachSphere& s : all) {
        if (s.reach.radius <= limit) {
            world.narrow.push_back(s);
            world.reach = std::max(world.reach, s.reach.radius);
        } else {
            world.wide.push_back(s);
        }
    }
    std::sort(world.narrow.begin(), world.narrow.end(),
              [](const ReachSphere& a, const ReachSphere& b) { return a.reach.x < b.reach.x; });
    world.owner = owner;
    world.worldChanges = V_Object3D::WorldChanges();
    world.boundsChanges = WorldBoundsChanges();
}

// The current reach index of `owner`, made now when missing or stale. Throws bad_alloc.
TurnWorld& TurnWorldOf(V_Object3D* owner)
{
    for (TurnWorld& world : sTurnWorlds) {
        if (world.owner == owner) {
            if (world.worldChanges != V_Object3D::WorldChanges() || world.boundsChanges != WorldBoundsChanges())
                BuildTurnWorld(world, owner);
            return world;
        }
    }
    TurnWorld& world = sTurnWorlds[sNextTurnWorld];
    sNextTurnWorld = (sNextTurnWorld + 1) % kTurnWorlds;
    BuildTurnWorld(world, owner);
    return world;
}

// The leaves of `world` other than `self` whose spheres meet `mine`, in leaf order.
void FindTurnPartners(TurnWorld& world, const V_Object3D* self, const Reach& mine, std::vector<V_Object3D*>& out)
{
    std::vector<int32_t>& found = world.found;
    found.clear();
    const auto consider = [&](const ReachSphere& s) {
        if (Meets(mine, s.reach) && world.leaves[static_cast<size_t>(s.leaf)] != self)
            found.push_back(s.leaf);
    };
    // Spheres that meet are closer along x than the sum of their radii.
    const int64_t window = mine.radius + world.reach;
    const auto first = std::lower_bound(world.narrow.begin(), world.narrow.end(), mine.x - window,
                                        [](const ReachSphere& s, int64_t v) { return s.reach.x < v; });
    for (auto it = first; it != world.narrow.end() && it->reach.x <= mine.x + window; ++it)
        consider(*it);
    for (const ReachSphere& s : world.wide)
        consider(s);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    out.clear();
    for (const int32_t place : found)
        out.push_back(world.leaves[static_cast<size_t>(place)]);
}

}  // namespace

void V_Object3D::TurnAboutVertical(Fixed az)
{
    if (IsRootOrEmpty() || localTransform == nullptr)
        return;
    // The card faces the eye from where the eye stands, whichever way it looks: while the
    // walker turns in place, or stands still, every card already faces the asked way, and
    // turning it again would remake the same geometry and separating planes. In a garden of
    // thousands of plants that was most of each frame of a turn.
    const V_Vector3 asked{0, 0, az};
    if (localTransform->Angles() == asked && turnOwed == 0)
        return;
    turnOwed = 0;
    lastTurn = static_cast<uint64_t>(++sTurnsMade);
    localTransform->SetAngles(asked);
    turning = 1;
    Update();
    turning = 0;
}

bool V_Object3D::keepTurnPartners = true;

bool V_Object3D::ComputeTurnPlanes()
{
    if (V_PlaneBatch::AnyOpen())
        return false;
    const std::vector<V_Object3D*>* leaves = TurnPartnerLeaves();
    if (leaves == nullptr)
        return false;
    // Over the pieces' kept face planes: the partners keep theirs from frame to frame, and
    // this billboard gathers its own once for the turn instead of once for each partner.
    // A partner card that turned since (its planes made later) has its faces tried first.
    for (V_Object3D* leaf : *leaves) {
        if (leaf == this)
            continue;
        const bool mineFirst = leaf->lastTurn <= lastTurn;
        sTurnPairsMade += int64_t{PieceCount()} * leaf->PieceCount();
        for (int32_t i = 0; i < PieceCount(); ++i) {
            for (int32_t k = 0; k < leaf->PieceCount(); ++k) {
                if (mineFirst)
                    ComputeSeparatingPlaneKept(PieceAt(i), leaf->PieceAt(k));
                else
                    ComputeSeparatingPlaneKept(leaf->PieceAt(k), PieceAt(i));
            }
        }
    }
    return true;
}

bool V_Object3D::owesTurnPlanes = true;

bool V_Object3D::OweTurnPlanes()
{
    if (!owesTurnPlanes || V_PlaneBatch::AnyOpen())
        return false;
    if (TurnPartnerLeaves() == nullptr)
        return false;
    TurnPartners& kept = *turnPartners;
    kept.card = this;
    kept.fresh.clear();
    if (planesOwed != 0)
        LeaveOwed(kept);
    JoinOwedLast(kept);
    planesOwed = 1;
    return true;
}

void V_Object3D::PlanesMadeInFull()
{
    if (planesOwed == 0)
        return;
    planesOwed = 0;
    if (turnPartners != nullptr)
        LeaveOwed(*turnPartners);
}

void V_Object3D::MakeOwedTurnPlanes(PairNeeded needed, const void* context)
{
    if (planesOwed == 0)
        return;
    const std::vector<V_Object3D*>* leaves = V_PlaneBatch::AnyOpen() ? nullptr : TurnPartnerLeaves();
    if (leaves == nullptr) {
        // The partners cannot be had: the planes are made with the owner's leaves.
        PlanesMadeInFull();
        {
            const V_TurnScope scope;
            ClearPlanesWithOwner();
        }
        ComputePlanesWithOwner();
        return;
    }
    TurnPartners& kept = *turnPartners;
    const V_TurnScope scope;
    const int32_t count = PieceCount();
    V_Piece* const only = count == 1 ? PieceAt(0) : nullptr;
    for (V_Piece* theirs : kept.pieces) {
        bool wanted = false;
        if (only != nullptr) {
            wanted = needed(only, theirs, context);
        } else {
            for (int32_t i = 0; i < count && !wanted; ++i)
                wanted = needed(PieceAt(i), theirs, context);
        }
        if (!wanted || Fresh(kept, theirs))
            continue;
        sTurnPairsMade += count;
        // As the later of the two turns made it: the one with every partner would have,
        // had this card's turn made them all.
        V_Object3D* leaf = theirs->object;
        const bool mineFirst = leaf->lastTurn <= lastTurn;
        for (int32_t i = 0; i < count; ++i) {
            V_Piece* mine = PieceAt(i);
            DropPlaneBetween(mine, theirs);
            if (mineFirst)
                ComputeSeparatingPlaneKept(mine, theirs);
            else
                ComputeSeparatingPlaneKept(theirs, mine);
        }
        NoteFresh(kept, theirs);
        if (leaf->planesOwed != 0 && leaf->turnPartners != nullptr) {
            for (int32_t i = 0; i < count; ++i)
                NoteFresh(*leaf->turnPartners, PieceAt(i));
        }
    }
}

void V_Object3D::MakeAllOwedTurnPlanes()
{
    if (sOwedHeld != 0)
        return;
    ++sOwedHeld;
    while (sFirstOwed != nullptr) {
        V_Object3D* card = sFirstOwed->card;
        card->PlanesMadeInFull();
        {
            const V_TurnScope scope;
            card->ClearPlanesWithOwner();
        }
        if (!card->ComputeTurnPlanes())
            card->ComputePlanesWithOwner();
    }
    --sOwedHeld;
}

bool V_Object3D::AnyPlanesOwed()
{
    return sFirstOwed != nullptr;
}

V_Object3D::OwedHold::OwedHold() { ++sOwedHeld; }

V_Object3D::OwedHold::~OwedHold() { --sOwedHeld; }

int64_t V_Object3D::TurnPairsMade()
{
    return sTurnPairsMade;
}

const std::vector<V_Object3D*>* V_Object3D::TurnPartnerLeaves()
{
    if (!keepTurnPartners || !Turns(*this))
        return nullptr;
    V_Object3D* owner = FindOwner();
    if (owner == nullptr)
        return nullptr;
    TurnPartners* kept = turnPartners;
    const bool current = kept != nullptr && kept->owner == owner && kept->worldChanges == WorldChanges() &&
                         kept->boundsChanges == WorldBoundsChanges();
    if (!current) {
        Reach mine;
        if (!TurnReach(*this, mine))
            return nullptr;
        ++sTurnPartnerSearches;
        try {
            if (kept == nullptr)
                kept = turnPartners = new TurnPartners;
            kept->owner = nullptr;
            FindTurnPartners(TurnWorldOf(owner), this, mine, kept->leaves);
            kept->pieces.clear();
            for (V_Object3D* leaf : kept->leaves) {
                for (int32_t k = 0; k < leaf->PieceCount(); ++k)
                    kept->pieces.push_back(leaf->PieceAt(k));
            }
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        kept->owner = owner;
        kept->worldChanges = WorldChanges();
        kept->boundsChanges = WorldBoundsChanges();
        // Room to note every partner piece fresh, taken with the search rather than in a
        // frame. Short of memory, fewer are noted and some are made again.
        kept->fresh.clear();
        try {
            kept->fresh.reserve(kept->pieces.size());
        } catch (const std::bad_alloc&) {
        }
    }
    return &kept->leaves;
}

void V_Object3D::ForgetTurnPartners()
{
    PlanesMadeInFull();
    delete turnPartners;
    turnPartners = nullptr;
}

int64_t V_Object3D::TurnPartnerSearches()
{
    return sTurnPartnerSearches;
}

int64_t V_Object3D::TurnsMade()
{
    return sTurnsMade;
}

int64_t V_Object3D::TurnWorldBuilds()
{
    return sTurnWorldBuilds;
}

