// Plane batches: the separating planes of many objects linked under one owner at once (a read,
// a paste), made in one sweep when the batch closes rather than one object at a time.
#include <algorithm>
#include <functional>
#include <limits>
#include <new>
#include <span>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "framework/global_memory.h"
#include "framework/plane_geometry.h"
#include "scene/object3d.h"
#include "scene/convex.h"
#include "scene/partner_index.h"
#include "scene/read_depth.h"

namespace {
// When an object was linked under the batch's owner: the link's number (leaves linked
// before the batch have none) and the object's place among the leaves linked with it;
// `gathered`: where the face planes of its pieces, gathered when it was linked, start in
// the batch's list (-1: none).
struct LinkNote {
    int64_t link = -1;
    int32_t place = 0;
    int32_t gathered = -1;
    int32_t pieceCount = 0;
};

// One piece's face planes as gathered when its object was linked: places in the batch's
// faces and vertices.
struct GatheredPiece {
    const V_Piece* piece;
    size_t faces;
    size_t faceCount;
    size_t vertices;
    size_t vertexCount;
};

// Face planes gathered while the batch is open. An object is linked right after its world
// geometry was made (Rebuild, Update and adopting all link last), while its polygons are
// still in the cache; gathered at the close, the same polygons come back from memory one
// pointer at a time, and for a whole world that was a fifth of reading it. Every change of
// world geometry links the object again, and the last link's gathering holds.
struct GatheredPlanes {
    std::vector<V_FaceStart> faces;
    std::vector<V_NamedVertex> vertices;
    std::vector<GatheredPiece> pieces;
    std::vector<int32_t> uses;  // scratch
};

struct NoteEntry {
    const V_Object3D* leaf;
    LinkNote note;  // a forgetting's holds the next link's number and place -1
    bool forgotten;  // the leaf was destroyed: no note, whatever came before
};

// The batch's own lists take their memory from the global allocator, so a failure there
// can be made on demand (GlobalMemoryFailAt) like any other; a failure throws
// std::bad_alloc, which Note and Forget catch.
template <typename T>
struct BatchAllocator {
    using value_type = T;
    BatchAllocator() = default;
    template <typename U>
    BatchAllocator(const BatchAllocator<U>&) noexcept {}
    T* allocate(size_t n)
    {
        if (n > std::numeric_limits<size_t>::max() / sizeof(T))
            throw std::bad_alloc();
        void* block = GlobalAllocZeroed(n * sizeof(T));
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) noexcept { GlobalFree(block); }
    template <typename U>
    friend bool operator==(const BatchAllocator&, const BatchAllocator<U>&) noexcept { return true; }
};

template <typename T>
using BatchList = std::vector<T, BatchAllocator<T>>;

struct PlaneBatchState {
    int64_t links = 0;
    // Owners in the order their first link came; a leaf has one owner, so one map of
    // notes serves them all.
    BatchList<V_Object3D*> owners;
    std::unordered_set<const V_Object3D*, std::hash<const V_Object3D*>, std::equal_to<>,
                       BatchAllocator<const V_Object3D*>>
        ownerSet;
    // Notes and forgettings in the order they came; closing the batch keeps each leaf's
    // last one (a forgetting drops the leaf's note). Appending is far cheaper than keeping
    // a map of many thousand leaves up to date while a large world is read.
    BatchList<NoteEntry> entries;
    GatheredPlanes gathered;
    // The leaves of the object being noted: kept between links, so noting allocates
    // only while the lists grow.
    std::vector<V_Object3D*> moved;
    const V_PlaneBatch* closer = nullptr;  // the batch object that opened this state
    // Each noted leaf's last note, brought up to date from `entries` only when asked
    // (PlanePartners): a read asks nothing and keeps no map.
    std::unordered_map<const V_Object3D*, LinkNote> latest;
    size_t latestFrom = 0;
    // The lead each noted piece would join (null: none), with the link it was found at:
    // the pieces before a noted one are those linked before it, and a later link puts
    // none there (PendingPartners).
    std::unordered_map<const V_Piece*, std::pair<int64_t, const V_Piece*>> twinOf;
};

PlaneBatchState* sPlaneBatch = nullptr;

// One pair that linking one by one would have passed to ComputeSeparatingPlane, with the
// order it would have done so in: by the later link, the first leaf's place in it, the
// second leaf's place among the owner's leaves, then the pieces' indexes.
struct PendingPair {
    int64_t link;
    int32_t place;
    int32_t secondLeaf;
    int32_t firstPiece;
    int32_t secondPiece;
    int32_t first;   // ids: places in MakeBatchedPlanes' piece list
    int32_t second;

