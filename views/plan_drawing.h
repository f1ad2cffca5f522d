// Plan-view drawing of garden objects from their cached outlines (scene/plan_outline.h):
// face edges, features, the selection look and handles, and the rubber-band feedback
// drawn over the picture while outlines are moved, turned, scaled or reshaped. The
// outline's and the objects' hit tests live with them in scene/ (plan_hit.cpp); these
// draw through the drawing layer and the polygon pipeline, which scene/ cannot reach.
//
// Each function takes the outline, object or feature it draws first. Points handed to
// the feedback drawings are window pixels (pixel space less the view's origin); they
// draw polylines with the caller's pen and pen mode, through a PlanPen so that tests can
// record the lines. Drawing an outline projects it first when it is stale.
#pragma once

#include <cstdint>

#include "framework/colour.h"
#include "framework/fixed.h"
#include "scene/plan_outline.h"
#include "scene/vector3.h"

class V_GardenFeature;
class V_GardenObject;
class V_Offscreen;
class V_Piece;

// Where the feedback drawings draw: the drawing layer's pen unless a test records.
class PlanPen {
public:
    virtual ~PlanPen() = default;
    virtual void MoveTo(int32_t x, int32_t y) = 0;
    virtual void LineTo(int32_t x, int32_t y) = 0;
};
[[nodiscard]] PlanPen& DrawingLayerPen();

// What a feature's plan symbol is drawn from.
struct FeatureSymbol {
    const V_TypedArray<V_Vector3>* points = nullptr;  // world points
    V_Offscreen* picture = nullptr;
    RGB48 colour{};
    int32_t code = 0;     // 10, 11 open polyline; 12 closed; 13, 14 nothing; 15 picture;
                          // any other (the outline styles) the outline polygon
    int32_t thinPen = 0;  // set: codes 10 to 15 draw nothing, the polygon's pen is wider
};

// ---- Outlines -------------------------------------------------------------------------------
// Nothing when the outline's box misses the view or the layer is hidden; else the face
// edges in pen mode 7.
void Draw(V_PlanOutline& outline, PlanDrawInfo& info);
// The outlines of the faces looking at the viewer (mid grey for a locked object) and the
// features of faces carrying them when the layer shows features; every face when none
// looks at the viewer.
void DrawFaceEdges(V_PlanOutline& outline, const V_Piece* piece, int32_t originX, int32_t originY,
                   PlanDrawInfo& info);
// Handles on the corners inside the view and one inverted dot in 64 over the object.
void DrawSelection(V_PlanOutline& outline, const PlanDrawInfo& info);
// A hollow handle on every corner inside the view (inverting).
void DrawPointHandles(const V_PlanOutline& outline);

// ---- Feedback (window pixels) -----------------------------------------------------------------
void DrawTranslated(const V_PlanOutline& outline, int32_t dx, int32_t dy, PlanPen& pen = DrawingLayerPen());
// Turned by `degrees` about the centre.
void DrawRotated(const V_PlanOutline& outline, int32_t cx, int32_t cy, int32_t degrees,
                 PlanPen& pen = DrawingLayerPen());
// Scaled about the centre; a factor of 0 counts as 1.0.
void DrawScaled(const V_PlanOutline& outline, int32_t cx, int32_t cy, Fixed sx, Fixed sy,
                PlanPen& pen = DrawingLayerPen());
// flag 0: the two edges at corner i; flag set: a new corner at (x, y) on edge i, refused
// (0, only the edge drawn) when it would fold the outline.
int32_t DrawPointEdges(const V_PlanOutline& outline, int32_t x, int32_t y, int32_t i, int32_t flag,
                       PlanPen& pen = DrawingLayerPen());
// Corner i of a free outline dragged to (x, y); 0 (only the chord drawn) when that folds it.
int32_t DrawVertexDrag(const V_PlanOutline& outline, int32_t x, int32_t y, int32_t ignored, int32_t i,
                       PlanPen& pen = DrawingLayerPen());
