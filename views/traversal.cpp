// Painter's-order traversal: one frame from the observer, background and sky, piece
// visibility, the neighbours' depth order, and the plain opaque faces (every other face goes
// to the face renderers).

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "framework/cursor_kinds.h"
#include "framework/drawing_layer.h"
#include "framework/v_pane.h"
#include "plat/clock.h"
#include "raster/clip_region.h"
#include "raster/pick_state.h"
#include "raster/polygon_pipeline.h"
#include "scene/convex.h"
#include "scene/feature.h"
#include "scene/object3d.h"
#include "scene/partner_index.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "scene/surface.h"
#include "scene/transform.h"
#include "views/plain_faces.h"
#include "views/prefetch.h"
#include "views/traversal_internal.h"
#include "views/traversal_prefetch.h"
#include "views/walk_render.h"
#include "views/walk_stats.h"
#include "views/view_textures.h"

int32_t gTreeNesting = 0;
bool gWalkSkipsMissedPieces = true;
bool gWalkSkipsPiecesOffView = true;
bool gWalkSkipsFlatFaces = true;
bool gWalkUsesNeighbourSpheres = true;
bool gWalkUsesRenderRecords = true;
bool gWalkAsksAheadOnlyWithRecords = true;
bool gWalkAsksViewListAtOnce = true;
bool gWalkCardsFromSpheres = true;
void (*gWalkDrawnHook)(const V_DrawnPolygon& polygon) = nullptr;

using walk_traversal::BusyMark;
using walk_traversal::CountProgress;
using walk_traversal::CurrentRecord;
using walk_traversal::ForEachPolygonSurface;
using walk_traversal::gBusyPieces;
using walk_traversal::ListBounds;
using walk_traversal::ObjectScreenPoints;
using walk_traversal::PrefetchCandidates;
using walk_traversal::PrefetchListed;
using walk_traversal::PrefetchNeighbours;
using walk_traversal::PrefetchPolygons;
using walk_traversal::PrefetchRecord;
using walk_traversal::PrefetchSurfaces;
using walk_traversal::RecordDrawsPlain;
using walk_traversal::RecordLines;
using walk_traversal::V_SphereCandidate;
using walk_traversal::VisibleIndexes;
using walk_traversal::WidenBounds;

