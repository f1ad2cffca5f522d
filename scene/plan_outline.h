// V_PlanOutline: one object's (or feature's) cached outline in one plan view: its
// vertices projected into the view's unshifted pixel space, the index list of the
// corners that form its 2-D outline there, a whole-unit box for culling and pixel bounds
// for hit tests, and its turn about the view's line of sight. Garden objects and
// features keep one per open plan view (indexed by V_PlanView::GetIndex), which is why
// the cache sits in scene/; drawing it and the outline-level hit tests live with the
// plan-view panes.
//
// Staleness: Build and UpdateBounds follow geometry and placement changes and leave the
// outline stale (update state 1); the next user projects it (Project) once, not per
// drawing or mouse move. The pixel space depends on the view's scale, so a zoom marks
// outlines stale; a scroll needs nothing.
//
// Life: NewObject<V_PlanOutline>(), Init, SetPlanView, Build, UpdateBounds, ..., Delete.
// The outline does not own its view.
#pragma once

#include <cstdint>

#include "framework/colour.h"
#include "framework/v_array.h"
#include "framework/v_object.h"
#include "scene/plan_view.h"
#include "scene/vector3.h"

class V_Piece;

// Face masks of HitTest: edge mode tests the edges of edge-on faces; body mode the
// inside of faces looking at the viewer.
inline constexpr int32_t kFaceMaskEdges = 2;
inline constexpr int32_t kFaceMaskBody = 12;

// Shape modes. 1: the view looks along the shape's axis (the outline ring); 2: across
// it (a profile); 4: the object's box (groups, meshes, tilted shapes).
inline constexpr int16_t kOutlineModeRing = 1;
inline constexpr int16_t kOutlineModeProfile = 2;
inline constexpr int16_t kOutlineModeBox = 4;

// What the plan traversals gather for one object before projecting or drawing it.
// `layer` is the documents' layer record, opaque here.
struct PlanDrawInfo {
    V_TypedArray<V_Vector3>* vertices = nullptr;  // world vertices (16.16)
    void* layer = nullptr;
    void* pieceList = nullptr;                    // passed on, not read here
    V_Piece* piece = nullptr;
    V_PlanView* planView = nullptr;
    int32_t reserved = 0;
    RGB48 colour{};
    V_Vector3 position{};
    V_Vector3 rotation{};                         // (about y, about x, about z), 16.16 radians
    V_Point16 boxMin{};
    V_Point16 boxMax{};
    int16_t outlineStyle = 0;
    int16_t unlocked = 0;
    int16_t edgeOn = 0;
};

class V_PlanOutline : public V_Object {
public:
    V_PlanOutline() = default;

    // Makes both lists (grow step 4); update state 1, shape mode 1. 0 or kArrayOutOfMemory.
    [[nodiscard]] int32_t Init();
    // Destroys both lists and frees the record.
    void Delete() { Destroy(); }
    void Destroy() override;
    void SetPlanView(V_PlanView* view) { planView = view; }
    void SetUpdateState(int16_t state) { updateState = state; }
    // Fills the index list and shape mode from the object's definition. `vertices` are
    // world vertices laid out in rings of n (outline points); bottomHeight and topHeight
    // are the shape's first and second end heights. An axis that the view has no face
    // for (features pass 0) leaves the outline as it was.
    void Build(const V_TypedArray<V_Vector3>* vertices, int32_t boxOnly, int32_t axis, int32_t n,
               int32_t shapeKind, int32_t segments, Fixed bottomHeight, Fixed topHeight);
    // The vertex's coordinate across the shape's axis on screen.
    [[nodiscard]] static Fixed ProfileCoordinate(const V_Vector3& vertex, int32_t axis, int16_t viewKind);
    // The world box in view axes from the object's 16-bit box corners: one unit wider on
    // each side horizontally, one unit narrower at top and bottom.
    void UpdateBounds(const V_Point16& low, const V_Point16& high);
    // Projects the vertices (and in box mode the box corners) into pixel space, sets the
    // pixel bounds (widened by 4), the centre and the view angle; the outline is fresh.
    void Project(const PlanDrawInfo& info);

    // ---- Hit tests (plan_hit.cpp); points in pixel space ----------------------------------
    // The face under `point`, or -1: the point must lie strictly inside the pixel bounds
    // shrunk by `margin`, then HitTestFaces decides.
    [[nodiscard]] int32_t HitTest(const V_Piece* piece, PlanPoint point, int32_t faceMask, int32_t margin) const;
    // Over the piece's polygons in order (corners from the point list): with mask bit 2
    // (edge mode) a polygon whose facing code meets the mask and an edge within 5 pixels;
    // otherwise a polygon facing the viewer with the point inside. -1 for none.
    [[nodiscard]] int32_t HitTestFaces(const V_Piece* piece, PlanPoint point, int32_t faceMask) const;
    // The part of the outline under `point` (kHit... of garden objects): a corner (from two
    // pixels before it to three after, on both axes; the point snaps to it), else an edge
    // within 5 pixels, else 0; 8 in box mode. `corner` and `second` receive the corner or
    // edge index, -1 for none.
    [[nodiscard]] int32_t HitTestParts(PlanPoint& point, int32_t& corner, int32_t& second, int32_t shapeKind) const;
    // The window point of corner i (indices wrap), point - origin.
    [[nodiscard]] PlanPoint CornerInWindow(int32_t i) const;

    [[nodiscard]] int32_t IndexCount() const { return indexList != nullptr ? indexList->Count() : 0; }
    [[nodiscard]] uint16_t IndexAt(int32_t i) const { return indexList->Item(i); }
    [[nodiscard]] int32_t PointCount() const { return pointList != nullptr ? pointList->Count() : 0; }
    [[nodiscard]] PlanPoint PointAt(int32_t i) const { return pointList->Item(i); }

    // Fields in the design's order.
    V_TypedArray<uint16_t>* indexList = nullptr;
    V_TypedArray<PlanPoint>* pointList = nullptr;
    V_PlanView* planView = nullptr;
    PlanRect worldBox{};   // view axes, whole units, top the larger v
    int32_t maxH = 0;      // pixel bounds
    int32_t maxV = 0;
    int32_t minH = 0;
    int32_t minV = 0;
    PlanPoint centre{};
    int16_t updateState = 0;
    int16_t shapeMode = 0;
    int16_t viewAngle = 0;

protected:
    ~V_PlanOutline() override = default;

private:
    void SetIndices(const int32_t* values, int32_t count);
};

// ---- Per-view outline lists ----------------------------------------------------------
// Garden objects and features keep their outlines in a list indexed by the view's index,
// with empty slots for views they have none in. A null list holds nothing.

// The outline in slot `viewIndex`, or null (no list, index out of range, empty slot).
[[nodiscard]] V_PlanOutline* ViewOutline(const V_TypedArray<V_PlanOutline*>* outlines, int32_t viewIndex);
// Makes and stores a fresh outline for `view` when its slot is empty (the list grows to
// hold it) and returns it, not yet built; null when the list is null, the view has no
// index, the slot is taken (an outline there is kept) or memory ran out.
V_PlanOutline* MakeViewOutline(V_TypedArray<V_PlanOutline*>* outlines, V_PlanView* view);
// Deletes the outline in slot `viewIndex`, if any, and empties the slot.
void DropViewOutline(V_TypedArray<V_PlanOutline*>* outlines, int32_t viewIndex);
