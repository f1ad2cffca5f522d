// Convex pieces: what the walk view draws, the plan views outline and the observer walks
// through. Each shape, mesh and the world root owns one piece holding one piece polygon
// per face; the pieces of an object's children (groups flattened) are the neighbours of
// the object's piece, so pieces form a containment tree mirroring the object tree.
// Between sibling pieces whose bounding spheres meet, separating planes record how to
// order them in depth.
//
// Geometry is the object's: a polygon holds 16-bit indexes into the object's model and
// world vertex arrays (12-byte 16.16 points). Normals are 16-bit vectors of length about
// 256, so plane tests are 16 x 16-bit products. Boxes, centres and radii are whole units.
//
// Life: NewObject<V_Piece>(), Init(object), built by the object's geometry code, then
// Destroy (which leaves partners' separating-plane lists alone: ClearSeparatingPlanes
// first). Per-frame fields belong to the view that wrote them last.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "framework/colour.h"
#include "framework/fixed.h"
#include "framework/v_array.h"
#include "framework/v_object.h"
#include "scene/light.h"
#include "scene/shade_tables.h"
#include "scene/twin_looks.h"
#include "scene/vector3.h"

struct Point2;
class V_Object3D;
class V_Plane;
class V_Piece;
struct V_FacePlaneSet;
struct V_KeptFacePlanes;
class V_Surface;
class V_Texture;
class V_Transform;

// How many pieces have twins (V_Piece::HasTwins): while none has, nothing need be told of
// changes.
inline int32_t gTwinLeads = 0;

// One separating plane of a piece: in A's list the normal points from A towards the
// other piece; the other piece holds the same plane with the normal negated.
struct V_SeparatingPlane {
    V_Piece* other = nullptr;
    V_Point16 point{};        // world whole units
    V_Direction16 normal{};   // length about 256
    // Where the other piece's record of the same plane lies in its list, or -1 for a
    // record made one side alone. A lawn holds a record for every object on it, and each
    // billboard turning to the eye drops its own every frame: found here, not searched for.
    int32_t mirror = -1;
};

// What every separating-plane record of a piece shares, when they share one normal: the
// box of their points and the greatest normal . point among them. A lawn holds a record
// for every object on it, all in the plane of its top; from this, a reader learns at once
// which side of every one of them the eye lies on.
struct V_SharedPlanes {
    V_Box16 box{};
    V_Direction16 normal{};
    int64_t most = 0;
};

// Classification answers of ClassifyPoint.
inline constexpr int32_t kPointInside = 1;
inline constexpr int32_t kPointOnBoundary = 2;
inline constexpr int32_t kPointOutside = 3;

// ComputeBounds / ExtendBox: which box.
inline constexpr int32_t kModelBox = 1;
inline constexpr int32_t kWorldBox = 2;

// 16.16 to whole units, halves upwards.
[[nodiscard]] constexpr int16_t RoundToUnits(Fixed v)
{
    return static_cast<int16_t>((v >> 16) + ((v & 0xFFFF) >= 0x8000 ? 1 : 0));
}

// A 16.16 point to whole units, each coordinate as RoundToUnits.
[[nodiscard]] constexpr V_Point16 RoundToUnits(const V_Vector3& v)
{
    return V_Point16{RoundToUnits(v.x), RoundToUnits(v.y), RoundToUnits(v.z)};
}

// The vector scaled to length 256: all three shifted right until each magnitude is at
// most 0x3FFF, then each times 256 over the integer root of the squared length; (0, 0, 0)
// when that root is 0.
[[nodiscard]] V_Direction16 Normalize256(int32_t x, int32_t y, int32_t z);

// The 16.16 point where the segment A-B crosses a plane, from the signed distances of
// its ends (dA and dB of opposite signs or one of them 0; t = dA / (dA - dB)).
[[nodiscard]] V_Vector3 InterpolatePoint(const V_Vector3& a, const V_Vector3& b, double dA, double dB);

// Depth-sorted neighbours, farthest first: compares pieces by their depth key (screenMin[1],
// the nearest depth in 1/64 world unit) as (second - first) >> 6. Sort only with V_Array::Sort.
class V_DepthSortedPieces : public V_TypedArray<V_Piece*> {
public:
    [[nodiscard]] int32_t Compare(const void* a, const void* b) override;
    // Frees `listedBounds` and `neighbourSpheres` with the list.
    void Destroy() override;

    // What the walk view keeps of the listed pieces in list order (its own records, which
    // it makes and fills); null until then.
    V_Array* listedBounds = nullptr;
    // What the walk view keeps of the owning piece's neighbours in neighbour order, to
    // test them without reading each piece (its own records and the world, bounds and
    // carrying change counts they hold for); null until then.
    V_Array* neighbourSpheres = nullptr;
    uint64_t spheresWorldChanges = 0;
    uint64_t spheresBoundsChanges = 0;
    uint64_t spheresCarryingChanges = 0;
    // The walk view's stamp of its cards' shown flags when the list last reached all of its
    // cards (0: not since its records were copied).
    uint64_t spheresCardFlags = 0;
    // The walk view's number of the screen reach whose pieces beyond it the list left out
    // (0: none were).
    uint32_t offViewReach = 0;

protected:
    ~V_DepthSortedPieces() override = default;
};

