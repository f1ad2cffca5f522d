// V_Object3D: the one class of every thing in a scene: the world root, groups, shapes
// swept from a 2-D outline, meshes and the empty placeholder. Objects form a tree under
// the world root; each carries its name and data, lights, units, colours, textures, a
// local and a world transform, built geometry and one surface per face.
//
// Ownership: an object owns its children, light list, units record, name and data,
// outline, mesh arrays, slicing planes, surfaces, transforms, vertex arrays, pieces,
// the renderer's scratch arrays and its plant link. It does not own textures.
//
// Derived data (vertices, pieces, boxes, surface frames, texture coordinates) changes
// only through Rebuild (the definition changed) and Update (the placement changed).
// Geometry, pieces and the surfaces per face are built in object3d_geometry.cpp; what an
// object does with its surfaces is in object3d_faces.cpp, its chunks in object3d_io.cpp.
//
// Life: made zero-filled by a V_Scene (CreateRoot), Init(scene), then a Make... call or
// its chunks; Destroy ends it and its subtree, takes it out of its parent's list and
// out of the plant list.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/colour.h"
#include "framework/fixed.h"
#include "framework/v_array.h"
#include "framework/v_object.h"
#include "scene/vector3.h"

struct V_ReadEndShare;

class CPlantLink;
class V_LightList;
class V_Piece;
class V_PiecePolygon;
class V_Plane;
class V_PlaneMemo;
class V_Scene;
class V_Stream;
class V_Surface;
class V_Texture;
class V_Transform;
class V_UnitScale;

// Kind words. Frozen: stored in the object chunks.
inline constexpr uint16_t kObjectEmpty = 0xFF01;
inline constexpr uint16_t kObjectWorldRoot = 0xFF02;
inline constexpr uint16_t kObjectShape = 0x100;
inline constexpr uint16_t kObjectGroup = 0x200;
inline constexpr uint16_t kObjectMesh = 0x300;

// Class codes of billboards. Frozen.
inline constexpr int32_t kClassBillboardChild = 10;  // drawn only while billboards are off
inline constexpr int32_t kClassBillboardSlab = 20;   // drawn only while billboards are on

// Shape kinds.
inline constexpr uint8_t kShapePrism = 1;
inline constexpr uint8_t kShapeCone = 2;
inline constexpr uint8_t kShapeDoubleCone = 3;
inline constexpr uint8_t kShapeDome = 4;
inline constexpr uint8_t kShapeEllipsoid = 5;

// Outline styles.
inline constexpr uint16_t kOutlineFree = 1;
inline constexpr uint16_t kOutlineAxisAligned = 2;
inline constexpr uint16_t kOutlineCircular = 3;

// Colour words at or above this are special codes; kColorWordNone: none chosen.
inline constexpr uint16_t kColorWordSpecial = 0xF000;
inline constexpr uint16_t kColorWordNone = 0xFFFF;

// Side indexes, named as the walk view and the surface editor show them: side 0 is lit
// with the negated normal and is the editor's view kind 7, side 2 its kind 8. (Older
// fields and comments still call slot 0 "outside"; the values are what count.)
inline constexpr int32_t kSideInside = 0;
inline constexpr int32_t kSideBoth = 1;
inline constexpr int32_t kSideOutside = 2;

class alignas(64) V_Object3D : public V_Object {
public:
    V_Object3D() = default;

    // ---- Virtual operations, in slot order ---------------------------------------------
    // The object's chunks; written and read by the object-chunk step (0 until then).
    [[nodiscard]] int32_t Serialize(V_Stream& stream) override;
    // Empty object of `scene`: kind 0xFF01, colours black, both transforms identity,
    // the outline, vertex and scratch arrays made, everything else clear.
    virtual void Init(V_Scene* newScene);
    // Destroys the children, releases everything owned, leaves the parent's child list
    // and the plant list, and frees the object.
    void Destroy() override;
    // Rebuilds geometry, pieces and links from the definition.
    virtual void Rebuild();
    // Brings world transform, world vertices and boxes up to date after a transform
    // change, then the children's.
    virtual void Update();
    // A zero-filled plane / surface of this object's kind (garden objects make theirs).
    [[nodiscard]] virtual V_Plane* NewPlane();
    [[nodiscard]] virtual V_Surface* NewSurface();
    // A chunk the reader does not know; the base does nothing (0).
    [[nodiscard]] virtual int32_t ReadChunk(V_Stream& stream, uint32_t tag);
    // Extra chunks before and after the standard ones; the base writes none (0).
    [[nodiscard]] virtual int32_t WriteChunks(V_Stream& stream);
    [[nodiscard]] virtual int32_t WriteTrailingChunks(V_Stream& stream);

