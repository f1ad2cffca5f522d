// V_Surface: what one face of an object carries beyond its geometry: per-side colour and
// texture overrides, the features laid on it, its flat frame and outline (the mapping
// points), texture coordinates, relations to faces of other objects with the overlap
// bookkeeping that follows from them, and the piece polygons that show it.
//
// Side indexes: 0 the outside, 2 the inside, 1 both. Colours and textures are kept for
// sides 0 and 2; a getter asked for side 1 answers for side 2, a setter given side 1 sets
// both. Features live in three lists, one per side index.
//
// Objects keep their surfaces in a face-indexed array and make one on demand
// (V_Object3D::GetSurface). The code is spread over several files so that no module
// includes another in a loop: surface.cpp (life cycle, frame, colours), surface_features.cpp
// (the feature lists), surface_relations.cpp (relations, overlaps, coverage),
// surface_io.cpp (the 'SURF' body), surface_polygons.cpp (what needs the piece polygons)
// and surface_texture.cpp (texture overrides and placement).
//
// Stored form, the body of a 'SURF' chunk (Serialize):
//   'COLR': 16-bit code, then one or two typed fields 111 (red, green, blue, extra word):
//           1 = outside colour + colour word; 2 = outside colour + 0, inside colour +
//           colour word; 3 = inside colour + colour word; any other code holds nothing.
//   'SUTX': the texture overrides (surface_texture.cpp).
//   'FEAT': 16-bit side index (0 to 2), then the feature's own chunks (V_Feature).
// Other tags are skipped. A 'FEAT' with a side index outside 0 to 2 is skipped.
//
// Relations and overlaps (surface_relations.cpp): a link between faces of two objects is
// a relation held by both surfaces, by kind as seen from each: 0 a sibling's face, 1 the
// parent's, 2 a child's. From them each surface derives two overlap lists: list 0 holds
// the faces of siblings and of the parent lying on this face (with what lies on those),
// list 1 those of children. Within a list, the entries a related face carried along
// (that face's own overlap list) stand right before that face's entry, so a face and its
// carried entries always form one block.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "framework/colour.h"
#include "framework/fixed.h"
#include "framework/fourcc.h"
#include "framework/v_array.h"
#include "framework/v_object.h"
#include "scene/light.h"
#include "scene/transform.h"
#include "scene/vector3.h"

struct V_ReadEndShare;

class V_Feature;
class V_Object3D;
class V_PiecePolygon;
class V_Stream;
class V_Texture;
class V_Transform;

// Flags word. Frozen: its meaning follows what 'SURF' holds.
inline constexpr uint16_t kSurfaceOutsideColor = 0x0001;
inline constexpr uint16_t kSurfaceInsideColor = 0x0004;
inline constexpr uint16_t kSurfaceFeatureList0 = 0x0008;  // << side index
inline constexpr uint16_t kSurfaceOutsideTexture = 0x0200;
inline constexpr uint16_t kSurfaceInsideTexture = 0x0800;
inline constexpr uint16_t kSurfaceAnyColor = 0x0007;
inline constexpr uint16_t kSurfaceAnyFeatureList = 0x0038;
inline constexpr uint16_t kSurfaceAnyTexture = 0x0E00;
inline constexpr uint16_t kSurfaceAnythingStored = 0x0E3F;

// Relation list kinds: faces of sibling objects, of the parent, of children.
inline constexpr int32_t kRelationSiblings = 0;
inline constexpr int32_t kRelationParent = 1;
inline constexpr int32_t kRelationChildren = 2;

// Chunk tags of the 'SURF' body. Frozen: on disk.
inline constexpr uint32_t kChunkSurfaceColor = FourCC("COLR");
inline constexpr uint32_t kChunkSurfaceTexture = FourCC("SUTX");
inline constexpr uint32_t kChunkFeature = FourCC("FEAT");

// 'COLR' codes of a surface. Frozen.
inline constexpr int16_t kSurfaceColorOutside = 1;
inline constexpr int16_t kSurfaceColorBoth = 2;
inline constexpr int16_t kSurfaceColorInside = 3;

// One relation or overlap entry: the other object and its surface (8 bytes on the
// design's 32-bit layout; pointer-sized here, never stored).
struct V_SurfaceLink {
    V_Object3D* object = nullptr;
    class V_Surface* surface = nullptr;