    [[nodiscard]] auto Key() const { return std::tie(link, place, secondLeaf, firstPiece, secondPiece); }
};

// A piece's reach along x: pieces whose spans do not overlap are farther apart than their
// radii, which ComputeSeparatingPlane gives no plane.
struct Span {
    int32_t lo;
    int32_t hi;
    int32_t leaf;
    int32_t piece;
    int32_t id;
    int32_t strip;  // the strip of y its reach begins in (YStrips)
    // The piece's sphere, copied: the sweep tests many pairs per piece, and reading the
    // pieces themselves for each would miss the cache every time.
    V_Point16 centre;
    int16_t radius;

    [[nodiscard]] int32_t YLow() const { return int32_t{centre.y} - radius; }
    [[nodiscard]] int32_t YHigh() const { return int32_t{centre.y} + radius; }
};

// Spans (sorted by their start along x) spread over strips of y, each strip's in the same
// order. Swept along x alone, a garden of many rows meets every row's pieces at each x,
// and the candidates a piece meets grow with the rows; within a strip a few rows at most
// lie beside each piece. A piece lies in every strip its reach along y crosses: the
// strips are about twice the median piece's width, and no more than one for every eight
// pieces (one strip when they all lie in one).
class YStrips {
public:
    explicit YStrips(const std::vector<Span>& spans)
    {
        if (spans.empty())
            return;
        int64_t low = spans.front().YLow(), high = spans.front().YHigh();
        std::vector<int32_t> widths;
        widths.reserve(spans.size());
        for (const Span& span : spans) {
            low = std::min<int64_t>(low, span.YLow());
            high = std::max<int64_t>(high, span.YHigh());
            widths.push_back(span.hi - span.lo);
        }
        std::nth_element(widths.begin(), widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2), widths.end());
        const int64_t height = std::max<int64_t>(2 * int64_t{widths[widths.size() / 2]}, 1);
        const int64_t most = std::max<int64_t>(static_cast<int64_t>(spans.size() / 8), 1);
        count_ = static_cast<int32_t>(std::clamp<int64_t>((high - low) / height + 1, 1, std::min<int64_t>(most, 4096)));
        low_ = low;
        // Strips as wide as the whole reach split by their count, rounded up: the last
        // one ends at or past the highest reach.
        height_ = std::max<int64_t>((high - low + count_) / count_, 1);
        starts_.assign(static_cast<size_t>(count_) + 1, 0);
        for (const Span& span : spans) {
            for (int32_t s = Of(span.YLow()); s <= Of(span.YHigh()); ++s)
                ++starts_[static_cast<size_t>(s) + 1];
        }
        for (size_t s = 1; s < starts_.size(); ++s)
            starts_[s] += starts_[s - 1];
        members_.resize(starts_.back());
        std::vector<size_t> next(starts_.begin(), starts_.end() - 1);
        for (const Span& span : spans) {
            Span copy = span;
            copy.strip = Of(span.YLow());
            for (int32_t s = copy.strip; s <= Of(span.YHigh()); ++s)
                members_[next[static_cast<size_t>(s)]++] = copy;
        }
    }

    [[nodiscard]] int32_t Count() const { return count_; }
    [[nodiscard]] size_t Entries() const { return members_.size(); }
    [[nodiscard]] int32_t Of(int64_t y) const
    {
        return static_cast<int32_t>(std::clamp<int64_t>((y - low_) / height_, 0, count_ - 1));
    }
    [[nodiscard]] std::span<const Span> Members(int32_t strip) const
    {
        const size_t first = starts_[static_cast<size_t>(strip)];
        return {members_.data() + first, starts_[static_cast<size_t>(strip) + 1] - first};
    }

private:
    int32_t count_ = 0;
    int64_t low_ = 0;
    int64_t height_ = 1;
    std::vector<size_t> starts_;
    std::vector<Span> members_;
};

// The note of each noted leaf, sorted by the leaf's address.
using SortedNotes = std::span<const NoteEntry>;

// Keeps the last entry of each leaf in `entries`, unless that is a forgetting, sorted by
// the leaf's address. Sorted in place by the order the entries came in as well (a
// forgetting's key comes after every note made before it): a stable sort would take a
// buffer as large as the list, and a copy of the notes kept another, both fresh memory
// the system hands over a page at a time once a large world is read.
SortedNotes LastNotes(BatchList<NoteEntry>& entries)
{
    std::sort(entries.begin(), entries.end(), [](const NoteEntry& a, const NoteEntry& b) {
        if (a.leaf != b.leaf)
            return std::less<>()(a.leaf, b.leaf);
        return std::tie(a.note.link, a.note.place) < std::tie(b.note.link, b.note.place);
    });
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i + 1 < entries.size() && entries[i + 1].leaf == entries[i].leaf)
            continue;  // a later entry for the same leaf holds
        if (!entries[i].forgotten)
            entries[kept++] = entries[i];
    }
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
    return entries;
}