    // ---- Object chunks (object3d_io.cpp) -------------------------------------------------
    // Three bodies: the world root's (SerializeWorld, inside the document's 'ROOT'), a
    // group's (SerializeGroup, in 'PGRP') and every other object's (Serialize, in
    // 'PRSM'). Each holds the object's attribute chunks and then its children, one chunk
    // each; a 'CONN' link list after the last child restores face relations between
    // them. Attribute chunks come once each and before the first child; repeats, late
    // ones and unknown tags go to ReadChunk. Billboard slabs are never written (their
    // group's 'BLBD' makes a new one when read). Counts are checked against the chunk's
    // bytes before anything is sized; children nest at most kMaxChildDepth deep.
    // Results: 0, kLoadCancelled (-2, the progress window's button), kSceneBadBody,
    // kSceneTooDeep, a stream or chunk error; the first one ends the body.
    //   'NAME' bytes; 'DATA' bytes; 'UNIT' V_UnitScale; 'LGHT' V_LightList;
    //   'COLR' two typed fields 111: outside colour + 0, inside colour + colour word;
    //   'POLY' 16 style, 8 axis, 8 shape kind, 16 segments, 101 end 1 height, 101 end 2
    //          height, 106 end 1 offset, 106 end 2 offset, 16 count n, n x 106 points;
    //   'MESH' 16 count v, v x 107, 16 count p, p x (16 count k, k x 16 indexes);
    //   'SLIC' 16 count, then each plane's body; 'PLTX' the object's textures;
    //   'SURF' 16 face index, the surface's body (one per face with content);
    //   'POSN' the world transform; 'PLNT' the plant link; 'BLBD' 'TXID' + 4-byte id;
    //   'CONN' 16 count, then (object A, face A, object B, face B) signed 16 each, -1
    //          naming the object holding the list.
    [[nodiscard]] int32_t SerializeGroup(V_Stream& stream);
    [[nodiscard]] int32_t SerializeWorld(V_Stream& stream);
    // The children (slabs skipped) and, when any written child has links of kind 0 or
    // 1, the 'CONN' chunk.
    [[nodiscard]] int32_t WriteChildren(V_Stream& stream);
    // The 'CONN' body; `skipped` lists the written indexes of children not adopted.
    [[nodiscard]] int32_t SerializeConnections(V_Stream& stream, const V_TypedArray<int16_t>* skipped,
                                               int32_t firstChild);
    // The reader's order rules (see above); updates the seen mask.
    [[nodiscard]] bool AcceptChunk(uint32_t tag, uint16_t& seenMask);
    [[nodiscard]] int32_t SerializeColors(V_Stream& stream);
    [[nodiscard]] int32_t SerializeOutline(V_Stream& stream);
    [[nodiscard]] int32_t SerializeMesh(V_Stream& stream);
    [[nodiscard]] int32_t SerializeSlicePlanes(V_Stream& stream);
    [[nodiscard]] int32_t WriteSurfaces(V_Stream& stream);
    [[nodiscard]] int32_t ReadSurface(V_Stream& stream);
    [[nodiscard]] int32_t SerializePosition(V_Stream& stream);
    [[nodiscard]] int32_t SerializeBillboard(V_Stream& stream);
    [[nodiscard]] int32_t ReadName(V_Stream& stream);
    [[nodiscard]] int32_t ReadData(V_Stream& stream);
    [[nodiscard]] int32_t ReadUnits(V_Stream& stream);
    [[nodiscard]] int32_t ReadLights(V_Stream& stream);
    [[nodiscard]] int32_t ReadPlantLink(V_Stream& stream);

    // Makes the walk view's scratch lists (faceCache, screenCache) when they are missing.
    // A list that cannot be made stays null; the renderer skips or draws without it.
    void MakeRenderCaches();
    // The same lists and every polygon's clipped index list made together in one block, with
    // room for `viewVertices` view and screen vertices and for each polygon's corners and
    // `clipExtra` more, each rounded up to its grow step as a list's own growth would: a
    // drawn object then holds one block for them instead of two a list, which freeing a
    // large garden pays for block by block. Only for an object holding none of them yet,
    // nor such a block; otherwise, or without memory, false and nothing changes. A list
    // that outgrows its room moves to a block of its own; the block goes with the object,
    // after its pieces, whatever lists were dropped or made again meanwhile.
    bool MakeRenderListsTogether(int32_t viewVertices, int32_t clipExtra);
    // Whether MakeRenderListsTogether puts each vertex list's record just before its
    // elements, on the line of the first (true), or all the records first; for benchmarks
    // comparing the two.
    static bool packsRenderLists;
    // Counts the objects that joined or left a world or were rebuilt (each links or
    // unlinks pieces with their owner): a view that sized its lists for a world sizes them
    // again when it changed.
    [[nodiscard]] static uint64_t WorldChanges();
    // How many times TurnAboutVertical searched a billboard's partners (tests see them kept).
    [[nodiscard]] static int64_t TurnPartnerSearches();
    // How many turns TurnAboutVertical made: a billboard already facing the asked way is
    // not turned again (tests see a turn of the eye in place turn none).
    [[nodiscard]] static int64_t TurnsMade();
    // How many times the spheres of an owner's leaves were gathered for those searches:
    // once per owner while the world and its bounds stand, whatever its billboards number.
    [[nodiscard]] static int64_t TurnWorldBuilds();
    // How many pairs of a card's piece and a partner's a turn, or an owed plane's making,
    // made the separating plane of (or found their spheres apart): tests and benchmarks
    // see a frame make only the pairs it draws together.
    [[nodiscard]] static int64_t TurnPairsMade();
    // Whether a turning card leaves its planes owed (true) or makes them with every partner
    // as it turns; for tests and benchmarks comparing the two.
    static bool owesTurnPlanes;
    // Asked by MakeOwedTurnPlanes for each piece of the card and each partner piece:
    // whether the depth order being made needs their plane now.
    using PairNeeded = bool (*)(const V_Piece* mine, const V_Piece* theirs, const void* context);
    // Makes again the planes this card owes with the partner pieces `needed` asks for,
    // unless made since its last turn; nothing for a card that owes none.
    void MakeOwedTurnPlanes(PairNeeded needed, const void* context);
    // Whether any card owes planes.
    [[nodiscard]] static bool AnyPlanesOwed();
    // Makes every plane any card owes, the cards in the order they last turned: the
    // records are then those of turns made with every partner. Before an edit, which reads
    // and remakes records as if every card's were current.
    static void MakeAllOwedTurnPlanes();