// The index list a polygon holds inside its own record, over storage made in the same
// block as the polygon (V_PiecePolygon::Make): a read builds tens of thousands of
// polygons, and one allocation each instead of three saves both the calls and the
// memory. A list that grows moves to a block of its own. Destroy frees only such a block;
// the list itself goes with its polygon.
class V_PolygonIndexList final : public V_TypedArray<uint16_t> {
public:
    V_PolygonIndexList() = default;
    ~V_PolygonIndexList() override = default;
    void Destroy() override;
};

// A polygon's list of mapping points (8-byte points, grown by 4), empty: one let go of
// before when there is one, so that faces made again take no new memory. Null without
// memory. ReleaseMappingPointList takes a list back (keeping it or destroying it) and
// nulls the pointer.
[[nodiscard]] V_Array* NewMappingPointList();
void ReleaseMappingPointList(V_Array*& list);

class V_PiecePolygon : public V_Object {
public:
    V_PiecePolygon() = default;

    // A zero-filled polygon with room for `indexCapacity` indexes in its own block, which
    // Init then uses (a polygon from NewObject gets a separate index array). Null without
    // memory.
    [[nodiscard]] static V_PiecePolygon* Make(int32_t indexCapacity);
    // The bytes Make takes for a polygon with room for `indexCount` indexes; a multiple
    // of the polygon's alignment, so such records can follow one another in one block.
    [[nodiscard]] static size_t RecordBytes(int32_t indexCount);
    // A polygon made in `record`: RecordBytes(indexCapacity) zero-filled bytes that the
    // caller owns (Make's block, or a piece's block of records).
    [[nodiscard]] static V_PiecePolygon* PlaceAt(void* record, int32_t indexCapacity);

    // Copies `count` indexes (each must lie below the object's model vertex count) and
    // computes the model normal. 0, or -1 when the polygon has no area (or an index lies
    // outside the vertices), or an array code when memory ran out.
    [[nodiscard]] int32_t Init(V_Piece* owner, V_Surface* faceSurface, int32_t face,
                               const uint16_t* list, int32_t count);
    void Destroy() override;

    // World normal and shading; reverses the index list when asked (mirroring changed).
    // The three transforms are optional (null: that step is skipped). Shading takes
    // `lights` when given (its piece's lists, taken), else finds the lists itself.
    void Update(const V_Transform* scaleT, const V_Transform* shearT, const V_Transform* rotationT,
                bool reverse, const V_TakenLights* lights = nullptr);
    // The face's normal from the object, else the cross product of three of its vertices.
    // -1 when the polygon has no area.
    [[nodiscard]] int32_t ComputeModelNormal();
    void ComputeWorldNormal(const V_Transform* scaleT, const V_Transform* shearT,
                            const V_Transform* rotationT);
    // Lit colours and shade entries of both sides from the lights up the tree.
    void ComputeShading();
    // The same, from the lights of the lists lighting this polygon's object, taken.
    void ComputeShading(const V_TakenLights& lights);
    // Widens `box` by the polygon's model (kModelBox) or world vertices: minimums take
    // the floor, maximums the ceiling.
    void ExtendBox(V_Box16& box, int32_t which) const;
    // Keeps the part where `distances` (one per model vertex) are >= 0; new crossing
    // points are shared model vertices; each cut adds (exit << 16 | entry) to `cutEdges`.
    // 1 when the polygon keeps an area (three distinct indexes), else 0.
    [[nodiscard]] int32_t SplitByPlane(const std::vector<double>& distances,
                                       std::vector<uint32_t>& cutEdges);
    // The index of the model vertex equal to `p`, appending it when there is none; -1
    // when it could not be added (no memory, or beyond 16-bit indexes).
    [[nodiscard]] int32_t FindOrAddVertex(const V_Vector3& p);
    // Drops the cached texture-placement lists.
    void ClearMappingCache();
    // Names the face's surface (null: none). Every change of `surface` goes through here,
    // so that the piece's render record hears of it.
    void SetSurface(V_Surface* faceSurface);

    // ---- Per-side lists, deciding between the surface's and the polygon's own
    // (surface_polygons.cpp) ------------------------------------------------------------
    // Side 0 (2): the surface's first (second) texCoords list when the surface overrides
    // that side's texture, else the polygon's own; made on demand (8-byte pairs). Null
    // for any other side or without memory.
    [[nodiscard]] V_Array* GetSideTexCoords(int32_t side);
    // The same choice for the per-frame lists.
    [[nodiscard]] V_Array* GetSideFrameTexCoords(int32_t side);
    // Builds the polygon's copy when missing; then the surface's mapping points when the
    // surface overrides a texture, else the copy.
    [[nodiscard]] V_Array* GetMappingPoints();
    // Side 0 (2): the surface's override when its flag 0x0200 (0x0800) is set, else the
    // object's own texture of that side, read without the empty-object test; other sides
    // null (object3d_texture.cpp).
    [[nodiscard]] V_Texture* GetSideTexture(int32_t side) const;
    // Makes and fills the polygon's copy of the face's mapping points: from its surface,
    // or from a surface made for the purpose and dropped again.
    void BuildMappingPoints();