// The face planes of `leaf`'s pieces appended to `g`; -1 (and `g` as it was) when
// memory ran out.
int32_t GatherLeaf(const V_Object3D* leaf, GatheredPlanes& g)
{
    const size_t pieces = g.pieces.size(), faces = g.faces.size(), vertices = g.vertices.size();
    if (pieces + static_cast<size_t>(leaf->PieceCount()) > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return -1;
    try {
        for (int32_t k = 0; k < leaf->PieceCount(); ++k) {
            const V_Piece* piece = leaf->PieceAt(k);
            const size_t f = g.faces.size(), v = g.vertices.size();
            GatherFacePlanes(*piece, g.faces, g.vertices, g.uses);
            g.pieces.push_back(GatheredPiece{piece, f, g.faces.size() - f, v, g.vertices.size() - v});
        }
    } catch (const std::bad_alloc&) {
        g.pieces.resize(pieces);
        g.faces.resize(faces);
        g.vertices.resize(vertices);
        return -1;
    }
    return static_cast<int32_t>(pieces);
}

// True when `leaf` is `object` or lies inside it.
bool LiesIn(const V_Object3D* leaf, const V_Object3D* object)
{
    for (const V_Object3D* o = leaf; o != nullptr; o = o->parent) {
        if (o == object)
            return true;
    }
    return false;
}

// The steps shown while a batch closes: each owner's planes take a stretch of the share
// as long as its weight, the square of its children (the pairs that can meet grow so),
// is of all the owners' weights.
struct BatchSteps {
    const V_ReadEndShare* share = nullptr;  // null: nothing is shown
    double total = 0.0;                     // the owners' weights
    double before = 0.0;                    // the weights of the owners done

    static double Weight(const V_Object3D* owner)
    {
        const double children = std::max(owner->ChildCount(), 1);
        return children * children;
    }
};

// Makes twins of the batch's pieces that lie where another lies and look as it does
// (TwinUp), before any plane is made: a stack of copies then meets its neighbours once.
// A piece linked in the batch joins the first alike piece among those linked before the
// batch, then among those linked before it in the batch (by link, then place).
void MakeBatchedTwins(const std::vector<V_Object3D*>& leaves, const std::vector<LinkNote>& linked)
{
    struct Keyed {
        uint64_t key;
        int64_t link;  // -1: linked before the batch
        int64_t place;
        V_Piece* piece;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(leaves.size());
    for (size_t i = 0; i < leaves.size(); ++i) {
        for (int32_t k = 0; k < leaves[i]->PieceCount(); ++k) {
            V_Piece* p = leaves[i]->PieceAt(k);
            const auto u = [](int16_t v) { return uint64_t{static_cast<uint16_t>(v)}; };
            const uint64_t key = u(p->worldCentre.x) | u(p->worldCentre.y) << 16 | u(p->worldCentre.z) << 32 |
                                 u(p->radius) << 48;
            keyed.push_back(Keyed{key, linked[i].link, int64_t{linked[i].place} * 65536 + k, p});
        }
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return std::tie(a.key, a.link, a.place) < std::tie(b.key, b.link, b.place);
    });
    std::vector<V_Piece*> leads;
    for (size_t first = 0; first < keyed.size();) {
        size_t end = first + 1;
        while (end < keyed.size() && keyed[end].key == keyed[first].key)
            ++end;
        if (end - first > 1) {
            leads.clear();
            for (size_t at = first; at < end; ++at) {
                V_Piece* p = keyed[at].piece;
                if (p->IsTwin())
                    continue;
                if (keyed[at].link >= 0) {
                    for (V_Piece* lead : leads) {
                        if (TwinUp(p, lead))
                            break;
                    }
                }
                if (!p->IsTwin())
                    leads.push_back(p);
            }
        }
        first = end;
    }
}

// `linking`: an object being linked that makes its own planes once the batch is closed;
// its leaves are left out, as if it had not come yet. 0, or kLoadCancelled when the user
// cancelled at one of its steps (the planes not yet made are left out).
int32_t MakeBatchedPlanes(V_Object3D* owner, const SortedNotes& notes, const GatheredPlanes& early,
                          const V_Object3D* linking, BatchSteps& steps)
{
    std::vector<V_Object3D*> leaves;
    for (int32_t i = 0; i < owner->ChildCount(); ++i)
        CollectLeaves(owner->Child(i), leaves);
    if (linking != nullptr)
        std::erase_if(leaves, [linking](const V_Object3D* leaf) { return LiesIn(leaf, linking); });
    std::vector<LinkNote> linked(leaves.size());
    bool any = false;
    for (size_t i = 0; i < leaves.size(); ++i) {
        const auto found = std::lower_bound(notes.begin(), notes.end(), leaves[i], [](const NoteEntry& note, const V_Object3D* leaf) {
            return std::less<>()(note.leaf, leaf);
        });
        if (found != notes.end() && found->leaf == leaves[i]) {
            linked[i] = found->note;
            any = true;
        }
    }
    // The sweep takes the first third of this owner's stretch, making the planes the rest.
    const double weight = BatchSteps::Weight(owner);
    const V_ReadEndShare mine =
        steps.share != nullptr ? steps.share->Stretch(steps.before, weight, steps.total) : V_ReadEndShare{};
    steps.before += weight;
    const auto step = [&steps](const V_ReadEndShare& stretch, size_t done, size_t total) {
        return steps.share != nullptr ? stretch.Step(static_cast<int64_t>(done), static_cast<int64_t>(total)) : 0;
    };
    const V_ReadEndShare sweeping = mine.Stretch(0, 1, 3), making = mine.Stretch(1, 2, 3);
    if (!any)
        return 0;
    std::vector<Span> spans;
    std::vector<Span> unbounded;  // a negative radius: no span can rule it out
    std::vector<V_Piece*> pieces;
    std::vector<std::pair<int32_t, int32_t>> placeOf;  // of each piece: its leaf, its index there
    // A leaf has a piece at least: grown by doubling instead, each list of a large world
    // would be copied over and over into fresh memory.
    spans.reserve(leaves.size());
    pieces.reserve(leaves.size());
    placeOf.reserve(leaves.size());
    MakeBatchedTwins(leaves, linked);
    for (size_t i = 0; i < leaves.size(); ++i) {
        for (int32_t k = 0; k < leaves[i]->PieceCount(); ++k) {
            V_Piece* p = leaves[i]->PieceAt(k);
            if (p->IsTwin())
                continue;  // it meets no one: its lead does
            const Span span{p->worldCentre.x - p->radius, p->worldCentre.x + p->radius, static_cast<int32_t>(i), k,
                            static_cast<int32_t>(pieces.size()), 0, p->worldCentre, p->radius};
            pieces.push_back(p);
            placeOf.emplace_back(static_cast<int32_t>(i), k);
            (p->radius < 0 ? unbounded : spans).push_back(span);
        }
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.lo < b.lo; });

    // Separate objects meet a few neighbours each (a garden on beds, 2.6 pairs a piece):
    // room for four a piece is made at once, as growing by doubling from nothing would copy
    // a large world's list into fresh memory again and again. Beyond that it doubles.
    std::vector<PendingPair> pairs;
    pairs.reserve(4 * (spans.size() + unbounded.size()));
    const auto consider = [&](const Span& a, const Span& b) {
        if (a.leaf == b.leaf)
            return;
        // Spheres that do not meet get no plane (ComputeSeparatingPlane's own test, in the
        // same 64-bit arithmetic).
        const int64_t dx = int64_t{a.centre.x} - b.centre.x;
        const int64_t dy = int64_t{a.centre.y} - b.centre.y;
        const int64_t dz = int64_t{a.centre.z} - b.centre.z;
        const int64_t radiusSum = int64_t{a.radius} + b.radius;
        if (radiusSum * radiusSum <= dx * dx + dy * dy + dz * dz)
            return;
        const LinkNote& na = linked[static_cast<size_t>(a.leaf)];
        const LinkNote& nb = linked[static_cast<size_t>(b.leaf)];
        if (na.link < 0 && nb.link < 0)
            return;  // both linked before the batch: their planes exist
        // The later link computed the pair, its own leaf first; within one link the leaf
        // placed first.
        const bool aFirst = na.link != nb.link ? na.link > nb.link : na.place < nb.place;
        const Span& f = aFirst ? a : b;
        const Span& s = aFirst ? b : a;
        const LinkNote& nf = aFirst ? na : nb;
        pairs.push_back(PendingPair{nf.link, nf.place, s.leaf, f.piece, s.piece, f.id, s.id});
    };
    // The order pairs are found in does not matter (they are sorted below): spans that
    // ended are dropped by moving the last one into their place, in the same pass. Each
    // strip is swept on its own, a pair only in the strip where the lower of its pieces'
    // y reaches begins (a pair whose reaches along y do not meet gets no plane either).
    const YStrips strips(spans);
    std::vector<Span> active;
    size_t swept = 0;
    for (int32_t strip = 0; strip < strips.Count(); ++strip) {
        active.clear();
        for (const Span& span : strips.Members(strip)) {
            if (swept++ % 256 == 0) {
                if (const int32_t r = step(sweeping, swept, strips.Entries()); r != 0)
                    return r;
            }
            for (size_t i = 0; i < active.size();) {
                if (active[i].hi <= span.lo) {
                    active[i] = active.back();
                    active.pop_back();
                    continue;
                }
                // Strips follow y in order: the strip of the higher start is the
                // higher of the two starts' strips.
                if (std::max(active[i].strip, span.strip) == strip)
                    consider(active[i], span);
                ++i;
            }
            active.push_back(span);
        }
    }
    for (size_t u = 0; u < unbounded.size(); ++u) {
        for (const Span& span : spans)
            consider(unbounded[u], span);
        for (size_t v = u + 1; v < unbounded.size(); ++v)
            consider(unbounded[u], unbounded[v]);
    }
    std::sort(pairs.begin(), pairs.end(), [](const PendingPair& a, const PendingPair& b) { return a.Key() < b.Key(); });

    // A piece meets several others: its faces and vertices are taken once, when its first
    // pair comes (planes made so far change no piece's geometry): those gathered when its
    // object was linked, else gathered now (leaves linked before the batch, or linked
    // without memory to gather).
    struct Gathered {
        size_t faces = 0, faceCount = 0, vertices = 0, vertexCount = 0;
        bool done = false;
        bool early = false;  // in `early`, else in the lists below
    };
    std::vector<Gathered> gathered(pieces.size());
    std::vector<V_FaceStart> faces;
    std::vector<V_NamedVertex> vertices;
    std::vector<int32_t> uses;
    const auto gather = [&](int32_t id) {
        Gathered& g = gathered[static_cast<size_t>(id)];
        if (g.done)
            return;
        g.done = true;
        const V_Piece* p = pieces[static_cast<size_t>(id)];
        const auto [leaf, k] = placeOf[static_cast<size_t>(id)];
        const LinkNote& note = linked[static_cast<size_t>(leaf)];
        if (note.gathered >= 0 && k < note.pieceCount) {
            const GatheredPiece& e = early.pieces[static_cast<size_t>(note.gathered + k)];
            if (e.piece == p) {
                g = Gathered{e.faces, e.faceCount, e.vertices, e.vertexCount, true, true};
                return;
            }
        }
        g.faces = faces.size();
        g.vertices = vertices.size();
        GatherFacePlanes(*p, faces, vertices, uses);
        g.faceCount = faces.size() - g.faces;
        g.vertexCount = vertices.size() - g.vertices;
    };
    const auto set = [&](int32_t id) {
        const Gathered& g = gathered[static_cast<size_t>(id)];
        const V_FaceStart* f = g.early ? early.faces.data() : faces.data();
        const V_NamedVertex* v = g.early ? early.vertices.data() : vertices.data();
        return V_FacePlaneSet{std::span<const V_FaceStart>(f + g.faces, g.faceCount),
                              std::span<const V_NamedVertex>(v + g.vertices, g.vertexCount),
                              pieces[static_cast<size_t>(id)]->worldCentre};
    };
    for (size_t at = 0; at < pairs.size(); ++at) {
        if (at % 4096 == 0) {
            if (const int32_t r = step(making, at, pairs.size()); r != 0)
                return r;
        }
        const PendingPair& pair = pairs[at];
        gather(pair.first);
        gather(pair.second);
        ComputeSeparatingPlane(pieces[static_cast<size_t>(pair.first)], pieces[static_cast<size_t>(pair.second)],
                               set(pair.first), set(pair.second));
    }
    return step(making, pairs.size(), pairs.size());
}