    // ---- Kinds ---------------------------------------------------------------------------
    void MakeWorldRoot();
    void MakeGroup();
    // A shape of `count` outline points; outline style free, one segment, colours black,
    // colour word none, no end offsets.
    void MakeShape(uint8_t newAxis, uint8_t newShapeKind, const V_Point2* points, int32_t count,
                   Fixed newEnd1Height, Fixed newEnd2Height);
    // The world root and empty objects (high byte 0xFF) refuse most operations.
    [[nodiscard]] bool IsRootOrEmpty() const { return (kind & 0xFF00) == 0xFF00; }
    [[nodiscard]] bool IsEmpty() const { return kind == kObjectEmpty; }

    // ---- Tree ----------------------------------------------------------------------------
    // Adopts a child that has no parent, keeping its world place: units converted to
    // this object's, its own units record dropped, local transform made relative to this
    // object's world transform, face relations refreshed, colours propagated, a group's
    // box recomputed. Refused for empty objects on either side.
    void AddChild(V_Object3D* child);
    // Releases a child of this object, keeping its world place: relations to siblings
    // and parent dropped, local transform composed with this world transform, a copy of
    // the units in force given to it, colours propagated, a group's box recomputed.
    void RemoveChild(V_Object3D* child);
    // The same for every object of the array; the box is recomputed once. RemoveChildren
    // keeps sibling relations between objects of the array.
    void AddChildren(const V_TypedArray<V_Object3D*>& objects);
    void RemoveChildren(const V_TypedArray<V_Object3D*>& objects);
    // RemoveChildren here, then `to`->AddChildren: what settling does as a container takes
    // in what lies within it. When `to` is lit by the lists lighting this object and
    // nothing moved carries lights of its own, every face would be shaded as it was, so
    // none is shaded: on the way between, the twin test takes each moved face as a
    // released one is shaded (unlit, shadeHeld), as the adoption's twin test always has.
    void MoveChildren(const V_TypedArray<V_Object3D*>& objects, V_Object3D& to);
    // Off, MoveChildren shades each object as it leaves and again as it arrives.
    static bool moveKeepsShading;
    void DestroyChildren();
    // Destroys this object as the root of a world going as a whole (V_Scene::Destroy).
    // Every partner of a world's object (the faces it relates to, the pieces it has planes
    // and neighbour links with) lies in the same world, so each object of it drops its own
    // relation, plane and neighbour lists without taking its entries out of theirs: a
    // ground under a thousand beds is not searched and shifted as each bed goes. Objects
    // destroyed otherwise (one deleted, a clip, an undo's removed set) leave their
    // partners' lists as ever.
    void DestroyWorld();
    // True inside DestroyWorld, for the root and every object below it.
    [[nodiscard]] bool WorldEnding() const { return worldEnding; }
    // Told of each child joining (`joined` true) or leaving a parent's list while set: the
    // partner index sets it for the edit scopes that keep an index of a parent's children
    // (a hook, since that index is built on the pieces, which are built on objects).
    using ChildWatch = void (*)(V_Object3D* parent, V_Object3D* child, bool joined);
    static ChildWatch childWatch;
    // Inline: a frame's walk over the tree asks these for every turning billboard.
    [[nodiscard]] int32_t ChildCount() const { return children != nullptr ? children->Count() : 0; }
    // Null when `index` is out of range.
    [[nodiscard]] V_Object3D* Child(int32_t index) const
    {
        if (children == nullptr || static_cast<uint32_t>(index) >= static_cast<uint32_t>(children->Count()))
            return nullptr;
        return children->Item(index);
    }
    // Nearest ancestor that is not a group, or null.
    [[nodiscard]] V_Object3D* FindOwner() const;
    // The outermost group of an unbroken chain of groups above; this object when its
    // parent is not a group.
    [[nodiscard]] V_Object3D* FindTopGroup();
    // Ancestors above the object (0 for the top of a tree).
    [[nodiscard]] int32_t Depth() const;
    // Levels of descendants below the object (0 without children).
    [[nodiscard]] int32_t LevelsBelow() const;
    // Whether the object, with everything beneath it, may become a child of `newParent`
    // and still lie within the kMaxChildDepth levels the reader takes.
    [[nodiscard]] bool FitsUnder(const V_Object3D& newParent) const;
    // Objects in the subtree, this one included; groups and the world root count only
    // when countContainers is non-zero.
    [[nodiscard]] int32_t CountObjects(int32_t countContainers) const;
    // Sets notRendered here and, for a group, on every descendant.
    void SetRenderHidden(uint16_t flag);
    // Counts SetRenderHidden's writes: a view that knows what its objects' flags hold
    // (the walk's cards) asks again after any of them.
    [[nodiscard]] static uint64_t RenderHiddenChanges();
    // Groups only: the children become billboard children (class 10) and a white slab
    // (class 20, garden lock byte 2, 3 units deep) spanning the group's box joins the
    // group, showing the billboard texture on the inside of its face 4 (box_factory.cpp).
    void AddBillboard();

