// The lists a walk-view frame writes into, sized for a whole world at once. A frame fills
// per object its view and projected vertices, per face its clipped index list and the
// texture pairs of its textured sides, per feature the same, and per piece the depth order
// of its neighbours; the observer keeps the clipping scratch. Each list only ever grows,
// so once every one of them holds what the world can ask of it, walking about takes no
// memory, whatever comes into view and whichever options are set.
#include <algorithm>
#include <cstdint>
#include <new>
#include <unordered_map>
#include <vector>

#include "raster/textured_draw.h"
#include "scene/convex.h"
#include "scene/feature.h"
#include "scene/object3d.h"
#include "scene/scene.h"
#include "scene/scene_arrays.h"
#include "scene/scene_services.h"
#include "scene/surface.h"
#include "views/view_textures.h"
#include "views/walk_render.h"

namespace {

// Each side plane a convex polygon is clipped against adds at most two crossing vertices
// to its object's view list, and one corner to its index list.
constexpr int32_t kSidePlanes = 4;
constexpr int32_t kCrossingsPerPlane = 2;
// Clipped vertex lists name at most 65,536 vertices (16-bit indexes).
constexpr int64_t kMostViewVertices = 0x10000;
// Clip regions alive at once in a frame: the view's own, and one per door, window or
// gap seen through another, nested.
constexpr int32_t kWalkClipRegions = 64;

// Room for n elements without changing the count. The render scratch stays locked between
// frames, so the locks are let go of for the growth and taken again.
void Room(V_Array* list, int64_t n)
{
    if (list == nullptr || n <= list->Capacity())
        return;
    const int32_t locks = list->LockCount();
    for (int32_t i = 0; i < locks; ++i)
        list->Unlock();
    (void)list->Reserve(static_cast<int32_t>(std::min<int64_t>(n, kMostViewVertices + 64)));
    for (int32_t i = 0; i < locks; ++i)
        (void)list->Lock();
}

// The largest corner counts met, for the observer's scratch.
struct Largest {
    int32_t face = 0;
    int32_t feature = 0;
    int32_t neighbours = 0;
};

// A feature's outline may be concave: a side plane may then cut it more than twice, and
// each pass can at most double the corners. Twice the corners and one per plane covers
// every outline a user draws short of a saw blade; a larger one grows its lists once.
int32_t FeatureRoom(int32_t corners)
{
    return 2 * corners + kSidePlanes;
}

void SizeFeature(V_Feature& feature, Largest& largest)
{
    const int32_t n = feature.worldPoints != nullptr ? feature.worldPoints->Count() : 0;
    Room(feature.faceCache, FeatureRoom(n));
    Room(feature.screenCache, FeatureRoom(n));
    Room(feature.frameTexCoords, FeatureRoom(n));
    largest.feature = std::max(largest.feature, n);
}

V_TypedArray<uint16_t>* ClipIndexesOf(V_PiecePolygon& g)
{
    if (g.clipIndexes == nullptr)
        g.clipIndexes = NewEmptyList<V_TypedArray<uint16_t>>();
    return g.clipIndexes;
}

// What a world's billboard turns may add to separating-plane lists: per piece, the records
// it may come to hold beyond those it holds now.
struct TurnRoom {
    std::unordered_map<V_Piece*, int32_t> wanted;
    std::vector<const V_Piece*> held;   // scratch: one card piece's present partners, sorted
};

// A billboard turning to the eye drops its separating planes and makes them again with
// the partners it meets at that turn: each of its pieces with each of the partners'
// pieces that is no twin, both sides holding a record. A list holds one record a pair at
// most, and the turn drops the old one before it makes the new, so what a list may come
// to hold is what it holds now and one record for each pair it does not hold yet. In a
// stack of copies that are no twins every pair already holds its record: counting each
// again had reserved twice the planes the stack keeps, a gigabyte for a whole 10,000-plant
// garden pasted onto itself.
void SizeTurnPlanes(V_Object3D& billboard, TurnRoom& room)
{
    const std::vector<V_Object3D*>* partners = billboard.TurnPartnerLeaves();
    if (partners == nullptr)
        return;
    // The turns' face planes are gathered now, so that a turn takes no memory for them.
    V_FacePlaneSet planes;
    for (V_Object3D* leaf : *partners) {
        for (int32_t k = 0; k < leaf->PieceCount(); ++k)
            (void)leaf->PieceAt(k)->KeptFacePlanes(planes);
    }
    for (int32_t i = 0; i < billboard.PieceCount(); ++i) {
        V_Piece* mine = billboard.PieceAt(i);
        (void)mine->KeptFacePlanes(planes);
        if (mine->IsTwin())
            continue;
        room.held.clear();
        if (const int32_t n = mine->SeparatingPlaneCount(); n > 0) {
            const auto* records = static_cast<const V_SeparatingPlane*>(mine->separatingPlanes->Data());
            for (int32_t r = 0; r < n; ++r)
                room.held.push_back(records[r].other);
        }
        std::sort(room.held.begin(), room.held.end());
        int32_t more = 0;
        for (V_Object3D* leaf : *partners) {
            if (leaf == &billboard)
                continue;
            for (int32_t k = 0; k < leaf->PieceCount(); ++k) {
                V_Piece* theirs = leaf->PieceAt(k);
                if (theirs->IsTwin() || std::binary_search(room.held.begin(), room.held.end(), theirs))
                    continue;
                ++room.wanted[theirs];
                ++more;
            }
        }
        if (more > 0)
            room.wanted[mine] += more;
    }
}

void SizeObject(V_Object3D& object, Largest& largest, TurnRoom& room)
{
    for (int32_t i = 0; i < object.ChildCount(); ++i) {
        if (V_Object3D* child = object.Child(i); child != nullptr)
            SizeObject(*child, largest, room);
    }
    if (object.surfaces != nullptr) {
        for (int32_t i = 0; i < object.surfaces->Count(); ++i) {
            const V_Surface* s = object.surfaces->Item(i);
            if (s == nullptr)
                continue;
            for (const V_TypedArray<V_Feature*>* features : s->features) {
                if (features == nullptr)
                    continue;
                for (int32_t k = 0; k < features->Count(); ++k) {
                    if (V_Feature* f = features->Item(k); f != nullptr)
                        SizeFeature(*f, largest);
                }
            }
        }
    }
    if (object.PieceCount() == 0)
        return;
    if (object.classCode == kClassBillboardSlab)
        SizeTurnPlanes(object, room);
    if (object.faceCache == nullptr && object.screenCache == nullptr) {
        // A first sizing: the lists below in one block of the object's (their room is what
        // the loop below asks of them).
        int64_t vertices = object.worldVertices != nullptr ? object.worldVertices->Count() : 0;
        for (int32_t p = 0; p < object.PieceCount(); ++p)
            if (const V_Piece* piece = object.PieceAt(p); piece != nullptr)
                vertices += int64_t{kSidePlanes} * kCrossingsPerPlane * piece->PolygonCount();
        vertices = std::min<int64_t>(std::max<int64_t>(vertices, 8), kMostViewVertices + 64);
        (void)object.MakeRenderListsTogether(static_cast<int32_t>(vertices), kSidePlanes);
    }
    object.MakeRenderCaches();
    int64_t viewVertices = object.worldVertices != nullptr ? object.worldVertices->Count() : 0;
    for (int32_t p = 0; p < object.PieceCount(); ++p) {
        V_Piece* piece = object.PieceAt(p);
        if (piece == nullptr)
            continue;
        Room(piece->depthSorted, piece->NeighbourCount());
        largest.neighbours = std::max(largest.neighbours, piece->NeighbourCount());
        if (piece->depthSorted != nullptr && piece->NeighbourCount() > 0) {
            Room(ListedBoundsOf(*piece->depthSorted), piece->NeighbourCount());
            Room(NeighbourSpheresOf(*piece->depthSorted), piece->NeighbourCount());
        }
        // A billboard is drawn from its polygons (the walk's ShowPiece).
        if (object.classCode != kClassBillboardSlab && object.classCode != kClassBillboardChild)
            (void)piece->MakeRenderRecord(true);
        for (int32_t i = 0; i < piece->PolygonCount(); ++i) {
            V_PiecePolygon& g = *piece->Polygon(i);
            const int32_t n = g.IndexCount();
            viewVertices += kSidePlanes * kCrossingsPerPlane;
            Room(ClipIndexesOf(g), n + kSidePlanes);
            for (const int32_t side : {0, 2}) {
                if (!SideTextureHasPixels(g, side))
                    continue;
                (void)g.GetSideTexCoords(side);
                Room(g.GetSideFrameTexCoords(side), n + kSidePlanes);
            }
            largest.face = std::max(largest.face, n);
        }
    }
    // The sky card writes its eight corners whatever its own vertices.
    viewVertices = std::max<int64_t>(viewVertices, 8);
    Room(object.faceCache, viewVertices);
    Room(object.screenCache, viewVertices);
}

int64_t sPreparations = 0;

}  // namespace