// Room for `more` items past the end, growing by doubling (reserve alone grows to the
// exact size, and a list grown by every link would be copied by every link).
template <typename List>
void RoomFor(List& list, size_t more)
{
    if (list.capacity() - list.size() < more)
        list.reserve(std::max(list.size() + more, 2 * list.capacity()));
}

// Makes the planes of every link `batch` noted, then frees it. Planes order pieces in
// depth; without memory to find them the walk view draws in its depth order alone, as
// for objects that have none.
// `linking` as for MakeBatchedPlanes; `share` null: nothing is shown. 0, or kLoadCancelled
// when the user cancelled at a step (the planes not yet made are left out).
int32_t CloseBatch(PlaneBatchState* batch, const V_Object3D* linking, const V_ReadEndShare* share = nullptr)
{
    int32_t r = 0;
    try {
        const SortedNotes notes = LastNotes(batch->entries);
        BatchSteps steps{share};
        for (const V_Object3D* owner : batch->owners)
            steps.total += BatchSteps::Weight(owner);
        for (size_t i = 0; i < batch->owners.size() && r == 0; ++i)
            r = MakeBatchedPlanes(batch->owners[i], notes, batch->gathered, linking, steps);
    } catch (const std::bad_alloc&) {
    }
    delete batch;
    return r;
}