    // ---- Attributes ----------------------------------------------------------------------
    void SetName(const uint8_t* bytes, int32_t length);
    void SetData(const uint8_t* bytes, int32_t length);
    [[nodiscard]] V_TypedArray<uint8_t>* GetName() const { return name; }
    [[nodiscard]] V_TypedArray<uint8_t>* GetData() const { return data; }
    // Side 0 outside, 2 inside, 1 both; a real colour word (below 0xF000) sets both. The
    // word is stored in every case, then colours propagate. Refused for empty objects.
    void SetColor(const RGB48& color, uint16_t newColorWord, int32_t side);
    // The outside (inside 0) or inside colour; black for the world root and empty objects.
    void GetColor(RGB48& out, int32_t inside) const;
    // 0 for the world root and empty objects.
    [[nodiscard]] uint16_t GetColorWord() const;
    // Surfaces' colour state and pieces' shading brought up to date, here and below.
    void PropagateColors();

    // ---- Lights and units ----------------------------------------------------------------
    // Deletes the old list with its lights and keeps `list` (may be null), then shades
    // again every face the change relights, features included (none while a reader runs).
    void SetLights(V_LightList* list);
    // The nearest list up the chain, or a new empty one kept here (null without memory).
    [[nodiscard]] V_LightList* GetOrCreateLights();
    [[nodiscard]] V_LightList* FindLights() const;
    // The list lighting the insides of the object's faces: its parent's, or its own at the
    // root.
    [[nodiscard]] V_LightList* FindInsideLights() const
    {
        return parent != nullptr ? parent->FindLights() : FindLights();
    }
    [[nodiscard]] V_UnitScale* FindUnits() const;
    void ClearUnits();
    // Rescales the geometry by (units found up the chain) / (new units) unless that
    // ratio lies within 0.9999 to 1.0001 or its 16.16 factor would not fit (outside
    // 1/65536 to 32767); then keeps a copy of `newUnits` here. When the geometry was
    // scaled, or the unit size its textures were fitted with (`fittedMetres`; 0: the one
    // found up the chain now) is not the new one, the textures of the object and everything
    // under it are fitted again.
    void ConvertUnits(const V_UnitScale& newUnits, double fittedMetres = 0);
    // Scales the definition (outline, heights, end offsets, mesh vertices, slicing plane
    // offsets, features) and the local position, not the scale factors; rebuilds; then
    // the same for every child.
    void ScaleGeometry(Fixed factor);

    // ---- Faces and their relations (kinds: 0 siblings, 1 parent, 2 children) -----------
    void LinkFaces(int32_t face, V_Object3D* other, int32_t otherFace);
    // face -1: every face with a surface; kind < 0: every list; other null: any partner.
    void UnlinkFaces(int32_t face, V_Object3D* other, int32_t otherFace, int32_t kind);
    void UnlinkFacesOutside(int32_t face, const V_TypedArray<V_Object3D*>* objects, int32_t kind);
    [[nodiscard]] bool HasFaceRelations(V_Object3D* other, int32_t kind) const;
    // The anchors and hosts of this object's faces and of every face reached from them
    // through child relations, each object once (an object reached on many paths, as
    // stacked pastes are, would otherwise be refreshed once per path).
    void RefreshFaceRelations();
    // The same within refresh pass `pass` (NextFaceRefreshPass): objects already marked
    // with it are skipped.
    void RefreshFaceRelations(uint32_t pass);

