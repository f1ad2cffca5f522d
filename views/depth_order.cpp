// The walk frame's depth order: the neighbour lists sorted far to near on their keys, then
// reordered where a separating plane puts a listed piece behind another.

#include <algorithm>
#include <array>
#include <new>
#include <utility>
#include <vector>

#include "scene/convex.h"
#include "scene/object3d.h"
#include "views/observer.h"
#include "views/prefetch.h"
#include "views/walk_render.h"

int32_t IsOnViewerSide(const V_SeparatingPlane& plane, const V_Observer& observer)
{
    const int32_t dx = static_cast<int16_t>(plane.point.x - observer.x);
    const int32_t dy = static_cast<int16_t>(plane.point.y - observer.y);
    const int32_t dz = static_cast<int16_t>(plane.point.z - observer.z);
    // Three 16 x 16 products summed: up to 3 * 2^30, formed in 64 bits.
    const int64_t dot = int64_t{dx} * plane.normal.x + int64_t{dy} * plane.normal.y + int64_t{dz} * plane.normal.z;
    return dot >= 0 ? 1 : 0;
}

namespace {

// The depth order's key: the nearest depth (screenMin[1], 1/64 world unit) in whole world
// units, as the list's own compare counts depths less than a unit apart as equal, made an
// unsigned number that grows towards the eye, so that an ascending sort lists far first.
uint32_t FarFirstKey(int32_t nearestDepth)
{
    return ~(static_cast<uint32_t>(nearestDepth >> 6) ^ 0x80000000u);
}

// A piece with its key, so that the sort's passes over a long list read one block rather
// than each piece again. Sized with the neighbour candidates, twice: the radix passes go
// from one block to the other.
struct V_KeyedPiece {
    uint32_t key = 0;
    V_Piece* piece = nullptr;
};
std::vector<V_KeyedPiece> sKeyedPieces;
std::vector<V_KeyedPiece> sKeyedScratch;

// Sorts the records on their keys, least first, keeping the list order of equal keys: one
// counting pass, then a stable scatter per key byte that is not the same in every record.
// The result is in `records` or `scratch`: the one returned.
V_KeyedPiece* RadixSortKeyed(V_KeyedPiece* records, V_KeyedPiece* scratch, int32_t n)
{
    std::array<std::array<int32_t, 256>, 4> counts{};
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t k = records[i].key;
        ++counts[0][k & 0xFF];
        ++counts[1][(k >> 8) & 0xFF];
        ++counts[2][(k >> 16) & 0xFF];
        ++counts[3][k >> 24];
    }
    V_KeyedPiece* from = records;
    V_KeyedPiece* to = scratch;
    for (int32_t b = 0; b < 4; ++b) {
        std::array<int32_t, 256>& c = counts[static_cast<size_t>(b)];
        const int32_t shift = 8 * b;
        if (c[(from[0].key >> shift) & 0xFF] == n)
            continue;  // every record has this byte: the pass would change nothing
        int32_t at = 0;
        for (int32_t& v : c) {
            const int32_t here = v;
            v = at;
            at += here;
        }
        for (int32_t i = 0; i < n; ++i)
            to[c[(from[i].key >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    return from;
}

}  // namespace

V_ListedPieceSet gListedPieces;

namespace {

// The slots a set of `pieces` takes: at most half full, so that a miss ends after a probe
// or two.
size_t SlotsFor(int32_t pieces)
{
    size_t slots = 16;
    while (slots < static_cast<size_t>(std::max(pieces, 0)) * 2)
        slots *= 2;
    return slots;
}

}  // namespace

void V_ListedPieceSet::Reserve(int32_t pieces)
{
    const size_t want = SlotsFor(pieces);
    if (slots_.size() >= want)
        return;
    try {
        slots_.assign(want, Slot{});
    } catch (const std::bad_alloc&) {
        slots_.clear();
    }
    generation_ = 0;
}

bool V_ListedPieceSet::Fill(V_Piece* const* pieces, int32_t n)
{
    const size_t size = SlotsFor(n);
    if (n <= 0 || slots_.size() < size)
        return false;
    mask_ = size - 1;
    ++generation_;
    for (int32_t i = 0; i < n; ++i) {
        size_t at = Hash(pieces[i]) & mask_;
        while (slots_[at].generation == generation_ && slots_[at].piece != pieces[i])
            at = (at + 1) & mask_;
        slots_[at] = Slot{pieces[i], generation_};
    }
    return true;
}

bool V_ListedPieceSet::Holds(const V_Piece* piece) const
{
    for (size_t at = Hash(piece) & mask_;; at = (at + 1) & mask_) {
        if (slots_[at].generation != generation_)
            return false;
        if (slots_[at].piece == piece)
            return true;
    }
}

bool ReserveDepthKeys(int32_t pieces)
{
    try {
        sKeyedPieces.resize(static_cast<size_t>(pieces));
        sKeyedScratch.resize(static_cast<size_t>(pieces));
    } catch (const std::bad_alloc&) {
        sKeyedPieces.clear();
        sKeyedScratch.clear();
        return false;
    }
    return true;
}

void ReleaseDepthKeys()
{
    std::vector<V_KeyedPiece>().swap(sKeyedPieces);
    std::vector<V_KeyedPiece>().swap(sKeyedScratch);
}

void SortByDepthKey(V_TypedArray<V_Piece*>& list)
{
    if (list.Count() < 2)
        return;
    V_ArrayLock lock(list);
    auto** pieces = static_cast<V_Piece**>(lock.Data());
    const int32_t n = list.Count();
    if (sKeyedPieces.size() < static_cast<size_t>(n) || sKeyedScratch.size() < static_cast<size_t>(n)) {
        // Without room for the records (memory ran short when it was reserved): the same
        // order from the pieces themselves.
        std::stable_sort(pieces, pieces + n, [](const V_Piece* a, const V_Piece* b) {
            return FarFirstKey(a->screenMin[1]) < FarFirstKey(b->screenMin[1]);
        });
        return;
    }
    V_KeyedPiece* keyed = sKeyedPieces.data();
    constexpr int32_t kAhead = 8;
    for (int32_t i = 0; i < n; ++i) {
        if (i + kAhead < n)
            Prefetch(&pieces[i + kAhead]->screenMin[1]);
        keyed[i] = V_KeyedPiece{FarFirstKey(pieces[i]->screenMin[1]), pieces[i]};
    }
    const V_KeyedPiece* sorted = RadixSortKeyed(keyed, sKeyedScratch.data(), n);
    for (int32_t i = 0; i < n; ++i)
        pieces[i] = sorted[i].piece;
}

V_TypedArray<V_NeighbourSphere>* NeighbourSpheresOf(V_DepthSortedPieces& list)
{
    if (list.neighbourSpheres == nullptr)
        list.neighbourSpheres = NewEmptyList<V_TypedArray<V_NeighbourSphere>>();
    return static_cast<V_TypedArray<V_NeighbourSphere>*>(list.neighbourSpheres);
}

V_TypedArray<V_ListedBounds>* ListedBoundsOf(V_DepthSortedPieces& list)
{
    if (list.listedBounds == nullptr)
        list.listedBounds = NewEmptyList<V_TypedArray<V_ListedBounds>>();
    return static_cast<V_TypedArray<V_ListedBounds>*>(list.listedBounds);
}

namespace {

// Each listed piece's planes are read in turn, their list and its records each in memory
// of their own: the lists of the pieces some steps ahead are asked for, and the first
// records of those a few steps nearer, once their lists have arrived.
void PrefetchPlanes(V_Piece* const* pieces, int32_t n, int32_t i)
{
    constexpr int32_t kListAhead = 8;
    constexpr int32_t kRecordsAhead = 4;
    if (i + kListAhead < n) {
        if (const V_Array* planes = pieces[i + kListAhead]->separatingPlanes; planes != nullptr)
            Prefetch(planes);
    }
    if (i + kRecordsAhead < n) {
        if (const V_Array* planes = pieces[i + kRecordsAhead]->separatingPlanes;
            planes != nullptr && planes->Count() > 0) {
            // A plant's few records often cross into a second line.
            const auto* first = static_cast<const uint8_t*>(planes->Data());
            const uint8_t* last = first + std::min(planes->Count(), 5) * sizeof(V_SeparatingPlane) - 1;
            Prefetch(first);
            if (reinterpret_cast<uintptr_t>(last) >> 6 != reinterpret_cast<uintptr_t>(first) >> 6)
                Prefetch(last);
        }
    }
}

// Records up to this many are tested one by one: asking what they share reads a line of
// the piece a frame otherwise leaves alone.
constexpr int32_t kPlanesTestedAlone = 32;

// Whether IsOnViewerSide would answer 0 for every record of `piece`: the records share
// one normal, no difference IsOnViewerSide forms along it can wrap past 16 bits from the
// eye, and the greatest normal . point among them lies below the eye's. A lawn seen from
// above, with a record for each object on it: thousands of records, none of which could
// move a piece, passed over at once.
bool NoRecordOnViewerSide(V_Piece& piece, const V_Observer& observer)
{
    const V_SharedPlanes* shared = piece.SharedPlanes();
    if (shared == nullptr)
        return false;
    const int32_t eye[3] = {observer.x, observer.y, observer.z};
    const int32_t normal[3] = {shared->normal.x, shared->normal.y, shared->normal.z};
    int64_t eyeAlong = 0;
    for (int32_t a = 0; a < 3; ++a) {
        if (normal[a] == 0)
            continue;
        if (shared->box.max[a] - eye[a] > INT16_MAX || shared->box.min[a] - eye[a] < INT16_MIN)
            return false;
        eyeAlong += int64_t{normal[a]} * eye[a];
    }
    return shared->most - eyeAlong < 0;
}

struct ListedPieces {
    V_Piece* const* pieces;
    int32_t n;
};

bool Listed(const V_Piece* piece, const ListedPieces& list)
{
    return piece->orderIndex < list.n && list.pieces[piece->orderIndex] == piece;
}

// Whether the reorder below can read the plane between two pieces: both listed, their
// screen bounds overlapping, and the one it would move shown (a list made for measuring
// holds pieces not shown, and moves the shown ones among them).
bool DrawnTogether(const V_Piece* mine, const V_Piece* theirs, const void* context)
{
    const auto& list = *static_cast<const ListedPieces*>(context);
    return (theirs->visible != 0 || mine->visible != 0) && Listed(theirs, list) && Listed(mine, list) &&
           theirs->screenMin[0] <= mine->screenMax[0] && theirs->screenMax[0] >= mine->screenMin[0] &&
           theirs->screenMin[2] <= mine->screenMax[2] && theirs->screenMax[2] >= mine->screenMin[2];
}

}  // namespace

void ReorderBySeparatingPlanes(V_Array& list, const V_Observer& observer)
{
    const int32_t n = list.Count();
    auto** pieces = static_cast<V_Piece**>(list.Data());
    for (int32_t i = 0; i < n; ++i) {
        pieces[i]->orderIndex = static_cast<uint16_t>(i);
        pieces[i]->lastMovedPosition = 0xFFFF;
    }
    // A card that turned without making its planes makes those this order reads: with the
    // partners listed beside it that overlap it on the screen. The rest wait until they
    // are asked for, so the order is the one planes made at every turn give.
    // The class is read first: it lies on the object's first line, which the piece's
    // set-up read, and only a card's is asked whether it owes planes.
    if (V_Object3D::AnyPlanesOwed()) {
        const ListedPieces listed{pieces, n};
        for (int32_t i = 0; i < n; ++i) {
            if (V_Object3D* card = pieces[i]->object;
                card != nullptr && card->classCode == kClassBillboardSlab && card->planesOwed != 0)
                card->MakeOwedTurnPlanes(DrawnTogether, &listed);
        }
    }
    // A lawn keeps a plane with every object on it, and most of those objects are not in
    // the list: their records are passed over by asking the set of listed pieces, which
    // stays in the cache, rather than each piece, which lies in memory of its own. Only
    // the listed ones get the full test below, so the order is the same either way.
    int32_t filled = 0;  // 1: the set holds the list, -1: it has no room for it
    int32_t i = 0;
    while (i < n) {
        PrefetchPlanes(pieces, n, i);
        V_Piece* s = pieces[i];
        // Only read here: no lock, and the count is read once.
        const int32_t planeCount = s->SeparatingPlaneCount();
        if (planeCount == 0 || s->lastMovedPosition == static_cast<uint16_t>(i) ||
            (planeCount > kPlanesTestedAlone && NoRecordOnViewerSide(*s, observer))) {
            ++i;
            continue;
        }
        int32_t best = -1;
        {
            const auto* planes = static_cast<const V_SeparatingPlane*>(s->separatingPlanes->Data());
            if (planeCount > kListedPieceSetFrom && filled == 0)
                filled = gListedPieces.Fill(pieces, n) ? 1 : -1;
            const bool askSet = filled == 1 && planeCount > kListedPieceSetFrom;
            for (int32_t r = 0; r < planeCount; ++r) {
                // The plane first: it reads the record alone, and a lawn's planes mostly
                // face away, so neither the set nor the piece behind is asked for them.
                if (IsOnViewerSide(planes[r], observer) == 0)
                    continue;
                const V_Piece* xp = planes[r].other;
                if (askSet && !gListedPieces.Holds(xp))
                    continue;
                if (xp == nullptr || xp->visible == 0 || xp->orderIndex <= i || xp->orderIndex >= n ||
                    pieces[xp->orderIndex] != xp)
                    continue;
                if (xp->screenMin[0] > s->screenMax[0] || xp->screenMax[0] < s->screenMin[0] ||
                    xp->screenMin[2] > s->screenMax[2] || xp->screenMax[2] < s->screenMin[2])
                    continue;
                if (best < 0 || xp->orderIndex < best)
                    best = xp->orderIndex;
            }
        }
        if (best < 0) {
            ++i;
            continue;
        }
        s->lastMovedPosition = static_cast<uint16_t>(i);
        V_Piece* moved = pieces[best];
        for (int32_t j = best; j > i; --j) {
            pieces[j] = pieces[j - 1];
            pieces[j]->orderIndex = static_cast<uint16_t>(j);
        }
        pieces[i] = moved;
        moved->orderIndex = static_cast<uint16_t>(i);
    }
}