namespace {

// After this many visibility tests or face lists the tick count is read; 30 ticks (about
// half a second) into a frame the busy cursor shows.
constexpr int32_t kProgressStride = 25;
constexpr uint32_t kBusyTicks = 30;
constexpr int32_t kCursorBusyKind = 128;

class NestingGuard {
public:
    NestingGuard() { ++gTreeNesting; }
    ~NestingGuard() { --gTreeNesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

void DrawSkyBackdrop(V_Object3D* sky, V_Observer& observer, V_ClipRegion* region, const V_Tint& tint)
{
    V_Piece* piece = sky->PieceAt(0);
    sky->MakeRenderCaches();
    if (piece == nullptr || piece->PolygonCount() < 5 || sky->faceCache == nullptr || sky->worldVertices == nullptr)
        return;
    // The card covers the view: its four image corners are written at one depth, so the
    // texture is filled affinely; the list is sized to 8 so that the corners exist even
    // when the sky object was never projected.
    V_Array& view = *sky->faceCache;
    if (view.SetCount(8) != 0)
        return;
    auto* vv = static_cast<V_ViewVertex*>(view.Data());
    vv[0] = vv[4] = vv[5] = V_ViewVertex{};
    Point2* pts = ScreenPoints(view);
    const int32_t w = observer.halfWidth;
    const int32_t h = observer.halfHeight;
    pts[2] = Point2{w, h};
    pts[3] = Point2{-w, h};
    pts[6] = Point2{w, -h};
    pts[7] = Point2{-w, -h};
    V_TypedArray<V_PiecePolygon*>* one = observer.skyFaces;
    if (one == nullptr)
        return;
    if (one->SetCount(0) == 0 && one->AppendItem(piece->Polygon(4)) >= 0) {
        // Plane flags 0: the corners are already on the screen, nothing is clipped.
        (void)observer.SetupFaces(*one, *sky->worldVertices, view, 0);
        // Every record the texture entry reads exists and carries the one depth.
        if (sky->screenCache != nullptr && sky->screenCache->SetCount(8) == 0) {
            auto* rec = static_cast<V_ProjectedVertex*>(sky->screenCache->Data());
            for (int32_t i = 0; i < 8; ++i) {
                V_ProjectedVertex r;
                r.x = static_cast<int16_t>(pts[i].x);
                r.y = static_cast<int16_t>(pts[i].y);
                r.depth = 1;
                r.reciprocal = observer.TableA() != nullptr ? observer.TableA()[64] << 6 : 0;
                std::memcpy(&rec[i], &r, sizeof r);
            }
        }
        piece->visible = 1;
        DrawBillboardFaces(piece, observer, region, 0, tint);
    }
}

void DrawBackground(V_Piece* piece, V_Observer& observer, V_ClipRegion* region, const V_Tint& tint)
{
    if (!observer.Option(kOptFill))
        return;
    V_Object3D* root = piece->object;
    RGB48 fill = kColorWhite;
    if (!observer.Option(kOptMonochrome)) {
        fill = root->outsideColor;
        if (observer.Option(kOptTint))
            fill = ApplyTint(fill, tint, true);
    }
    const V_PickRecord id = WalkPick(root, piece, nullptr, -1, -1);
    if (observer.Option(kOptTextures) && PlantListSkyAppliedFlag() == 1 && piece->documentFlag == 1) {
        if (V_Object3D* sky = PlantListGetSkyObject()) {
            DrawSkyBackdrop(sky, observer, region, tint);
            return;
        }
    }
    if (observer.viewRect == nullptr)
        return;
    const std::span<const Point2> rect(static_cast<const Point2*>(observer.viewRect->Data()),
                                       static_cast<size_t>(observer.viewRect->Count()));
    const V_WalkStageTimer timer(&V_WalkFrameStats::rasterNs);
    (void)region->DrawPolygon(rect, (observer.renderFlags & kRenderDither) | kRenderFill, 0, 1, &fill, &kColorBlack,
                              0, gPickMode != 0 ? &id : nullptr);
}

void DrawShown(V_Piece* piece, V_Observer& observer, V_ClipRegion* region, int32_t pass, const V_Tint& tint)
{
    const int32_t cls = piece->object->classCode;
    if (!ClassShown(cls, observer))
        return;
    if (cls == kClassBillboardSlab)
        DrawBillboardFaces(piece, observer, region, pass, tint);
    else
        DrawObjectFaces(piece, observer, region, pass, tint);
}

// Whether nothing a shown convex draws can reach a region: it draws within its screen
// bounds, which lie outside the box of the region's clip polygon by more than the pixel an
// edge may spill. A feature portal draws the neighbours of the convex behind it through a
// small region, and most of them lie elsewhere on the screen. Measuring and picking see
// everything. What does not depend on the convex is settled once per list of neighbours:
// neither the region nor the pane changes while the list is drawn.
// Whether a region's misses may be passed over at all: not when measuring or picking, nor
// through the system's drawing, whose rules are its own.
bool MissesMayBeSkipped(const V_Observer& observer, const V_ClipRegion& region)
{
    return gWalkSkipsMissedPieces && region.rasterMode == kRasterModeSoftware && region.clipPolygon != nullptr &&
           region.empty == 0 && gPickMode == 0 && (observer.renderFlags & kRenderMeasure) == 0 &&
           gCurrentPane != nullptr;
}

// The screen bounds a convex's bounds must reach to meet the region's clip box. The screen
// points become device pixels (x + centre x, centre y - y) as the pipeline prepares them,
// and an edge may spill a pixel past its points. The clip box (device pixels, 16.16)
// becomes whole screen coordinates: right * 65536 >= minX holds exactly when right is at
// least minX / 65536 rounded up, and left * 65536 <= maxX when left is at most maxX / 65536
// rounded down (>> on a signed value rounds down). Needs gCurrentPane.
V_ScreenReach ReachOf(const V_ClipRegion& region)
{
    constexpr int64_t kSpill = 2;
    const V_ClipBox& box = region.clipBox;
    const int64_t cx = gCurrentPane->centerX;
    const int64_t cy = gCurrentPane->centerY;
    const auto up = [](int64_t v) { return -((-v) >> 16); };
    const auto down = [](int64_t v) { return v >> 16; };
    V_ScreenReach r;
    r.minRight = up(box.minX) - cx - kSpill;
    r.maxLeft = down(box.maxX) - cx + kSpill;
    r.maxBottom = cy + kSpill - up(box.minY);
    r.minTop = cy - kSpill - down(box.maxY);
    return r;
}

// The frame's reach, which every region a frame draws through lies within, while
// V_Observer::DrawFrame draws and pieces may be left out for it (gWalkSkipsPiecesOffView);
// `stamp` numbers each reach in turn (0: none), so that a list left without the pieces
// beyond one reach is made again for a frame with another or with none.
struct V_FrameReach {
    V_ScreenReach reach{};
    uint32_t stamp = 0;
};
V_FrameReach sFrameReach;
V_ScreenReach sLastReach{};
uint32_t sLastReachStamp = 0;

class RegionMissTest {
public:
    RegionMissTest(const V_Observer& observer, const V_ClipRegion& region)
    {
        active_ = MissesMayBeSkipped(observer, region);
        if (!active_)
            return;
        const V_ScreenReach r = ReachOf(region);
        minRight_ = r.minRight;
        maxLeft_ = r.maxLeft;
        maxBottom_ = r.maxBottom;
        minTop_ = r.minTop;
    }

    // `listed` is the convex's record in the list being drawn; without one (no memory for
    // the records) the convex's own bounds are read. Every listed convex was set up this
    // frame, which noted whether its faces carry features.
    bool Misses(V_Piece& convex, V_ListedBounds* listed) const
    {
        if (!active_)
            return false;
        if (listed == nullptr) {
            if (convex.screenMax[0] >= minRight_ && convex.screenMin[0] <= maxLeft_ &&
                convex.screenMin[2] <= maxBottom_ && convex.screenMax[2] >= minTop_)
                return false;
            return convex.featureFree != 0;
        }
        if (listed->maxX >= minRight_ && listed->minX <= maxLeft_ && listed->minY <= maxBottom_ &&
            listed->maxY >= minTop_)
            return false;
        // Asked once per record and frame: sorting the list again sets it back to unknown.
        if (listed->within == kBoundsUnknown)
            listed->within = convex.featureFree != 0 ? kBoundsHold : kBoundsExceeded;
        return listed->within == kBoundsHold;
    }

    // Whether the listed bounds meet the region (always, when the test is not made): the
    // convex is drawn then, whatever its faces carry.
    bool Meets(const V_ListedBounds& listed) const
    {
        return !active_ || (listed.maxX >= minRight_ && listed.minX <= maxLeft_ && listed.minY <= maxBottom_ &&
                            listed.maxY >= minTop_);
    }

    [[nodiscard]] bool Active() const { return active_; }

    // Whether Misses may answer no for the listed convex: its bounds meet the region, or
    // what its faces carry is not yet known to stay within them. A record answered
    // kBoundsHold keeps that answer for the frame, and the region does not change while a
    // list is drawn through it, so a convex this says no to is one Misses passes over.
    [[nodiscard]] bool MayDraw(const V_ListedBounds& listed) const
    {
        return listed.within != kBoundsHold || Meets(listed);
    }

private:
    bool active_ = false;
    // The least screen x a convex's right bound, the most its left bound, the most its
    // lower bound (least y) and the least its upper bound may have to meet the box.
    int64_t minRight_ = 0;
    int64_t maxLeft_ = 0;
    int64_t maxBottom_ = 0;
    int64_t minTop_ = 0;
};

// Whether a transformed vertex (all ahead of the eye, as the sphere test found) would
// project further than kMaxUnclippedReachPx from the centre: |l| K > limit d, or the same
// for the height.
bool ReachesPastUnclippedLimit(const V_Array& view, int32_t k)
{
    const auto* v = static_cast<const V_ViewVertex*>(view.Data());
    const int64_t limit = kMaxUnclippedReachPx;
    for (int32_t i = 0; i < view.Count(); ++i) {
        const int64_t reach = int64_t{std::max(std::abs(v[i].lateral), std::abs(v[i].height))} * k;
        if (reach > limit * std::max(v[i].depth, 1))
            return true;
    }
    return false;
}

// A list's piece, null past its end, as V_TypedArray::Item gives it; without Item's
// element-size check and copy, which the walk pays for every neighbour of every frame.
V_Piece* PieceAt(const V_TypedArray<V_Piece*>& list, int32_t i)
{
    if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(list.Count()))
        return nullptr;
    return static_cast<V_Piece* const*>(list.Data())[i];
}

}  // namespace

namespace walk_traversal {

int32_t gBusyPieces = 0;

void CountProgress(V_Observer& observer, bool reset)
{
    ++observer.progressCounter;
    if (observer.progressCounter == kProgressStride) {
        if (reset)
            observer.progressCounter = 0;
        if (plat::GetAppTicks() - observer.frameStart >= kBusyTicks)
            SetCursorKind(kCursorBusyKind);
    }
}

// Whether no face of the record would go to the face renderers, nor carry features or
// related content to draw over it: the faces are plain (the record holds only such), no
// surface carries features or related content, and, when `textureSide` is 0 or 2, no
// face shows a texture on that side (as SideTexture chooses it).
bool RecordDrawsPlain(const V_PieceRenderRecord& record, const V_Object3D& object, int32_t textureSide)
{
    if (!record.SurfacesCarryNothing())
        return false;
    if (textureSide < 0)
        return true;
    if ((record.flags & V_PieceRenderRecord::kFaceWithoutSurface) != 0 &&
        SideTextureOf(nullptr, &object, textureSide) != nullptr)
        return false;
    for (int32_t i = 0; i < record.surfaceCount; ++i) {
        if (SideTextureOf(record.surfaces[i], &object, textureSide) != nullptr)
            return false;
    }
    return true;
}

}  // namespace walk_traversal

V_WalkFrameStats* gWalkFrameStats = nullptr;

double WalkStageNsPerTick()
{
    static const double nsPerTick = [] {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point t0 = Clock::now();
        const int64_t k0 = WalkStageTicks();
        Clock::time_point t1 = t0;
        while (t1 - t0 < std::chrono::milliseconds(20))
            t1 = Clock::now();
        const int64_t ticks = WalkStageTicks() - k0;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
        return ticks > 0 ? static_cast<double>(ns) / static_cast<double>(ticks) : 1.0;
    }();
    return nsPerTick;
}

V_PickRecord WalkPick(V_Object3D* object, V_Piece* piece, V_Feature* feature, int32_t face, int32_t side)
{
    V_PickRecord id;
    id.object = object;
    id.piece = piece;
    id.feature = feature;
    id.faceIndex = face;
    id.side = side;
    return id;
}

bool ClassShown(int32_t classCode, const V_Observer& observer)
{
    const bool textures = observer.Option(kOptTextures);
    if (classCode == kClassBillboardSlab)
        return textures;
    if (classCode == kClassBillboardChild)
        return !textures;
    return true;
}

RGB48 ApplyTint(const RGB48& color, const V_Tint& tint, bool replace)
{
    const uint32_t level = tint.level;
    if (level < 0x1000)
        return color;
    if (level >= 0xF000)
        return replace ? RGB48{tint.red, tint.green, tint.blue} : color;
    const uint32_t k = (((level ^ 0xFFFFu) * 0xFFFFu + 0x7FFFu) >> 16);
    auto blend = [k](uint16_t c, uint16_t t) {
        const uint32_t v = ((c * k + 0x7FFFu) >> 16) + t;
        return static_cast<uint16_t>(std::min<uint32_t>(v, 0xFFFF));
    };
    return RGB48{blend(color.red, tint.red), blend(color.green, tint.green), blend(color.blue, tint.blue)};
}

namespace {

// The rest of the visibility test of a piece whose sphere `flags` (the side planes it
// crosses) and `depth` let through, its visible flag and plane flags set: transformed,
// faces set up and clipped, projected.
//
// `records`: the piece may be set up from its render record, leaving its polygons' per-frame
// fields as they were. Not for ComputePieceVisibility, whose callers (drawing through a
// door or window, the face renderers' related faces) read those fields of the faces they
// draw through.
enum class FromRecord { kNo, kMay };
// Counts the cards' shown flags the traversal changed (CardFlagsStamp).
uint64_t sCardFlagWrites = 0;
int32_t ShowPiece(V_Piece* piece, V_Observer& observer, int32_t flags, int16_t depth, FromRecord records);
bool FacesCarryNothing(const V_Piece& piece);
void CountLeftOutOffView();

}  // namespace

int32_t ComputePieceVisibility(V_Piece* piece, V_Observer& observer)
{
    CountProgress(observer, true);
    piece->visible = 1;
    V_Object3D* object = piece->object;
    // Written only when it changes, and the caches made only when missing: most objects
    // reached are passed over, and their lines are then only read.
    if (object->classCode == kClassBillboardSlab || object->classCode == kClassBillboardChild) {
        const bool textures = observer.Option(kOptTextures);
        const uint16_t hidden = (object->classCode == kClassBillboardSlab) != textures ? 1 : 0;
        if (object->notRendered != hidden) {
            object->notRendered = hidden;
            ++sCardFlagWrites;
        }
    }
    if (piece->polygons == nullptr) {
        piece->visible = 0;
        return 0;
    }
    // The sphere first: it reads the piece alone, and most pieces of a garden's long list
    // fail it, so their objects' lines of caches and flags are never loaded.
    int16_t depth = 0;
    if (gWalkFrameStats != nullptr)
        ++gWalkFrameStats->piecesTested;
    const int32_t flags = observer.TestSphere(piece->worldCentre, piece->radius, depth);
    piece->planeFlags = static_cast<int8_t>(flags);
    if (flags == -1 || !observer.HasProjection()) {
        piece->visible = 0;
        return 0;
    }
    return ShowPiece(piece, observer, flags, depth, FromRecord::kNo);
}

namespace {

// Whether the card's turns keep each of its vertices' distance from its pivot.
bool TurnKeepsDistances(const V_Object3D& object)
{
    const V_Object3D* parent = object.parent;
    if (parent != nullptr && parent->worldTransform != nullptr &&
        (parent->worldTransform->HasScale() || parent->worldTransform->HasShear()))
        return false;
    return object.localTransform == nullptr || !object.localTransform->HasShear();
}

// Whether a card's turn cannot bring it into the frame's view, so that it may be left as
// it stands and out of its list: set up, it would only be passed over for its bounds, and a
// card coming into view later turns then. Its turn keeps each vertex's distance from the
// card's pivot when nothing above it scales or shears and the card itself is not sheared
// (it is scaled before it is turned), so the sphere about the pivot that holds the card's
// sphere holds the card however it turns; that sphere must not cross the view pyramid
// (see ShowNeighbours) and its box must project beyond the view.
bool TurnLeavesCardBeyondView(const V_Piece& piece, const V_Object3D& object, const V_Observer& observer,
                              int32_t flags)
{
    if (!gWalkSkipsPiecesOffView || sFrameReach.stamp == 0 || flags != 0)
        return false;
    if (!TurnKeepsDistances(object))
        return false;
    // Whole units: the pivot and the centre rounded, the radius as kept, and the turn's
    // truncations are covered by a few units more.
    constexpr int64_t kSlack = 4;
    const V_Vector3& at = object.worldTransform->Position();
    const int64_t pivot[3] = {at.x >> 16, at.y >> 16, at.z >> 16};
    const int64_t centre[3] = {piece.worldCentre.x, piece.worldCentre.y, piece.worldCentre.z};
    int64_t apart2 = 0;
    for (int32_t a = 0; a < 3; ++a)
        apart2 += (centre[a] - pivot[a]) * (centre[a] - pivot[a]);
    const int64_t apart = static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(apart2))));
    const int64_t reach = apart + piece.radius + kSlack;
    V_Box16 box;
    for (int32_t a = 0; a < 3; ++a) {
        if (pivot[a] - reach <= INT16_MIN || pivot[a] + reach >= INT16_MAX)
            return false;
        box.min[a] = static_cast<int16_t>(pivot[a] - reach);
        box.max[a] = static_cast<int16_t>(pivot[a] + reach);
    }
    int16_t depth = 0;
    const V_Point16 middle{static_cast<int16_t>(pivot[0]), static_cast<int16_t>(pivot[1]),
                           static_cast<int16_t>(pivot[2])};
    return observer.TestSphere(middle, static_cast<int16_t>(reach), depth) == 0 &&
           observer.BoxProjectsBeyond(box, sFrameReach.reach) && FacesCarryNothing(piece);
}

}  // namespace

