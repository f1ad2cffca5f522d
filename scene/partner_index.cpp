// The partner index: per owner, its leaves and their pieces' spheres in bands along y, each
// sorted along x, so a moved leaf meets only the leaves near it instead of every leaf of the
// owner; and per parent of many children, the children's reaches kept the same way, so a
// settling object is classified against the children near it only.
#include "scene/partner_index.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <new>
#include <utility>
#include <vector>

#include "framework/fixed.h"
#include "scene/convex.h"
#include "scene/object3d.h"
#include "scene/vector3.h"

namespace {

// A piece's sphere as it was when its layer was made.
struct Sphere {
    int32_t x, y, z;
    int32_t radius;
    int32_t leaf;  // place among the owner's leaves
};

// A child's reach: the world boxes of its solid leaves, each axis's ends in order (a box
// whose ends are reversed still meets what lies between them), joined.
struct Reach {
    int16_t lo[3];
    int16_t hi[3];
    int32_t rank;  // place among the parent's children
};

// Where an entry lies along x and y, and how far it reaches from there: it covers
// [Key - Below, Key + Extent] along x, and the same with the Y functions along y.
int32_t Key(const Sphere& s) { return s.x; }
int32_t Below(const Sphere& s) { return std::abs(s.radius); }
int32_t Extent(const Sphere& s) { return std::abs(s.radius); }
int32_t KeyY(const Sphere& s) { return s.y; }
int32_t BelowY(const Sphere& s) { return std::abs(s.radius); }
int32_t ExtentY(const Sphere& s) { return std::abs(s.radius); }
int32_t Key(const Reach& r) { return r.lo[0]; }
int32_t Below(const Reach&) { return 0; }
int32_t Extent(const Reach& r) { return r.hi[0] - r.lo[0]; }
int32_t KeyY(const Reach& r) { return r.lo[1]; }
int32_t BelowY(const Reach&) { return 0; }
int32_t ExtentY(const Reach& r) { return r.hi[1] - r.lo[1]; }

// ComputeSeparatingPlane's own sphere test, in the same 64-bit arithmetic (its sum of radii
// may be negative: the square decides, as there).
bool Meet(int32_t ax, int32_t ay, int32_t az, int32_t ar, const Sphere& b)
{
    const int64_t dx = int64_t{ax} - b.x, dy = int64_t{ay} - b.y, dz = int64_t{az} - b.z;
    const int64_t sum = int64_t{ar} + b.radius;
    return sum * sum > dx * dx + dy * dy + dz * dz;
}

bool Overlap(const Reach& a, const Reach& b)
{
    for (int k = 0; k < 3; ++k)
        if (a.hi[k] < b.lo[k] || b.hi[k] < a.lo[k])
            return false;
    return true;
}

// A part of the ground plane, whole units, ends included; or all of it.
struct Area {
    bool all = true;
    int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;

    [[nodiscard]] bool Holds(int64_t fromX, int64_t toX, int64_t fromY, int64_t toY) const
    {
        return all || (fromX >= x0 && toX <= x1 && fromY >= y0 && toY <= y1);
    }
    template <typename Entry>
    [[nodiscard]] bool Meets(const Entry& e) const
    {
        return all || (int64_t{Key(e)} - Below(e) <= x1 && int64_t{Key(e)} + Extent(e) >= x0 &&
                       int64_t{KeyY(e)} - BelowY(e) <= y1 && int64_t{KeyY(e)} + ExtentY(e) >= y0);
    }
};

// Entries of about one size, in bands along y, each band sorted along x. A search looks
// along x as far as the tier's largest entry reaches, so entries of very different sizes
// keep apart (see Layer). The bands keep a search to the entries near it in y too: a
// garden of many rows of beds would otherwise give every search a slice of every row.
template <typename Entry>
struct Tier {
    std::vector<Entry> entries;
    int32_t below = 0, extent = 0;    // the largest along x
    int32_t belowY = 0, extentY = 0;  // the largest along y
    int64_t bandLow = 0;              // the lowest y key
    int64_t bandHeight = 1;
    // The bands holding entries: the band's number and where its entries begin.
    std::vector<std::pair<int64_t, size_t>> bands;
    // Scratch of Sort, kept for the next.
    std::vector<std::pair<uint64_t, uint32_t>> order;
    std::vector<Entry> sorted;

    [[nodiscard]] int64_t BandOf(int64_t y) const
    {
        const int64_t d = y - bandLow;
        return d >= 0 ? d / bandHeight : -((-d + bandHeight - 1) / bandHeight);
    }

    // `entries` are in: the bounds, the order and the bands.
    void Sort()
    {
        below = extent = belowY = extentY = 0;
        bandLow = INT64_MAX;
        for (const Entry& e : entries) {
            below = std::max(below, Below(e));
            extent = std::max(extent, Extent(e));
            belowY = std::max(belowY, BelowY(e));
            extentY = std::max(extentY, ExtentY(e));
            bandLow = std::min<int64_t>(bandLow, KeyY(e));
        }
        if (entries.empty())
            bandLow = 0;
        // A band about as high as a search reaches, so that a search looks into a few.
        bandHeight = std::max<int64_t>(int64_t{belowY} + extentY, 1);
        // Sorted on one number per entry, band above and x below, found once each: a
        // comparison that divided for the bands took a third of a build.
        order.clear();
        for (size_t i = 0; i < entries.size(); ++i) {
            const auto band = static_cast<uint64_t>(BandOf(KeyY(entries[i])));  // 0 and up
            const uint64_t x = static_cast<uint32_t>(Key(entries[i])) ^ 0x80000000u;
            order.emplace_back(band << 32 | x, static_cast<uint32_t>(i));
        }
        std::sort(order.begin(), order.end());
        sorted.clear();
        for (const auto& [key, i] : order)
            sorted.push_back(entries[i]);
        entries.swap(sorted);
        bands.clear();
        for (size_t i = 0; i < entries.size(); ++i) {
            const int64_t band = BandOf(KeyY(entries[i]));
            if (bands.empty() || bands.back().first != band)
                bands.emplace_back(band, i);
        }
    }