// What PendingPartners found.
enum class Partners { Listed, Held, Unsure };

// The pieces `a`'s list of planes would name were the batch closed now, in their order
// (Listed): the records it holds, then those the batch owes it, in the order
// MakeBatchedPlanes makes them, each partner followed by its twins, those the batch would
// make (MakeBatchedTwins) among them, each told by how the pieces look now. Held: the
// batch owes it nothing, its list and the twins are whole. Unsure: the owner's leaves do
// not hold a's, or the lead `a` would join has no owner or notes (`listHeld`: a lead's
// list is asked for, which Held would not give); the batch then makes its planes at once.
Partners PendingPartners(PlaneBatchState& batch, const V_Piece& a, std::vector<const V_Piece*>& out,
                         bool listHeld = false)
{
    V_Object3D* leafA = a.object;
    V_Object3D* owner = leafA->FindOwner();
    if (owner == nullptr)
        return listHeld ? Partners::Unsure : Partners::Held;
    for (; batch.latestFrom < batch.entries.size(); ++batch.latestFrom) {
        const NoteEntry& e = batch.entries[batch.latestFrom];
        if (e.forgotten)
            batch.latest.erase(e.leaf);
        else
            batch.latest[e.leaf] = e.note;
    }
    if (batch.latest.empty())
        return listHeld ? Partners::Unsure : Partners::Held;
    const auto noteOf = [&batch](const V_Object3D* leaf) -> const LinkNote* {
        const auto at = batch.latest.find(leaf);
        return at != batch.latest.end() ? &at->second : nullptr;
    };
    // The leaves whose pieces may meet a's, with their places in the owner's leaf order:
    // from the partner index when an edit keeps one, else from a walk of them all.
    std::vector<std::pair<int32_t, V_Object3D*>> near;
    int32_t selfLeaf = -1;
    if (!V_PartnerIndex::LeavesMeeting(owner, a, selfLeaf, near)) {
        std::vector<V_Object3D*> leaves;
        for (int32_t i = 0; i < owner->ChildCount(); ++i)
            CollectLeaves(owner->Child(i), leaves);
        near.clear();
        selfLeaf = -1;
        for (size_t i = 0; i < leaves.size(); ++i) {
            if (leaves[i] == leafA)
                selfLeaf = static_cast<int32_t>(i);
            else
                near.emplace_back(static_cast<int32_t>(i), leaves[i]);
        }
        if (selfLeaf < 0)
            return Partners::Unsure;
    }
    int32_t selfPiece = 0;
    while (selfPiece < leafA->PieceCount() && leafA->PieceAt(selfPiece) != &a)
        ++selfPiece;
    const LinkNote* na = noteOf(leafA);
    const LinkNote before{};  // leaves linked before the batch
    const LinkNote& la = na != nullptr ? *na : before;

    struct Pending {
        PendingPair key;
        const V_Piece* other;
    };
    std::vector<Pending> pending;
    // The pieces whose spheres meet a's (a among them), each with its leaf's note: twins
    // lie about one centre with one radius, so a twin of any of them meets a's sphere too.
    struct Met {
        const V_Piece* piece;
        int64_t link;  // -1: linked before the batch
        int64_t place;
    };
    std::vector<Met> met{{&a, la.link, int64_t{la.place} * 65536 + selfPiece}};
    for (const auto& [place, leaf] : near) {
        if (leaf == leafA)
            continue;
        const LinkNote* nq = noteOf(leaf);
        const LinkNote& lq = nq != nullptr ? *nq : before;
        for (int32_t k = 0; k < leaf->PieceCount(); ++k) {
            const V_Piece* q = leaf->PieceAt(k);
            if (!SpheresMeet(a, *q))
                continue;
            met.push_back(Met{q, lq.link, int64_t{lq.place} * 65536 + k});
            if (na == nullptr && nq == nullptr)
                continue;  // linked before the batch: a's list holds their record
            if (q->IsTwin())
                continue;
            const bool aFirst = la.link != lq.link ? la.link > lq.link : la.place < lq.place;
            const PendingPair key = aFirst ? PendingPair{la.link, la.place, place, selfPiece, k, 0, 0}
                                           : PendingPair{lq.link, lq.place, selfLeaf, k, selfPiece, 0, 0};
            pending.push_back(Pending{key, q});
        }
    }
    // The twins the batch would make among these (MakeBatchedTwins), in its order: within
    // each group about one centre, a noted piece joins the first alike lead before it.
    std::sort(met.begin(), met.end(), [](const Met& x, const Met& y) {
        const V_Piece& p = *x.piece;
        const V_Piece& q = *y.piece;
        return std::tie(p.worldCentre.x, p.worldCentre.y, p.worldCentre.z, p.radius, x.link, x.place) <
               std::tie(q.worldCentre.x, q.worldCentre.y, q.worldCentre.z, q.radius, y.link, y.place);
    });
    // Noted pieces that would join a lead, and each lead's joiners in the batch's order.
    std::unordered_map<const V_Piece*, const V_Piece*> leadOf;
    std::unordered_map<const V_Piece*, std::vector<const V_Piece*>> joinersOf;
    std::vector<const V_Piece*> leads;
    std::unordered_set<const V_Piece*> isLead;
    for (size_t first = 0; first < met.size();) {
        size_t end = first + 1;
        const V_Piece& head = *met[first].piece;
        while (end < met.size() && met[end].piece->worldCentre == head.worldCentre &&
               met[end].piece->radius == head.radius)
            ++end;
        leads.clear();
        isLead.clear();
        for (size_t at = first; at < end; ++at) {
            const V_Piece& p = *met[at].piece;
            const V_Piece* joined = nullptr;
            if (p.IsTwin())
                continue;  // it meets no one: its lead does
            if (met[at].link >= 0 && !p.HasTwins() && !leads.empty()) {
                if (const auto known = batch.twinOf.find(&p); known != batch.twinOf.end() &&
                                                                   known->second.first == met[at].link &&
                                                                   (known->second.second == nullptr ||
                                                                    isLead.count(known->second.second) != 0)) {
                    joined = known->second.second;
                } else {
                    for (size_t l = 0; l < leads.size() && MayTwin(p); ++l) {
                        if (TwinsAlike(p, *leads[l])) {
                            joined = leads[l];
                            break;
                        }
                    }
                    batch.twinOf[&p] = {met[at].link, joined};
                }
            }
            if (joined == nullptr) {
                leads.push_back(&p);
                isLead.insert(&p);
            } else {
                leadOf[&p] = joined;
                joinersOf[joined].push_back(&p);
            }
        }
        first = end;
    }
    if (const auto lead = leadOf.find(&a); lead != leadOf.end())
        return PendingPartners(batch, *lead->second, out, true);  // a twin meets what its lead meets
    // A twin takes no plane; the face search comes last, for the pairs left.
    std::erase_if(pending, [&](const Pending& p) {
        return leadOf.count(p.other) != 0 || !SeparatingPlaneMade(a, *p.other);
    });
    if (!listHeld && na == nullptr && pending.empty() && leadOf.empty())
        return Partners::Held;
    std::sort(pending.begin(), pending.end(),
              [](const Pending& x, const Pending& y) { return x.key.Key() < y.key.Key(); });
    // Each partner, then its twins: the last to join comes first in a lead's list.
    out.clear();
    const auto partner = [&](const V_Piece* other) {
        out.push_back(other);
        if (const auto joiners = joinersOf.find(other); joiners != joinersOf.end())
            out.insert(out.end(), joiners->second.rbegin(), joiners->second.rend());
        for (const V_Piece* t = other->firstTwin; t != nullptr; t = t->nextTwin)
            out.push_back(t);
    };
    for (int32_t i = 0; i < a.SeparatingPlaneCount(); ++i)
        partner(a.separatingPlanes->Item(i).other);
    for (const Pending& p : pending)
        partner(p.other);
    return Partners::Listed;
}

