// The faces of one piece in the walk's frame: plain faces filled here, from the piece's
// render record where it draws plain, every other face handed to the face renderers.

#include <algorithm>
#include <bit>
#include <cstdint>

#include "raster/clip_region.h"
#include "scene/convex.h"
#include "scene/feature.h"
#include "scene/object3d.h"
#include "scene/surface.h"
#include "views/plain_faces.h"
#include "views/traversal_internal.h"
#include "views/view_textures.h"
#include "views/walk_render.h"
#include "views/walk_stats.h"

using walk_traversal::BusyMark;
using walk_traversal::CountProgress;
using walk_traversal::CurrentRecord;
using walk_traversal::ObjectScreenPoints;
using walk_traversal::RecordDrawsPlain;
using walk_traversal::VisibleIndexes;
using walk_traversal::WidenBounds;

namespace {

bool HasFeaturesFor(const V_PiecePolygon& g, int32_t side, int32_t pass)
{
    const V_Surface* s = g.surface;
    if (s == nullptr)
        return false;
    const int32_t t = 1 - pass;
    return (s->features[side] != nullptr && s->features[side]->Count() > 0) || s->contentCounts[side * 2 + t] != 0;
}

// Writes the projected records a set-up from the piece's render record left unwritten:
// the object transformed and projected again, from the same eye, to the same points.
void WriteScreenRecords(V_Piece& piece, V_Observer& observer)
{
    V_Object3D& object = *piece.object;
    piece.renderState = static_cast<uint8_t>(piece.renderState & ~V_Piece::kScreenRecordsLeft);
    if (object.worldVertices == nullptr || object.faceCache == nullptr || object.screenCache == nullptr)
        return;
    observer.TransformVertices(*object.worldVertices, *object.faceCache);
    observer.ProjectVertices(*object.faceCache, object.screenCache, nullptr, nullptr);
}

void DrawFacesOf(V_Piece* piece, V_Observer& observer, V_ClipRegion* region, int32_t pass, const V_Tint& tint,
                 bool billboard)
{
    CountProgress(observer, false);
    if (piece->busyCount != 0 && pass == 0)
        return;
    const BusyMark busy(*piece, pass == 1);
    if ((observer.renderFlags & kRenderMeasure) != 0)
        WidenBounds(observer, piece->worldBox);
    // What the options say is the same for every face of the piece: read it once.
    const PlainFill fill(observer, *region, pass, tint);
    const int32_t side = fill.side;
    const int32_t related = side * 2 + (1 - pass);
    const bool texturable = region->rasterMode == kRasterModeSoftware && !fill.monochrome;
    const bool skipsFlat = fill.skipsFlat;
    V_Object3D* object = piece->object;
    // The set-up's mask of the faces this pass shows.
    const uint32_t V_Piece::*shown = pass == 1 ? &V_Piece::insideShown : &V_Piece::outsideShown;
    // A plain face's fill from its polygon. The screen points are taken per face: drawing
    // through a face may project the object again.
    auto fillFace = [&](const V_PiecePolygon& g) {
        return FillPlainFace(fill, region, g.color, g.litColor, ObjectScreenPoints(*object), VisibleIndexes(g), object,
                             piece, g.faceIndex);
    };
    auto drawOne = [&](V_PiecePolygon& g) {
        // A face goes to the face renderer when it may show a texture, is not fully
        // covered, or carries side-1 features or related content for this side.
        const V_Surface* surface = g.surface;
        const bool special = g.colorWord < 0xF000 || (texturable && SideTexture(g, side) != nullptr) ||
                             (surface != nullptr && ((surface->features[1] != nullptr && surface->features[1]->Count() > 0) ||
                                                     surface->contentCounts[related] != 0));
        int32_t drawn = 0;
        const bool features = HasFeaturesFor(g, side, pass);
        if (!special && skipsFlat && !features && OnOneRowOrColumn(ObjectScreenPoints(*object), VisibleIndexes(g))) {
            if (gWalkFrameStats != nullptr)
                ++gWalkFrameStats->facesFlat;
            return;
        }
        if (special) {
            drawn = billboard ? DrawBillboardFacePass(&g, observer, region, pass, 1, tint)
                              : DrawFacePass(&g, observer, region, pass, 1, tint);
        } else {
            drawn = fillFace(g);
        }
        if (drawn != 0 && features)
            (void)DrawFacePass(&g, observer, region, pass, 0, tint);
    };
    // A piece set up from its render record is drawn from it when every face it shows is
    // plain here (what the record's copies and its surfaces and object say now); otherwise
    // its polygons are set up first, as the record would have set them, and drawn as any.
    if (!billboard && (piece->renderState & V_Piece::kSetUpFromRecord) != 0) {
        const V_PieceRenderRecord* record = CurrentRecord(*piece);
        const bool plain = record != nullptr && RecordDrawsPlain(*record, *object, texturable ? side : -1);
        if ((!plain || gWalkDrawnHook != nullptr) && (piece->renderState & V_Piece::kScreenRecordsLeft) != 0)
            WriteScreenRecords(*piece, observer);
        if (plain) {
            // Plain faces draw through nothing: the points stay as they are.
            FillRecordFaces(fill, region, record->Faces(), record->Indexes(), piece->*shown,
                            ObjectScreenPoints(*object), object, piece);
            return;
        }
        if (piece->polygons != nullptr && object->worldVertices != nullptr && object->faceCache != nullptr)
            (void)observer.SetupFaces(*piece->polygons, *object->worldVertices, *object->faceCache, 0, piece);
    }
    // One call site for both kinds, so that drawOne is inlined: a billboard shows only its
    // face 4, whatever its facing; other pieces show the faces that face this pass.
    if (piece->polygons != nullptr) {
        const uint8_t wanted = pass == 1 ? 1 : 2;
        V_ArrayLock lock(*piece->polygons);
        auto** polys = static_cast<V_PiecePolygon**>(lock.Data());
        const int32_t count = piece->PolygonCount();
        const int32_t to = billboard ? std::min(count, 5) : count;
        // The set-up's masks name the first faces to draw, so that the others are not
        // loaded just to be passed over; the faces past the masks are tested one by one.
        // The mask is read again after each face: drawing through a face may set this
        // piece up again.
        const int32_t masked = billboard ? 0 : std::min(to, V_Piece::kShownFaceBits);
        int32_t i = billboard ? 4 : 0;
        while (i < to) {
            V_PiecePolygon* g = nullptr;
            if (i < masked) {
                const uint32_t rest = piece->*shown & (~uint32_t{0} << i);
                if (rest == 0) {
                    i = masked;
                    continue;
                }
                i = std::countr_zero(rest);
                if (i >= masked) {
                    i = masked;
                    continue;
                }
                g = polys[i];
            } else {
                g = polys[i];
                if (billboard ? g == nullptr : (g->clippedAway != 0 || g->classification != wanted)) {
                    ++i;
                    continue;
                }
            }
            drawOne(*g);
            ++i;
        }
    }
}

}  // namespace

void DrawObjectFaces(V_Piece* piece, V_Observer& observer, V_ClipRegion* region, int32_t pass, const V_Tint& tint)
{
    DrawFacesOf(piece, observer, region, pass, tint, false);
}

void DrawBillboardFaces(V_Piece* piece, V_Observer& observer, V_ClipRegion* region, int32_t pass,
                        const V_Tint& tint)
{
    DrawFacesOf(piece, observer, region, pass, tint, true);
}