    friend constexpr bool operator==(const V_SurfaceLink&, const V_SurfaceLink&) = default;
};

// A list kept in its surface's own record, with room for N entries: a face that relates
// to others holds a relation list, an overlap list and its mapping points, each of a few
// entries, and a list of its own took two blocks (the list and its entries) to make and
// to free. Handed out while not in use (a list dropped, as the last relation of a kind
// goes, may be handed out again); in use, a list of its own is made instead. A list
// that outgrows its room moves its entries to a block of its own, which Destroy frees;
// the list itself goes with the surface.
template <class T, int32_t N>
class V_SurfaceKeptList final : public V_TypedArray<T> {
public:
    V_SurfaceKeptList() = default;
    ~V_SurfaceKeptList() override = default;
    // This list, empty with room for N entries, when not in use; else a list of its own
    // (null without memory).
    [[nodiscard]] V_TypedArray<T>* TakeOrMake(int32_t growStep)
    {
        // In use, the list holds a block: its room or one it grew into.
        if (this->Data() == nullptr && this->InitOver(room_, N, 0, static_cast<int32_t>(sizeof(T)), growStep) == 0)
            return this;
        auto* list = NewObject<V_TypedArray<T>>();
        if (list != nullptr && list->InitItems(0, growStep) != 0) {
            list->Destroy();
            list = nullptr;
        }
        return list;
    }
    void Destroy() override
    {
        if (!this->BlockLent())
            GlobalFree(this->data);
        this->data = nullptr;
        this->blockLent = 0;
        this->count = 0;
        this->capacity = 0;
        this->byteLength = 0;
    }

private:
    T room_[N] = {};
};

class alignas(64) V_Surface : public V_Object {
public:
    V_Surface() = default;

    // ---- Virtual operations, in slot order ---------------------------------------------
    // The 'SURF' body (see the top). Writing: 0 or the first stream error (writing stops
    // there). Reading: 0, the error of a feature that failed to read (the feature is
    // destroyed), or kLoadCancelled. Reading neither syncs colours nor touches overlap
    // counts. On an error the caller destroys the surface.
    [[nodiscard]] int32_t Serialize(V_Stream& stream) override;
    // Adds a polygon feature (kind 6) to the list of `side` (0 to 2); the surface owns it
    // from then on and updates it. Features of kind 10 and bad sides are refused (the
    // caller keeps them). The first feature of a side without content raises the overlap
    // counts of the related faces.
    virtual void AddFeature(V_Feature* feature, int32_t side);
    // A new, uninitialised feature of this surface's kind (null without memory).
    [[nodiscard]] virtual V_Feature* NewFeature();

    // Binds to the owner: face frame set up (identity), colours black, colour word 0,
    // lists empty, both uncovered flags 1, then SyncColors. Returns 0.
    [[nodiscard]] int32_t Init(V_Object3D* owner);
    // Frees what the surface owns (features included) and the surface. Relations held by
    // other surfaces are not touched: callers remove relations first.
    void Destroy() override;

    // ---- Face frame and mapping points ---------------------------------------------------
    // Rebuilds the face frame and mapping points from the face's object-space normal, its
    // vertex index list and the object's vertices, then updates every feature and the
    // texture placement.
    void SetFaceGeometry(const V_Direction16& normal, const V_TypedArray<uint16_t>* indexes,
                         const V_TypedArray<V_Vector3>* vertices);
    // The frame: origin at the first vertex; a normal with an x or y part turns the frame
    // by tilt = atan2(sqrt(nx^2 + ny^2), nz) about x, then heading = atan2(nx, -ny) about
    // z; a normal straight down turns it by pi (205887 in 16.16) with the first angle.
    void PlaceFaceFrame(const V_Direction16& normal, const V_TypedArray<uint16_t>* indexes,
                        const V_TypedArray<V_Vector3>* vertices);
    // The face outline in the frame, shifted so that its smallest x and y are exactly 0;
    // the frame's origin moves to that corner.
    void ComputeMappingPoints(const V_TypedArray<uint16_t>* indexes, const V_TypedArray<V_Vector3>* vertices);
    // The frame PlaceFaceFrame gives, built in `frame`.
    static void PlaceFrame(V_Transform& frame, const V_Direction16& normal, const V_TypedArray<uint16_t>* indexes,
                           const V_TypedArray<V_Vector3>* vertices);
    // The outline of ComputeMappingPoints in `points` (8-byte pairs), seen from `frame`,
    // and the corner it was shifted by; false when there is nothing to shift (no lists, or
    // no memory part way), `points` then holding what was made.
    static bool OutlineInFrame(const V_Transform& frame, const V_TypedArray<uint16_t>* indexes,
                               const V_TypedArray<V_Vector3>* vertices, V_Array& points, Fixed& minX, Fixed& minY);