    // ---- Geometry, faces and pieces ---------------------------------------------------------
    // Faces are numbered: the high end's cap (when the shape has one), the side faces step
    // by step (each step point by point), the low end's cap, then one cap per slicing
    // plane. The numbering is stored with surfaces, links and features: do not change it.
    // Own faces plus slicing-plane caps; -1 for an empty object.
    [[nodiscard]] int32_t FaceCount() const;
    // 0 for the world root and groups; side faces plus end caps of a shape; a mesh's
    // polygon count; -1 otherwise.
    [[nodiscard]] int32_t OwnFaceCount() const;
    // Slicing planes (0 without a list); -1 for an empty object.
    [[nodiscard]] int32_t SlicePlaneCount() const;
    // Shapes only (-1 otherwise): 2, 1 or 0 caps; side faces per outline point (1 for
    // kinds 1 to 3 whatever is stored; the segment count for domes, twice it for
    // ellipsoids; 0 when that count lies outside 1 to 256); and all side faces.
    [[nodiscard]] int32_t EndCapCount() const;
    [[nodiscard]] int32_t SideFacesPerPoint() const;
    [[nodiscard]] int32_t SideFaceCount() const;
    // end > 0: the high end's cap face; end <= 0: the low end's; -1 when that end has none.
    [[nodiscard]] int32_t EndCapFaceIndex(int32_t end) const;
    // The side face of outline point `point` (on the edge from point - 1) in step `step`.
    [[nodiscard]] int32_t SideFaceIndex(int32_t point, int32_t step) const;
    // The cap face of slicing plane i; -1 for the world root and empty objects.
    [[nodiscard]] int32_t SliceCapFaceIndex(int32_t i) const;
    // A face's normal in object space (16.16, not normalised): caps (0, 0, +-1.0) in shape
    // space, plain prism sides their outline edge's normal, slice caps the plane's normal
    // negated; (0, 0, 0) otherwise (the polygon's own vertices decide).
    void GetFaceNormal(V_Vector3& out, int32_t face) const;
    // The face's surface, made on first use; null for the world root, empty objects and
    // faces outside 0 to FaceCount - 1.
    [[nodiscard]] V_Surface* GetSurface(int32_t face);
    // The face's surface or null; never makes one.
    [[nodiscard]] V_Surface* FindSurface(int32_t face) const;
    // Makes the surface array, or sets its count to n (surfaces beyond n are freed); new
    // slots are empty. 0 or an array code.
    int32_t EnsureSurfaceSlots(int32_t n);
    [[nodiscard]] V_TypedArray<V_Plane*>* GetOrCreateSlicePlanes();
    [[nodiscard]] V_PiecePolygon* GetPiecePolygon(int32_t face) const;
    // Whether the definition can be built: 1 for the world root and groups; a mesh with
    // polygons of at least three in-range indexes each; a shape with axis 1 to 3, kind 1
    // to 5, more than two outline points, 1 to 256 segments for kinds 4 and 5 and a
    // vertex count that fits 16-bit indexes. Objects answering 0 are dropped when read.
    [[nodiscard]] int32_t HasValidGeometry() const;
    void UpdateWorldGeometry();
    void UpdateFaceMappings();
    // A group's world box: the union of its children's (empty without children).
    void ComputeGroupBounds();
    // modelBox from the pieces' model boxes, then worldBox after transforming them.
    void RecomputePieceBounds();
    // Whether the root's piece carries the sky mark (set by the design document).
    [[nodiscard]] bool HasSkyMark() const;
    // The convex pieces: 0 or 1 (singlePiece) or the list's count.
    [[nodiscard]] int32_t PieceCount() const;
    [[nodiscard]] V_Piece* PieceAt(int32_t i) const;
    void AddPiece(V_Piece* piece);
    void DestroyPieces();
    void ForgetSurfacePolygons();
    // Piece links between `object` (groups searched through) and `owner`'s pieces.
    static void AddPieceNeighbours(V_Object3D* owner, V_Object3D* object);
    static void RemovePieceNeighbours(V_Object3D* owner, V_Object3D* object);
    // Separating planes between `object`'s pieces and those of every other object under
    // `owner` (groups searched through), each pair once.
    static void ComputeSeparatingPlanes(V_Object3D* owner, V_Object3D* object);
    static void SeparatingPlanesBetween(V_Object3D* object, V_Object3D* other);
    static void PlanesBetweenLeaves(V_Object3D* a, V_Object3D* b);
    // The same, over one pass of `a` against its partners: `memos` holds, for each of a's
    // pieces, what its last partners gave (ComputeSeparatingPlane with a V_PlaneMemo),
    // kept by the caller for the pass while no piece changes.
    static void PlanesBetweenLeaves(V_Object3D* a, V_Object3D* b, std::vector<V_PlaneMemo>& memos);
    static void ClearSeparatingPlanesOf(V_Object3D* owner, V_Object3D* object);
    void ClearSeparatingPlanes();
    // Containment: 3 for an empty object, 1 for the world root, else the pieces' answer
    // (1 inside, 2 on the boundary, 3 outside; the first 1 of several, else the last).
    [[nodiscard]] int32_t ClassifyPoint(const V_Point16& p) const;
    // The first piece among the children (groups searched through) holding the point
    // strictly inside, or null; pieces with the point on their boundary are appended to
    // `boundary` (when given).
    [[nodiscard]] V_Piece* FindPieceContaining(const V_Point16& p, V_TypedArray<V_Piece*>* boundary) const;
    // False: every search walks the children instead of the kept boxes of a large
    // object's pieces. Tests compare both.
    static bool indexCellSearch;