// The piece's sphere holds its vertices; turned about the pivot they stay within `apart +
// radius` of it (a few units more for the turn's truncations and the pivot's fraction). A
// later sphere is that of the box of the turned vertices (and features), so its centre and
// radius are those of a box within the cube of that half-side about the pivot, and such a
// sphere reaches at most (1 + sqrt 2) half-sides from the pivot; sqrt 6 is taken. What is
// added last covers the sphere test's roundings of both spheres.
bool CardReach(const V_Piece& piece, V_Point16& centre, int16_t& radius)
{
    const V_Object3D* object = piece.object;
    if (object == nullptr || object->worldTransform == nullptr || piece.radius < 0 || !TurnKeepsDistances(*object))
        return false;
    constexpr int64_t kTurnSlack = 4;
    constexpr int64_t kTestSlack = 16;
    const V_Vector3& at = object->worldTransform->Position();
    const int64_t pivot[3] = {at.x >> 16, at.y >> 16, at.z >> 16};
    const int64_t mid[3] = {piece.worldCentre.x, piece.worldCentre.y, piece.worldCentre.z};
    double apart2 = 0;
    for (int32_t a = 0; a < 3; ++a) {
        if (pivot[a] <= INT16_MIN || pivot[a] >= INT16_MAX)
            return false;
        apart2 += static_cast<double>((mid[a] - pivot[a]) * (mid[a] - pivot[a]));
    }
    const double within = std::ceil(std::sqrt(apart2)) + piece.radius + kTurnSlack;
    const double reach = std::ceil(std::sqrt(6.0) * within) + kTestSlack;
    if (reach >= INT16_MAX)
        return false;
    centre = V_Point16{static_cast<int16_t>(pivot[0]), static_cast<int16_t>(pivot[1]), static_cast<int16_t>(pivot[2])};
    radius = static_cast<int16_t>(reach);
    return true;
}