    // ---- Piece polygons (not owned) --------------------------------------------------------
    // Registered by the pieces as they are built; all forgotten before a rebuild. One
    // polygon lives in `polygon`; a second moves both into `polygons`.
    void AddPolygon(V_PiecePolygon* shownBy);
    void ClearPolygons();
    // Forgets one polygon (a slice or a degenerate face took it away before the rebuild
    // ended), so the surface never keeps a dead one.
    void RemovePolygon(V_PiecePolygon* shownBy);
    // The first registered polygon, or null.
    [[nodiscard]] V_PiecePolygon* FirstPolygon() const;

    // ---- Content and colours ---------------------------------------------------------------
    // flags & 0x0E3F: non-zero when the surface has anything to store.
    [[nodiscard]] uint16_t HasContent() const { return static_cast<uint16_t>(flags & kSurfaceAnythingStored); }
    // True when no side carries features or related content: the walk asks it of every
    // face's surface it sets up, so it reads the counts without branching on each.
    [[nodiscard]] bool CarriesNothing() const
    {
        int32_t any = 0;
        for (const V_TypedArray<V_Feature*>* list : features)
            any |= list != nullptr ? list->Count() : 0;
        for (const int16_t n : contentCounts)
            any |= n;
        return any == 0;
    }
    // Counts the changes that may turn CarriesNothing of a surface, or which surfaces a
    // piece's faces name: features added or removed, related content counted in or out, a
    // piece's polygons made again. What the walk keeps of whether a piece's faces carry
    // anything holds while the count stays.
    [[nodiscard]] static uint64_t CarryingChanges();
    static void NoteCarryingChange();
    // 1 when the side's feature list exists; else for side 1 with a colour override, 1
    // when colorWord is a real colour; else without an override, 1 when the owner's colour
    // word is real; else 0.
    [[nodiscard]] int32_t SideHasContent(int32_t side) const;
    // Sets the colour override of `side`; a real colour word (below 0xF000) or side 1
    // sets both sides. Gaining or losing a real colour adjusts the related faces' overlap
    // counts; the face's polygon is shaded again. No flag is ever cleared.
    void SetSideColor(const RGB48& color, uint16_t newColorWord, int32_t side);
    // Side 1 counts as 2: the override when that side's flag is set, else the owner's.
    void GetSideColor(int32_t side, RGB48& out) const;
    // Both colour overrides, their flags and the colour word, taken whole so that an
    // undo can put back "no override", which SetSideColor can never do.
    struct ColorState {
        uint16_t colorFlags = 0;  // flags & kSurfaceAnyColor
        RGB48 outside{};
        RGB48 inside{};
        uint16_t word = 0;
    };
    [[nodiscard]] ColorState GetColorState() const;
    // Puts a taken state back exactly (no SyncColors), adjusting the related faces'
    // overlap counts and the uncovered tests as SetSideColor does, then shades again.
    void RestoreColorState(const ColorState& state);
    // colorWord while any colour flag is set, else the owner's colour word.
    [[nodiscard]] uint16_t GetColorWord() const;
    // With a real owner colour word and exactly one side overridden, the other side takes
    // the same colour and flag.
    void SyncColors();