    // ---- Moving and reshaping ------------------------------------------------------------
    // Transform changes (ignored for the world root and empty objects); each updates.
    // A centre is a world point.
    void Translate(Fixed dx, Fixed dy, Fixed dz);
    void SetPosition(Fixed x, Fixed y, Fixed z);
    void SetAngles(Fixed ax, Fixed ay, Fixed az);
    // The walk view's billboard turn: SetAngles(0, 0, az) with the same result, except
    // that what lies in model space (face geometry, texture fits) is kept as it is, and
    // the separating planes are made with the partners the billboard can meet at any turn,
    // found once (while no object joins, leaves or moves) instead of among all leaves.
    void TurnAboutVertical(Fixed az);
    // The leaves a turn makes planes with, in the owner's leaf order, found now unless
    // still current; null for an object that does not turn so (no billboard, no owner, a
    // reach that cannot be bounded) or without memory.
    [[nodiscard]] const std::vector<V_Object3D*>* TurnPartnerLeaves();
    // False: turns make their planes with every leaf of the owner. Tests compare both.
    static bool keepTurnPartners;
    void SetScale(Fixed sx, Fixed sy, Fixed sz);
    void RotateAbout(Fixed ax, Fixed ay, Fixed az, Fixed cx, Fixed cy, Fixed cz);
    void ScaleAbout(Fixed sx, Fixed sy, Fixed sz, Fixed cx, Fixed cy, Fixed cz);
    // Shape edits (ignored unless the object is a shape). Each keeps the surface slots on
    // their faces, drops the links of faces whose geometry changed and rebuilds, except
    // AddOutlinePoints and RemoveOutlinePoints (the caller rebuilds).
    void AdjustHeights(Fixed d1, Fixed d2);
    void OffsetEnds(Fixed dx1, Fixed dy1, Fixed dx2, Fixed dy2);
    void FlipEnds();
    void OffsetOutlinePoint(int32_t index, Fixed dx, Fixed dy);
    void OffsetOutlineEdge(int32_t index, Fixed dx, Fixed dy);
    // index 0 to n (n appends).
    void InsertOutlinePoint(int32_t index, const V_Point2& point);
    // Only while more than three points remain.
    void DeleteOutlinePoint(int32_t index);
    void AddOutlinePoints(int32_t count);
    void RemoveOutlinePoints(int32_t count);
    // Kinds 1 to 5; kinds 1 to 3 take one segment, 4 and 5 need 1 to 256 (refused else).
    void SetShapeKind(uint8_t newKind, int32_t newSegments);
    // Domes and ellipsoids only.
    void SetSegments(int32_t newSegments);
    // The object owns the plane from then on (ignored for the world root and empty
    // objects).
    void AddSlicePlane(V_Plane* plane);
    // As AddSlicePlane, at `index` of the list (clamped to 0..count), so that a plane
    // taken out comes back where it was; its cap face takes the matching slot.
    void InsertSlicePlane(V_Plane* plane, int32_t index);
    // Takes the plane out of the list without deleting it; nothing when not listed.
    void RemoveSlicePlane(V_Plane* plane);

    // ---- Queries ---------------------------------------------------------------------------
    [[nodiscard]] bool IsGroup() const { return kind == kObjectGroup; }
    [[nodiscard]] bool IsShape() const { return kind == kObjectShape; }
    [[nodiscard]] bool IsMesh() const { return kind == kObjectMesh; }
    [[nodiscard]] bool IsPlainPrism() const { return IsShape() && shapeKind == kShapePrism; }
    [[nodiscard]] bool IsShapeKind2Or3() const
    {
        return IsShape() && (shapeKind == kShapeCone || shapeKind == kShapeDoubleCone);
    }
    [[nodiscard]] bool IsSweptShape() const
    {
        return IsShape() && (shapeKind == kShapeDome || shapeKind == kShapeEllipsoid);
    }
    [[nodiscard]] bool IsSweptShape2() const { return IsSweptShape(); }
    [[nodiscard]] bool IsRoundShape() const { return IsShape() && outlineStyle == kOutlineCircular; }
    [[nodiscard]] int32_t RingsPerStep() const;
    [[nodiscard]] bool HasEndOffsets() const;
    [[nodiscard]] bool IsScaled() const;
    [[nodiscard]] bool IsRotated() const;
    [[nodiscard]] uint16_t GetOutlineStyle() const { return outlineStyle; }
    void SetOutlineStyle(uint16_t style) { outlineStyle = style; }
    [[nodiscard]] uint8_t GetAxis() const { return axis; }
    // Shape coordinates (a, b along the outline, c along the axis) to object axes, and an
    // object point to outline coordinates; zeros for an axis code other than 1 to 3.
    [[nodiscard]] V_Vector3 ShapeToObjectAxes(Fixed a, Fixed b, Fixed c) const;
    [[nodiscard]] V_Point2 ObjectToShapeAxes(Fixed x, Fixed y, Fixed z) const;
    // World boxes along axis 1 to 3: 1 same object or no overlap, 3 other's interval
    // within this one's, 2 otherwise (and for any other axis).
    [[nodiscard]] int32_t CompareBoxes(const V_Object3D& other, int32_t boxAxis) const;
    // Where a new box is placed: the world root above this object.
    [[nodiscard]] V_Object3D* FindPlacementParent(V_Object3D* newObject, int32_t boxAxis,
                                                  const V_Vector3& point);

    // ---- Textures (object3d_texture.cpp) ---------------------------------------------------
    // Side 0 (kSideInside), 2 (kSideOutside) or 1 both (kSideBoth). The object registers as a user
    // of every texture it holds (the texture loads its image while shown). Ignored for
    // empty objects; setting the texture a side holds already changes nothing.
    void SetTexture(V_Texture* texture, int32_t side);
    // The outside texture when `inside` is 0, else the inside one; null for the world root
    // and empty objects.
    // Inline: the walk asks it for both sides of every face it sets up, each frame.
    [[nodiscard]] V_Texture* GetTexture(int32_t inside) const
    {
        if (IsRootOrEmpty())
            return nullptr;
        return inside == 0 ? outsideTexture : insideTexture;
    }
    // SetTexture, then RecomputeTextureMapping.
    void ApplyTexture(V_Texture* texture, int32_t side);
    // A group's billboard texture; a texture (not null) also goes on side 2 of face 4 of
    // the first child of class kClassBillboardSlab.
    void SetBillboardTexture(V_Texture* texture);
    // Texture coordinates of both sides of every polygon of the single piece.
    void RecomputeTextureMapping();
    // The texture coordinates of this object, its surfaces and their features, then the
    // same for every object under it.
    void RefitTexturesInTree();
    // The 'PLTX' body, both ways: 'TXID' (outside texture's file id, when there is one),
    // 'TXOD' (inside, likewise), then an empty 'TATR'. 0 or a stream error of an id.
    [[nodiscard]] int32_t SerializeTextures(V_Stream& stream);
    // Metres per object unit: the nearest units record up the chain, or 0.0254.
    [[nodiscard]] double UnitSizeMetres() const;