// TestSphere rejects a sphere within another it rejects, but for its roundings (a few
// units, which CardReach adds) and its 16-bit differences, which wrap for a point 32 K
// units or more from the eye: the answer is taken only where no point of the larger
// sphere lies that far.
bool CardReachBeyondView(const V_Point16& centre, int16_t radius, const V_Observer& observer)
{
    constexpr int64_t kNoWrap = INT16_MAX - 64;
    const int64_t d[3] = {int64_t{centre.x} - observer.x, int64_t{centre.y} - observer.y,
                          int64_t{centre.z} - observer.z};
    const int64_t within = kNoWrap - radius;
    if (radius < 0 || within <= 0 || d[0] * d[0] + d[1] * d[1] + d[2] * d[2] >= within * within)
        return false;
    int16_t depth = 0;
    return observer.TestSphere(centre, radius, depth) == -1;
}

namespace {

int32_t ShowPiece(V_Piece* piece, V_Observer& observer, int32_t flags, int16_t depth, FromRecord records)
{
    V_Object3D* object = piece->object;
    // A sphere record is kept only for a piece with polygons; should they have gone
    // without the world counting a change, the piece is not shown rather than read.
    if (piece->polygons == nullptr) {
        piece->visible = 0;
        return 0;
    }
    if (object->notRendered == 0 && (object->faceCache == nullptr || object->screenCache == nullptr))
        object->MakeRenderCaches();
    if (object->notRendered != 0 || object->worldVertices == nullptr || object->faceCache == nullptr) {
        piece->visible = 0;
        return 0;
    }
    // A billboard is drawn from its polygons, whatever its facing: never from a record.
    const bool billboard = object->classCode == kClassBillboardSlab || object->classCode == kClassBillboardChild;
    const bool recordMayServe = gWalkUsesRenderRecords && records == FromRecord::kMay && !billboard;
    if (const V_PieceRenderRecord* r = recordMayServe ? CurrentRecord(*piece) : nullptr; r != nullptr)
        PrefetchRecord(*r, RecordLines::kSetup, true);
    else
        PrefetchPolygons(*piece);
    // The piece's record (made again first when a change left it stale), whose copy of the
    // world vertices, when it holds one, is transformed instead of the object's list.
    const V_PieceRenderRecord* record = recordMayServe ? piece->MakeRenderRecord(false) : nullptr;
    const std::span<const V_Vector3> world =
        record != nullptr && record->vertexCount != 0
            ? std::span<const V_Vector3>(record->Vertices(), record->vertexCount)
            : std::span<const V_Vector3>(static_cast<const V_Vector3*>(object->worldVertices->Data()),
                                         static_cast<size_t>(object->worldVertices->Count()));
    const bool turns = object->classCode == kClassBillboardSlab && object->worldTransform != nullptr;
    if (!turns) {
        // A turning card is brought into view once it has turned, below.
        const V_WalkStageTimer timer(&V_WalkFrameStats::transformNs);
        observer.TransformVertices(world.data(), static_cast<int32_t>(world.size()), *object->faceCache);
    }
    if (turns && TurnLeavesCardBeyondView(*piece, *object, observer, flags)) {
        CountLeftOutOffView();
        piece->visible = 0;
        return 0;
    }
    if (turns) {
        // Turn the card to face the eye about the vertical axis.
        const double dx = FixedToDouble(object->worldTransform->Position().x) - observer.x;
        const double dy = FixedToDouble(object->worldTransform->Position().y) - observer.y;
        const double len = std::max(std::sqrt(dx * dx + dy * dy), 0.0001);
        const double nx = dx / len;
        const double ny = std::clamp(dy / len, -1.0, 1.0);
        double angle = std::acos(ny);
        if (nx >= 0)
            angle = -angle;
        const V_Object3D* group = object->billboardGroup;
        if (group != nullptr && group->worldTransform != nullptr)
            angle -= FixedToDouble(group->worldTransform->Angles().z);
        {
            const V_WalkStageTimer timer(&V_WalkFrameStats::turnNs);
            object->TurnAboutVertical(DoubleToFixed(angle));
        }
        const V_WalkStageTimer timer(&V_WalkFrameStats::transformNs);
        observer.TransformVertices(*object->worldVertices, *object->faceCache);
    }
    // The guard planes keep unclipped pieces within some 64 K pixels of the centre, which
    // is past both 16 bits and what the 2-D clipper takes: a piece with a vertex that
    // would project beyond kMaxUnclippedReachPx is clipped against all four side planes,
    // and so are the features on its faces.
    int32_t planes = flags;
    if (planes == 0 && ReachesPastUnclippedLimit(*object->faceCache, observer.k)) {
        planes = kPlaneRight | kPlaneTop | kPlaneLeft | kPlaneBottom;
        piece->planeFlags = static_cast<int8_t>(planes);
    }
    // Without side planes, a piece with a record is set up from it.
    if (planes != 0)
        record = nullptr;
    int32_t facing = 0;
    {
        const V_WalkStageTimer timer(&V_WalkFrameStats::setupNs);
        facing = record != nullptr
                     ? observer.SetupFacesFromRecord(*record, world, *piece)
                     : observer.SetupFaces(*piece->polygons, *object->worldVertices, *object->faceCache, planes, piece);
    }
    if (facing == 0) {
        piece->visible = 0;
        return 0;
    }
    {
        // A plain object's projected records are read by no drawing of its faces but the
        // hook's: left unwritten, and noted so.
        const bool leaveRecords = record != nullptr && (record->flags & V_PieceRenderRecord::kOwnsObject) != 0 &&
                                  gWalkDrawnHook == nullptr;
        const V_WalkStageTimer timer(&V_WalkFrameStats::transformNs);
        observer.ProjectVertices(*object->faceCache, leaveRecords ? nullptr : object->screenCache, piece->screenMin,
                                 piece->screenMax);
        const auto state = static_cast<uint8_t>(leaveRecords ? piece->renderState | V_Piece::kScreenRecordsLeft
                                                             : piece->renderState & ~V_Piece::kScreenRecordsLeft);
        if (piece->renderState != state)
            piece->renderState = state;
    }
    // A record that copies the object's vertices names its points by their places in the
    // copy, which the projection just made: whether its outer faces draw plain is asked
    // now, while its surfaces and object are at hand, for the list's drawing to pass over
    // them. The points are those of this eye, which any later set-up of the frame repeats.
    if (record != nullptr && record->vertexCount != 0 && object->faceCache->Count() == record->vertexCount &&
        RecordDrawsPlain(*record, *object, kSideOutside)) {
        piece->framePoints = static_cast<const Point2*>(object->faceCache->Data());
        piece->renderState = static_cast<uint8_t>(piece->renderState | V_Piece::kDrawsPlainOutside);
    }
    if (gWalkFrameStats != nullptr) {
        ++gWalkFrameStats->piecesShown;
        if (record != nullptr)
            ++gWalkFrameStats->piecesFromRecord;
    }
    piece->centreDepth = depth;
    return 1;
}

// The sphere records of `owner`'s neighbours, copied again when what they hold for
// changed; null (the pieces then tested one by one) without records, or when measuring,
// where every neighbour is listed, seen or not. What they keep of the pieces' faces goes
// alone when that is all that changed: it is found again reading only the pieces that need
// it.
V_NeighbourSphere* NeighbourSpheres(V_Piece& owner, V_DepthSortedPieces& sorted, const V_Observer& observer)
{
    if (!gWalkUsesNeighbourSpheres || (observer.renderFlags & kRenderMeasure) != 0)
        return nullptr;
    V_TypedArray<V_NeighbourSphere>* records = NeighbourSpheresOf(sorted);
    if (records == nullptr)
        return nullptr;
    const int32_t n = owner.NeighbourCount();
    const uint64_t world = V_Object3D::WorldChanges();
    const uint64_t bounds = WorldBoundsChanges();
    const uint64_t carrying = V_Surface::CarryingChanges();
    if (records->Count() == n && sorted.spheresWorldChanges == world && sorted.spheresBoundsChanges == bounds) {
        auto* kept = static_cast<V_NeighbourSphere*>(records->Data());
        if (sorted.spheresCarryingChanges != carrying) {
            for (int32_t i = 0; i < n; ++i)
                kept[i].carrying = kCarryingUnknown;
            sorted.spheresCarryingChanges = carrying;
        }
        return kept;
    }
    if (records->SetCount(n) != 0) {
        (void)records->SetCount(0);
        return nullptr;
    }
    auto* out = static_cast<V_NeighbourSphere*>(records->Data());
    const auto* const* pieces = static_cast<const V_Piece* const*>(owner.neighbours->Data());
    for (int32_t i = 0; i < n; ++i) {
        const V_Piece* p = pieces[i];
        V_NeighbourSphere r;
        r.piece = p;
        const int32_t cls = p != nullptr && p->object != nullptr ? p->object->classCode : 0;
        if (p != nullptr && p->IsTwin()) {
            r.radius = kSphereTwin;
        } else if (p != nullptr && p->polygons != nullptr &&
                   (cls == kClassBillboardSlab || cls == kClassBillboardChild)) {
            // A child moves with its card's turns: it keeps no sphere, and is read when
            // its kind is shown.
            r.card = cls == kClassBillboardSlab ? kCardSlab : kCardChild;
            if (r.card == kCardSlab && !CardReach(*p, r.centre, r.radius))
                r.radius = kSphereAskPiece;
        } else if (p != nullptr && p->polygons != nullptr && cls != kClassBillboardSlab &&
                   cls != kClassBillboardChild) {
            r.centre = p->worldCentre;
            r.radius = p->radius;
            r.box = p->worldBox;
            r.ownsObject = p->object->PieceCount() == 1 ? 1 : 0;
        }
        out[i] = r;
    }
    sorted.spheresWorldChanges = world;
    sorted.spheresBoundsChanges = bounds;
    sorted.spheresCarryingChanges = carrying;
    // The cards newly listed hold whatever flags they were made with.
    sorted.spheresCardFlags = 0;
    return out;
}

// The cards' shown flags as the traversal and the editors leave them, under the frame's
// texture option: a list that reached all its cards under one stamp knows each card's
// flag is what the option makes it for as long as the stamp holds. Never 0.
uint64_t CardFlagsStamp(bool textures)
{
    return ((sCardFlagWrites + V_Object3D::RenderHiddenChanges()) << 1 | (textures ? 1 : 0)) + 1;
}

// Whether a card's record leaves it out unread: its kind is hidden under the option, or
// the sphere about its pivot lies beyond the view. Counted as the sphere test of the
// piece it stands for would be.
bool RecordLeavesCardOut(const V_NeighbourSphere& sphere, V_Observer& observer, bool textures)
{
    const bool slab = sphere.card == kCardSlab;
    const bool out = slab != textures ||
                     (slab && sphere.radius >= 0 && CardReachBeyondView(sphere.centre, sphere.radius, observer));
    if (out) {
        CountProgress(observer, true);
        if (gWalkFrameStats != nullptr) {
            ++gWalkFrameStats->piecesTested;
            ++gWalkFrameStats->cardsFromRecords;
        }
    }
    return out;
}

// A twin is drawn as its lead is (its lead is listed in its place): it is never listed.
bool ListsTwin(const V_Piece* piece)
{
    return piece->IsTwin();
}

// ComputePieceVisibility for a neighbour with a sphere record: a piece the sphere rejects
// is left unread and unwritten (its visible flag is read only for pieces in the list being
// ordered, and its plane flags only for pieces shown).
// The sphere test of a record that answers for its piece, counted as the piece's own
// would be: the planes it crosses and its depth, or -1 when it is not seen.
int32_t TestSphereRecord(const V_NeighbourSphere& sphere, V_Observer& observer, int16_t& depth)
{
    CountProgress(observer, true);
    if (gWalkFrameStats != nullptr)
        ++gWalkFrameStats->piecesTested;
    const int32_t flags = observer.TestSphere(sphere.centre, sphere.radius, depth);
    return observer.HasProjection() ? flags : -1;
}

int32_t NeighbourVisibility(V_Piece* piece, const V_NeighbourSphere& sphere, V_Observer& observer)
{
    if (sphere.piece != piece || sphere.radius == kSphereAskPiece || sphere.card != kNotCard)
        return ComputePieceVisibility(piece, observer);
    int16_t depth = 0;
    const int32_t flags = TestSphereRecord(sphere, observer, depth);
    if (flags == -1)
        return 0;
    piece->visible = 1;
    piece->planeFlags = static_cast<int8_t>(flags);
    return ShowPiece(piece, observer, flags, depth, FromRecord::kMay);
}

// Sized by PrepareWalkLists for the longest list of neighbours.
std::vector<V_SphereCandidate> sCandidates;

// Whether no face of the piece carries features or related content on any side: what the
// face set-up notes as the piece's featureFree (its twin), asked of a piece before it is
// set up.
bool FacesCarryNothing(const V_Piece& piece)
{
    // A current record names the same surfaces as the polygons do.
    if (const V_PieceRenderRecord* r = CurrentRecord(piece); r != nullptr)
        return r->SurfacesCarryNothing();
    return ForEachPolygonSurface(piece, [](const V_Surface* s) { return s->CarriesNothing(); });
}

void CountLeftOutOffView()
{
    if (gWalkFrameStats != nullptr)
        ++gWalkFrameStats->piecesOffView;
}

// Drops the candidates whose box lies beyond the view and whose faces carry nothing (what
// the set-up of the rest cannot change), keeping the others in order, those beyond the
// view now to be set up as any other; the count kept. Each such test reads little and a
// garden has many: in a pass of their own, their lines are asked for far enough ahead,
// rather than a few set-ups ahead, which is no time at all when the candidates between
// are left out too. The answer goes into each piece's sphere record, for the frames after.
int32_t LeaveOutOffView(const V_Piece* const* pieces, V_NeighbourSphere* spheres, V_SphereCandidate* c, int32_t m)
{
    constexpr int32_t kPieceAhead = 20;
    constexpr int32_t kListAhead = 14;
    constexpr int32_t kRecordsAhead = 9;
    constexpr int32_t kSurfacesAhead = 4;
    const auto offViewAt = [&](int32_t k) -> const V_Piece* {
        return k < m && c[k].offView != 0 ? pieces[c[k].index] : nullptr;
    };
    int32_t kept = 0;
    for (int32_t k = 0; k < m; ++k) {
        if (const V_Piece* p = offViewAt(k + kPieceAhead); p != nullptr) {
            Prefetch(p);
            Prefetch(reinterpret_cast<const uint8_t*>(p) + 64);
        }
        if (const V_Piece* p = offViewAt(k + kListAhead); p != nullptr && p->renderRecord != nullptr)
            Prefetch(p->renderRecord);
        else if (p != nullptr && p->polygons != nullptr)
            Prefetch(p->polygons);
        if (const V_Piece* p = offViewAt(k + kRecordsAhead);
            p != nullptr && p->renderRecord == nullptr && p->polygons != nullptr) {
            PrefetchPolygons(*p, true);
            if (p->polygons->Data() != nullptr)
                Prefetch(p->polygons->Data());
        }
        if (const V_Piece* p = offViewAt(k + kSurfacesAhead); p != nullptr)
            PrefetchSurfaces(*p);
        if (c[k].offView != 0) {
            const bool nothing = FacesCarryNothing(*pieces[c[k].index]);
            spheres[c[k].index].carrying = nothing ? kCarriesNothing : kCarriesSomething;
            if (nothing) {
                CountLeftOutOffView();
                continue;
            }
        }
        c[kept] = c[k];
        c[kept].offView = 0;
        ++kept;
    }
    return kept;
}

// Lists `owner`'s visible neighbours in neighbour order, as ComputePieceVisibility over
// the list would: first the sphere records are tested, reading no piece, then the pieces
// let through are set up with their lines asked for some pieces ahead. A piece whose box
// lies beyond the frame's view (sFrameReach) is left out unset, when its faces carry
// nothing that could draw elsewhere: drawn, it would be passed over for its bounds. Without
// room for the candidates, piece by piece.
void ShowNeighbours(V_Piece& owner, V_NeighbourSphere* spheres, V_DepthSortedPieces& sorted,
                    V_Observer& observer)
{
    const int32_t n = owner.NeighbourCount();
    auto* const* pieces = static_cast<V_Piece* const*>(owner.neighbours->Data());
    const bool textures = observer.Option(kOptTextures);
    // Every card is reached below, or known by its record: the flags hold as the option
    // makes them.
    const auto cardsReached = [&] { sorted.spheresCardFlags = CardFlagsStamp(textures); };
    if (sCandidates.size() < static_cast<size_t>(n)) {
        for (int32_t i = 0; i < n; ++i) {
            if (!ListsTwin(pieces[i]) && NeighbourVisibility(pieces[i], spheres[i], observer) == 1)
                (void)sorted.AppendItem(pieces[i]);
        }
        cardsReached();
        return;
    }
    const bool cardsKnown = gWalkCardsFromSpheres && sorted.spheresCardFlags == CardFlagsStamp(textures);
    V_SphereCandidate* c = sCandidates.data();
    const bool offViewTest = sFrameReach.stamp != 0;
    const V_ScreenReach reach = sFrameReach.reach;
    bool anyOffView = false;
    int32_t m = 0;
    for (int32_t i = 0; i < n; ++i) {
        const V_NeighbourSphere& sphere = spheres[i];
        if (sphere.piece == pieces[i] && sphere.radius == kSphereTwin)
            continue;
        if (sphere.piece == pieces[i] && sphere.card != kNotCard) {
            if (!cardsKnown || !RecordLeavesCardOut(sphere, observer, textures))
                c[m++] = V_SphereCandidate{i, 0, 0, 1, 0};
            continue;
        }
        if (sphere.piece != pieces[i] || sphere.radius == kSphereAskPiece) {
            // A current record marks a twin (above): only a stale one leaves the piece to ask.
            if (sphere.piece == pieces[i] || !ListsTwin(pieces[i]))
                c[m++] = V_SphereCandidate{i, 0, 0, 1, 0};
            continue;
        }
        int16_t depth = 0;
        const int32_t flags = TestSphereRecord(sphere, observer, depth);
        if (flags == -1)
            continue;
        // Only an unclipped piece: the set-up pins the points it makes by clipping to the
        // pyramid's edges, which may lie within a bound's spill of the view.
        uint8_t offView =
            offViewTest && flags == 0 && sphere.ownsObject != 0 && observer.BoxProjectsBeyond(sphere.box, reach) ? 1
                                                                                                                : 0;
        // What its record knows of its faces decides at once; the rest are read once, below.
        if (offView != 0 && sphere.carrying != kCarryingUnknown) {
            if (sphere.carrying == kCarriesNothing) {
                CountLeftOutOffView();
                continue;
            }
            offView = 0;
        }
        anyOffView = anyOffView || offView != 0;
        c[m++] = V_SphereCandidate{i, depth, static_cast<int8_t>(flags), 0, offView};
    }
    if (anyOffView)
        m = LeaveOutOffView(pieces, spheres, c, m);
    for (int32_t k = 0; k < m; ++k) {
        PrefetchCandidates(pieces, c, m, k);
        V_Piece* nb = pieces[c[k].index];
        int32_t shown = 0;
        if (c[k].whole != 0) {
            shown = ComputePieceVisibility(nb, observer);
        } else {
            nb->visible = 1;
            nb->planeFlags = c[k].flags;
            shown = ShowPiece(nb, observer, c[k].flags, c[k].depth, FromRecord::kMay);
        }
        if (shown == 1)
            (void)sorted.AppendItem(nb);
    }
    cardsReached();
}

}  // namespace

