// Drawing a walk-view frame. The traversal (traversal.cpp) draws the scene in painter's
// order, far to near, without a depth buffer: one piece seen from inside (the observer's
// cell, or a piece reached through a face), then its visible neighbours from outside,
// farthest first, in a depth order (nearest depth, corrected by separating planes) kept
// for as long as the scene stamp does not change. The face and feature renderers
// (face_render.cpp) draw every face that is not a plain opaque fill -- openings,
// translucent and textured faces, faces with features -- and the features: first what is
// seen through the face (the region cut down to it and the traversal called again, with
// a tint that accumulates the translucent layers), then its fill, stipple or tint, its
// texture, the faces linked to it with their features, and its own features.
//
// Pass 1 is the inner pass (side-0 data), pass 0 the outer (side-2 data). The type of a
// face pass: 0 features of the side facing the eye, 1 the face with its side-1 features,
// 2 the features of the far side seen through the face.
//
// All of it runs on the one UI thread inside V_Observer::DrawFrame (defined with the
// traversal); the nesting counter, the render scratch and the per-piece frame fields are
// shared by every observer.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/colour.h"
#include "framework/plane_geometry.h"
#include "scene/convex.h"
#include "views/observer.h"

class V_ClipRegion;
class V_Feature;
class V_Texture;
struct TextureDrawParams;
struct TexturePair;
class V_Object3D;
class V_DepthSortedPieces;
class V_Piece;
class V_PiecePolygon;
struct V_SurfaceLink;
struct V_PickRecord;
struct V_SeparatingPlane;

// At most this many DrawObjectTree calls are nested (26, not 25).
inline constexpr int32_t kMaxTreeNesting = 26;
// Pieces left unclipped by the sphere test are still clipped in 3-D when a vertex would
// project further than this from the view centre (pixels): the 2-D region clipper's
// fixed-point arithmetic overflows beyond about 16,000 pixels.
inline constexpr int32_t kMaxUnclippedReachPx = 16000;
// DrawObjectTree calls in progress.
extern int32_t gTreeNesting;

// The pick record a drawn polygon carries: the object, piece and feature it belongs to,
// its face (-1 none) and side (0 inner, 2 outer, -1 none).
[[nodiscard]] V_PickRecord WalkPick(V_Object3D* object, V_Piece* piece, V_Feature* feature, int32_t face,
                                    int32_t side);

// Sizes every list a frame writes for the objects under `root` (and the plant list's sky)
// and the observer's clipping scratch, so that frames of this world take no memory. The
// observer calls it on its first frame of a world and after objects joined or were rebuilt.
void PrepareWalkLists(V_Observer& observer, V_Object3D* root);
// How many times PrepareWalkLists ran since the program started (tests see a steady walk
// leave the lists alone).
[[nodiscard]] int64_t WalkListPreparations();

// A listed neighbour's screen bounds (screenMin and screenMax, x and y), copied from the
// piece when its list is sorted, and whether all the piece draws lies within them
// (kBounds...). A feature portal walks the list of the convex behind it again, and most
// of those pieces lie elsewhere on the screen: the walk reads these records, one block in
// list order, where it would otherwise meet each piece on a cache line of its own.
inline constexpr uint8_t kBoundsUnknown = 0;
inline constexpr uint8_t kBoundsHold = 1;
inline constexpr uint8_t kBoundsExceeded = 2;
//
// A piece whose outer faces draw plain from its record (V_Piece::kDrawsPlainOutside) is
// drawn from its record here too: the lines of its faces and indexes and its screen points,
// without reading the piece, its object or its surfaces again (null `faces`: not such a
// piece).
struct V_ListedBounds {
    int32_t minX = 0;
    int32_t maxX = 0;
    int32_t minY = 0;
    int32_t maxY = 0;
    uint8_t within = kBoundsUnknown;
    uint8_t drawLines = 0;  // the lines `faces` and `indexes` lie on
    uint32_t outsideShown = 0;
    int32_t pointCount = 0;
    const V_RenderFace* faces = nullptr;
    const uint16_t* indexes = nullptr;
    const Point2* points = nullptr;
};
// The list's records of them, made empty on first use; null without memory.
[[nodiscard]] V_TypedArray<V_ListedBounds>* ListedBoundsOf(V_DepthSortedPieces& list);