    // ---- Features (surface_features.cpp) -----------------------------------------------------
    // Takes the feature out of the side's list (nothing when it is not there) and clears
    // its owner; the caller owns it then. An emptied list goes; a side left without
    // content lowers the related faces' overlap counts.
    void RemoveFeature(V_Feature* feature, int32_t side);
    // Moves the feature by `places` within the side's list, clamped to the list. 0, or
    // the negative find result when the feature is not in the list.
    int32_t MoveFeature(V_Feature* feature, int32_t places, int32_t side);
    // The first side index whose list holds the feature, or -1.
    [[nodiscard]] int32_t FindFeatureSide(const V_Feature* feature) const;
    [[nodiscard]] int32_t FeatureCount(int32_t side) const;
    // The feature at `index` of the side's list, or null.
    [[nodiscard]] V_Feature* FeatureAt(int32_t side, int32_t index) const;
    // Multiplies every feature's outline and 2-D position by a 16.16 factor (no update).
    void ScaleFeatures(Fixed factor);
    // Recomputes the lighting of every feature.
    void UpdateFeatures();
    // Recomputes every feature from its outline and placement (V_Feature::Update).
    void UpdateFeatureGeometry();
    // Widens a box of whole units by the features' face points (kModelBox) or world
    // points (otherwise); the piece polygons' bounds call it.
    void ExtendBoxByFeatures(V_Box16& box, int32_t which) const;

    // ---- Relations and overlaps (surface_relations.cpp) --------------------------------------
    // The kind of `other` seen from this face: 0 same parent as the owner, 1 the owner's
    // parent, 2 a child of the owner, -1 otherwise (tested in that order).
    [[nodiscard]] int32_t RelationKind(const V_Object3D* other) const;
    // Relates this face to another object's face, both ways, and adds the overlaps.
    // Refused silently for objects that are neither siblings nor parent and child, for a
    // face of this face's own object, and for a second face of the parent under one face.
    void AddRelation(V_Object3D* otherObject, V_Surface* otherSurface);
    // Without an object (taken from otherSurface when given): kind >= 0 asks whether that
    // list exists, a negative kind whether any does. With one: whether a relation of its
    // kind (which must equal `kind` when that is >= 0) to the object (and surface, when
    // given) exists.
    [[nodiscard]] bool HasRelation(V_Object3D* otherObject, V_Surface* otherSurface, int32_t kind) const;
    // Removes relations of `kind` (every kind when negative) to the object (any when null;
    // the surface's owner when only a surface is given) and surface (any when null), with
    // their overlaps, both ways.
    void RemoveRelations(V_Object3D* otherObject, V_Surface* otherSurface, int32_t kind);
    // Removes relations of `kind` (every kind when negative) whose object is not in
    // `objects` (every one when null).
    void RemoveRelationsNotIn(const V_TypedArray<V_Object3D*>* objects, int32_t kind);
    // anchorObject: the object of list-0 entry overlapSplit, or the owner; hostObject:
    // its nearest ancestor that is not a group.
    void RefreshHost();
    // RefreshHost on every child-related surface and RefreshFaceRelations on its object,
    // within one refresh pass (each object once).
    void RefreshChildHosts();
    void RefreshChildHosts(uint32_t pass);
    // contentCounts of (side, list) plus SideHasContent(side).
    [[nodiscard]] int32_t SideContentCount(int32_t list, int32_t side) const;
    // The surface gained (+1) or lost (-1) content on `side`: the faces in its overlap
    // lists change their counts.
    void AdjustOverlapCounts(int32_t side, int32_t delta);
    // Inserts B (with B's overlap list j before it) into overlap list k, at the entry of
    // A or at the end; keeps overlapSplit, counts, features' coverage and the uncovered
    // flag, and passes the change on to the related faces.
    void AddOverlap(int32_t k, const V_SurfaceLink& a, const V_SurfaceLink& b, int32_t j);
    // Takes B and the block B carried out of overlap list k, the same way.
    void RemoveOverlap(int32_t k, const V_SurfaceLink& b, int32_t j);
    // The uncovered test of overlap list k.
    void TestUncovered(int32_t k);
    // How many entries of overlap list k the uncovered test covers the face with: list 0's
    // up to the split, all of list 1. They are the first ones.
    [[nodiscard]] int32_t CountedOverlaps(int32_t k) const;
    // How many cover tests were made (not held by a batch) since the program started:
    // tests see a world freed without any.
    [[nodiscard]] static int64_t CoverTests();
    // The cover test's first bound counts faces whose boxes project to one rectangle once;
    // off, each face counts on its own. Tests compare both.
    static bool roughBoundsShareRectangles;
    // Writes this face's 'CONN' entries (four signed 16-bit values each: object A, face A,
    // object B, face B; -1 the object holding the chunk): one per parent relation, and
    // one per sibling relation whose object stands after childIndex in `children`. Sets
    // `count` to the number written. 0 or the first stream error. `indexes`, when given,
    // holds each object's first index in `children` and is asked in place of searching it
    // (a world writes every child's faces, each searching the whole list otherwise).
    [[nodiscard]] int32_t WriteConnections(V_Stream& stream, int32_t childIndex, int32_t faceIndex,
                                           const V_TypedArray<V_Object3D*>* children, int32_t& count,
                                           const std::unordered_map<const V_Object3D*, int32_t>* indexes =
                                               nullptr) const;
    [[nodiscard]] int32_t RelationCount(int32_t kind) const;
    [[nodiscard]] int32_t OverlapCount(int32_t list) const;
    [[nodiscard]] V_SurfaceLink OverlapAt(int32_t list, int32_t index) const;
    // The face index of this surface in its owner's surface array, or -1.
    [[nodiscard]] int32_t FaceIndex() const;