// Makes every plane noted so far and opens the batch again, for the same closer.
void FlushBatch()
{
    PlaneBatchState* batch = sPlaneBatch;
    const V_PlaneBatch* closer = batch->closer;
    sPlaneBatch = nullptr;
    (void)CloseBatch(batch, nullptr);
    sPlaneBatch = new (std::nothrow) PlaneBatchState;
    if (sPlaneBatch != nullptr)
        sPlaneBatch->closer = closer;
}

}  // namespace

void ExpectPlaneBatchBytes(int64_t bytes)
{
    if (sPlaneBatch == nullptr || bytes <= 0 || !sPlaneBatch->gathered.faces.empty())
        return;
    // A box written takes some 700 bytes for its 6 faces, 8 corners and one piece; a
    // file of shapes of many sides takes fewer a face. Room a little past that costs
    // nothing where it is not written to.
    const auto room = [bytes](int64_t per) { return static_cast<size_t>(std::min<int64_t>(bytes / per, 1 << 24)); };
    GatheredPlanes& g = sPlaneBatch->gathered;
    try {
        g.faces.reserve(room(64));
        g.vertices.reserve(room(48));
        g.pieces.reserve(room(256));
    } catch (const std::bad_alloc&) {
    }
}

bool V_PlaneBatch::enabled = true;