    [[nodiscard]] int32_t IndexCount() const { return indexes != nullptr ? indexes->Count() : 0; }
    [[nodiscard]] const uint16_t* Indexes() const
    {
        return indexes != nullptr ? static_cast<const uint16_t*>(indexes->Data()) : nullptr;
    }

    // A record's first kFrameLinesOffset bytes hold what a walk frame never reads (the
    // texture fitting, the clipped list, what building and freeing the record need); the
    // fields every frame reads for every face it sets up and draws follow, with the
    // index list's header last, so that they and up to kFrameLineIndexes indexes kept
    // after the record fill its two lines from kFrameLinesOffset on. Records are placed at
    // whole cache lines (RecordBytes, kRecordAlignment): a garden's frame reads tens of
    // thousands of faces, each from memory no other face shares.
    static constexpr size_t kRecordAlignment = 64;
    static constexpr size_t kFrameLinesOffset = 128;
    static constexpr int32_t kFrameLineIndexes = 4;

    // ---- Not read by a frame ----
    V_Array* mappingPoints = nullptr;
    V_Array* texCoords[2] = {nullptr, nullptr};
    V_Array* frameTexCoords[2] = {nullptr, nullptr};
    // What each side's own texCoords list was last fitted from (object3d_texture.cpp): the
    // texture values' stamp (0: nothing known, fit again), the points' (0: the polygon's
    // own copy, else the surface's stamp) and the unit size in metres of both sides.
    // ClearMappingCache and BuildMappingPoints forget them with the lists they describe.
    uint64_t fittedValues[2] = {0, 0};
    uint64_t fittedPoints[2] = {0, 0};
    double fittedMetres = 0.0;
    // Read by the face renderer for textured faces only.
    const V_ShadeRecord* shadeEntry[2] = {nullptr, nullptr};  // records of gShadeTables
    V_TypedArray<uint16_t>* clipIndexes = nullptr;     // made by the first clipping
    V_Direction16 modelNormal{};
    // 1: the record lies in its piece's polygon block, which the piece frees; Destroy
    // then releases what the polygon holds but not the record.
    uint8_t inPieceBlock = 0;
    // Storage: `indexes` is ownIndexes unless the polygon came from NewObject (or a test
    // put a list of its own there); inlineCapacity indexes follow the record (Make).
    int32_t inlineCapacity = 0;

    // ---- Read by every frame, from kFrameLinesOffset on ----
    V_Piece* piece = nullptr;
    V_Surface* surface = nullptr;
    V_TypedArray<uint16_t>* indexes = nullptr;  // boundary order
    // What a drawn face's outline is read from, set up per frame.
    V_TypedArray<uint16_t>* visibleIndexes = nullptr;  // indexes or clipIndexes; not owned
    RGB48 color[2]{};                                  // sides 0 and 2
    RGB48 litColor[2]{};
    V_Direction16 worldNormal{};
    uint16_t colorWord = 0;
    int16_t faceIndex = 0;
    // Set per frame.
    uint8_t classification = 0;
    uint8_t clippedAway = 0;
    V_PolygonIndexList ownIndexes;

protected:
    ~V_PiecePolygon() override = default;

private:
    // ComputeShading's body: from `lights` when given, else from the two lists.
    void ShadeWith(const V_TakenLights* lights, const V_LightList* outsideLights, const V_LightList* insideLights);
};

// What a walk frame's face set-up reads of one face of a piece set up from its render
// record: a copy of the polygon's world normal and its first corner's index.
struct V_RenderFaceSetup {
    V_Direction16 worldNormal{};
    uint16_t firstCorner = 0;
};

// What the drawing reads of one such face: copies of the polygon's colours, colour word and
// face number, and where its corners lie in the record's index list. 32 bytes.
struct V_RenderFace {
    RGB48 color[2]{};  // sides 0 and 2
    RGB48 litColor[2]{};
    uint16_t colorWord = 0;
    int16_t faceIndex = 0;
    uint16_t firstIndex = 0;  // into the record's indexes
    uint8_t indexCount = 0;
    uint8_t surfaceSlot = 0;  // into the record's surfaces, or kNoRenderSurface
};