    // The entries whose spans may meet [from, to] along x and [fromY, toY] along y: those
    // whose keys lie within reach of them.
    template <typename F>
    void Visit(int64_t from, int64_t to, int64_t fromY, int64_t toY, F&& f) const
    {
        const int64_t keyFrom = from - extent, keyTo = to + below;
        const int64_t keyFromY = fromY - extentY, keyToY = toY + belowY;
        const int64_t lastBand = BandOf(keyToY);
        auto band = std::lower_bound(bands.begin(), bands.end(), BandOf(keyFromY),
                                     [](const std::pair<int64_t, size_t>& b, int64_t v) { return b.first < v; });
        for (; band != bands.end() && band->first <= lastBand; ++band) {
            const auto begin = entries.begin() + static_cast<std::ptrdiff_t>(band->second);
            const auto end = band + 1 != bands.end()
                                 ? entries.begin() + static_cast<std::ptrdiff_t>((band + 1)->second)
                                 : entries.end();
            const auto first =
                std::lower_bound(begin, end, keyFrom, [](const Entry& e, int64_t v) { return Key(e) < v; });
            for (auto it = first; it != end && Key(*it) <= keyTo; ++it)
                if (KeyY(*it) >= keyFromY && KeyY(*it) <= keyToY)
                    f(*it);
        }
    }
};

// Entries in tiers by size: those up to four times the median size together, then each
// tier four times as large as the one before. One window for all would be as wide as the
// largest entry: in a garden of plants on beds every search would look at every bed. The
// few entries of a size of which there are few (lawns, the greenhouse) are visited apart.
template <typename Entry>
struct Layer {
    static constexpr int kTiers = 12;  // 4 * 4^11 passes any 16-bit size
    static constexpr size_t kFewInTier = 8;
    std::array<Tier<Entry>, kTiers> tiers;
    std::vector<Entry> wide;
    // What the layer was filled for: it holds every entry given to Fill that reaches into
    // this area, and so answers a search whose span lies within it (Holds).
    Area area;

    static int32_t Size(const Entry& e)
    {
        return std::max({Below(e) + Extent(e), BelowY(e) + ExtentY(e)});
    }

    // The entries of `all` that reach into `within` (those that do not are dropped from it).
    void Fill(std::vector<Entry>& all, std::vector<int32_t>& sizes, const Area& within)
    {
        area = within;
        if (!within.all)
            std::erase_if(all, [&within](const Entry& e) { return !within.Meets(e); });
        for (Tier<Entry>& t : tiers)
            t.entries.clear();
        wide.clear();
        sizes.clear();
        for (const Entry& e : all)
            sizes.push_back(Size(e));
        int64_t limit = 0;
        if (!sizes.empty()) {
            const auto middle = sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2);
            std::nth_element(sizes.begin(), middle, sizes.end());
            limit = int64_t{std::max(*middle, 1)} * 4;
        }
        for (const Entry& e : all) {
            const int64_t size = Size(e);
            int k = 0;
            for (int64_t top = limit; size > top && k + 1 < kTiers; top *= 4)
                ++k;
            tiers[static_cast<size_t>(k)].entries.push_back(e);
        }
        for (Tier<Entry>& t : tiers) {
            if (t.entries.size() < kFewInTier) {
                wide.insert(wide.end(), t.entries.begin(), t.entries.end());
                t.entries.clear();
            }
            t.Sort();
        }
    }
    // Every wide entry, and those of the tiers whose spans may meet [from, to] along x and
    // [fromY, toY] along y.
    template <typename F>
    void Visit(int64_t from, int64_t to, int64_t fromY, int64_t toY, F&& f) const
    {
        for (const Tier<Entry>& t : tiers)
            if (!t.entries.empty())
                t.Visit(from, to, fromY, toY, f);
        for (const Entry& e : wide)
            f(e);
    }
};

// What an index knows of a member (a leaf, or a child): its bounds are those of the main
// layer, of the second or of the third; it is read live (moved, changed or added since);
// it left.
enum : uint8_t { kMain = 0, kSecond = 1, kLive = 2, kGone = 3, kThird = 4 };

// An edit scope gathers the members read live into the second layer once this many are:
// each search tests those one by one, where a paste adds a thousand.
constexpr size_t kLiveBeforeLayer = 32;
// The members added since the last sort that Find searches one by one, at most.
constexpr size_t kAddedBeforeSort = 64;
// Parents (and owners) of fewer children are walked.
constexpr int32_t kFewChildren = 64;

using Place = std::pair<V_Object3D*, int32_t>;

// Places in the order of their addresses, those of one address in the order given: as
// std::sort orders them when each address comes once, as in a build. By the address's
// digits, low first, over the bits in which the addresses differ: a build sorts every
// member of the garden's root, whose addresses follow no order a comparison sort could use.
void SortByAddress(std::vector<Place>& places, std::vector<Place>& scratch)
{
    if (places.size() < 256) {
        std::stable_sort(places.begin(), places.end(),
                         [](const Place& a, const Place& b) { return std::less<>()(a.first, b.first); });
        return;
    }
    const auto address = [](const Place& p) { return reinterpret_cast<uintptr_t>(p.first); };
    uintptr_t low = UINTPTR_MAX, high = 0;
    for (const Place& p : places) {
        low = std::min(low, address(p));
        high = std::max(high, address(p));
    }
    constexpr int kDigitBits = 11;
    constexpr size_t kDigits = size_t{1} << kDigitBits;
    scratch.resize(places.size());
    const uintptr_t span = high - low;
    for (int shift = 0; shift < static_cast<int>(sizeof(uintptr_t) * 8) && (span >> shift) != 0;
         shift += kDigitBits) {
        std::array<size_t, kDigits> start{};
        for (const Place& p : places)
            ++start[((address(p) - low) >> shift) & (kDigits - 1)];
        size_t at = 0;
        for (size_t& s : start)
            at += std::exchange(s, at);
        for (const Place& p : places)
            scratch[start[((address(p) - low) >> shift) & (kDigits - 1)]++] = p;
        places.swap(scratch);
    }
}