// A rectangle turned by `angle` (16.16 radians) dragged at corner i.
void DrawRectVertexDrag(const V_PlanOutline& outline, int32_t x, int32_t y, Fixed angle, int32_t i,
                        PlanPen& pen = DrawingLayerPen());
// A regular polygon of the outline's corner count around its centre through (x, y).
void DrawRoundVertexDrag(const V_PlanOutline& outline, int32_t x, int32_t y, PlanPen& pen = DrawingLayerPen());
// Edge i moved by -(dx, dy) (profiles of cones, domes and the round kinds by their own
// rules); 0 when the move would make the outline cross itself.
int32_t DrawEdgeDrag(const V_PlanOutline& outline, int32_t dx, int32_t dy, int32_t ignored, int32_t i,
                     int32_t shapeKind, PlanPen& pen = DrawingLayerPen());
void DrawRectEdgeDrag(const V_PlanOutline& outline, int32_t x, int32_t y, Fixed angle, int32_t i,
                      PlanPen& pen = DrawingLayerPen());
// The same polygon as DrawRoundVertexDrag, keeping the outline's turn.
void DrawRoundEdgeDrag(const V_PlanOutline& outline, int32_t x, int32_t y, PlanPen& pen = DrawingLayerPen());

// ---- Features -------------------------------------------------------------------------------
// The feature's symbol in the drawing's view, unless it is hidden; `info` is the drawing
// of the face it lies on (its edge-on field is the thin-pen flag).
void DrawPlanOutline(V_GardenFeature& feature, PlanDrawInfo& info, PlanPen& pen = DrawingLayerPen());
void DrawFeatureSymbol(V_PlanOutline& outline, const FeatureSymbol& symbol, PlanPen& pen = DrawingLayerPen());

// ---- Objects over the tree ------------------------------------------------------------------
// The object and its children; a hidden object's stale outline is still projected when in
// view; groups draw only their children. With `cull` (view axes, whole units, top >= bottom:
// the area a clipped redraw reaches, within the view's world window), an object whose own
// box, a unit wider on every side, misses it is passed over before its outline is read.
void DrawPlanObjectOutlines(V_GardenObject& object, V_PlanView& view, const PlanRect* cull = nullptr);
// The selection look of one object (not of its children); nothing when locked or hidden.
void DrawPlanObjectFilled(V_GardenObject& object, V_PlanView& view);
void DrawOutlineHandles(V_GardenObject& object, V_PlanView& view, int32_t ignored);

// Feedback of selected objects: anchor where the drag began, current where it is now.
// flags bit kFeedbackNoChildren: children are not drawn along and outlines count as free.
inline constexpr int32_t kFeedbackNoChildren = 8;
int32_t DrawOutlineMoved(V_GardenObject& object, int32_t anchorX, int32_t anchorY, int32_t currentX,
                         int32_t currentY, int32_t value, int32_t flags, V_PlanView& view,
                         PlanPen& pen = DrawingLayerPen());
int32_t DrawOutlineMovedTree(V_GardenObject& object, int32_t anchorX, int32_t anchorY, int32_t currentX,
                             int32_t currentY, int32_t value, int32_t flags, V_PlanView& view,
                             PlanPen& pen = DrawingLayerPen());
void DrawOutlineRotated(V_GardenObject& object, int32_t cx, int32_t cy, int32_t degrees, V_PlanView& view,
                        PlanPen& pen = DrawingLayerPen());
void DrawOutlineScaled(V_GardenObject& object, int32_t cx, int32_t cy, Fixed sx, Fixed sy, int32_t flags,
                       V_PlanView& view, PlanPen& pen = DrawingLayerPen());
int32_t DrawOutlinePointEdges(V_GardenObject& object, int32_t x, int32_t y, int32_t ignored, int32_t flags,
                              V_PlanView& view, PlanPen& pen = DrawingLayerPen());
