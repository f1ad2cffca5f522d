// Picking: which object, piece, feature, face and side of the 3-D view lies under a pixel.
// Nothing searches the scene: the view is drawn again with the pipeline in pick mode, in
// which every polygon is tested against the pick point instead of drawn, and the last one
// that contains it wins (the view draws back to front, so that is the front-most one).
//
// Polygon codes (the 16-bit colour word of a face or feature): 0x0000-0x0FFF an opening
// (never picked), 0x1000-0xEFFF a real colour, 0xF000-0xFFFF special codes; both of the
// last two are pickable.
#pragma once

#include <cstdint>

class V_Controller;
class V_GardenObject;
class V_Piece;
class V_Feature;

// The record passed with every polygon of the 3-D view, in this field order.
struct V_PickRecord {
    V_GardenObject* object = nullptr;  // the owning scene object
    V_Piece* piece = nullptr;          // the convex piece holding the face
    V_Feature* feature = nullptr;      // the feature being drawn; null for a face
    int32_t faceIndex = -1;            // index of the face in the object
    int32_t side = -1;                 // 0 inside, 2 outside
    friend constexpr bool operator==(const V_PickRecord&, const V_PickRecord&) = default;
};
// The "nothing" record.
inline constexpr V_PickRecord kPickNothing{};

// Codes below this are openings.
inline constexpr int32_t kFirstSolidPolygonCode = 0x1000;

// Notification that asks a view to redraw for picking (sender 0, type 5, code 1017).
inline constexpr int32_t kPickNotifyType = 5;
inline constexpr int32_t kPickNotifyCode = 1017;

// ---- Pick state (process-wide; one thread) -----------------------------------------------
extern int32_t gPickMode;       // 1 while PickAtPoint runs
extern int32_t gPickPointX;     // the pick point in the view's device pixels
extern int32_t gPickPointY;
extern V_PickRecord gCurrentPickId;  // record of the polygon being drawn
extern V_PickRecord gPickResult;     // record of the last polygon found under the point

// Picks in the view of `controller`: pick mode on, the controller asked to redraw its view
// synchronously, pick mode off. `out` receives the front-most pickable record under
// (x, y), or "nothing" (also when that object is locked).
void PickAtPoint(V_Controller* controller, int32_t x, int32_t y, V_PickRecord& out);

// What picking needs of the scene model and the views, installed by views/ once they
// exist (the pieces and their face polygons live there). Without a hook every face and
// feature counts as pickable and no object as locked.
// The code of face `faceIndex` of the piece; false when the piece has no such polygon.
extern bool (*gPickFacePolygonCodeHook)(V_Piece* piece, int32_t faceIndex, int32_t& code);
// The polygon code of a feature.
extern int32_t (*gPickFeatureCodeHook)(V_Feature* feature);
// Whether an object is locked (bit 0 of its lock byte).
extern bool (*gPickObjectLockedHook)(V_GardenObject* object);

class V_ClipRegion;
// The per-polygon test of the GDI path in pick mode: the outline in gOutlinePoints against
// the pick point, within `region`'s band; a hit copies gCurrentPickId to gPickResult.
void PickTestOutline(const V_ClipRegion& region);
