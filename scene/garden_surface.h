// V_GardenSurface and V_GardenFeature: the surface and feature classes of garden objects.
// A feature keeps one plan outline per open plan view (so features show in the design
// views), its layer and a lock/hide byte; a surface and its features keep, while the
// surface editor shows the surface, an editor outline (V_FeatureOutline, the editors'
// record) with the points the editor draws: the face as it looks on the scaled and
// sheared object, in the face's own flat coordinates (F⁻¹ S F of each point).
//
// The editor outline is the editors' class (editors/): scene/ reaches it only through
// the outline services of scene/scene_services.h, which editors/ installs at start-up.
// Without them no editor outline is made and the editor-side operations do nothing.
// Points of the drawing calls are window pixels of the editor's view.
//
// Hit modes of the feature tests: 1 only locked features, 2 only hidden ones, 4 only
// features with neither bit, 7 every feature.
#pragma once

#include <cstdint>

#include "scene/feature.h"
#include "scene/plan_view.h"
#include "scene/surface.h"

class V_FeatureOutline;
class V_GardenFeature;
class V_GardenSurface;
class V_Layer;
class V_Offscreen;
class V_PlanOutline;

// Editor outline hit kinds.
inline constexpr int32_t kOutlineHitOutside = 0;
inline constexpr int32_t kOutlineHitVertex = 1;
inline constexpr int32_t kOutlineHitEdge = 2;
inline constexpr int32_t kOutlineHitInside = 8;

// Feature hit modes.
inline constexpr int32_t kFeatureHitLocked = 1;
inline constexpr int32_t kFeatureHitHidden = 2;
inline constexpr int32_t kFeatureHitPlain = 4;
inline constexpr int32_t kFeatureHitAll = 7;

// Feature flag bits.
inline constexpr uint8_t kFeatureLocked = 0x01;
inline constexpr uint8_t kFeatureHidden = 0x02;

class V_GardenSurface : public V_Surface {
public:
    V_GardenSurface() = default;

    // V_Surface::AddFeature, then an editor outline for the feature when the surface has
    // one, on the feature's side, with its points mapped.
    void AddFeature(V_Feature* feature, int32_t side) override;
    [[nodiscard]] V_Feature* NewFeature() override;
    void Destroy() override;

    // Editor outline of the surface and of every feature (nothing without the hooks).
    void CreateOutline(V_PlanView* view);
    void DestroyOutline();
    // Recomputes the editor points when there is an editor outline and marks it `mode`;
    // then every feature's UpdateOutline.
    void UpdateOutline(int32_t mode);
    // Every feature's plan outline of that view is projected again before its next use (the
    // view's zoom or scroll changed).
    void InvalidatePlanOutlines(int32_t viewIndex);
    // The surface's outline filled, then every feature's of sides 0, 1 and 2 in list
    // order (later ones over earlier ones).
    void DrawTextured();
    void DrawOutlineHandles();
    // This surface when its editor outline is hit, else null.
    [[nodiscard]] V_GardenSurface* HitTestOutline(const V_Point2& point, int32_t hitFlags, int32_t editFlag);
    // The top-most feature hit: the shown side's from last to first, then side 1's.
    [[nodiscard]] V_GardenFeature* FindFeatureAt(const V_Point2& point, V_Point2& out, int32_t hitFlags,
                                                 int32_t editFlag, int32_t mode);
    // Appends every feature of side 1 and the shown side whose flag byte is 0, marking
    // its editor outline selected (hit kind 8).
    void CollectFeatures(V_TypedArray<V_GardenFeature*>& list);
    // Appends (and marks) the features of side 1 and the shown side meeting `rect`;
    // answers whether the surface's own editor outline meets it.
    int32_t SelectFeaturesInRect(V_TypedArray<V_GardenFeature*>& list, const PlanRect& rect, int32_t mode);
    // 16.16 2-D box of the mapping points under the owner's 2-D scale and shear.
    void GetOutlineBounds(V_Point2& min, V_Point2& max) const;
    // The outline bounds widened by the features' editor points, in whole units (left,
    // top the larger y, right, bottom).
    void GetEditBounds(PlanRect& rect) const;
    void ClearFeatureMarks(uint8_t bits, int32_t all);
    void MoveFeatureToSide(V_Feature* feature, int32_t side);
    int32_t MoveFeatureInList(V_Feature* feature, int32_t places);
    // The side the editor shows: 2 for view kind 8, else 0 (0 without an editor).
    [[nodiscard]] int32_t ShownSide() const;