// A neighbour's bounding sphere as its list of neighbours holds it, in neighbour order: a
// garden's list runs to every object on the lawn, and most of them lie behind the eye or
// off the screen. Testing the sphere from these records, one block in list order, leaves
// those pieces unread; only the ones the sphere lets through are read. Radius
// kSphereAskPiece: the piece takes the whole test (a piece without polygons, or a card
// whose record cannot answer for it: see `card` below). The records hold while `piece` is the
// neighbour at their place and no object joined or left the world and no piece's world
// bounds changed since they were copied (the list's counts).
//
// The piece's world box comes with the sphere: a tall thin plant's sphere reaches far
// beside it, and the view pyramid is wider than the view (its sides are powers of two), so
// many pieces a sphere lets through lie wholly beyond the view's edges. Their boxes show
// it before they are set up. `ownsObject`: the piece is its object's only piece, so its box
// holds every vertex the object's projection takes bounds of.
//
// Such a piece is left out unread when its faces carry nothing that could draw elsewhere.
// The first frame that finds one beyond the view reads its faces' surfaces to know, and
// `carrying` keeps the answer until some surface's features or related content, or some
// piece's polygons, change (V_Surface::CarryingChanges): a walk that turns about a wide
// garden then reads none of the pieces it leaves out.
inline constexpr int16_t kSphereAskPiece = -1;
// A twin's record: the piece is never listed (its lead is drawn in its place).
inline constexpr int16_t kSphereTwin = -2;
enum : uint8_t { kCarryingUnknown = 0, kCarriesNothing = 1, kCarriesSomething = 2 };
// A card's record (`card` names its kind) answers for it without its piece where it can.
// A garden's list holds hundreds of cards, most of them hidden by the texture option (the
// children stand in for their card without textures) or behind the eye, and each read of
// one is its piece's lines and its object's. The kind hidden under the frame's option is
// left out at once; a card that may show keeps, in place of its own sphere, the one about
// its pivot that holds its sphere however it turns (CardReach), and is left out when that
// lies beyond the view, or asks its piece (radius kSphereAskPiece when there is no such
// sphere). Both answers hold only while the list knows every card's shown flag is what the
// option makes it (V_DepthSortedPieces::spheresCardFlags): leaving a card unread leaves
// its flag unwritten.
enum : uint8_t { kNotCard = 0, kCardSlab = 1, kCardChild = 2 };
struct V_NeighbourSphere {
    const V_Piece* piece = nullptr;
    V_Point16 centre{};
    int16_t radius = kSphereAskPiece;
    V_Box16 box{};
    uint8_t ownsObject = 0;
    uint8_t carrying = kCarryingUnknown;
    uint8_t card = kNotCard;
};
// The sphere about the pivot of a card's object that holds the piece's sphere at any turn
// the walk gives the card (about its pivot, nothing above it scaling or shearing): false
// when the card may move otherwise as it turns, or the sphere does not fit 16 bits.
[[nodiscard]] bool CardReach(const V_Piece& piece, V_Point16& centre, int16_t& radius);
// Whether that sphere lies beyond the observer's view far enough that the card's own
// sphere, at whatever turn, is rejected by TestSphere too (rounding and 16-bit wrapping
// included); false when it cannot tell.
[[nodiscard]] bool CardReachBeyondView(const V_Point16& centre, int16_t radius, const V_Observer& observer);
// True: a list's records answer for its cards as above. Tests and benchmarks compare both.
extern bool gWalkCardsFromSpheres;
// The list's records of them, made empty on first use; null without memory.
[[nodiscard]] V_TypedArray<V_NeighbourSphere>* NeighbourSpheresOf(V_DepthSortedPieces& list);
// True: neighbour lists are tested from their sphere records. Tests compare both.
extern bool gWalkUsesNeighbourSpheres;
// True: pieces none of whose faces is clipped are set up and drawn from their render
// records where they have one. Tests and benchmarks compare both.
extern bool gWalkUsesRenderRecords;

// Room for the neighbours a list's sphere records let through and for sorting them by
// depth key, for the longest list: without it a list is set up piece by piece and sorted
// on the pieces themselves.
void ReserveNeighbourCandidates(int32_t neighbours);
// Gives that room back, as when it could not be had; the next PrepareWalkLists takes it
// again. Tests reach the piece-by-piece paths with it.
void ReleaseNeighbourCandidates();

// True: a neighbour drawn through a region is passed over when it draws only within its
// screen bounds and those lie outside the region's clip box. Tests compare both.
extern bool gWalkSkipsMissedPieces;

