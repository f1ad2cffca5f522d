// V_FeatureOutline: the surface editor's record of one outline in its plan view, either a
// garden surface's own outline or one of its features'. It keeps the outline projected to
// pixels and answers hit tests (vertex, edge, inside), draws the vertex handles, the
// inverting feedback of every drag and the filled or textured polygon.
//
// The garden surface and feature make and drop these records (scene/garden_surface.h)
// through the outline services of scene/scene_services.h, which InstallFeatureOutlines
// points here at start-up.
//
// Coordinates. The source points are the owner's editor points (16.16, the face's flat
// coordinates, already placed on the face). The view's axes are those coordinates with x
// negated in the inside view (kind 7); the projected points are the view's pixel space
// (h × scale, −v × scale), and window pixels are pixel space less the view's origin.
// Every point the operations below take or give is in window pixels; the box is in the
// view's axes, whole units.
//
// Outlines of fewer than three points are never inside, hit or dragged; an outline on the
// side the view does not show is drawn as a grey outline and never hit.
#pragma once

#include <cstdint>

#include "framework/fixed.h"
#include "framework/plane_geometry.h"
#include "framework/v_array.h"
#include "framework/v_object.h"
#include "scene/plan_view.h"
#include "views/plan_drawing.h"

class V_GardenFeature;
class V_GardenSurface;
class V_Pixmap;
class V_Texture;

// Answers of HitTest and the stored hit kinds.
inline constexpr int32_t kFeatureHitNone = 0;
inline constexpr int32_t kFeatureHitVertex = 1;
inline constexpr int32_t kFeatureHitEdge = 2;
inline constexpr int32_t kFeatureHitBody = 8;

class V_FeatureOutline : public V_Object {
public:
    V_FeatureOutline() = default;

    // An empty point list, no surface, feature or view, hit index -1, hit kind 0, side 1,
    // dirty. 0, or the array's code (Delete is still safe).
    [[nodiscard]] int32_t Init();
    // Frees the point list and the record.
    void Delete();

    void SetSurface(V_GardenSurface* newSurface);
    // The feature, its surface and the side whose list holds it (1 when none does).
    void SetFeature(V_GardenFeature* newFeature);
    void SetPlanView(V_PlanView* view) { planView = view; }
    [[nodiscard]] V_PlanView* GetPlanView() const { return planView; }
    void SetSide(int32_t newSide) { side = static_cast<int16_t>(newSide); }
    [[nodiscard]] int32_t GetSide() const { return side; }
    void SetHitKind(int32_t kind) { hitKind = static_cast<int16_t>(kind); }
    [[nodiscard]] int32_t GetHitKind() const { return hitKind; }
    [[nodiscard]] int32_t GetHitIndex() const { return hitIndex; }
    void SetDirty(int32_t mode) { dirty = static_cast<int16_t>(mode); }
    [[nodiscard]] int32_t IsDirty() const { return dirty; }

    // The projected points, box and centre from the source points; clears dirty.
    void Reproject();
    [[nodiscard]] int32_t PointCount() const { return points != nullptr ? points->Count() : 0; }
    // Projected point i in window pixels; (0, 0) outside the list.
    [[nodiscard]] PlanPoint WindowPoint(int32_t i) const;
    [[nodiscard]] PlanPoint WindowCentre() const;
    [[nodiscard]] const PlanRect& Box() const { return box; }

    // 1 vertex (within -3..+2 px of it; the point snaps to it), 2 edge (within 5 px; the
    // point moves onto the edge), both only with vertex-and-edge testing (editFlag); 8
    // inside, 0 outside. `flags` holds the pane's mouse flags (kMouseShift). The stored
    // kind: with editFlag the answer, an outside one stored as 8; without it the answer,
    // except that with Shift an inside answer stores 0 and an outside one changes nothing.
    int32_t HitTest(PlanPoint& point, int32_t flags, int32_t editFlag);
    // A 5 x 5 inverted square on every projected point inside the view's rectangle.
    void DrawHandles();
    // Whether `rect` (view axes, whole units, either vertical order) meets the box.
    [[nodiscard]] int32_t IntersectsRect(const PlanRect& rect);

    // ---- Inverting feedback (window pixels; drawn twice it leaves the picture) -----------
    // The drag from `press` to `pointer` by hit kind and outline style (Ctrl in `flags`
    // treats every outline as free). 1 when the position may be committed, 0 when it
    // would fold the outline (only the shortcut is drawn) or nothing can be dragged. The
    // angle is the caller's readout; rectangles turn with the feature's own placement.
    int32_t DrawDrag(const PlanPoint& press, const PlanPoint& pointer, Fixed angle, int32_t flags,
                     PlanPen& pen = DrawingLayerPen());
    // Every point moved to anchor + factor × (point − anchor); a factor of 0 counts 1.0.
    void DrawScaled(const PlanPoint& anchor, Fixed sx, Fixed sy, PlanPen& pen = DrawingLayerPen());
    // Turned by 360 less the angle's whole degrees (16.16) about the centre.
    void DrawRotated(const PlanPoint& centre, Fixed angle, PlanPen& pen = DrawingLayerPen());
    // The point tool: on an edge the two new edges through the pointer (0 and only the
    // edge when they would fold the outline); on a vertex the edges that go with it.
    int32_t DrawPointEdges(const PlanPoint& pointer, PlanPen& pen = DrawingLayerPen());

    // Fills the outline: pattern and colour by colour word, the texture over it while the
    // software rasteriser draws; an outline of the hidden side as a grey outline only.
    // The selected flag draws nothing different (the handles show the selection).
    void DrawTextured(int32_t selected);
    // The first shared scratch array filled with every projected point less `point`, each
    // coordinate no less than -0x7FFF; null without memory.
    V_TypedArray<Point2>* MakeRelativePoints(const PlanPoint& point);

    // Fields in the design's order.
    V_TypedArray<PlanPoint>* points = nullptr;  // pixel space
    V_GardenSurface* surface = nullptr;
    V_GardenFeature* feature = nullptr;
    V_PlanView* planView = nullptr;
    PlanPoint centre{};  // pixel space
    PlanRect box{};      // left = min x, top = max y, right = max x, bottom = min y
    int16_t hitIndex = -1;
    int16_t side = 1;
    int16_t hitKind = 0;
    int16_t dirty = 1;

protected:
    ~V_FeatureOutline() override = default;

private:
    void ProjectIfDirty();
    [[nodiscard]] bool OnShownSide() const;
    [[nodiscard]] PlanPoint Around(int32_t i) const;
    void DrawClosed(PlanPen& pen, PlanPoint offset) const;
    // The texture mapped over the outline by the second textured rasteriser.
    void DrawTexture(const V_Texture& texture, V_Pixmap* image, V_Array& pairs);
};

// Points scene/'s outline services at this record. Run at start-up with the design
// document's hooks; harmless twice.
void InstallFeatureOutlines();
// Frees the two shared scratch arrays; they are made again on first use. Run once the
// application's subsystems are shut down; harmless twice.
void FreeFeatureScratch();