    // ---- Textures (surface_texture.cpp) ------------------------------------------------------
    // The override of a side (0, 2, or 1 for both) without placing it: the surface leaves
    // the old texture's users and joins the new one's, and the side's flag is set when the
    // texture or the owner's texture of that side is not null (a null override with the
    // flag set shows no texture over the object's).
    void StoreSideTexture(V_Texture* texture, int32_t side);
    // StoreSideTexture and the placement, unless nothing would change.
    void SetSideTexture(V_Texture* texture, int32_t side);
    // Side 1 counts as 2: the override when the side's flag is set, else the owner's.
    [[nodiscard]] V_Texture* GetSideTexture(int32_t side) const;
    // Both texture overrides and their flags, taken whole so that an undo can put back
    // "no override" over an owner's texture, which SetSideTexture can never do.
    struct TextureState {
        uint16_t textureFlags = 0;  // flags & kSurfaceAnyTexture
        V_Texture* outside = nullptr;
        V_Texture* inside = nullptr;
    };
    [[nodiscard]] TextureState GetTextureState() const;
    // Puts a taken state back exactly (the registrations as texture user follow the
    // overrides), then places the textures again.
    void RestoreTextureState(const TextureState& state);
    // Texture coordinates of both sides for the effective textures.
    void RecomputeTexturePlacement();
    // The 'SUTX' body, both ways; 0 or a stream error.
    [[nodiscard]] int32_t SerializeTextures(V_Stream& stream);

    // ---- Stored form pieces (surface_io.cpp) ---------------------------------------------
    // The 'COLR' body, both ways; always 0.
    int32_t SerializeColors(V_Stream& stream);