void ReserveNeighbourCandidates(int32_t neighbours)
{
    if (sCandidates.size() >= static_cast<size_t>(std::max(neighbours, 0)))
        return;
    try {
        sCandidates.resize(static_cast<size_t>(neighbours));
    } catch (const std::bad_alloc&) {
        sCandidates.clear();
    }
    if (sCandidates.empty() || !ReserveDepthKeys(neighbours))
        sCandidates.clear();
}

void ReleaseNeighbourCandidates()
{
    std::vector<V_SphereCandidate>().swap(sCandidates);
    ReleaseDepthKeys();
}

namespace {

// The places of a list looked at together when it is drawn again through a region: one
// bit each.
constexpr int32_t kListScanBlock = 64;

// Draws a listed piece whose outer faces draw plain from its record, from what its list's
// record holds (ListBounds): as DrawShown would, without the piece's lines. Not for
// picking, measuring or the drawn-polygon hook, which name or read the piece and object.
void DrawListedPlain(const V_ListedBounds& listed, V_Observer& observer, V_ClipRegion* region, const PlainFill& fill)
{
    CountProgress(observer, false);
    if (gWalkFrameStats != nullptr)
        ++gWalkFrameStats->piecesFromListed;
    FillRecordFaces(fill, region, listed.faces, listed.indexes, listed.outsideShown,
                    std::span<const Point2>(listed.points, static_cast<size_t>(listed.pointCount)), nullptr, nullptr);
}

}  // namespace