// A piece's render record: what the walk's face set-up and its drawing read of the piece's
// polygons, in one block, instead of the polygon list and each polygon's record and index
// list in memory of their own. The set-up reads the first lines (this header, a
// V_RenderFaceSetup a face and the world vertices), the drawing the header and the lines
// after (a V_RenderFace a face, then the indexes). Kept between frames for pieces of at most kRenderFacesMost
// faces, each with corners and a colour word of 0xF000 and up, on at most
// kRenderSurfacesMost surfaces. It copies polygon state, so every change to that state
// marks it stale (V_Piece::NoteRenderChange): the piece's world geometry or its polygons,
// a polygon's world normal, shading or surface. A stale record is made again before a
// frame uses it, and never drawn. The surfaces themselves (their features, related
// content and textures) and the object's vertex lists and textures are read live every
// frame: they change without the polygons knowing; but for the world vertices of an
// object of one piece, which change only with its world geometry.
struct V_PieceRenderRecord {
    static constexpr int32_t kRenderFacesMost = 32;  // V_Piece::kShownFaceBits
    static constexpr int32_t kRenderSurfacesMost = 4;
    static constexpr uint8_t kNoRenderSurface = 0xFF;
    // flags: some face has no surface; the piece is its object's only one (as it was
    // when the record was made: an object's pieces are made again together).
    static constexpr uint8_t kFaceWithoutSurface = 1;
    static constexpr uint8_t kOwnsObject = 2;

    uint8_t stale = 0;
    uint8_t faceCount = 0;
    uint8_t surfaceCount = 0;
    uint8_t flags = 0;               // kFaceWithoutSurface, kOwnsObject
    uint16_t drawOffset = 0;         // bytes from the record's start to the V_RenderFace list
    uint16_t lines = 0;              // the block's size, in 64-byte lines
    // A copy of the object's world vertices after the faces' set-up entries, for a piece
    // that is its object's only one (else 0: the frame reads the object's list).
    uint16_t vertexCount = 0;
    uint16_t unused[3] = {};
    V_Surface* surfaces[kRenderSurfacesMost] = {};

    [[nodiscard]] const V_RenderFaceSetup* Setups() const
    {
        return reinterpret_cast<const V_RenderFaceSetup*>(reinterpret_cast<const uint8_t*>(this) +
                                                          sizeof(V_PieceRenderRecord));
    }
    [[nodiscard]] const V_Vector3* Vertices() const
    {
        return reinterpret_cast<const V_Vector3*>(Setups() + faceCount);
    }
    [[nodiscard]] const V_RenderFace* Faces() const
    {
        return reinterpret_cast<const V_RenderFace*>(reinterpret_cast<const uint8_t*>(this) + drawOffset);
    }
    [[nodiscard]] const uint16_t* Indexes() const { return reinterpret_cast<const uint16_t*>(Faces() + faceCount); }
    // True when no surface the faces lie on carries features or related content.
    [[nodiscard]] bool SurfacesCarryNothing() const;
    // Where the drawing's lines start for `faces` faces and `vertices` vertices: the line
    // after the set-up's.
    [[nodiscard]] static size_t DrawOffsetFor(int32_t faces, int32_t vertices);
    // The block's size for `faces` faces, `vertices` vertices and `indexes` indexes, in
    // whole lines.
    [[nodiscard]] static size_t BytesFor(int32_t faces, int32_t vertices, int32_t indexes);
};
static_assert(sizeof(V_RenderFaceSetup) == 8);
static_assert(sizeof(V_RenderFace) == 32);
static_assert(sizeof(V_PieceRenderRecord) == 48);

class alignas(64) V_Piece : public V_Object {
public:
    // How many polygons insideShown and outsideShown describe.
    static constexpr int32_t kShownFaceBits = 32;

    V_Piece() = default;

    // Binds to the object and makes the empty polygon list, with room for `polygonRoom`
    // polygons; 0 or an array code.
    [[nodiscard]] int32_t Init(V_Object3D* owner, int32_t polygonRoom = 0);
    void Destroy() override;

    // ---- Neighbours and separating planes ------------------------------------------------
    // Appends `neighbour`'s pieces (nothing for an object without pieces).
    void AddNeighbours(const V_Object3D* neighbour);
    // Removes every occurrence of the piece.
    void RemoveNeighbour(const V_Piece* neighbour);
    // Appends a record; false when there was no memory for it.
    bool AddSeparatingPlane(V_Piece* other, const V_Point16& point, const V_Direction16& normal);
    // Room for `more` records beyond those held, made at once (nothing zeroed) when the list
    // has less: a piece about to meet many partners, which would otherwise grow its list a
    // few records at a time. Without memory the list grows as records come.
    void ReserveSeparatingPlanes(int32_t more);
    // Removes the first record for `other` (RemoveSeparatingPlaneAt).
    void RemoveSeparatingPlane(const V_Piece* other);
    // Removes the record at `index`; the removed record's mirror stays as a record of one
    // side alone, and every moved record's mirror is told where it went. Inside a
    // V_TurnScope the last record takes its place, as a turning billboard drops its
    // records every frame (the walk view puts in front the nearest partner any plane
    // allows, whatever the plane's place); elsewhere the records after it move down.
    void RemoveSeparatingPlaneAt(int32_t index);
    // Asks every partner to drop its record for this piece, then empties the list.
    void ClearSeparatingPlanes();
    // Empties the list and tells no partner: only for a world going as a whole
    // (V_Object3D::DestroyWorld), whose partners go too and may already be gone.
    void DropSeparatingPlanes();
    // The partner's record that `record`, at `at` in this piece's list, names as its
    // mirror, when that record names it back; else null.
    [[nodiscard]] V_SeparatingPlane* MirrorOf(const V_SeparatingPlane& record, int32_t at) const;
    // What the records share, found again when first asked after any change to them
    // through the calls above; null without records or when their normals differ.
    [[nodiscard]] const V_SharedPlanes* SharedPlanes();
    [[nodiscard]] int32_t NeighbourCount() const { return neighbours != nullptr ? neighbours->Count() : 0; }
    [[nodiscard]] int32_t SeparatingPlaneCount() const
    {
        return separatingPlanes != nullptr ? separatingPlanes->Count() : 0;
    }
    // The record for `other`, or null.
    [[nodiscard]] const V_SeparatingPlane* FindSeparatingPlane(const V_Piece* other) const;
    // The piece's face planes and named vertices (GatherFacePlanes), gathered again only
    // when its world geometry or polygons changed since they were last: a turning
    // billboard meets the same partners frame after frame. False without memory.
    [[nodiscard]] inline bool KeptFacePlanes(V_FacePlaneSet& out);