    // Fields in the design's order, but for those a walk frame reads for every face it sets
    // up and draws, which come first and fill the surface's first cache line: whether a
    // side shows a texture and whether the face carries features or related content (the
    // surface is aligned to the line).
    uint16_t flags = 0;
    // Side-major: [side * 2 + list] for sides 0, 1, 2 and lists 0, 1.
    int16_t contentCounts[6] = {0, 0, 0, 0, 0, 0};
    V_TypedArray<V_Feature*>* features[3] = {nullptr, nullptr, nullptr};  // owned with features
    V_Texture* outsideTexture = nullptr;  // not owned; registered as a user
    V_Texture* insideTexture = nullptr;
    V_Object3D* owner = nullptr;
    V_TypedArray<V_SurfaceLink>* relations[3] = {nullptr, nullptr, nullptr};
    V_Transform* faceFrame = nullptr;  // keptFrame once set up; face (x, y, 0) to owner coordinates
    RGB48 outsideColor{};
    RGB48 insideColor{};
    uint16_t colorWord = 0;
    V_TypedArray<V_Point2>* mappingPoints = nullptr;  // owned; face outline, minimum x, y 0
    uint64_t mappingPointsStamp = 0;  // NextMappingStamp() of its last filling; 0 never filled
    V_Array* texCoords[2] = {nullptr, nullptr};       // owned; sides 0 and 2
    // What each texCoords list was last fitted from by RecomputeTexturePlacement: the
    // texture values' stamp (0: nothing known), the points' stamp and the unit size. Any
    // other writer of the lists sets the values' stamp to 0.
    uint64_t fittedValues[2] = {0, 0};
    uint64_t fittedPoints[2] = {0, 0};
    double fittedMetres[2] = {0.0, 0.0};
    V_Array* frameTexCoords[2] = {nullptr, nullptr};  // owned; written by the renderer
    V_TypedArray<V_PiecePolygon*>* polygons = nullptr;  // not owned
    V_PiecePolygon* polygon = nullptr;
    V_TypedArray<V_SurfaceLink>* overlaps[2] = {nullptr, nullptr};
    uint16_t overlapSplit = 0;
    V_Object3D* hostObject = nullptr;
    V_Object3D* anchorObject = nullptr;
    int32_t uncovered[2] = {0, 0};
    // The open cover batch's note of this face: its place in the batch's list plus 1, 0
    // when not noted (V_CoverBatch alone sets it).
    uint32_t coverNote = 0;
    // Where the first relation list (of whichever kind), the first overlap list and the
    // mapping points are kept.
    V_SurfaceKeptList<V_SurfaceLink, 4> keptRelations;
    V_SurfaceKeptList<V_SurfaceLink, 4> keptOverlaps;
    V_SurfaceKeptList<V_Point2, 4> keptMappingPoints;
    // The face frame, held in the surface's record: every surface has one, and a block of
    // its own was one more to make and free for each face other objects stand on. Last,
    // as nothing but the frame's users reads it.
    V_Transform keptFrame;

protected:
    ~V_Surface() override = default;

private:
    // Destroys every feature and the three lists (surface_features.cpp).
    void DestroyFeatures();
    // The face's piece polygon shades itself again (surface_polygons.cpp).
    void ShadeFacePolygon();
    // One 'FEAT' entry being read (surface_io.cpp).
    [[nodiscard]] int32_t ReadFeature(V_Stream& stream);
    // The overlap steps. A is the face whose list changed: this face itself (offset -1),
    // or a related face whose list k changed at `offset` by `size` entries, leaving it
    // with `aCount` entries; this face holds A's list as a block ending in A.
    void InsertOverlap(int32_t k, const V_SurfaceLink& a, const V_SurfaceLink& b, int32_t j, int32_t offset,
                       int32_t aCount);
    void EraseOverlap(int32_t k, const V_SurfaceLink& a, const V_SurfaceLink& b, int32_t j, int32_t offset,
                      int32_t size, int32_t aCount);
    // Removes entry `index` of relation list `kind` with its overlaps and the reverse
    // relation (surface_relations.cpp).
    void RemoveRelationAt(int32_t kind, int32_t index);
    // Removes every relation of list `kind` (all three when negative) that `drop(link)`
    // picks, dropping lists left empty (surface_relations.cpp).
    template <class Drop>
    void RemoveRelationsWhere(int32_t kind, Drop&& drop);
};

// Cover tests made together. A face's uncovered flag of an overlap list depends on that
// list as it ends up, and testing it covers the face with every entry of the list: tested
// after each change, a face that many faces lie on (the ground under a thousand beds) is
// covered with its whole list once for every entry added, which made reading a large
// garden grow with the square of its size. While a batch is open a face whose list
// changed only notes that it must be tested; closing the batch tests each noted face once,
// with the lists and geometry as they then stand, giving the flags testing one change at a
// time leaves. Nothing reads the flags while a batch is open (reading a world opens one).
// One batch at a time: a batch opened while another is open does nothing. Without memory
// for a note the face is tested at once.
class V_CoverBatch {
public:
    V_CoverBatch();
    ~V_CoverBatch();
    V_CoverBatch(const V_CoverBatch&) = delete;
    V_CoverBatch& operator=(const V_CoverBatch&) = delete;

    // Closes the batch now, stepping the progress window through `share` as the faces are
    // tested: 0, or kLoadCancelled when the user cancelled there (the faces not yet tested
    // keep stale flags; they are not to be kept). Closing on destruction shows nothing.
    [[nodiscard]] int32_t Close(const V_ReadEndShare& share);

    // False: batches do nothing, every change tests at once. Tests compare both.
    static bool enabled;
    // A destroyed surface's note goes (its address may come back as another surface).
    static void Forget(const V_Surface* surface);
    // Called by TestUncovered: true when the batch took the test of list k.
    [[nodiscard]] static bool Note(V_Surface* surface, int32_t k);

private:
    // `shown`: the steps are shown (Close), or not (the destructor).
    int32_t Close(const V_ReadEndShare& share, bool shown);
    bool open_ = false;
};