void DrawObjectTree(V_Piece* piece, V_Observer& observer, V_ClipRegion* region, V_Piece* stop,
                    V_PiecePolygon* portal, const V_Tint& tint)
{
    if (gTreeNesting >= kMaxTreeNesting || piece == nullptr || piece->object == nullptr || region == nullptr)
        return;
    NestingGuard nesting;
    V_ClipRegion* narrowed = nullptr;
    if (piece->object->kind == kObjectWorldRoot) {
        DrawBackground(piece, observer, region, tint);
    } else {
        if (ComputePieceVisibility(piece, observer) == 0)
            return;
        if (portal != nullptr) {
            if (portal->clippedAway != 0)
                return;
            V_PointList* pts = PrepareIndexedPoints(ObjectScreenPoints(*piece->object), VisibleIndexes(*portal), 1);
            if (pts == nullptr || pts->Count() < 3)
                return;
            narrowed = region->IntersectPolygon(
                std::span<const Point2>(static_cast<const Point2*>(pts->Data()), static_cast<size_t>(pts->Count())));
            if (narrowed == nullptr)
                return;
            region = narrowed;
        }
        const int32_t cls = piece->object->classCode;
        if (cls == kClassBillboardSlab) {
            if (observer.Option(kOptTextures))
                DrawBillboardFaces(piece, observer, region, 1, tint);
        } else if (cls == kClassBillboardChild) {
            if (!observer.Option(kOptTextures))
                DrawObjectFaces(piece, observer, region, 1, tint);
        } else {
            DrawObjectFaces(piece, observer, region, 1, tint);
        }
    }
    if (piece->NeighbourCount() > 0 && piece->object->scene != nullptr) {
        const uint16_t stamp = piece->object->scene->frameStamp;
        if (piece->depthSorted == nullptr) {
            piece->depthSorted = NewEmptyList<V_DepthSortedPieces>();
            piece->sortStamp = 0;
        }
        if (piece->depthSorted != nullptr) {
            V_DepthSortedPieces& sorted = *piece->depthSorted;
            // A list that left out the pieces beyond another frame's view (or that this
            // frame, picking or measuring, must see) is made again.
            const bool full = piece->sortStamp != stamp ||
                              (sorted.offViewReach != 0 && sorted.offViewReach != sFrameReach.stamp);
            if (full) {
                piece->sortStamp = stamp;
                sorted.offViewReach = sFrameReach.stamp;
                (void)sorted.SetCount(0);
                if (V_NeighbourSphere* spheres = NeighbourSpheres(*piece, sorted, observer);
                    spheres != nullptr) {
                    ShowNeighbours(*piece, spheres, sorted, observer);
                } else {
                    for (int32_t i = 0; i < piece->NeighbourCount(); ++i) {
                        PrefetchNeighbours(*piece->neighbours, i);
                        V_Piece* nb = PieceAt(*piece->neighbours, i);
                        if (ListsTwin(nb))
                            continue;
                        if (ComputePieceVisibility(nb, observer) == 1 || (observer.renderFlags & kRenderMeasure) != 0)
                            (void)sorted.AppendItem(nb);
                    }
                }
                if (sorted.Count() > 1) {
                    SortByDepthKey(sorted);
                    ReorderBySeparatingPlanes(sorted, observer);
                }
                ListBounds(sorted);
                piece->drawnCount = 0;
            }
            const int32_t count = full ? sorted.Count() : std::min(piece->drawnCount, sorted.Count());
            const RegionMissTest missTest(observer, *region);
            // What is drawn below sorts other lists only: this one is stamped for the
            // frame, so its records stay where they are while it is drawn.
            const auto* listed = static_cast<const V_TypedArray<V_ListedBounds>*>(sorted.listedBounds);
            V_ListedBounds* records = listed != nullptr && listed->Count() == sorted.Count()
                                          ? static_cast<V_ListedBounds*>(listed->Data())
                                          : nullptr;
            const auto* const* drawn = static_cast<const V_Piece* const*>(sorted.Data());
            // Pieces drawing plain from their records are drawn from the list's records,
            // but where the drawing names or measures what it draws.
            const bool fromListed = records != nullptr && (observer.renderFlags & kRenderMeasure) == 0 &&
                                    gPickMode == 0 && gWalkDrawnHook == nullptr;
            const PlainFill fill(observer, *region, 0, tint);
            // Draws the piece at place i through the region, unless the region misses it.
            const auto drawAt = [&](int32_t i, V_Piece* nb) {
                if (records != nullptr)
                    PrefetchListed(drawn, records, missTest, count, i, fromListed && gBusyPieces == 0);
                if (!missTest.Misses(*nb, records != nullptr ? records + i : nullptr)) {
                    // A piece its own inner pass is drawing is not drawn again: only while
                    // none is can the piece's count go unread.
                    if (fromListed && records[i].faces != nullptr && gBusyPieces == 0)
                        DrawListedPlain(records[i], observer, region, fill);
                    else
                        DrawShown(nb, observer, region, 0, tint);
                } else if (gWalkFrameStats != nullptr) {
                    ++gWalkFrameStats->piecesMissed;
                }
            };
            if (!full && records != nullptr && missTest.Active()) {
                // Drawn again through an opening (the world seen through a window, a bed or
                // a pane of glass): most of the list lies elsewhere on the screen. The places
                // a block of the list may draw are found from its records alone, then only
                // those are visited, in the list's order.
                for (int32_t from = 0; from < count; from += kListScanBlock) {
                    const int32_t to = std::min(count, from + kListScanBlock);
                    int32_t end = to;
                    uint64_t mayDraw = 0;
                    for (int32_t i = from; i < to; ++i) {
                        if (drawn[i] == stop) {
                            end = i;
                            break;
                        }
                        mayDraw |= static_cast<uint64_t>(missTest.MayDraw(records[i]) ? 1 : 0) << (i - from);
                    }
                    if (gWalkFrameStats != nullptr)
                        gWalkFrameStats->piecesMissed += (end - from) - std::popcount(mayDraw);
                    for (; mayDraw != 0; mayDraw &= mayDraw - 1) {
                        const int32_t i = from + std::countr_zero(mayDraw);
                        drawAt(i, PieceAt(sorted, i));
                    }
                    if (end != to)
                        break;
                }
            } else {
                for (int32_t i = 0; i < count; ++i) {
                    V_Piece* nb = PieceAt(sorted, i);
                    if (nb == stop)
                        break;
                    drawAt(i, nb);
                    if (full)
                        ++piece->drawnCount;
                }
            }
        }
    }
    if (narrowed != nullptr)
        narrowed->Delete();
}