int64_t WalkListPreparations()
{
    return sPreparations;
}

void PrepareWalkLists(V_Observer& observer, V_Object3D* root)
{
    ++sPreparations;
    Largest largest;
    try {
        TurnRoom room;
        if (root != nullptr)
            SizeObject(*root, largest, room);
        if (V_Object3D* sky = PlantListGetSkyObject(); sky != nullptr && sky != root)
            SizeObject(*sky, largest, room);
        for (const auto& [piece, more] : room.wanted) {
            if (piece->separatingPlanes == nullptr)
                piece->separatingPlanes = MakeArray<V_SeparatingPlane>(4);
            if (piece->separatingPlanes != nullptr)
                Room(piece->separatingPlanes, int64_t{piece->separatingPlanes->Count()} + more);
        }
    } catch (const std::bad_alloc&) {
        // Without the room the frames grow what they need as they go.
    }
    // The face clipping's scratch; its texture pairs take four per corner and one over.
    const int32_t faceRoom = largest.face + kSidePlanes;
    const int32_t featureRoom = FeatureRoom(largest.feature);
    Room(observer.clipIndexScratch, faceRoom);
    const int32_t pairs = 4 * std::max(largest.face, featureRoom) + 4;
    for (V_Array* list : {gTexCoordScratchA0, gTexCoordScratchA1, gTexCoordScratchB0, gTexCoordScratchB1})
        Room(list, pairs);
    // The rasteriser's scratch for the largest polygon after clipping, through regions
    // nested as deep as a garden's doors and windows go.
    ReserveRasterScratch(std::max(faceRoom, featureRoom), kWalkClipRegions);
    gListedPieces.Reserve(largest.neighbours);
    ReserveNeighbourCandidates(largest.neighbours);
    try {
        observer.clipInput.reserve(static_cast<size_t>(faceRoom));
        observer.featureClipInput.reserve(static_cast<size_t>(featureRoom));
        observer.featureClipOutput.reserve(static_cast<size_t>(featureRoom));
    } catch (const std::bad_alloc&) {
        // Without the room the frame grows them as it goes.
    }
}