// An index's members in their order, by address (those of the build sorted; those added
// since sorted when the second layer is made, the latest in order), with what the index
// knows of each. A member that left and came back has an entry that is not gone among the
// added.
struct Members {
    std::vector<V_Object3D*> list;
    std::vector<Place> built;
    std::vector<Place> addedSorted;
    std::vector<Place> added;
    std::vector<Place> scratch;  // of Sort
    std::vector<uint8_t> state;
    std::vector<int32_t> live;     // made live since the second layer was made
    std::vector<int32_t> offMain;  // every member the main layer no longer holds
    std::vector<int32_t> recent;   // made live since the second layer was made (the third's)
    int32_t present = 0;           // members not gone

    void Clear()
    {
        list.clear();
        built.clear();
        addedSorted.clear();
        added.clear();
        state.clear();
        live.clear();
        offMain.clear();
        recent.clear();
        present = 0;
    }
    void Take(V_Object3D* member)
    {
        built.emplace_back(member, static_cast<int32_t>(list.size()));
        list.push_back(member);
        state.push_back(kMain);
        ++present;
    }
    void Sort() { SortByAddress(built, scratch); }
    // The latest added join the sorted ones: sorted apart and merged in, as a paste of a
    // thousand objects does this every few dozen.
    void SortAdded()
    {
        std::sort(added.begin(), added.end());
        const auto middle = static_cast<std::ptrdiff_t>(addedSorted.size());
        addedSorted.insert(addedSorted.end(), added.begin(), added.end());
        added.clear();
        std::inplace_merge(addedSorted.begin(), addedSorted.begin() + middle, addedSorted.end());
    }
    [[nodiscard]] int32_t Find(const V_Object3D* member) const
    {
        for (auto it = added.rbegin(); it != added.rend(); ++it)
            if (it->first == member && state[static_cast<size_t>(it->second)] != kGone)
                return it->second;
        for (const std::vector<Place>* sorted : {&addedSorted, &built}) {
            auto at = std::lower_bound(sorted->begin(), sorted->end(), member, [](const Place& p, const V_Object3D* m) {
                return std::less<>()(p.first, m);
            });
            for (; at != sorted->end() && at->first == member; ++at)
                if (state[static_cast<size_t>(at->second)] != kGone)
                    return at->second;
        }
        return -1;
    }
    void Add(V_Object3D* member)
    {
        const auto place = static_cast<int32_t>(list.size());
        list.push_back(member);
        state.push_back(kLive);
        live.push_back(place);
        offMain.push_back(place);
        recent.push_back(place);
        added.emplace_back(member, place);
        ++present;
        // Searched one by one, the latest must stay few: an index no search asks for (a
        // parent's children while nothing settles) makes no second layer to sort them.
        if (added.size() >= kAddedBeforeSort)
            SortAdded();
    }
    void MakeLive(int32_t place)
    {
        uint8_t& s = state[static_cast<size_t>(place)];
        if (s == kMain)
            offMain.push_back(place);
        if (s == kMain || s == kSecond)
            recent.push_back(place);  // a member of the third is there already
        if (s == kMain || s == kSecond || s == kThird) {
            s = kLive;
            live.push_back(place);
        }
    }
    void Remove(int32_t place)
    {
        state[static_cast<size_t>(place)] = kGone;
        --present;
    }
    // Whether the live members should go into a second layer, or the whole index be made
    // again (once the main layer holds too few of the members to be worth keeping).
    [[nodiscard]] bool WantsLayer() const { return live.size() > kLiveBeforeLayer; }
    [[nodiscard]] bool WantsBuild() const { return offMain.size() > std::max<size_t>(256, list.size() / 2); }
};

struct OwnerIndex {
    V_Object3D* key = nullptr;  // the owner
    Members members;
    Layer<Sphere> main, second, third;
    std::vector<uint8_t> paired;  // per leaf: scratch of Compute
};

struct ChildIndex {
    V_Object3D* key = nullptr;  // the parent
    Members members;
    Layer<Reach> main, second, third;
};

struct State {
    bool edits = false;
    Area focus;  // where an edit scope's searches are expected (Focus)
    std::vector<OwnerIndex> owners;  // the first `used` are current; the rest keep storage
    size_t used = 0;
    std::vector<ChildIndex> parents;  // likewise
    size_t usedParents = 0;
    std::vector<int32_t> candidates;
    std::vector<V_Object3D*> mine;
    // Build's own: a build may come in the middle of a search over `mine` (HoldSearch).
    std::vector<V_Object3D*> gathered;
    std::vector<int32_t> minePlaces;
    std::vector<V_PlaneMemo> memos;  // of Compute, for one moved leaf's pieces
    std::vector<Sphere> spheres;
    std::vector<int32_t> sizes;
    std::vector<Reach> reaches;
    std::vector<uint8_t> marks;  // of SortUnique, one a member
};

// Sorts `ranks`, places among `members` members, and drops repeats. A search near a stack
// of copies finds most members of a large owner; marking them and reading the marks back
// in order then costs less than a sort.
void SortUnique(std::vector<int32_t>& ranks, size_t members, std::vector<uint8_t>& marks)
{
    if (ranks.size() * 16 < members) {
        std::sort(ranks.begin(), ranks.end());
        ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
        return;
    }
    marks.assign(members, 0);
    for (const int32_t r : ranks)
        marks[static_cast<size_t>(r)] = 1;
    ranks.clear();
    for (size_t i = 0; i < members; ++i)
        if (marks[i] != 0)
            ranks.push_back(static_cast<int32_t>(i));
}

// The scope's state while one is open. The storage stays between scopes, so a frame
// after the first builds its index without asking the allocator again.
State* sState = nullptr;
int64_t sBuilds = 0;
int64_t sPartnersMet = 0;

// Frames and edits keep apart: a walk frame drawn between two pastes leaves the edits'
// indexes alone.
State& EditState()
{
    static State kept;
    return kept;
}