void V_Observer::DrawFrame(int32_t allowInterruptFlag)
{
    if (gCurrentPane == nullptr)
        return;
    V_ClipRegion* base = V_ClipRegion::NewUnbounded();  // rows for the raster mode it decides
    if (base == nullptr)
        return;
    // Twins whose looks may have parted since the last frame get planes of their own first.
    SettleTwins();
    frameStart = plat::GetAppTicks();
    progressCounter = 0;
    allowInterrupt = allowInterruptFlag;
    // The pane's own bounds (pane coordinates): what a print or export sets them to, not
    // its place in the window.
    const plat::Rect bounds = gCurrentPane->localBounds;
    if (!Option(kOptFill)) {
        SetBackColor(kColorWhite);
        EraseRectangle(bounds);
    }
    V_ClipRegion* frame = base->FromRect(bounds.left, bounds.top, bounds.right, bounds.bottom);
    if (Option(kOptDither))
        SelectPattern(7);
    if (Option(kOptMeasure)) {
        std::fill(std::begin(boundsMin), std::end(boundsMin), int16_t{16383});
        std::fill(std::begin(boundsMax), std::end(boundsMax), int16_t{-16383});
    }
    if (frame != nullptr && scene != nullptr && scene->root != nullptr &&
        (listsRoot != scene->root || listsChanges != V_Object3D::WorldChanges())) {
        PrepareWalkLists(*this, scene->root);
        listsRoot = scene->root;
        listsChanges = V_Object3D::WorldChanges();
    }
    sFrameReach = V_FrameReach{};
    if (frame != nullptr && gWalkSkipsPiecesOffView && MissesMayBeSkipped(*this, *frame)) {
        const V_ScreenReach reach = ReachOf(*frame);
        if (sLastReachStamp == 0 || std::memcmp(&reach, &sLastReach, sizeof reach) != 0) {
            sLastReach = reach;
            sLastReachStamp = sLastReachStamp == UINT32_MAX ? 1 : sLastReachStamp + 1;
        }
        sFrameReach = V_FrameReach{reach, sLastReachStamp};
    }
    if (frame != nullptr) {
        // Billboards turn to the eye as they are reached; the index spares each turn a
        // walk over every object of the garden for its separating planes.
        V_PartnerIndex partners;
        const V_Tint none{};
        if (cell != nullptr)
            DrawObjectTree(cell, *this, frame, nullptr, nullptr, none);
        if (boundaryPieces != nullptr) {
            V_ArrayLock lock(*boundaryPieces);
            auto* pieces = static_cast<V_Piece**>(lock.Data());
            for (int32_t i = 0; i < boundaryPieces->Count(); ++i)
                DrawObjectTree(pieces[i], *this, frame, nullptr, nullptr, none);
        }
    }
    sFrameReach = V_FrameReach{};
    if (Option(kOptDither))
        SelectPattern(1);
    if (frame != nullptr)
        frame->Delete();
    base->Delete();
}