V_PlaneBatch::V_PlaneBatch(V_Object3D* owner)
{
    if (!enabled || sPlaneBatch != nullptr || owner == nullptr)
        return;
    sPlaneBatch = new (std::nothrow) PlaneBatchState;
    if (sPlaneBatch == nullptr)
        return;  // without memory for the notes, every link makes its planes at once
    sPlaneBatch->closer = this;
    open_ = true;
}

V_PlaneBatch::~V_PlaneBatch()
{
    // A batch that ran out of memory closed early (Note); one opened after it is not ours.
    if (!open_ || sPlaneBatch == nullptr || sPlaneBatch->closer != this)
        return;
    PlaneBatchState* batch = sPlaneBatch;
    sPlaneBatch = nullptr;
    (void)CloseBatch(batch, nullptr);
}

int32_t V_PlaneBatch::Close(const V_ReadEndShare& share)
{
    if (!open_ || sPlaneBatch == nullptr || sPlaneBatch->closer != this)
        return 0;
    PlaneBatchState* batch = sPlaneBatch;
    sPlaneBatch = nullptr;
    return CloseBatch(batch, nullptr, &share);
}

void V_PlaneBatch::Forget(const V_Object3D* object)
{
    if (sPlaneBatch != nullptr) {
        try {
            // Keyed after every note made so far and before any made later (LastNotes).
            sPlaneBatch->entries.push_back(NoteEntry{object, LinkNote{sPlaneBatch->links, -1, -1, 0}, true});
        } catch (const std::bad_alloc&) {
            // The stale note stays; a later object at the same address is noted when it
            // is linked, and that later note is the one kept.
        }
        if (sPlaneBatch->ownerSet.erase(object) != 0)
            std::erase(sPlaneBatch->owners, object);
    }
}