State& FrameState()
{
    static State kept;
    return kept;
}

void DropState(State& state)
{
    state.used = 0;
    state.usedParents = 0;
}

// Between edit scopes the last one's indexes are kept for the next (a paste after a paste
// builds no index of the whole garden again) while nothing changes in the trees of their
// owners and parents: every change an object reports while no edit scope is open is looked
// at (NoteOutside), and one in those trees drops them. Changes outside them (the clip a
// paste reads, objects an undo holds apart) leave them.
bool sKept = false;
std::vector<const V_Object3D*> sKeptRoots;  // the tops of the kept indexes' trees

// Climbing further than this from a changed object to its top drops what is kept rather
// than go on: a change is looked at in a bounded time.
constexpr int kLongestClimb = 64;

// The top of `object`'s tree; null when it lies deeper than kLongestClimb.
const V_Object3D* TopOf(const V_Object3D* object)
{
    for (int steps = 0; object->parent != nullptr; ++steps) {
        if (steps == kLongestClimb)
            return nullptr;
        object = object->parent;
    }
    return object;
}

// The kept indexes go.
void ForgetKept()
{
    DropState(EditState());
    sKept = false;
    sKeptRoots.clear();
    if (sState != &EditState())
        V_Object3D::childWatch = nullptr;
}

// `object` changed (joined, left, moved, was rebuilt or destroyed) while no edit scope was
// open: the kept indexes go if it lies in their trees.
void NoteOutside(const V_Object3D* object)
{
    if (!sKept || object == nullptr)
        return;
    const V_Object3D* top = TopOf(object);
    if (top == nullptr || std::find(sKeptRoots.begin(), sKeptRoots.end(), top) != sKeptRoots.end())
        ForgetKept();
}

// An edit scope closes: its indexes are kept for the next, and the trees they index
// watched, when each index's tree is found.
void KeepForNext(State& state)
{
    sKept = false;
    sKeptRoots.clear();
    const auto add = [](const V_Object3D* key) {
        const V_Object3D* top = TopOf(key);
        if (top == nullptr)
            return false;
        if (std::find(sKeptRoots.begin(), sKeptRoots.end(), top) == sKeptRoots.end())
            sKeptRoots.push_back(top);
        return true;
    };
    bool found = true;
    try {
        for (size_t i = 0; found && i < state.used; ++i)
            found = add(state.owners[i].key);
        for (size_t i = 0; found && i < state.usedParents; ++i)
            found = add(state.parents[i].key);
    } catch (const std::bad_alloc&) {
        found = false;
    }
    if (!found || sKeptRoots.empty()) {
        DropState(state);
        sKeptRoots.clear();
        V_Object3D::childWatch = nullptr;
        return;
    }
    sKept = true;
    V_Object3D::childWatch = [](V_Object3D* parent, V_Object3D*, bool) { NoteOutside(parent); };
}

bool IsSolid(const V_Object3D& o) { return o.IsShape() || o.IsMesh(); }

