// What the walk's traversal (traversal.cpp) and the drawing of one piece's faces
// (traversal_faces.cpp) share: a piece's screen points and records, the frame's bounds and
// progress, and the busy marks of an inner pass. For those two files (and what traversal.cpp
// asks for ahead, traversal_prefetch.h) only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "raster/polygon_pipeline.h"
#include "scene/convex.h"
#include "scene/object3d.h"
#include "views/observer.h"
#include "views/walk_render.h"

namespace walk_traversal {

// The object's projected points, as x, y pairs.
inline std::span<const Point2> ObjectScreenPoints(const V_Object3D& object)
{
    if (object.faceCache == nullptr)
        return {};
    return {static_cast<const Point2*>(object.faceCache->Data()), static_cast<size_t>(object.faceCache->Count()) * 2};
}

// The polygon's visible vertex indexes into its object's points.
inline std::span<const int16_t> VisibleIndexes(const V_PiecePolygon& g)
{
    if (g.visibleIndexes == nullptr)
        return {};
    return {static_cast<const int16_t*>(g.visibleIndexes->Data()), static_cast<size_t>(g.visibleIndexes->Count())};
}

inline void WidenBounds(V_Observer& observer, const V_Box16& box)
{
    for (int32_t a = 0; a < 3; ++a) {
        observer.boundsMin[a] = std::min(observer.boundsMin[a], box.min[a]);
        observer.boundsMax[a] = std::max(observer.boundsMax[a], box.max[a]);
    }
}

// The piece's render record when it has one that is not stale (read from the piece alone).
inline const V_PieceRenderRecord* CurrentRecord(const V_Piece& piece)
{
    const V_PieceRenderRecord* r = piece.renderRecord;
    return r != nullptr && r->stale == 0 ? r : nullptr;
}

// Calls fn with each surface the piece's polygons name, a run of polygons on one surface
// once, until fn answers false. Answers false when fn did, or when the piece has no
// polygon list to read.
template <class Fn>
inline bool ForEachPolygonSurface(const V_Piece& piece, Fn&& fn)
{
    if (piece.polygons == nullptr || piece.polygons->Data() == nullptr)
        return false;
    const auto* const* polygons = static_cast<const V_PiecePolygon* const*>(piece.polygons->Data());
    const V_Surface* last = nullptr;
    for (int32_t i = 0; i < piece.polygons->Count(); ++i) {
        const V_Surface* s = polygons[i] != nullptr ? polygons[i]->surface : nullptr;
        if (s == nullptr || s == last)
            continue;
        last = s;
        if (!fn(s))
            return false;
    }
    return true;
}

// Counts what a piece's inner pass marks busy, in the piece and over all pieces: while no
// piece is busy, a list's drawing need not read each piece's count.
extern int32_t gBusyPieces;
class BusyMark {
public:
    BusyMark(V_Piece& piece, bool inner) : piece_(inner ? &piece : nullptr)
    {
        if (piece_ == nullptr)
            return;
        ++piece_->busyCount;
        ++gBusyPieces;
    }
    ~BusyMark()
    {
        if (piece_ == nullptr)
            return;
        if (piece_->busyCount > 0)
            --piece_->busyCount;
        --gBusyPieces;
    }
    BusyMark(const BusyMark&) = delete;
    BusyMark& operator=(const BusyMark&) = delete;

private:
    V_Piece* piece_;
};

// Counts a visibility test or face list; every so often reads the clock and shows the busy
// cursor once a frame has run long. `reset` starts the count again at that point.
void CountProgress(V_Observer& observer, bool reset);

// Whether no face of the record would go to the face renderers, nor carry features or
// related content to draw over it (see traversal.cpp).
bool RecordDrawsPlain(const V_PieceRenderRecord& record, const V_Object3D& object, int32_t textureSide);

}  // namespace walk_traversal