    // ---- Fields in the design's order ------------------------------------------------------
    // But for those a walk frame reads for every piece it reaches, which share the first
    // cache line (the object is aligned to it) with the kind and the scene: a frame reaches
    // far more objects than stay cached between two reads of the same one.
    uint16_t kind = 0;
    uint16_t notRendered = 0;
    int32_t classCode = 0;
    V_Scene* scene = nullptr;
    V_TypedArray<V_Vector3>* worldVertices = nullptr;
    V_Array* faceCache = nullptr;                  // 16-byte records, the renderer's
    V_Array* screenCache = nullptr;                // 14-byte records, the renderer's
    // Whether a face shows a texture is asked of every face a frame draws.
    V_Texture* outsideTexture = nullptr;
    V_Texture* insideTexture = nullptr;
    V_Transform* worldTransform = nullptr;
    V_Object3D* billboardGroup = nullptr;
    V_Object3D* parent = nullptr;
    V_TypedArray<V_Object3D*>* children = nullptr;  // made on first adoption
    V_LightList* lights = nullptr;
    V_UnitScale* units = nullptr;                  // null: inherits up the chain
    V_TypedArray<uint8_t>* name = nullptr;         // bytes, no terminator
    V_TypedArray<uint8_t>* data = nullptr;
    uint16_t outlineStyle = 0;
    uint8_t axis = 0;
    uint8_t shapeKind = 0;
    int16_t segments = 0;
    Fixed end1Height = 0;
    Fixed end2Height = 0;
    V_Point2 end1Offset{};
    V_Point2 end2Offset{};
    V_TypedArray<V_Point2>* outline = nullptr;
    V_TypedArray<V_Vector3>* meshVertices = nullptr;
    V_TypedArray<V_TypedArray<uint16_t>*>* meshPolygons = nullptr;
    V_TypedArray<V_Plane*>* slicePlanes = nullptr;
    RGB48 outsideColor{};
    RGB48 insideColor{};
    uint16_t colorWord = 0;
    V_TypedArray<V_Surface*>* surfaces = nullptr;  // one slot per face, null until needed
    V_Transform* localTransform = nullptr;
    V_Box16 modelBox{};
    V_Box16 worldBox{};
    V_TypedArray<V_Vector3>* modelVertices = nullptr;
    V_TypedArray<V_Piece*>* pieceList = nullptr;
    V_Piece* singlePiece = nullptr;
    V_Texture* billboardTexture = nullptr;
    CPlantLink* plantLink = nullptr;
    // TurnAboutVertical's partners, made on the first turn; 1 while Update runs for a turn.
    struct TurnPartners;
    TurnPartners* turnPartners = nullptr;
    uint8_t turning = 0;
    // 1: the next TurnAboutVertical turns the card even when it faces the asked way (it
    // took its planes over from a twin turned otherwise).
    uint8_t turnOwed = 0;
    // 1: the card turned without making its separating planes again. Its records with a
    // partner are those of an earlier turn until the depth order asks for that pair (it
    // draws both, overlapping on the screen: MakeOwedTurnPlanes) or an edit makes them all
    // (MakeAllOwedTurnPlanes).
    uint8_t planesOwed = 0;
    // 1 while MoveChildren carries the object between parents without shading it: its
    // faces keep the world's shading, and twin tests take them as shaded unlit.
    uint8_t shadeHeld = 0;
    // TurnsMade when the card last turned; 0 for an object that never turned. Of two cards,
    // the plane between them is the one the later turn made, from its own faces first.
    uint64_t lastTurn = 0;
    // The last face refresh pass that reached this object; 0 none.
    uint32_t faceRefreshPass = 0;
    // MakeRenderListsTogether's block, freed by Destroy once nothing in it is in use.
    void* renderLists = nullptr;

private:
    // Set by DestroyWorld on the root and passed to each child as it is destroyed.
    bool worldEnding = false;

protected:
    ~V_Object3D() override = default;

private:
    // Asked for ahead of an object's Destroy, one link of the chain at a time (a large
    // world's objects lie far apart and each first look waits for memory): the record,
    // then the blocks it names, then the element blocks of its lists, then its surfaces
    // and pieces (DestroyChildren asks for the siblings still to go, a step each).
    // Asks for `bytes` from `p` a cache line at a time.
    static void AskForBytes(const void* p, size_t bytes);
    void AskForRecord() const;
    void AskForOwned() const;
    void AskForLists() const;
    void AskForParts() const;
    // RemoveChild's steps; `keepWith` non-null keeps sibling relations to its objects.
    // `shade` false leaves the moved subtree's shading to the caller (MoveChildren).
    void ReleaseChild(V_Object3D* child, const V_TypedArray<V_Object3D*>* keepWith, bool shade = true);
    void AdoptChild(V_Object3D* child, bool shade = true);
    // Piece links with the owner: neighbours and separating planes.
    void UnlinkPiecesFromOwner();
    void LinkPiecesToOwner();
    void ClearPlanesWithOwner();
    void ComputePlanesWithOwner();
    // The planes of a turn with the partners found for turns; false when they could not be
    // had (the caller then makes them with the owner's leaves).
    [[nodiscard]] bool ComputeTurnPlanes();
    // For a turn: leaves the planes owed when the partners can be had and no plane batch is
    // open, placing the card last among those that owe planes; false otherwise.
    [[nodiscard]] bool OweTurnPlanes();
    // Takes the card out of those that owe planes (its planes are being made in full).
    void PlanesMadeInFull();
    // While one stands, an update makes no owed plane: a turning card's children update
    // within the frame.
    struct OwedHold {
        OwedHold();
        ~OwedHold();
        OwedHold(const OwedHold&) = delete;
        OwedHold& operator=(const OwedHold&) = delete;
    };
    void ForgetTurnPartners();
    void ShadePieces();
    // Shades this object's faces, whose insides take the parent's lights, and goes on
    // down while no object brings a light list of its own.
    void ShadeUnderParentLights();
    // Builds model vertices, pieces and faces from the definition.
    void BuildGeometry();
    struct RingLayout {
        int32_t pointsPerRing = 0;
        int32_t bands = 0;
        bool firstClosed = false;
        bool lastClosed = false;
    };
    [[nodiscard]] bool BuildPrismVertices(RingLayout& layout);
    [[nodiscard]] bool BuildSweptVertices(RingLayout& layout);
    [[nodiscard]] bool BuildRing(Fixed scale, Fixed offsetX, Fixed offsetY, Fixed height);
    void BuildShapeFaces(const RingLayout& layout);
    [[nodiscard]] int32_t EffectiveSegments() const;
    [[nodiscard]] int64_t ShapeVertexCount() const;
    // Surface slot edits that keep faces and surfaces together (no-ops without an array).
    void InsertSlots(int32_t at, int32_t n);
    void RemoveSlots(int32_t at, int32_t n);
    void UnlinkFace(int32_t face);
    void PadSlots();
    void RecomputeBoxesUpward();
    // Removes every surface's relations, destroys the surfaces and their array.
    void DestroySurfaces();
    void ScaleSurfaceFeatures(Fixed factor);
    [[nodiscard]] int32_t SurfaceSlotCount() const;
    // Reading one body (object3d_io.cpp).
    struct BodyRead;
    enum class BodyRole { Object, Group, World };
    [[nodiscard]] int32_t ReadBody(V_Stream& stream, BodyRole role);
    [[nodiscard]] int32_t ReadAccepted(V_Stream& stream, uint32_t tag, BodyRole role, BodyRead& state);
    [[nodiscard]] int32_t ReadChildChunk(V_Stream& stream, BodyRead& state, int32_t isGroup);
    [[nodiscard]] int32_t WriteBody(V_Stream& stream, BodyRole role);
};

