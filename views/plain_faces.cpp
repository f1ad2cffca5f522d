// Filling the walk frame's plain faces.
#include "views/plain_faces.h"

#include <bit>

#include "scene/object3d.h"
#include "views/walk_stats.h"

// Chooses an inner and an edge colour for a plain face and passes the polygon to the clip region,
// either for one face or for the faces whose bits are set in a record's mask. The mask loop goes
// through the single-face fill, so both routes share the colour rules, the pick record and the
// counters. The settings come from a PlainFill built beforehand, which has to match the current
// pick mode and drawn-polygon hook.
int32_t FillPlainFace(const PlainFill& fill, V_ClipRegion* region, const RGB48 (&color)[2],
                      const RGB48 (&litColor)[2], std::span<const Point2> points, std::span<const int16_t> indexes,
                      V_Object3D* object, V_Piece* piece, int16_t faceIndex)
{
    RGB48 inner = kColorWhite;
    RGB48 edge = kColorBlack;
    if (!fill.monochrome) {
        inner = fill.lighting ? litColor[fill.slot] : color[fill.slot];
        if (fill.tinted)
            inner = ApplyTint(inner, fill.tint, false);
        // The edge is about three quarters of the inner colour: 0x8000 gives 0x4000 + 0x2000 =
        // 0x6000. The sum cannot outgrow 16 bits.
        if (!fill.blackEdges)
            edge = RGB48{static_cast<uint16_t>((inner.red >> 1) + (inner.red >> 2)),
                         static_cast<uint16_t>((inner.green >> 1) + (inner.green >> 2)),
                         static_cast<uint16_t>((inner.blue >> 1) + (inner.blue >> 2))};
    }
    const V_PickRecord id = WalkPick(object, piece, nullptr, faceIndex, fill.side);
    int32_t drawn = 0;
    {
        const V_WalkStageTimer timer(&V_WalkFrameStats::rasterNs);
        drawn = region->DrawIndexedPolygon(points, indexes, fill.renderFlags, 0, 1, &inner, &edge, fill.keepOrder,
                                           gPickMode != 0 ? &id : nullptr);
    }
    if (gWalkFrameStats != nullptr)
        ++gWalkFrameStats->rasterCalls;
    if (gWalkDrawnHook != nullptr && (fill.renderFlags & kRenderFill) != 0 && object != nullptr &&
        object->screenCache != nullptr) {
        // The hook receives borrowed pointers to the object's records and the face's indexes, so
        // it must copy what it keeps.
        V_DrawnPolygon d;
        d.records = static_cast<const V_ProjectedVertex*>(object->screenCache->Data());
        d.indexes = indexes.data();
        d.count = static_cast<int32_t>(indexes.size());
        d.keepOrder = fill.keepOrder;
        d.fill = inner;
        gWalkDrawnHook(d);
    }
    return drawn;
}

void FillRecordFaces(const PlainFill& fill, V_ClipRegion* region, const V_RenderFace* faces, const uint16_t* indexes,
                     uint32_t shown, std::span<const Point2> points, V_Object3D* object, V_Piece* piece)
{
    const auto* corners = reinterpret_cast<const int16_t*>(indexes);
    // Clearing the lowest set bit each turn visits faces in ascending order: 0b10100 gives face 2,
    // then face 4.
    for (uint32_t rest = shown; rest != 0; rest &= rest - 1) {
        const V_RenderFace& f = faces[std::countr_zero(rest)];
        const std::span<const int16_t> face(corners + f.firstIndex, f.indexCount);
        if (fill.skipsFlat && OnOneRowOrColumn(points, face)) {
            if (gWalkFrameStats != nullptr)
                ++gWalkFrameStats->facesFlat;
            continue;
        }
        (void)FillPlainFace(fill, region, f.color, f.litColor, points, face, object, piece, f.faceIndex);
    }
}
