// The pick state: the record every polygon of the 3-D view is drawn with, and the
// process-wide state of a pick in progress. Kept apart from picking itself
// (raster/picking.h) because regions read the pick mode when they are made.
#pragma once

#include <cstdint>

class V_Object3D;
class V_Piece;
class V_Feature;

// The record passed with every polygon of the 3-D view, in this field order.
struct V_PickRecord {
    V_Object3D* object = nullptr;      // the owning scene object
    V_Piece* piece = nullptr;          // the convex piece holding the face
    V_Feature* feature = nullptr;      // the feature being drawn; null for a face
    int32_t faceIndex = -1;            // index of the face in the object
    int32_t side = -1;                 // 0 inside, 2 outside
    friend constexpr bool operator==(const V_PickRecord&, const V_PickRecord&) = default;
};
// The "nothing" record.
inline constexpr V_PickRecord kPickNothing{};

// ---- Pick state (process-wide; one thread) --------------------------------------------------
extern int32_t gPickMode;       // 1 while PickAtPoint runs
extern int32_t gPickPointX;     // the pick point in the view's device pixels
extern int32_t gPickPointY;
extern V_PickRecord gCurrentPickId;  // record of the polygon being drawn
extern V_PickRecord gPickResult;     // record of the last polygon found under the point
