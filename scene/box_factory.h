// The scene's ready-made boxes: garden boxes placed in the world (the default ground,
// a group's billboard slab), plain boxes (the sky backdrop card), and the announcement
// of a new object to the design window.
//
// Box sizes are whole units; a width or depth halves toward zero (5 gives -2..2), a
// height halves exactly (5 gives end heights 2.5 and -2.5). Colours come as redGreen
// (red in the high 16 bits, green in the low) and blue; colour word 0xFFFF on both sides.
#pragma once

#include <cstdint>

#include "scene/vector3.h"

class V_GardenObject;
class V_Layer;
class V_Object;
class V_Object3D;
class V_Scene;

// What a box factory needs of its caller, in this order.
struct V_BoxRecord {
    V_Object3D* root = nullptr;  // the world root (or the top of the tree the box joins)
    V_Object* window = nullptr;  // the design window (a V_Controller), may be null
    V_Scene* scene = nullptr;
    V_Layer* layer = nullptr;
};

// Notifications the box factories send. Frozen: the windows switch on them.
inline constexpr int32_t kNotifyObjectAdded = 1010;
inline constexpr int32_t kNotifyObjectsChanged = 1033;
inline constexpr int32_t kNotifySelectionChanged = 1014;

// The 16.16 point (low 16 bits of packedXY, high 16 bits, low 16 bits of z), whole.
[[nodiscard]] V_Vector3 UnpackPosition(int32_t packedXY, int32_t z);
[[nodiscard]] V_Point2 MakeWholePoint(int32_t a, int32_t b);

// A garden box placed under the world root (through FindPlacementParent), moved to the
// unpacked position, locked by lockBits and not selected. Null without memory.
[[nodiscard]] V_GardenObject* NewGardenBox(const V_BoxRecord& record, int32_t width, int32_t depth, int32_t height,
                                           int32_t packedXY, int32_t z, int32_t spare, uint32_t redGreen,
                                           uint16_t blue, uint8_t lockBits);
// The same box as a plain V_Object3D in no tree. Null without memory.
[[nodiscard]] V_Object3D* NewPlainBox(const V_BoxRecord& record, int32_t width, int32_t depth, int32_t height,
                                      int32_t packedXY, int32_t z, int32_t spare, uint32_t redGreen, uint16_t blue,
                                      int32_t spare2);
// The smallest box, in 16.16 world coordinates, holding every world vertex of the object
// and its descendants: unlike worldBox it is not widened to whole units. False when there
// are no vertices (lo and hi are then left as they were).
[[nodiscard]] bool ExactWorldBounds(const V_Object3D& object, V_Vector3& lo, V_Vector3& hi);
// The sky backdrop card: a white box 100 x 4 x 100 centred at (0, 500, 0).
[[nodiscard]] V_Object3D* CreateDefaultPrimitive(const V_BoxRecord& record);
// Gives the object (and its descendants) the record's layer (useRecordLayer non-zero) or
// layer layerIndex of the design window, then tells the window (1010) and notifies it
// (1033, then 1014).
void AnnounceNewObject(const V_BoxRecord& record, int32_t layerIndex, V_Object3D* object, int32_t useRecordLayer);
// The default ground of a new design document: 22800 x 16200 x 2 units centred at
// (0, 0, -2), green (0, 0xAFC8, 0x2710), locked, registered as the plant list's ground,
// given the record's layer and announced; then the front document's operation 3 (0).
[[nodiscard]] V_GardenObject* CreateGroundPlane(const V_BoxRecord& record);