// True (and gWalkSkipsMissedPieces): a neighbour whose box projects wholly beyond the edges
// of the frame's view, and whose faces carry no features or related content, is left out
// of its list before it is set up; drawn, it would be passed over for its bounds. Only
// while a frame is drawn by V_Observer::DrawFrame, not when picking or measuring. Tests
// compare both.
extern bool gWalkSkipsPiecesOffView;

// True: a neighbour's set-up asks some pieces ahead for the lines of its polygon records,
// vertex lists and surfaces only when it has a current render record; a piece set up from
// its polygons (a card) has only its own lines, its object's and its polygon list's asked
// for. The benchmark compares both.
extern bool gWalkAsksAheadOnlyWithRecords;

// True: a piece set up from a record with its object's world vertices has its object's view
// list asked for some pieces ahead at once, its record and elements as one run (the walk's
// sizing lays the record just before its elements, V_Object3D::packsRenderLists), rather
// than the record first and its elements two set-ups later. The benchmark compares both.
extern bool gWalkAsksViewListAtOnce;

// True: a plain face whose screen points all lie on one row or in one column, which no
// fill can write a pixel of, is not handed to the rasteriser. Tests compare both.
extern bool gWalkSkipsFlatFaces;

// Draws P (the root: the background) and its visible neighbours through `region`. `stop`
// ends the neighbour loop before it is drawn; a portal polygon narrows the region to its
// screen polygon first.
void DrawObjectTree(V_Piece* piece, V_Observer& observer, V_ClipRegion* region, V_Piece* stop,
                    V_PiecePolygon* portal, const V_Tint& tint);
// 1 when P is visible, leaving its view vertices, index lists, screen points, projected
// vertices, screen bounds and depth ready; else 0.
[[nodiscard]] int32_t ComputePieceVisibility(V_Piece* piece, V_Observer& observer);
// Pass 1: the polygons the eye sees from inside (side 0); pass 0: from outside (side 2).
void DrawObjectFaces(V_Piece* piece, V_Observer& observer, V_ClipRegion* region, int32_t pass, const V_Tint& tint);
// The same for a billboard: only its image polygon, whatever its classification.
void DrawBillboardFaces(V_Piece* piece, V_Observer& observer, V_ClipRegion* region, int32_t pass,
                        const V_Tint& tint);
// Sorts a list of pieces far first: by their nearest depth (screenMin[1]) in whole world
// units, as V_DepthSortedPieces compares them, and pieces in the same unit in the order the
// list held them. A total order: where two pieces go does not depend on the other pieces
// listed, so a piece passed over before it is listed leaves the order of the rest as it
// would have been. The walk sorts the neighbours of the eye's cell every frame.
void SortByDepthKey(V_TypedArray<V_Piece*>& list);
// Room for the sort's keys of a list of `pieces` (a walk allocates nothing after its first
// frame): false, and none kept, when there is no memory for it.
[[nodiscard]] bool ReserveDepthKeys(int32_t pieces);
void ReleaseDepthKeys();
// Corrects a far-to-near list (V_Piece* entries) by the pieces' separating planes.
void ReorderBySeparatingPlanes(V_Array& list, const V_Observer& observer);

// The pieces of the list being reordered, as a set a piece with many separating planes
// asks before reading the piece behind each plane. Sized by PrepareWalkLists for the
// longest neighbour list, so that a frame takes no memory for it; a list it has no room
// for is reordered without it.
class V_ListedPieceSet {
public:
    void Reserve(int32_t pieces);
    // The set holds exactly these pieces; false (and the set unusable) without room.
    [[nodiscard]] bool Fill(V_Piece* const* pieces, int32_t n);
    [[nodiscard]] bool Holds(const V_Piece* piece) const;

private:
    // A slot holds a piece for the fill of its generation only, so that a fill need not
    // clear what the last one left.
    struct Slot {
        const V_Piece* piece = nullptr;
        uint64_t generation = 0;
    };
    static size_t Hash(const V_Piece* piece)
    {
        // Pieces are aligned to 64 bytes: the low bits say nothing.
        const auto v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(piece) >> 6);
        return static_cast<size_t>((v * 0x9E3779B97F4A7C15ull) >> 24);
    }
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    uint64_t generation_ = 0;
};
extern V_ListedPieceSet gListedPieces;
// The set is asked by pieces with more planes than this. Every piece asks it: a plane's
// other piece lies on a cache line of its own, and even a piece with a plane or two pays
// more for reading it than the list's one fill of the set costs.
inline constexpr int32_t kListedPieceSetFrom = 0;
// (point - eye) . normal >= 0, 16 x 16-bit products summed in 32 bits.
[[nodiscard]] int32_t IsOnViewerSide(const V_SeparatingPlane& plane, const V_Observer& observer);

