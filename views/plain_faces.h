// The walk frame's plain faces: one colour each, filled straight into the region by the span
// rasteriser, from a piece's polygons or from its render record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "raster/clip_region.h"
#include "raster/pick_state.h"
#include "views/observer.h"
#include "views/walk_render.h"

class V_Object3D;
class V_Piece;

// Whether the face's screen points all lie on one row or all in one column. Such a face
// writes no pixel: a fill covers the rows from its top vertex's row to the row before its
// bottom vertex's, none on one row, and on each row the pixels from its left edge up to
// its right one, none in one column; clipping to a region keeps each vertex on its row and
// column. Far beds and the tops of far plants, seen edge on from eye height, are over a
// quarter of a garden's faces.
inline bool OnOneRowOrColumn(std::span<const Point2> points, std::span<const int16_t> indexes)
{
    if (indexes.empty())
        return false;
    int32_t x = 0;
    int32_t y = 0;
    bool row = true;
    bool column = true;
    for (size_t i = 0; i < indexes.size(); ++i) {
        const int32_t k = indexes[i];
        if (k < 0 || static_cast<size_t>(k) >= points.size())
            return false;  // the rasteriser's to judge
        const Point2 p = points[static_cast<size_t>(k)];
        if (i == 0) {
            x = p.x;
            y = p.y;
        }
        row = row && p.y == y;
        column = column && p.x == x;
    }
    return row || column;
}

// What the observer's options and the region say of every plain face a pass fills, read
// once per piece or list.
struct PlainFill {
    PlainFill(const V_Observer& observer, const V_ClipRegion& region, int32_t pass, const V_Tint& faceTint)
        : tint(faceTint),
          side(pass == 1 ? 0 : 2),
          keepOrder(pass == 1 ? 0 : 1),
          slot(pass == 1 ? 0 : 1),
          renderFlags(observer.renderFlags),
          monochrome(observer.Option(kOptMonochrome)),
          lighting(observer.Option(kOptLighting)),
          tinted(observer.Option(kOptTint)),
          blackEdges(observer.Option(kOptBlackEdges)),
          // A plain face on one screen row or column is passed over when nothing but the
          // span rasteriser's fill would come of drawing it: no outline, no pick or measure,
          // no triangle export, and not through the system's drawing, whose rules are its own.
          skipsFlat(gWalkSkipsFlatFaces && region.rasterMode == kRasterModeSoftware &&
                    (observer.renderFlags & (kRenderOutline | kRenderMeasure)) == 0 && gPickMode == 0 &&
                    gWalkDrawnHook == nullptr)
    {
    }

    const V_Tint& tint;
    int32_t side;
    int32_t keepOrder;
    int32_t slot;
    int32_t renderFlags;
    bool monochrome;
    bool lighting;
    bool tinted;
    bool blackEdges;
    bool skipsFlat;
};

// Fills one plain face from its colours, with its picking record and the drawn-polygon hook
// when they are asked for (`object` and `piece` name the face for them).
int32_t FillPlainFace(const PlainFill& fill, V_ClipRegion* region, const RGB48 (&color)[2],
                      const RGB48 (&litColor)[2], std::span<const Point2> points, std::span<const int16_t> indexes,
                      V_Object3D* object, V_Piece* piece, int16_t faceIndex);

// Fills the faces of a render record that `shown` names, every one plain, over the screen
// points of its object; a face on one screen row or column is passed over as the fill
// settings say.
void FillRecordFaces(const PlainFill& fill, V_ClipRegion* region, const V_RenderFace* faces, const uint16_t* indexes,
                     uint32_t shown, std::span<const Point2> points, V_Object3D* object, V_Piece* piece);