    // Fields added after the base's, in the design's order.
    V_FeatureOutline* editOutline = nullptr;        // owned through the hooks
    V_TypedArray<V_Point2>* editPoints = nullptr;   // owned

protected:
    ~V_GardenSurface() override = default;
};

class V_GardenFeature : public V_Feature {
public:
    V_GardenFeature() = default;

    // An empty outline list, no editor outline, points, layer or picture, then the base.
    void Init() override;
    // Deletes the plan outlines and their list, then the base. The editor outline is the
    // surface editor's to remove (DestroyOutline).
    void Destroy() override;
    void SetSubtype(int16_t newSubtype) override { subtype = newSubtype; }
    // The base's, then every plan outline rebuilt from worldPoints, then UpdateOutline (1).
    void Update() override;

    // Makes the view's record; one already there is kept (none is lost).
    void AddPlanView(V_PlanView* view);
    void RemovePlanView(V_PlanView* view);
    [[nodiscard]] V_PlanOutline* GetPlanOutline(int32_t viewIndex) const;
    // Marks every plan outline `mode`; recomputes the editor points when there is an
    // editor outline and an owner surface.
    void UpdateOutline(int32_t mode);
    void CreateOutline(V_PlanView* view);
    void DestroyOutline();
    void SetLayer(V_Layer* newLayer) { layer = newLayer; }
    [[nodiscard]] V_Layer* GetLayer() const { return layer; }
    void SetFlags(uint8_t value) { flags = value; }
    [[nodiscard]] uint8_t GetFlags() const { return flags; }
    void SetOutlineHitKind(int32_t kind);
    [[nodiscard]] int32_t GetOutlineHitKind() const;
    void SetOutlineSide(int32_t side);
    [[nodiscard]] int32_t GetOutlineVertex() const;
    // The editor outline drawn: filled (nothing while hidden; the lock bit is passed as
    // the selected flag), its handles, and the inverting feedback of the editor's drags.
    // The drags answer whether the position may be committed (0 without an outline).
    void DrawTextured();
    void DrawOutlineHandles();
    void DrawScaledOutline(const PlanPoint& anchor, Fixed sx, Fixed sy);
    [[nodiscard]] int32_t DrawVertexDrag(const PlanPoint& pointer);
    [[nodiscard]] int32_t DrawDragOutline(const PlanPoint& press, const PlanPoint& pointer, Fixed angle,
                                          int32_t dragFlags);
    void DrawRotatedOutline(const PlanPoint& centre, Fixed angle);
    // 16.16 2-D boxes of the editor points and of the outline placed on the face.
    void GetPlanBounds(V_Point2& min, V_Point2& max) const;
    void GetFaceBounds(V_Point2& min, V_Point2& max) const;
    // Whether the hit mode admits this feature.
    [[nodiscard]] bool ModeAdmits(int32_t mode) const;
    [[nodiscard]] int32_t IntersectsRect(const PlanRect& rect, int32_t mode);
    // This feature when hit under `mode`: a vertex snaps `out` to it, an edge moves
    // `out` onto the edge's line, inside leaves it; null otherwise.
    [[nodiscard]] V_GardenFeature* HitTest(const V_Point2& point, V_Point2& out, int32_t hitFlags, int32_t editFlag,
                                           int32_t mode);

    // ---- Outline editing by the surface editor (feature_edit.cpp) ----------------------
    // Points and offsets are in the face's flat coordinates; the feature's placement
    // takes them into its own. Each returns the index its undoable action keeps
    // (Translate: 0).
    int32_t Translate(const V_Point2& d);
    int32_t DragPoint(const V_Point2& d, int32_t index);
    int32_t DragHandle(const V_Point2& d, int32_t index);
    int32_t InsertPointAt(const V_Point2& p, int32_t index);
    // -1 when fewer than four points are left; `out` receives the removed point placed
    // on the face (free and axis-aligned outlines).
    int32_t DeletePoint(V_Point2& out, int32_t index);
    // The objects' reshaping (ReshapeOutlinePoints) on the feature's outline with the
    // neighbour rule of shape axes 1 and 3; no update.
    int32_t ReshapeOutline(const V_Point2& u, int32_t index);

    // Fields added after the base's, in the design's order.
    V_TypedArray<V_PlanOutline*>* planOutlines = nullptr;
    V_TypedArray<V_Point2>* editPoints = nullptr;
    V_Layer* layer = nullptr;
    V_FeatureOutline* editOutline = nullptr;
    V_Offscreen* picture = nullptr;  // never set yet; freed by Destroy
    uint8_t flags = 0;

protected:
    ~V_GardenFeature() override = default;

private:
    void BuildOutline(V_PlanOutline& outline) const;
};