// A new face refresh pass number, never 0 (V_Object3D::RefreshFaceRelations).
[[nodiscard]] uint32_t NextFaceRefreshPass();

// Separating planes made together. While a batch is open, objects linked under an owner
// only note that they were linked (and in which order); closing the batch makes, owner by
// owner, every plane those links would have made one by one: the same pairs, each with
// the same piece first, appended to the pieces' lists in the same order. One sweep over
// the pieces' bounding spheres finds the pairs that can meet, where linking one by one
// passes over every sibling for every object added, which makes reading a world
// quadratic in its objects. Reading a world opens a batch for its root; it also takes the
// links under the shapes read inside it (a shape's children meet only their siblings), so
// a shape holding many children reads in the same time as a world. One batch at a time:
// a batch opened while another is open does nothing.
class V_PlaneBatch {
public:
    explicit V_PlaneBatch(V_Object3D* owner);
    ~V_PlaneBatch();
    V_PlaneBatch(const V_PlaneBatch&) = delete;
    V_PlaneBatch& operator=(const V_PlaneBatch&) = delete;

    // Closes the batch now, stepping the progress window through `share` as the planes
    // are made: 0, or kLoadCancelled when the user cancelled there (the planes not yet
    // made are left out; the objects are not to be kept). Closing on destruction shows
    // nothing.
    [[nodiscard]] int32_t Close(const V_ReadEndShare& share);

    // False: batches do nothing, every link makes its planes at once. Tests compare both.
    static bool enabled;
    // A destroyed object's note goes, and so does its place among the owners (its address
    // may come back as another object).
    static void Forget(const V_Object3D* object);
    // Called by ComputeSeparatingPlanes: true when the batch took the link of `object`.
    [[nodiscard]] static bool Note(V_Object3D* owner, V_Object3D* object);
    // True while a batch is open: links wait for its close to make their planes.
    [[nodiscard]] static bool AnyOpen();
    // The partners `piece`'s list of planes would name, in its order, were the batch closed
    // now (true), for those that read the lists while links wait (LinkTouchingFaces).
    // False: the piece's own list is the one to read, no batch being open or the batch owing
    // it nothing; where twins may come of what waits, the batch makes its planes first.
    [[nodiscard]] static bool PlanePartners(const V_Piece* piece, std::vector<const V_Piece*>& out);

private:
    bool open_ = false;
};