// The class-code rule: whether an object of this class is shown with these options.
[[nodiscard]] bool ClassShown(int32_t classCode, const V_Observer& observer);
// The tint rule of the background and plain faces: below 0x1000 unchanged, a blend up to
// 0xEFFF, the tint's colour above (when `replace`).
[[nodiscard]] RGB48 ApplyTint(const RGB48& color, const V_Tint& tint, bool replace);

// ---- Face and feature renderers (face_render.cpp) ------------------------------------------


// Type 1: DrawFace's result (0: not drawn); types 0 and 2: 1.
int32_t DrawFacePass(V_PiecePolygon* polygon, V_Observer& observer, V_ClipRegion* region, int32_t pass,
                     int32_t type, const V_Tint& tint);
// The same, the face drawn by RenderFaceSide (billboards).
int32_t DrawBillboardFacePass(V_PiecePolygon* polygon, V_Observer& observer, V_ClipRegion* region, int32_t pass,
                              int32_t type, const V_Tint& tint);

// What a face or feature is drawn with: the portal piece seen through it, its draw-through
// flag, the link list with its count and the stop piece, and the owner face and pass
// whose pass runs (for a linked face, the face it is linked to).
struct V_FaceContext {
    V_Piece* portal = nullptr;
    int32_t drawThrough = 1;
    V_Array* links = nullptr;  // V_SurfaceLink entries
    V_Piece* stop = nullptr;
    int32_t linkCount = 0;
    V_PiecePolygon* owner = nullptr;
    int32_t ownerPass = 0;
};

// 1 when drawn or nothing needed drawing; 0 when the portal region was empty or the fill
// drew nothing.
int32_t DrawFace(V_PiecePolygon* polygon, V_Observer& observer, V_ClipRegion* region, int32_t pass,
                 const V_FaceContext& context, const V_Tint& tint);
// DrawFace, except that an opaque face with a transparent texture shows only its image.
int32_t RenderFaceSide(V_PiecePolygon* polygon, V_Observer& observer, V_ClipRegion* region, int32_t pass,
                       const V_FaceContext& context, const V_Tint& tint);
// 1 when the feature is drawn this frame (cached per scene stamp), leaving its view
// vertices, screen points, projected vertices and texture pairs ready.
[[nodiscard]] int32_t PrepareFeature(V_Feature* feature, V_Observer& observer, int32_t planeFlags);
void DrawFeature(V_Feature* feature, V_Observer& observer, V_ClipRegion* region, int32_t pass, int32_t sideIndex,
                 const V_FaceContext& context, const V_Array* linkedEntries, const V_Tint& tint);

// The colours of a face or feature and the tint handed to what lies behind it. `colorWord`
// is updated (an item under a replacing tint counts as opaque).
struct V_ItemColors {
    RGB48 fill{};
    RGB48 edge{};
    V_Tint behind{};
};
[[nodiscard]] V_ItemColors ComputeItemColors(const RGB48& plain, const RGB48& lit, uint16_t& colorWord,
                                             const V_Tint& tint, const V_Observer& observer);

// ---- What a frame draws (tests and benchmarks) ------------------------------------------------

// One polygon a renderer fills or textures, as it hands it to raster/: the projected records
// of its corners (screen point, view-space place in world units, reciprocal depth), in the
// corner order of the list handed over, and for a texture the per-corner pairs and the
// parameters of the draw.
struct V_DrawnPolygon {
    const V_ProjectedVertex* records = nullptr;  // the object's or feature's projected list
    const int16_t* indexes = nullptr;            // corner i is records[indexes[i]]; null: records[i]
    int32_t count = 0;
    int32_t keepOrder = 1;                       // 0: drawn in reverse corner order
    RGB48 fill{};                                // fills: the colour
    int32_t fillPattern = 0;                     // fills: 1 the 50 % stipple
    const TexturePair* pairs = nullptr;          // textures: one per corner (16.16 texels)
    const V_Texture* texture = nullptr;          // textures: the texture drawn
    const TextureDrawParams* params = nullptr;   // textures: flips, image, transparent texels
    int32_t textureHeight = 0;                   // textures: the height v is flipped against
};
// Called for every fill (flag word with kRenderFill) and every texture of faces and
// features; null normally. The triangle export of the walk-view harness sets it around a
// frame; nothing in the program does.
extern void (*gWalkDrawnHook)(const V_DrawnPolygon& polygon);