    // ---- Twins (stacked_twins.cpp) -------------------------------------------------------------
    // A twin lies exactly where its lead lies, under the same owner, and looks the same from
    // every eye: the same world geometry, polygons, colours, shading and textures, nothing on
    // its faces' surfaces (TwinsAlike). Drawn over its lead it changes no pixel, and any
    // plane that orders the lead orders it alike: it holds no separating planes, partners
    // hold none with it, and the walk lists its lead alone. Copies pasted onto one spot
    // become twins as their planes are made (ComputeSeparatingPlane): without them the
    // planes between overlapping copies grow with the square of the copies.
    [[nodiscard]] bool IsTwin() const { return twinLead != nullptr; }
    [[nodiscard]] bool HasTwins() const { return firstTwin != nullptr; }
    [[nodiscard]] int32_t TwinCount() const;
    // Becomes a twin of `lead` (a lead or a piece of neither kind), dropping its own
    // records first; nothing when `lead` is itself a twin or this piece has twins.
    void JoinTwins(V_Piece* lead);
    // A twin leaves its lead; a lead hands its records and its other twins to its first
    // twin, which becomes the lead (a billboard then turns afresh when next shown). The
    // piece keeps no twin link either way. Nothing for a piece of neither kind.
    void LeaveTwins();
    // In a world going as a whole: a lead's twins, which lie under the same owner and so go
    // too, are let go all at once instead of each taking the lead in turn with every other
    // twin (quadratic in a stack's height); a twin leaves its lead as ever.
    void LeaveTwinsWithWorld();
    // False: TwinsAlike reads both pieces before refusing a piece with a face that is not
    // covered, and an edit tries to twin a leaf none of whose pieces may twin with each
    // partner (tests compare both ways).
    static bool twinFacesFirst;

    // ---- Polygons --------------------------------------------------------------------------
    // A polygon for `face` from the index list; refused (-1) without area. Registered with
    // the surface when one is given. 0 when kept.
    int32_t AddPolygon(const uint16_t* list, int32_t count, int32_t face, V_Surface* faceSurface);
    // One zero-filled block of `bytes` (a sum of V_PiecePolygon::RecordBytes) that the
    // polygons AddPolygon makes next take their records from while it has room: a built
    // object's faces in one allocation instead of one each. Only on a piece without a
    // block; without memory the polygons take blocks of their own as before.
    void ReservePolygonRecords(size_t bytes);
    // Cuts the piece by the object's slicing planes, closing each cut with a cap polygon.
    void ApplySlices();
    // The distance of every model vertex to the plane (the plane's values as numbers).
    void PlaneDistances(const V_Plane& plane, std::vector<double>& out) const;
    void DropDegeneratePolygons();
    // World normals and shading from the object's world transform; index lists reversed
    // when mirroring changed.
    void Transform();
    // kModelBox: model box and centre; otherwise world box, centre and radius.
    void ComputeBounds(int32_t which);
    void ExtendBox(V_Box16& box, int32_t which) const;
    [[nodiscard]] V_PiecePolygon* FindPolygon(int32_t face) const;
    void ComputeShading();
    void ClearMappingCache();
    // 1 inside, 2 on the boundary (within a tolerance growing with the distance to the
    // face's first vertex), 3 outside. The world root's piece holds every point.
    [[nodiscard]] int32_t ClassifyPoint(const V_Point16& p) const;

    [[nodiscard]] int32_t PolygonCount() const { return polygons != nullptr ? polygons->Count() : 0; }
    [[nodiscard]] V_PiecePolygon* Polygon(int32_t i) const { return polygons->Item(i); }