// A twin meets no one: ComputeSeparatingPlane makes it no plane, and TwinUp takes no twin
// for a lead. Its sphere would only give every search into a stack of pasted copies the
// whole stack, one no-op at a time, so the layers hold the spheres of pieces that were no
// twins when they were made; a twin that leaves its lead is read live (LeftTwins).
void AddSpheres(const V_Object3D& leaf, int32_t place, std::vector<Sphere>& out)
{
    for (int32_t k = 0; k < leaf.PieceCount(); ++k) {
        const V_Piece* p = leaf.PieceAt(k);
        if (p->IsTwin())
            continue;
        out.push_back(Sphere{p->worldCentre.x, p->worldCentre.y, p->worldCentre.z, p->radius, place});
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
    for (int k = 0; k < 3; ++k) {
        const int16_t lo = std::min(o.worldBox.min[k], o.worldBox.max[k]);
        const int16_t hi = std::max(o.worldBox.min[k], o.worldBox.max[k]);
        r.lo[k] = any ? std::min(r.lo[k], lo) : lo;
        r.hi[k] = any ? std::max(r.hi[k], hi) : hi;
    }
    return true;
}

// What each kind of index holds: an owner's leaves (groups flattened) with their pieces'
// spheres; a parent's children with their reaches.
void GatherMembers(const OwnerIndex& index, std::vector<V_Object3D*>& out)
{
    for (int32_t i = 0; i < index.key->ChildCount(); ++i)
        CollectLeaves(index.key->Child(i), out);
}

void GatherMembers(const ChildIndex& index, std::vector<V_Object3D*>& out)
{
    for (int32_t i = 0; i < index.key->ChildCount(); ++i)
        out.push_back(index.key->Child(i));
}

void AddEntries(const V_Object3D& leaf, int32_t place, std::vector<Sphere>& out) { AddSpheres(leaf, place, out); }

void AddEntries(const V_Object3D& child, int32_t place, std::vector<Reach>& out)
{
    Reach r{};
    r.rank = place;
    if (AddReach(child, r, false))
        out.push_back(r);
}

std::vector<Sphere>& Scratch(State& state, const OwnerIndex&) { return state.spheres; }
std::vector<Reach>& Scratch(State& state, const ChildIndex&) { return state.reaches; }

// The index's members and their bounds, from the tree.
// `whole`: the main layer holds every member, wherever the scope's searches were expected.
template <typename Index>
void Build(State& state, Index& index, bool whole = false)
{
    ++sBuilds;
    Members& m = index.members;
    m.Clear();
    state.gathered.clear();
    GatherMembers(index, state.gathered);
    auto& all = Scratch(state, index);
    all.clear();
    for (V_Object3D* member : state.gathered) {
        AddEntries(*member, static_cast<int32_t>(m.list.size()), all);
        m.Take(member);
    }
    m.Sort();
    index.main.Fill(all, state.sizes, whole ? Area{} : state.focus);
    all.clear();
    index.second.Fill(all, state.sizes, Area{});
    index.third.Fill(all, state.sizes, Area{});
}

// The index made whole when a search reaches beyond the area its main layer was filled for.
template <typename Index>
void HoldSearch(State& state, Index& index, int64_t fromX, int64_t toX, int64_t fromY, int64_t toY)
{
    if (!index.main.area.Holds(fromX, toX, fromY, toY))
        Build(state, index, true);
}

// The bounds of the members read live as they are now: in the third layer with those made
// live since the second was made, or, once those are a quarter of all that left the main
// layer, in the second with all of them. Each layer made costs what it holds, so a paste
// of a thousand objects remakes a few dozen entries at a time, not all it added so far.
template <typename Index>
void MakeSecondLayer(State& state, Index& index)
{
    Members& m = index.members;
    auto& all = Scratch(state, index);
    all.clear();
    const bool whole = m.recent.size() * 4 >= m.offMain.size();
    for (const int32_t place : whole ? m.offMain : m.recent) {
        if (m.state[static_cast<size_t>(place)] == kGone)
            continue;
        AddEntries(*m.list[static_cast<size_t>(place)], place, all);
        m.state[static_cast<size_t>(place)] = whole ? kSecond : kThird;
    }
    m.live.clear();
    m.SortAdded();
    (whole ? index.second : index.third).Fill(all, state.sizes, Area{});
    if (whole) {
        m.recent.clear();
        all.clear();
        index.third.Fill(all, state.sizes, Area{});
    }
}

// The index of `key` among the first `used` when one is current (null otherwise).
template <typename Index>
Index* FindIndex(std::vector<Index>& indexes, size_t used, const V_Object3D* key)
{
    for (size_t i = 0; i < used; ++i) {
        if (indexes[i].key == key)
            return &indexes[i];
    }
    return nullptr;
}

// The index of `key` goes; its storage moves past the current ones, kept for the next.
template <typename Index>
void DropIndex(std::vector<Index>& indexes, size_t& used, const V_Object3D* key)
{
    for (size_t i = 0; i < used; ++i) {
        if (indexes[i].key == key) {
            --used;
            if (i != used)
                std::swap(indexes[i], indexes[used]);
            return;
        }
    }
}

// The index of `key`, made now when there is none, made again when it holds too few of its
// members in its main layer (or `stale`), or given a second layer of the members read live.
template <typename Index>
Index& IndexFor(State& state, std::vector<Index>& indexes, size_t& used, V_Object3D* key, bool stale)
{
    if (Index* found = FindIndex(indexes, used, key); found != nullptr) {
        if (stale || (state.edits && found->members.WantsBuild()))
            Build(state, *found);
        else if (state.edits && found->members.WantsLayer())
            MakeSecondLayer(state, *found);
        return *found;
    }
    if (used == indexes.size())
        indexes.emplace_back();
    Index& made = indexes[used];
    made.key = key;
    Build(state, made);
    ++used;  // only once built: a build cut short by memory is no index
    return made;
}

OwnerIndex* FindOwnerIndex(State& state, const V_Object3D* owner) { return FindIndex(state.owners, state.used, owner); }

ChildIndex* FindChildIndex(State& state, const V_Object3D* parent)
{
    return FindIndex(state.parents, state.usedParents, parent);
}

void DropOwnerIndex(State& state, const V_Object3D* owner) { DropIndex(state.owners, state.used, owner); }

void DropChildIndex(State& state, const V_Object3D* parent) { DropIndex(state.parents, state.usedParents, parent); }

// The leaves other than `self` with a piece whose sphere meets `piece`'s, into candidates.
void FindPartners(const OwnerIndex& index, const V_Piece& piece, int32_t self, std::vector<int32_t>& candidates)
{
    const Members& m = index.members;
    const int32_t x = piece.worldCentre.x, y = piece.worldCentre.y, z = piece.worldCentre.z;
    const int32_t r = piece.radius;
    const auto in = [&](uint8_t layer) {
        return [&, layer](const Sphere& s) {
            if (s.leaf != self && m.state[static_cast<size_t>(s.leaf)] == layer && Meet(x, y, z, r, s))
                candidates.push_back(s.leaf);
        };
    };
    // Spheres that meet are closer along x and along y than the sum of their radii' sizes.
    const int64_t reach = std::abs(int64_t{r});
    for (const auto& [layer, held] : {std::pair{&index.main, kMain}, std::pair{&index.second, kSecond},
                                       std::pair{&index.third, kThird}})
        layer->Visit(int64_t{x} - reach, int64_t{x} + reach, int64_t{y} - reach, int64_t{y} + reach, in(held));
    for (const int32_t live : m.live) {
        if (live == self || m.state[static_cast<size_t>(live)] != kLive)
            continue;
        const V_Object3D* leaf = m.list[static_cast<size_t>(live)];
        for (int32_t k = 0; k < leaf->PieceCount(); ++k) {
            const V_Piece* p = leaf->PieceAt(k);
            if (p->IsTwin())
                continue;
            if (Meet(x, y, z, r, Sphere{p->worldCentre.x, p->worldCentre.y, p->worldCentre.z, p->radius, live})) {
                candidates.push_back(live);
                break;
            }
        }
    }
}

// The partners a leaf meets lie anywhere in a large garden and are each read cold: a copy
// pasted onto a stack meets a copy of itself and of its neighbours for every paste. Before a
// run of them is gone through, each step of the chain the run will read is asked for for
// the whole run at once (the leaf's record, its pieces, and for the planes each piece's
// plane list and that list's end, where a record is added), so that the misses overlap
// instead of coming one after another.
constexpr size_t kAskAhead = 16;

void AskForPartners(const Members& m, const std::vector<int32_t>& candidates, size_t from, bool planes)
{
    const size_t to = std::min(candidates.size(), from + kAskAhead);
    const auto leaf = [&](size_t i) { return m.list[static_cast<size_t>(candidates[i])]; };
    for (size_t i = from; i < to; ++i) {
        const V_Object3D* o = leaf(i);
        __builtin_prefetch(&o->kind);
        __builtin_prefetch(&o->parent);
        __builtin_prefetch(&o->singlePiece);
    }
    // The run's pieces, as many as the room holds (a leaf of many pieces is rare).
    constexpr size_t kRoom = 4 * kAskAhead;
    const V_Piece* pieces[kRoom];
    size_t count = 0;
    for (size_t i = from; i < to; ++i) {
        const V_Object3D* o = leaf(i);
        // Most leaves hold a single piece, read in line.
        const int32_t n = o->pieceList != nullptr ? o->PieceCount() : o->singlePiece != nullptr ? 1 : 0;
        for (int32_t k = 0; k < n && count < kRoom; ++k) {
            const V_Piece* p = o->pieceList != nullptr ? o->PieceAt(k) : o->singlePiece;
            pieces[count++] = p;
            __builtin_prefetch(&p->worldCentre);
            __builtin_prefetch(&p->separatingPlanes);
            __builtin_prefetch(&p->geometryStamp);
        }
    }
    if (!planes) {
        // The twin pass compares a piece lying where the leaf's lies by its first face's
        // light before anything else of it: that face's record.
        for (size_t i = 0; i < count; ++i)
            if (const auto* list = pieces[i]->polygons; list != nullptr)
                __builtin_prefetch(list);
        for (size_t i = 0; i < count; ++i)
            if (const auto* list = pieces[i]->polygons; list != nullptr && list->Count() > 0)
                __builtin_prefetch(list->Data());
        for (size_t i = 0; i < count; ++i)
            if (const auto* list = pieces[i]->polygons; list != nullptr && list->Count() > 0)
                __builtin_prefetch(&list->Item(0)->litColor);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        if (const auto* list = pieces[i]->separatingPlanes; list != nullptr)
            __builtin_prefetch(list);
    for (size_t i = 0; i < count; ++i)
        if (const auto* list = pieces[i]->separatingPlanes; list != nullptr && list->Data() != nullptr)
            __builtin_prefetch(static_cast<const V_SeparatingPlane*>(list->Data()) + list->Count(), 1);
}

bool Compute(State& state, V_Object3D* owner, V_Object3D* object)
{
    OwnerIndex& index = IndexFor(state, state.owners, state.used, owner, false);
    Members& m = index.members;
    state.mine.clear();
    state.minePlaces.clear();
    CollectLeaves(object, state.mine);
    // Made whole first, if need be: a build gives the members their places afresh.
    for (const V_Object3D* leaf : state.mine) {
        for (int32_t k = 0; k < leaf->PieceCount(); ++k) {
            const V_Piece* p = leaf->PieceAt(k);
            const int64_t r = std::abs(int64_t{p->radius});
            HoldSearch(state, index, p->worldCentre.x - r, p->worldCentre.x + r, p->worldCentre.y - r,
                       p->worldCentre.y + r);
        }
    }
    for (V_Object3D* leaf : state.mine) {
        const int32_t place = m.Find(leaf);
        if (place < 0)
            return false;  // not among the owner's leaves: the walk decides
        m.MakeLive(place);
        state.minePlaces.push_back(place);
    }
    // Leaf by leaf in CollectLeaves' order, each with every partner but the moved leaves
    // before it (their pairs were made from those): the walk's rule for a moved group.
    index.paired.resize(m.list.size(), 0);
    for (size_t i = 0; i < state.mine.size(); ++i) {
        V_Object3D* leaf = state.mine[i];
        const int32_t self = state.minePlaces[i];
        state.candidates.clear();
        for (int32_t k = 0; k < leaf->PieceCount(); ++k)
            FindPartners(index, *leaf->PieceAt(k), self, state.candidates);
        SortUnique(state.candidates, m.list.size(), state.marks);
        sPartnersMet += static_cast<int64_t>(state.candidates.size());
        const std::vector<int32_t>& candidates = state.candidates;
        // A leaf none of whose pieces may become a twin (a card's faces let what lies behind
        // them show) is twinned with none of its partners: TwinUpWith would pass each by.
        bool mayTwin = !V_Piece::twinFacesFirst;
        for (int32_t k = 0; k < leaf->PieceCount() && !mayTwin; ++k)
            mayTwin = !leaf->PieceAt(k)->IsTwin() && MayTwin(*leaf->PieceAt(k));
        for (size_t k = 0; mayTwin && k < candidates.size(); ++k) {
            if (k % kAskAhead == 0)
                AskForPartners(m, candidates, k, false);
            TwinUpWith(leaf, m.list[static_cast<size_t>(candidates[k])]);
        }
        // An edit pastes a leaf among hundreds of copies, each giving each of its pieces a
        // record: room for one with every partner piece is made at once, not four records at
        // a time as they come (a frame's turning billboard has its room from before).
        if (state.edits) {
            int32_t most = 0;
            for (const int32_t c : candidates)
                if (index.paired[static_cast<size_t>(c)] == 0)
                    most += m.list[static_cast<size_t>(c)]->PieceCount();
            for (int32_t k = 0; k < leaf->PieceCount(); ++k)
                if (V_Piece* piece = leaf->PieceAt(k); !piece->IsTwin())
                    piece->ReserveSeparatingPlanes(most);
        }
        state.memos.clear();
        for (size_t k = 0; k < candidates.size(); ++k) {
            if (k % kAskAhead == 0)
                AskForPartners(m, candidates, k, true);
            const auto c = static_cast<size_t>(candidates[k]);
            if (index.paired[c] == 0)
                V_Object3D::PlanesBetweenLeaves(leaf, m.list[c], state.memos);
        }
        index.paired[static_cast<size_t>(self)] = 1;
    }
    for (const int32_t place : state.minePlaces)
        index.paired[static_cast<size_t>(place)] = 0;
    return true;
}

// ---- Children's reaches ------------------------------------------------------------------------

void Near(State& state, V_Object3D* parent, const V_Box16& box, std::vector<V_Object3D*>& out)
{
    // A count that disagrees with the tree means a change the index was not told of.
    ChildIndex* known = FindChildIndex(state, parent);
    const bool stale = known != nullptr && known->members.present != parent->ChildCount();
    ChildIndex& index = IndexFor(state, state.parents, state.usedParents, parent, stale);
    const Members& m = index.members;
    Reach q{};
    for (int k = 0; k < 3; ++k) {
        q.lo[k] = std::min(box.min[k], box.max[k]);
        q.hi[k] = std::max(box.min[k], box.max[k]);
    }
    HoldSearch(state, index, q.lo[0], q.hi[0], q.lo[1], q.hi[1]);
    std::vector<int32_t>& ranks = state.candidates;
    ranks.clear();
    const auto in = [&](uint8_t layer) {
        return [&, layer](const Reach& r) {
            if (m.state[static_cast<size_t>(r.rank)] == layer && Overlap(q, r))
                ranks.push_back(r.rank);
        };
    };
    for (const auto& [layer, held] : {std::pair{&index.main, kMain}, std::pair{&index.second, kSecond},
                                       std::pair{&index.third, kThird}})
        layer->Visit(q.lo[0], q.hi[0], q.lo[1], q.hi[1], in(held));
    for (const int32_t c : m.live) {
        if (m.state[static_cast<size_t>(c)] != kLive)
            continue;
        Reach r{};
        if (AddReach(*m.list[static_cast<size_t>(c)], r, false) && Overlap(q, r))
            ranks.push_back(c);
    }
    SortUnique(ranks, m.list.size(), state.marks);
    out.clear();
    for (const int32_t c : ranks)
        out.push_back(m.list[static_cast<size_t>(c)]);
}

// `object`'s reach changed: in its parent's index, and in each index above while the parent
// is a group (a group's reach is its solids').
void ReachChanged(State& state, const V_Object3D* object)
{
    for (const V_Object3D* n = object; n->parent != nullptr; n = n->parent) {
        if (ChildIndex* index = FindChildIndex(state, n->parent); index != nullptr) {
            const int32_t place = index->members.Find(n);
            if (place < 0)
                DropChildIndex(state, n->parent);
            else
                index->members.MakeLive(place);
        }
        if (!n->parent->IsGroup())
            return;
    }
}

// `object`'s world geometry changed: a leaf among an owner's members is read live, and its
// reach in the indexes of children.
void FollowGeometry(State& state, V_Object3D* object)
{
    if (!object->IsGroup()) {
        if (V_Object3D* owner = object->FindOwner(); owner != nullptr) {
            if (OwnerIndex* index = FindOwnerIndex(state, owner); index != nullptr) {
                if (const int32_t place = index->members.Find(object); place >= 0)
                    index->members.MakeLive(place);
            }
        }
    }
    ReachChanged(state, object);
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

// The index an edit scope keeps of `owner`, with `object`'s leaves gathered into the
// scope's list; null when there is none to keep up to date (a frame scope drops them all).
OwnerIndex* TouchedIndex(V_Object3D* owner, V_Object3D* object)
{
    if (sState == nullptr)
        return nullptr;
    if (!sState->edits) {
        V_PartnerIndex::Drop();
        return nullptr;
    }
    OwnerIndex* index = FindOwnerIndex(*sState, owner);
    if (index == nullptr)
        return nullptr;
    try {
        sState->mine.clear();
        CollectLeaves(object, sState->mine);
    } catch (const std::bad_alloc&) {
        V_PartnerIndex::Drop();
        return nullptr;
    }
    return index;
}

}  // namespace

bool V_PartnerIndex::enabled = true;

V_PartnerIndex::V_PartnerIndex(Use use)
{
    if (!enabled || sState != nullptr)
        return;
    State& kept = use == Use::Edits ? EditState() : FrameState();
    // An edit's indexes were kept from the last edit unless something changed in their
    // trees since (NoteOutside); a frame's are made afresh.
    if (use == Use::Frame || !sKept)
        DropState(kept);
    if (use == Use::Edits) {
        sKept = false;  // kept up to date by the scope from here on
        sKeptRoots.clear();
    }
    sState = &kept;
    open_ = true;
    kept.edits = use == Use::Edits;
    kept.focus = Area{};
    if (kept.edits)
        V_Object3D::childWatch = [](V_Object3D* parent, V_Object3D* child, bool joined) {
            if (joined)
                ChildJoined(parent, child);
            else
                ChildLeft(parent, child);
        };
}

V_PartnerIndex::~V_PartnerIndex()
{
    if (!open_)
        return;
    State& state = *sState;
    sState = nullptr;
    if (state.edits) {
        V_Object3D::childWatch = nullptr;
        KeepForNext(state);
    } else {
        DropState(state);  // a frame's tree changes without telling it between frames
    }
}

void V_PartnerIndex::Focus(const std::vector<V_Object3D*>& objects, const V_Vector3& shift)
{
    if (sState == nullptr || !sState->edits)
        return;
    Area area;
    area.all = false;
    area.x0 = area.y0 = INT64_MAX;
    area.x1 = area.y1 = INT64_MIN;
    const auto take = [&area](int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
        area.x0 = std::min(area.x0, x0);
        area.x1 = std::max(area.x1, x1);
        area.y0 = std::min(area.y0, y0);
        area.y1 = std::max(area.y1, y1);
    };
    try {
        std::vector<V_Object3D*> leaves;
        for (V_Object3D* o : objects)
            CollectLeaves(o, leaves);
        for (const V_Object3D* leaf : leaves) {
            const V_Box16& b = leaf->worldBox;
            take(std::min(b.min[0], b.max[0]), std::max(b.min[0], b.max[0]), std::min(b.min[1], b.max[1]),
                 std::max(b.min[1], b.max[1]));
            for (int32_t k = 0; k < leaf->PieceCount(); ++k) {
                const V_Piece* p = leaf->PieceAt(k);
                const int64_t r = std::abs(int64_t{p->radius});
                take(p->worldCentre.x - r, p->worldCentre.x + r, p->worldCentre.y - r, p->worldCentre.y + r);
            }
        }
    } catch (const std::bad_alloc&) {
        return;  // no area: every index is built whole
    }
    if (area.x0 > area.x1)
        return;
    // Moved by the shift, and widened by a margin for the whole units a moved sphere's
    // centre and a moved box round to.
    constexpr int64_t kMargin = 8;
    const int64_t sx0 = FixedFloor(shift.x), sx1 = sx0 + ((shift.x & 0xFFFF) != 0 ? 1 : 0);
    const int64_t sy0 = FixedFloor(shift.y), sy1 = sy0 + ((shift.y & 0xFFFF) != 0 ? 1 : 0);
    area.x0 += sx0 - kMargin;
    area.x1 += sx1 + kMargin;
    area.y0 += sy0 - kMargin;
    area.y1 += sy1 + kMargin;
    sState->focus = area;
}

void V_PartnerIndex::Prepare(V_Object3D* root)
{
    if (!enabled || sState != nullptr || root == nullptr || root->ChildCount() < kFewChildren)
        return;
    const V_PartnerIndex scope(Use::Edits);
    try {
        State& state = *sState;
        (void)IndexFor(state, state.owners, state.used, root, false);
        (void)IndexFor(state, state.parents, state.usedParents, root, false);
    } catch (const std::bad_alloc&) {
        Drop();  // the read goes on without them
    }
}

void V_PartnerIndex::Drop()
{
    if (sState != nullptr)
        DropState(*sState);
    ForgetKept();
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

bool V_PartnerIndex::LeavesMeeting(V_Object3D* owner, const V_Piece& piece, int32_t& self,
                                   std::vector<std::pair<int32_t, V_Object3D*>>& out)
{
    if (sState == nullptr || owner == nullptr || piece.object == nullptr)
        return false;
    if (sState->edits && owner->ChildCount() < kFewChildren)
        return false;
    try {
        OwnerIndex& index = IndexFor(*sState, sState->owners, sState->used, owner, false);
        const int64_t r = std::abs(int64_t{piece.radius});
        HoldSearch(*sState, index, piece.worldCentre.x - r, piece.worldCentre.x + r, piece.worldCentre.y - r,
                   piece.worldCentre.y + r);
        const Members& m = index.members;
        self = m.Find(piece.object);
        if (self < 0)
            return false;
        std::vector<int32_t>& candidates = sState->candidates;
        candidates.clear();
        FindPartners(index, piece, self, candidates);
        SortUnique(candidates, m.list.size(), sState->marks);
        out.clear();
        for (const int32_t c : candidates)
            out.emplace_back(c, m.list[static_cast<size_t>(c)]);
        return true;
    } catch (const std::bad_alloc&) {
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
    if (sState == nullptr || !sState->edits)
        NoteOutside(owner);
    OwnerIndex* index = TouchedIndex(owner, object);
    if (index == nullptr)
        return;  // none kept (one is built from the tree when first asked)
    std::vector<V_Object3D*>& leaves = sState->mine;
    bool fits = AtEnd(owner, object);
    for (size_t i = 0; fits && i < leaves.size(); ++i)
        fits = index->members.Find(leaves[i]) < 0;
    if (!fits) {
        DropOwnerIndex(*sState, owner);
        return;
    }
    try {
        for (V_Object3D* leaf : leaves)
            index->members.Add(leaf);
    } catch (const std::bad_alloc&) {
        Drop();
    }
}

void V_PartnerIndex::Unlinked(V_Object3D* owner, V_Object3D* object)
{
    if (sState == nullptr || !sState->edits)
        NoteOutside(owner);
    OwnerIndex* index = TouchedIndex(owner, object);
    if (index == nullptr)
        return;
    for (V_Object3D* leaf : sState->mine) {
        const int32_t place = index->members.Find(leaf);
        if (place < 0) {
            DropOwnerIndex(*sState, owner);
            return;
        }
        index->members.Remove(place);
    }
}

void V_PartnerIndex::GeometryChanged(V_Object3D* object)
{
    if (sState == nullptr || !sState->edits) {
        // The kept indexes read the object live from now on, as an edit's do: a walk frame
        // turning billboards, or a move, between two pastes leaves them.
        if (sKept) {
            try {
                FollowGeometry(EditState(), object);
            } catch (const std::bad_alloc&) {
                ForgetKept();
            }
        }
        return;
    }
    State& state = *sState;
    if (!object->IsGroup()) {
        if (V_Object3D* owner = object->FindOwner(); owner != nullptr) {
            if (OwnerIndex* index = FindOwnerIndex(state, owner); index != nullptr) {
                const int32_t place = index->members.Find(object);
                try {
                    if (place >= 0)
                        index->members.MakeLive(place);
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

void V_PartnerIndex::LeftTwins(const V_Object3D* leaf)
{
    if (leaf == nullptr)
        return;
    // The leaf's parents may not be read: what was kept goes whatever tree it lies in.
    if (sKept && (sState == nullptr || !sState->edits))
        ForgetKept();
    if (sState == nullptr)
        return;
    if (!sState->edits) {
        Drop();
        return;
    }
    // Found by address in every index kept (the leaf may be on its way out of the tree,
    // its parents not to be read); a member whose piece left its lead is read live.
    State& state = *sState;
    try {
        for (size_t i = 0; i < state.used; ++i) {
            Members& m = state.owners[i].members;
            if (const int32_t place = m.Find(leaf); place >= 0)
                m.MakeLive(place);
        }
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
            if (parent->Child(parent->ChildCount() - 1) != child || index->members.Find(child) >= 0)
                DropChildIndex(state, parent);
            else
                index->members.Add(child);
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
        const int32_t place = index->members.Find(child);
        if (place < 0)
            DropChildIndex(state, parent);
        else
            index->members.Remove(place);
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
    if (sState == nullptr || !sState->edits)
        NoteOutside(object);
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
        Members& m = state.owners[i].members;
        if (const int32_t place = m.Find(object); place >= 0)
            m.Remove(place);
    }
    // A child leaves its parent's index when it leaves the parent's list (ChildLeft).
}

int64_t V_PartnerIndex::BuildCount()
{
    return sBuilds;
}

int64_t V_PartnerIndex::PartnersMet()
{
    return sPartnersMet;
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
