// Picking: which object, piece, feature, face and side of the 3-D view lies under a pixel.
// Nothing searches the scene: the view is drawn again with the pipeline in pick mode, in
// which every polygon is tested against the pick point instead of drawn, and the last one
// that contains it wins (the view draws back to front, so that is the front-most one).
//
// Polygon codes (the 16-bit colour word of a face's piece polygon or of a feature):
// 0x0000-0x0FFF an opening (never picked), 0x1000-0xEFFF a real colour, 0xF000-0xFFFF
// special codes; both of the last two are pickable.
#pragma once

#include <cstdint>

#include "raster/pick_state.h"

class V_Controller;

// Codes below this are openings.
inline constexpr int32_t kFirstSolidPolygonCode = 0x1000;

// Notification that asks a view to redraw for picking (sender 0, type 5, code 1017).
inline constexpr int32_t kPickNotifyType = 5;
inline constexpr int32_t kPickNotifyCode = 1017;

// Picks in the view of `controller`: pick mode on, the controller asked to redraw its view
// synchronously, pick mode off. `out` receives the front-most pickable record under
// (x, y), or "nothing" (also when that object is locked).
void PickAtPoint(V_Controller* controller, int32_t x, int32_t y, V_PickRecord& out);

class V_ClipRegion;
// The per-polygon test of the GDI path in pick mode: the outline in gOutlinePoints against
// the pick point, within `region`'s band; a hit copies gCurrentPickId to gPickResult.
void PickTestOutline(const V_ClipRegion& region);