    // ---- The walk's render record ----------------------------------------------------------
    static constexpr uint8_t kSetUpFromRecord = 1;
    static constexpr uint8_t kRecordRefused = 2;
    // The last set-up from the record left the object's projected records (screenCache)
    // unwritten: only the drawn-polygon hook and the face renderers read them, and the
    // drawing writes them first when it calls on either.
    static constexpr uint8_t kScreenRecordsLeft = 4;
    // The last set-up was made from the record (kSetUpFromRecord), and every face it shows
    // from outside is plain, textures counted, as the drawing would find it: those faces are
    // drawn from the record and `framePoints` alone.
    static constexpr uint8_t kDrawsPlainOutside = 8;
    // Something a render record copies changed: the record (if any) is stale.
    void NoteRenderChange()
    {
        if (renderRecord != nullptr)
            renderRecord->stale = 1;
        renderState = static_cast<uint8_t>(renderState & ~kRecordRefused);
        if (gTwinLeads != 0)
            NoteTwinLooksChanged();
    }
    // The piece's render record, made again when stale or missing; null when the piece
    // cannot have one (too many faces or surfaces, a face that is not plain), which is
    // remembered until the next change, or when it would need a block and `mayAllocate` is
    // false (a frame takes no memory: the walk's lists make the records when the world
    // changes), or without memory.
    [[nodiscard]] const V_PieceRenderRecord* MakeRenderRecord(bool mayAllocate);

    // Fields in the design's order, but for those a walk frame reads for every piece it
    // reaches, which come first on two cache lines of their own (the piece is aligned to
    // them): the first holds what deciding a piece's visibility and drawing its faces read,
    // the second its screen bounds, place in a depth-sorted list and where its polygons'
    // records lie. A frame reaches far more pieces than stay cached between two reads of
    // the same piece.
    V_Object3D* object = nullptr;
    V_TypedArray<V_PiecePolygon*>* polygons = nullptr;
    V_Point16 worldCentre{};
    int16_t radius = 0;
    uint8_t visible = 0;
    int8_t planeFlags = 0;
    // Per frame, from the walk view's face set-up: 1 when no face's surface carries
    // features or related content.
    uint8_t featureFree = 0;
    // Per frame: kSetUpFromRecord when the piece's last face set-up was made from its render
    // record, so its polygons' per-frame fields were not written (the drawing reads the
    // record, or sets the polygons up first), with kScreenRecordsLeft; kRecordRefused while
    // the piece cannot have a record (until the next change NoteRenderChange hears of).
    uint8_t renderState = 0;
    // Per frame, from the walk view's face set-up: bit i (of the first kShownFaceBits
    // polygons) set when polygon i survived clipping and shows its inside (outside) to the
    // eye.
    uint32_t insideShown = 0;
    uint32_t outsideShown = 0;
    int32_t busyCount = 0;
    // Per frame, with kDrawsPlainOutside: the object's screen points as the set-up projected
    // them, which the drawing of the outer faces reads.
    const Point2* framePoints = nullptr;
    uint16_t orderIndex = 0;
    uint16_t lastMovedPosition = 0;
    int16_t centreDepth = 0;
    uint16_t sortStamp = 0;
    int32_t screenMin[4] = {0, 0, 0, 0};
    int32_t screenMax[4] = {0, 0, 0, 0};
    V_TypedArray<V_SeparatingPlane>* separatingPlanes = nullptr;
    // Made by the walk view (MakeRenderRecord), freed with the piece; null until then.
    V_PieceRenderRecord* renderRecord = nullptr;
    int32_t drawnCount = 0;
    // ReservePolygonRecords' block: polygons' records from its start up to `polygonBlockUsed`
    // bytes (some perhaps destroyed already); freed with the piece, after its polygons.
    // `polygonRecordBytes` is the size of every record placed in it when they are all of
    // one size, else 0: where each record's frame lines lie, which a frame asks for while
    // it reaches the pieces before.
    uint32_t polygonRecordBytes = 0;
    uint8_t* polygonBlock = nullptr;
    int32_t documentFlag = 0;  // 1 on the root piece of an open design document: sky shown
    // A lead's place among all leads (SettleTwins reads it; the twin links are below).
    int32_t leadSlot = -1;
    // The neighbours and their depth order, which only a piece with neighbours reads in a
    // frame.
    V_TypedArray<V_Piece*>* neighbours = nullptr;
    V_DepthSortedPieces* depthSorted = nullptr;
    V_Box16 modelBox{};
    V_Box16 worldBox{};
    V_Point16 modelCentre{};
    uint8_t mirrored = 0;
    // 1: every vertex of the object is named by some polygon of this piece, so its boxes
    // are those of all the vertices. Set by the builder of a single-piece shape whose faces
    // were all kept; cutting and dropping polygons clear it.
    uint8_t namesEveryVertex = 0;
    uint16_t enteredStamp = 0;
    size_t polygonBlockBytes = 0;
    size_t polygonBlockUsed = 0;
    // A new number, from one count for all pieces, each time the world geometry or the
    // polygons change (never 0 after the first change); KeptFacePlanes' lists hold while
    // it stays. Made on the first KeptFacePlanes, freed with the piece.
    uint64_t geometryStamp = 0;
    V_KeptFacePlanes* keptFacePlanes = nullptr;
    // The first piece of the class of pieces this one was found lying alike (PiecesLieAlike)
    // and that piece's geometry stamp then; dropped when this piece's geometry changes. On
    // the line the comparison reads the stamp from: a paste meets hundreds of copies, each
    // read cold, and a note in a block of its own was a second miss for each.
    const V_Piece* alikeAs = nullptr;
    uint64_t alikeAsStamp = 0;
    // The geometry stamp of the last change to the polygons or their index lists (0 before
    // any): which vertices the polygons name holds while it stays.
    uint64_t polygonStamp = 0;
    // Twin links (IsTwin, HasTwins): a twin's lead and its place in the lead's list of
    // twins; a lead's first twin (and leadSlot, above).
    V_Piece* twinLead = nullptr;
    V_Piece* firstTwin = nullptr;
    V_Piece* nextTwin = nullptr;
    V_Piece* prevTwin = nullptr;

protected:
    ~V_Piece() override = default;

private:
    static constexpr uint8_t kPlanesStale = 0;
    static constexpr uint8_t kPlanesShared = 1;
    static constexpr uint8_t kPlanesDiffer = 2;
    // SharedPlanes' answer, and whether it is current (kPlanesStale after a change).
    V_SharedPlanes sharedPlanes{};
    uint8_t sharedPlanesState = kPlanesStale;
    void NoteGeometryChange();
    // NoteGeometryChange, and the polygons or their index lists changed too.
    void NotePolygonChange();
    // KeptFacePlanes when the kept lists are missing or out of date.
    [[nodiscard]] bool GatherKeptFacePlanes(V_FacePlaneSet& out);
};

