// What the walk's traversal asks for ahead of its use: the lines of the pieces, objects,
// records, vertex lists and surfaces a visibility test, a set-up or a list's drawing will
// read some steps on, while the step in hand waits on its own. Each function only asks; what
// is read is what the traversal reads (traversal.cpp, for which alone this is). Inline,
// since they run inside the frame's loops.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstddef>

#include "scene/convex.h"
#include "scene/object3d.h"
#include "scene/surface.h"
#include "views/prefetch.h"
#include "views/traversal_internal.h"
#include "views/walk_render.h"

namespace walk_traversal {

// The neighbours the sphere records let through, in list order, with what their test
// found, or marked for the whole test (the records do not answer for them).
struct V_SphereCandidate {
    int32_t index = 0;
    int16_t depth = 0;
    int8_t flags = 0;
    uint8_t whole = 0;
    uint8_t offView = 0;  // its box lies beyond the frame's view: left out if its faces carry nothing
};

// Asks for the lines of a record the face set-up reads (its header and the faces'
// set-up entries) or those the drawing reads after the header (the faces and indexes);
// the header's own line too when `withHeader`.
enum class RecordLines { kSetup, kDrawing };
inline void PrefetchRecord(const V_PieceRenderRecord& record, RecordLines lines, bool withHeader)
{
    constexpr int32_t kMostLines = 8;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    const int32_t split = record.drawOffset / 64;
    int32_t from = lines == RecordLines::kSetup ? 1 : split;
    const int32_t to = std::min<int32_t>(lines == RecordLines::kSetup ? split : record.lines, kMostLines);
    if (withHeader)
        Prefetch(bytes);
    for (; from < to; ++from)
        Prefetch(bytes + static_cast<size_t>(from) * 64);
}

// A garden's neighbour list is long and its pieces and objects lie all over memory: most
// of a visibility test would be spent waiting for the piece's first line and then its
// object's. The lines of the pieces some steps ahead are asked for while this one is
// tested, and the first lines of their objects (the class every test reads) a few steps
// later, once the pieces have arrived.
inline void PrefetchNeighbours(const V_TypedArray<V_Piece*>& list, int32_t i)
{
    constexpr int32_t kPieceAhead = 16;
    constexpr int32_t kObjectAhead = 8;
    const int32_t n = list.Count();
    const auto* const* pieces = static_cast<const V_Piece* const*>(list.Data());
    if (i + kPieceAhead < n)
        Prefetch(pieces[i + kPieceAhead]);
    if (i + kObjectAhead < n) {
        if (const V_Object3D* o = pieces[i + kObjectAhead]->object; o != nullptr)
            Prefetch(o);
    }
}

// The face set-up reads every polygon of a piece that passed the sphere test: the
// frame lines of its records, kept in one block, are asked for before the vertices are
// transformed. Without one size for every record, where their frame lines lie is not
// known: the whole block's first lines are asked for. `surfacesOnly`: only each record's
// first frame line, which names the face's surface.
inline void PrefetchPolygons(const V_Piece& piece, bool surfacesOnly = false)
{
    constexpr size_t kLine = 64;
    constexpr int32_t kMostRecords = 16;
    constexpr size_t kMostBytes = 32 * kLine;
    const uint8_t* block = piece.polygonBlock;
    if (block == nullptr)
        return;
    if (const size_t stride = piece.polygonRecordBytes; stride != 0 && piece.polygons != nullptr) {
        // Records past the block's end (made on their own) are not there: asking for
        // lines of a block's unused room is harmless.
        const int32_t records = std::min(piece.polygons->Count(), kMostRecords);
        const size_t end = surfacesOnly ? V_PiecePolygon::kFrameLinesOffset + kLine : stride;
        for (int32_t r = 0; r < records; ++r) {
            const uint8_t* record = block + static_cast<size_t>(r) * stride;
            for (size_t at = V_PiecePolygon::kFrameLinesOffset; at < end; at += kLine)
                Prefetch(record + at);
        }
        return;
    }
    const size_t bytes = std::min(piece.polygonBlockUsed, kMostBytes);
    for (size_t at = 0; at < bytes; at += kLine)
        Prefetch(block + at);
}

// Asks for the lines drawing the outer faces of the listed convex some places ahead reads,
// each in turn once what names it has arrived: the convex, then its object and polygon
// list, then the list's pointers, then the records of the faces it shows from outside,
// then their surfaces. Only for convexes that meet the region: a portal's small region
// passes over most of the list. `plainListed`: the pieces drawing plain from their
// records are drawn from the list's records, which name the only lines they read. `test`
// tells whether a listed record meets the region drawn through (`Meets`).
template <typename RegionTest>
inline void PrefetchListed(const V_Piece* const* pieces, const V_ListedBounds* records, const RegionTest& test,
                           int32_t count, int32_t i, bool plainListed)
{
    constexpr int32_t kPieceAhead = 12;
    constexpr int32_t kObjectAhead = 9;
    constexpr int32_t kListAhead = 7;
    constexpr int32_t kFacesAhead = 4;
    constexpr int32_t kSurfacesAhead = 2;
    constexpr int32_t kMostDrawLines = 8;
    constexpr size_t kMostPointBytes = 4 * 64;
    const auto fromRecord = [&](int32_t k) { return plainListed && records[i + k].faces != nullptr; };
    if (i + kPieceAhead < count && fromRecord(kPieceAhead)) {
        const V_ListedBounds& r = records[i + kPieceAhead];
        if (test.Meets(r)) {
            const auto* faces = reinterpret_cast<const uint8_t*>(r.faces);
            for (int32_t line = 0; line < std::min<int32_t>(r.drawLines, kMostDrawLines); ++line)
                Prefetch(faces + static_cast<size_t>(line) * 64);
            const auto* points = reinterpret_cast<const uint8_t*>(r.points);
            const size_t bytes = static_cast<size_t>(r.pointCount) * sizeof(Point2) / 2;  // the first half
            for (size_t at = 0; at < std::min(bytes, kMostPointBytes); at += 64)
                Prefetch(points + at);
        }
    }
    const auto ahead = [&](int32_t k) -> const V_Piece* {
        return i + k < count && !fromRecord(k) && test.Meets(records[i + k]) ? pieces[i + k] : nullptr;
    };
    // The faces shown from outside among the first polygons, as the set-up masked them.
    const auto eachShownFace = [](const V_Piece& p, auto&& visit) {
        if (p.polygons == nullptr || p.polygons->Data() == nullptr)
            return;
        const auto* const* polygons = static_cast<const V_PiecePolygon* const*>(p.polygons->Data());
        const int32_t n = std::min(p.polygons->Count(), V_Piece::kShownFaceBits);
        for (uint32_t mask = p.outsideShown; mask != 0; mask &= mask - 1) {
            const int32_t f = std::countr_zero(mask);
            if (f < n && polygons[f] != nullptr)
                visit(*polygons[f]);
        }
    };
    // A piece set up from its record is drawn from it: its lines instead of the polygons'.
    const auto record = [](const V_Piece& p) -> const V_PieceRenderRecord* {
        return (p.renderState & V_Piece::kSetUpFromRecord) != 0 ? CurrentRecord(p) : nullptr;
    };
    if (const V_Piece* p = ahead(kPieceAhead); p != nullptr)
        Prefetch(p);
    if (const V_Piece* p = ahead(kObjectAhead); p != nullptr) {
        if (p->object != nullptr)
            Prefetch(p->object);
        if ((p->renderState & V_Piece::kSetUpFromRecord) != 0 && p->renderRecord != nullptr)
            Prefetch(p->renderRecord);
        else if (p->polygons != nullptr)
            Prefetch(p->polygons);
    }
    if (const V_Piece* p = ahead(kListAhead); p != nullptr) {
        if (const V_PieceRenderRecord* r = record(*p); r != nullptr)
            PrefetchRecord(*r, RecordLines::kDrawing, false);
        else if (p->polygons != nullptr && p->polygons->Data() != nullptr)
            Prefetch(p->polygons->Data());
    }
    if (const V_Piece* p = ahead(kFacesAhead); p != nullptr) {
        if (const V_PieceRenderRecord* r = record(*p); r != nullptr) {
            for (int32_t i = 0; i < r->surfaceCount; ++i)
                Prefetch(r->surfaces[i]);
        } else {
            eachShownFace(*p, [](const V_PiecePolygon& g) {
                const auto* frameLines = reinterpret_cast<const uint8_t*>(&g) + V_PiecePolygon::kFrameLinesOffset;
                Prefetch(frameLines);
                Prefetch(frameLines + 64);
            });
        }
        if (p->object != nullptr && p->object->faceCache != nullptr)
            Prefetch(p->object->faceCache);
    }
    if (const V_Piece* p = ahead(kSurfacesAhead); p != nullptr) {
        if (record(*p) == nullptr) {
            eachShownFace(*p, [](const V_PiecePolygon& g) {
                if (g.surface != nullptr) {
                    Prefetch(g.surface);  // what drawing reads of it fills its first line
                }
                if (g.visibleIndexes != nullptr) {
                    Prefetch(g.visibleIndexes);
                    if (g.visibleIndexes->Data() != nullptr)
                        Prefetch(g.visibleIndexes->Data());
                }
            });
        }
        if (p->object != nullptr && p->object->faceCache != nullptr && p->object->faceCache->Data() != nullptr)
            Prefetch(p->object->faceCache->Data());
    }
}

// Copies the listed pieces' screen bounds into the list's records, their within-bounds
// answers unknown, and where a piece drawing plain from its record finds its faces and
// points; no records without memory for them. The pieces' lines were read by the ordering
// just before, their records' first lines by the set-up long before: those are asked for
// some pieces ahead.
inline void ListBounds(V_DepthSortedPieces& sorted)
{
    constexpr int32_t kRecordAhead = 8;
    V_TypedArray<V_ListedBounds>* listed = ListedBoundsOf(sorted);
    if (listed == nullptr)
        return;
    const int32_t n = sorted.Count();
    if (listed->SetCount(n) != 0) {
        (void)listed->SetCount(0);
        return;
    }
    auto* records = static_cast<V_ListedBounds*>(listed->Data());
    const auto* const* pieces = static_cast<const V_Piece* const*>(sorted.Data());
    // The mark is made only by a set-up from the record, and cleared by any other.
    const auto drawsPlain = [](const V_Piece& p) { return (p.renderState & V_Piece::kDrawsPlainOutside) != 0; };
    for (int32_t i = 0; i < n; ++i) {
        if (const V_Piece* ahead = i + kRecordAhead < n ? pieces[i + kRecordAhead] : nullptr;
            ahead != nullptr && drawsPlain(*ahead) && ahead->renderRecord != nullptr)
            Prefetch(ahead->renderRecord);
        const V_Piece& p = *pieces[i];
        V_ListedBounds& r = records[i];
        r = V_ListedBounds{p.screenMin[0], p.screenMax[0], p.screenMin[2], p.screenMax[2], kBoundsUnknown};
        const V_PieceRenderRecord* current = drawsPlain(p) ? CurrentRecord(p) : nullptr;
        if (current == nullptr)
            continue;
        const V_PieceRenderRecord& record = *current;
        r.faces = record.Faces();
        r.indexes = record.Indexes();
        r.within = kBoundsHold;  // plain: its surfaces carry nothing to draw beyond its faces
        r.drawLines = static_cast<uint8_t>(std::clamp(record.lines - record.drawOffset / 64, 0, 255));
        r.outsideShown = p.outsideShown;
        r.pointCount = record.vertexCount * 2;
        r.points = p.framePoints;
    }
}

// The object's lists a piece's set-up reads and writes: its world vertices, their view
// records and their projections.
inline std::array<const V_Array*, 3> VertexLists(const V_Object3D& o)
{
    return {o.worldVertices, o.faceCache, o.screenCache};
}

// The lists of those the set-up of `p` will read: not the world vertices its current
// record holds a copy of, nor the projected records a set-up from it leaves unwritten
// (ShowPiece).
inline std::array<const V_Array*, 3> VertexListsRead(const V_Piece& p)
{
    const V_Object3D& o = *p.object;
    const V_PieceRenderRecord* r = gWalkUsesRenderRecords ? CurrentRecord(p) : nullptr;
    if (r == nullptr || (r->flags & V_PieceRenderRecord::kOwnsObject) == 0)
        return VertexLists(o);
    return {r->vertexCount != 0 ? nullptr : o.worldVertices, o.faceCache,
            gWalkDrawnHook != nullptr ? o.screenCache : nullptr};
}

// Asks for the first line of each surface the piece's faces name (a surface's flags,
// content counts and feature lists share it), a run of faces on one surface once.
inline void PrefetchSurfaces(const V_Piece& piece)
{
    if (const V_PieceRenderRecord* r = CurrentRecord(piece); r != nullptr) {
        for (int32_t i = 0; i < r->surfaceCount; ++i)
            Prefetch(r->surfaces[i]);
        return;
    }
    (void)ForEachPolygonSurface(piece, [](const V_Surface* s) {
        Prefetch(s);
        return true;
    });
}

// The object's view list, when the set-up of a piece from record `r` writes `vertexCount`
// of its elements, whose lines are asked for together with the list's own
// (gWalkAsksViewListAtOnce); null otherwise.
inline const V_Array* ViewListAtOnce(const V_PieceRenderRecord* r, const V_Object3D& o)
{
    return gWalkAsksViewListAtOnce && r != nullptr && r->vertexCount != 0 ? o.faceCache : nullptr;
}

// Asks for the lines of a view list and of its first `vertices` elements as one run, where
// the walk's sizing laid them (the list's record just before its elements): a list that
// has since moved to a block of its own costs a few lines asked for in vain.
inline void PrefetchViewList(const V_Array& list, int32_t vertices)
{
    constexpr size_t kMostBytes = 4 * 64;
    constexpr size_t kViewRecordBytes = 16;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&list);
    const size_t end = std::min(sizeof(V_Array) + static_cast<size_t>(vertices) * kViewRecordBytes, kMostBytes);
    const size_t first = reinterpret_cast<uintptr_t>(bytes) & 63;
    for (size_t at = 0; at < first + end; at += 64)
        Prefetch(bytes - first + at);
}