bool V_PlaneBatch::AnyOpen()
{
    return sPlaneBatch != nullptr;
}

bool V_PlaneBatch::Note(V_Object3D* owner, V_Object3D* object)
{
    if (sPlaneBatch == nullptr)
        return false;
    PlaneBatchState& batch = *sPlaneBatch;
    // Room for the whole link first: a link noted in part would lose planes, or make some
    // twice once the batch closed.
    try {
        batch.moved.clear();
        CollectLeaves(object, batch.moved);
        RoomFor(batch.entries, batch.moved.size());
        RoomFor(batch.owners, 1);
        if (batch.ownerSet.insert(owner).second)
            batch.owners.push_back(owner);
    } catch (const std::bad_alloc&) {
        // Every link from here on makes its planes at once. The links noted so far make
        // theirs now, before this one (which pairs with all its siblings itself): the
        // order linking one by one makes them in.
        sPlaneBatch = nullptr;
        (void)CloseBatch(&batch, object);
        return false;
    }
    const int64_t link = batch.links++;
    for (size_t i = 0; i < batch.moved.size(); ++i) {
        V_Object3D* leaf = batch.moved[i];
        const int32_t gathered = GatherLeaf(leaf, batch.gathered);
        batch.entries.push_back(
            NoteEntry{leaf, LinkNote{link, static_cast<int32_t>(i), gathered, gathered >= 0 ? leaf->PieceCount() : 0},
                      false});
    }
    return true;
}

bool V_PlaneBatch::PlanePartners(const V_Piece* piece, std::vector<const V_Piece*>& out)
{
    if (sPlaneBatch == nullptr || piece == nullptr)
        return false;
    // A twin holds no planes: it meets what its lead meets.
    const V_Piece* planes = piece->IsTwin() ? piece->twinLead : piece;
    if (planes->object == nullptr)
        return false;
    try {
        switch (PendingPartners(*sPlaneBatch, *planes, out)) {
        case Partners::Listed:
            return true;
        case Partners::Held:
            return false;
        case Partners::Unsure:
            break;
        }
    } catch (const std::bad_alloc&) {
    }
    FlushBatch();
    return false;
}