// How many times a piece's world bounds were computed (ComputeBounds with kWorldBox)
// outside a V_TurnScope: a record of which pieces can meet holds while it stays.
[[nodiscard]] uint64_t WorldBoundsChanges();
// Open while a billboard turns about its vertical axis: its bounds stay within the reach
// its partners were found for, so they count as no change.
class V_TurnScope {
public:
    V_TurnScope();
    ~V_TurnScope();
    V_TurnScope(const V_TurnScope&) = delete;
    V_TurnScope& operator=(const V_TurnScope&) = delete;
};

// True inside a V_TurnScope.
[[nodiscard]] bool InTurnScope();

// Whether `b` may be `a`'s twin (or `a` b's): distinct objects under one owner with
// bit-identical world geometry and polygons (a turning billboard: model geometry and
// placement but for its turn, which follows the eye alike for both), and faces drawn
// alike: colours, colour words, shading, textures and their coordinates, surfaces
// carrying nothing, the same layer showing. Pieces holding neighbours (a bed holding its
// plants) hold alike ones, leaf for leaf: the walk draws a piece's neighbours with it.
[[nodiscard]] bool TwinsAlike(const V_Piece& a, const V_Piece& b);
// When `a` (the piece whose planes are being made) is no twin and has none, and `b` is
// no twin and alike: `a` joins `b`'s twins, and true. The pair-level test every plane
// maker runs before making a plane, outside a turn.
bool TwinUp(V_Piece* a, V_Piece* b);
// TwinUp for each piece of `leaf` (being linked) with the first piece of `other` it is
// alike: run over a link's partners before its planes are made, a copy pasted onto a stack
// makes no plane it would drop again on meeting its lead.
void TwinUpWith(V_Object3D* leaf, V_Object3D* other);
// Compares every lead's twins again when anything may have changed since the last call
// (NoteTwinLooksChanged, a surface's carrying change): a twin that no longer matches
// leaves and gets planes of its own, a lead that matches none of its twins hands them on.
// Cheap when nothing changed; a walk frame calls it first. Nothing while a plane batch is
// open.
void SettleTwins();
// How many times a face was shaded so far (a polygon's ComputeShading, each side once).
[[nodiscard]] int64_t FacesShaded();
// Counts changes of twin links: lists of what to draw hold while it stays (it is part of
// V_Object3D::WorldChanges).
[[nodiscard]] uint64_t TwinChanges();
// Whether the piece may be a twin or have one: every face covered (a face drawn with a
// pattern or as an outline lets what lies behind it show, and TwinsAlike refuses it).
[[nodiscard]] bool MayTwin(const V_Piece& piece);
// MayTwin's test of the first face alone, for a look before each pair: false says no twin.
[[nodiscard]] bool FirstFaceCovered(const V_Piece& piece);
// How many pairs under one owner TwinsAlike compared face by face since the program
// started (tests: a card pasted onto its copies compares none).
[[nodiscard]] int64_t TwinComparisons();