// Asks for the lines the set-up of the piece `ahead` candidates on will read, each in turn
// once what names it has arrived: the piece, then its object, polygon list and polygon
// records, then the object's vertex lists, then their elements and the faces' surfaces.
inline void PrefetchCandidates(const V_Piece* const* pieces, const V_SphereCandidate* c, int32_t m, int32_t k)
{
    constexpr int32_t kPieceAhead = 12;
    constexpr int32_t kObjectAhead = 8;
    constexpr int32_t kListsAhead = 4;
    constexpr int32_t kElementsAhead = 2;
    if (k + kPieceAhead < m) {
        const V_Piece* p = pieces[c[k + kPieceAhead].index];
        Prefetch(p);
        Prefetch(reinterpret_cast<const uint8_t*>(p) + 64);
    }
    if (k + kObjectAhead < m) {
        const V_Piece* p = pieces[c[k + kObjectAhead].index];
        if (p->object != nullptr)
            Prefetch(p->object);
        if (p->renderRecord != nullptr && gWalkUsesRenderRecords)
            Prefetch(p->renderRecord);
        else if (p->polygons != nullptr)
            Prefetch(p->polygons);
    }
    // A piece without a current record (a card, turned to the eye as it is set up) is set
    // up from its polygons. Asking for their records, its vertex lists and its surfaces
    // here reads lines asked for only a few set-ups before, and waits for them: measured,
    // the frame took 5 to 7 % longer at 640x480 in the reference garden with those asked
    // for than without. A card's lines are few and its kind's surfaces shared.
    const auto asksAhead = [](const V_Piece& p) {
        return !gWalkAsksAheadOnlyWithRecords || CurrentRecord(p) != nullptr;
    };
    if (k + kListsAhead < m && asksAhead(*pieces[c[k + kListsAhead].index])) {
        const V_Piece* p = pieces[c[k + kListsAhead].index];
        const V_PieceRenderRecord* r = gWalkUsesRenderRecords ? CurrentRecord(*p) : nullptr;
        if (r != nullptr) {
            PrefetchRecord(*r, RecordLines::kSetup, false);
        } else {
            PrefetchPolygons(*p);
            if (p->polygons != nullptr && p->polygons->Data() != nullptr)
                Prefetch(p->polygons->Data());
        }
        if (p->object != nullptr) {
            const V_Array* view = ViewListAtOnce(r, *p->object);
            for (const V_Array* list : VertexListsRead(*p)) {
                if (list != nullptr && list == view)
                    PrefetchViewList(*list, r->vertexCount);
                else if (list != nullptr)
                    Prefetch(list);
            }
        }
    }
    if (k + kElementsAhead < m && asksAhead(*pieces[c[k + kElementsAhead].index])) {
        const V_Piece* p = pieces[c[k + kElementsAhead].index];
        // The set-up notes whether the faces' surfaces carry features.
        PrefetchSurfaces(*p);
        if (p->object != nullptr) {
            const V_Array* view = ViewListAtOnce(gWalkUsesRenderRecords ? CurrentRecord(*p) : nullptr, *p->object);
            for (const V_Array* list : VertexListsRead(*p)) {
                if (list == nullptr || list == view || list->Data() == nullptr)
                    continue;
                const auto* d = static_cast<const uint8_t*>(list->Data());
                Prefetch(d);
                Prefetch(d + 64);
            }
        }
    }
}

}  // namespace walk_traversal