// Separating plane between sibling pieces A and B (both get a record) unless their
// boxes are apart on all three axes or their bounding spheres do not meet. Twins get no
// record (TwinUp makes them so first, outside a turn).
void ComputeSeparatingPlane(V_Piece* a, V_Piece* b);
// Whether the pieces' bounding spheres overlap, the first test of ComputeSeparatingPlane.
[[nodiscard]] bool SpheresMeet(const V_Piece& a, const V_Piece& b);
// Whether ComputeSeparatingPlane would record a plane for A and B, neither a twin nor
// becoming one: nothing is recorded or changed.
[[nodiscard]] bool SeparatingPlaneMade(const V_Piece& a, const V_Piece& b);
// Whether two pieces lie alike: the same box, centre and radius, and polygons naming the
// same vertex indexes with the same world normals. Their objects' vertices are compared
// apart (SameVertices): a stack of pasted copies holds such pieces, one a copy.
[[nodiscard]] bool SamePiece(const V_Piece& a, const V_Piece& b);
// Whether two vertex lists hold the same vertices, bit for bit (missing or empty lists alike).
[[nodiscard]] bool SameVertices(const V_TypedArray<V_Vector3>* a, const V_TypedArray<V_Vector3>* b);
// SamePiece, and their objects' vertices the same: answered from a note while neither piece
// changed since they were last found so (pasted copies are met again at every paste).
[[nodiscard]] bool PiecesLieAlike(const V_Piece& a, const V_Piece& b);
// What ComputeSeparatingPlane found for one piece A against the last few partners it met
// (held by the caller for one pass over A's partners, while no piece changes): a partner
// lying exactly as one of those, vertex for vertex and face for face, is given the same
// plane (or none) without the faces being searched again. A piece pasted onto a stack of
// copies that are no twins of each other (copies nested each in the one before) meets a
// copy of each neighbour for every paste.
class V_PlaneMemo {
public:
    // How many pairs were answered from the memo since the program started (tests).
    [[nodiscard]] static int64_t Reused();
    // False: every pair's faces are searched (tests compare both).
    static bool enabled;

private:
    friend void ComputeSeparatingPlane(V_Piece* a, V_Piece* b, V_PlaneMemo& memo);
    struct Answer {
        const V_Piece* b = nullptr;
        bool record = false;
        V_Point16 point{};
        V_Direction16 normal{};
    };
    // A pasted plant's card meets the copies of some dozen neighbours, in address order:
    // with fewer kept, the neighbours push each other out before their next copy comes.
    static constexpr int32_t kKept = 16;
    const V_Piece* a_ = nullptr;
    Answer kept_[kKept];
    int32_t count_ = 0;
    int32_t next_ = 0;
};
// ComputeSeparatingPlane, answered from `memo` when B lies exactly as a partner it holds
// for the same A: the same records.
void ComputeSeparatingPlane(V_Piece* a, V_Piece* b, V_PlaneMemo& memo);
// A face plane of X that has all of Y on its outer side (the one with the largest summed
// distance, the earliest on a tie): true with its first vertex and world normal.
[[nodiscard]] bool FindFacePlane(const V_Piece& x, const V_Piece& y, V_Point16& point, V_Direction16& normal);

// ---- A piece's face planes gathered once, for pieces that meet many others (a plane
// batch). Whole units; valid while the piece's world geometry and polygons stay. --------

// A face's first world vertex, rounded, and its world normal, for each polygon with a
// first index inside the world vertices, in polygon order.
struct V_FaceStart {
    V_Point16 point{};
    V_Direction16 normal{};
};
// A world vertex the piece's polygons name, rounded, and how many polygon entries name it.
struct V_NamedVertex {
    int16_t x = 0;
    int16_t y = 0;
    int16_t z = 0;
    int32_t uses = 0;
};
struct V_FacePlaneSet {
    std::span<const V_FaceStart> faces;
    std::span<const V_NamedVertex> vertices;
    V_Point16 centre{};  // the piece's world centre
};
// Appends the piece's faces and named vertices; `uses` is scratch.
void GatherFacePlanes(const V_Piece& piece, std::vector<V_FaceStart>& faces, std::vector<V_NamedVertex>& vertices,
                      std::vector<int32_t>& uses);
// What KeptFacePlanes keeps, gathered when `stamp` was the piece's geometry stamp, over
// the polygons of `polygonStamp` and a world of `worldCount` vertices.
struct V_KeptFacePlanes {
    std::vector<V_FaceStart> faces;
    std::vector<V_NamedVertex> vertices;
    uint64_t stamp = 0;
    uint64_t polygonStamp = 0;
    int32_t worldCount = 0;
};

// A turning billboard asks for each partner's planes once per partner and turn, and
// nearly every time they stand: answered in line, before anything else is looked at.
bool V_Piece::KeptFacePlanes(V_FacePlaneSet& out)
{
    if (const V_KeptFacePlanes* kept = keptFacePlanes;
        kept != nullptr && kept->stamp == geometryStamp && kept->stamp != 0) {
        out = V_FacePlaneSet{kept->faces, kept->vertices, worldCentre};
        return true;
    }
    return GatherKeptFacePlanes(out);
}
// FindFacePlane and ComputeSeparatingPlane over gathered sets: the same answers.
[[nodiscard]] bool FindFacePlane(const V_FacePlaneSet& x, const V_FacePlaneSet& y, V_Point16& point,
                                 V_Direction16& normal);
void ComputeSeparatingPlane(V_Piece* a, V_Piece* b, const V_FacePlaneSet& fa, const V_FacePlaneSet& fb);
// ComputeSeparatingPlane over the pieces' KeptFacePlanes, taken only when the pieces meet
// (without memory for them, over the pieces themselves): the same answers.
void ComputeSeparatingPlaneKept(V_Piece* a, V_Piece* b);
