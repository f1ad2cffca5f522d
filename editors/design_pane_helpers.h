// What the Design pane's drawing, commands and tools share: its tool and action codes, the
// parts of an object a click can hit, and small helpers over the garden's objects.
#pragma once

#include <cstdint>

#include "framework/fixed.h"
#include "scene/garden_object.h"

namespace design_pane_parts {

// The move code of the design's transform actions (document/edit_actions.h).
inline constexpr int32_t kActionMove = 1;

// How far beyond an object's box (in pixels) its plan drawing reaches: the selection
// handles' 2 to 3 pixels about a corner, the features' thin pen, a pixel of rounding.
inline constexpr int32_t kDrawnReach = 5;

template <class Visit>
void ForEachGarden(V_Object3D* object, const Visit& visit)
{
    auto* garden = dynamic_cast<V_GardenObject*>(object);
    if (garden == nullptr)
        return;
    visit(*garden);
    for (int32_t i = 0; i < garden->ChildCount(); ++i)
        ForEachGarden(garden->Child(i), visit);
}

inline bool Pickable(const V_Object3D* object)
{
    const auto* garden = dynamic_cast<const V_GardenObject*>(object);
    return garden != nullptr && (garden->GetLockFlags() & (kLockLocked | kLockHidden)) == 0;
}

inline constexpr int32_t kPressRefused = 128;
inline constexpr int16_t kPartNone = 0;
inline constexpr int16_t kPartVertex = 1;
inline constexpr int16_t kPartEdge = 2;
inline constexpr int16_t kPartHandle = 4;
inline constexpr int16_t kPartOrigin = 32;
inline constexpr int16_t kPartBody = 8;

inline constexpr int32_t kToolSurfaceEdit = 61;
inline constexpr int32_t kToolHide = 57;
inline constexpr int32_t kToolPoints = 63;
inline constexpr int32_t kToolConnect = 67;
inline constexpr int32_t kToolMoveObserver = 10;
inline constexpr int32_t kToolTurnObserver = 11;
inline constexpr int32_t kToolZoomOut = 178;
inline constexpr int32_t kToolZoomIn = 180;
inline constexpr int32_t kActionFaceLink = 12;
// A quarter turn in 16.16 radians: the observer's yaw 0 looks along y, pitch and roll 0
// along the view's horizontal.
inline constexpr Fixed kQuarterTurn = 102944;
inline constexpr double kPi = 3.14159265358979323846;

inline V_GardenObject* AsGarden(V_Object3D* o) { return dynamic_cast<V_GardenObject*>(o); }

inline constexpr int32_t kToolLighting = 74;
inline constexpr int32_t kToolPickColour = 101;
inline constexpr int32_t kToolTumble = 106;
inline constexpr int32_t kToolLock = 138;
inline constexpr int32_t kToolAxis = 139;

inline constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
inline constexpr int32_t kActionRotate = 2;
inline constexpr int32_t kActionInsertPoint = 6;
inline constexpr int32_t kActionDeletePoint = 7;
inline constexpr int32_t kActionDragHandle = 8;
inline constexpr int32_t kActionDragPoint = 9;
inline constexpr int32_t kActionShiftFirstEnd = 11;
inline constexpr int32_t kActionMoveOrigin = 17;
inline constexpr int32_t kActionShiftSecondEnd = 18;
inline constexpr int32_t kActionOutlineStyle = 22;
inline constexpr int32_t kActionNewOwner = 23;
inline constexpr int32_t kActionResize = 30;
inline constexpr int32_t kActionHide = 15;
inline constexpr int32_t kActionShow = 45;
inline constexpr int32_t kActionLock = 41;
inline constexpr int32_t kActionUnlock = 42;

inline void SetPart(V_Object3D* object, int16_t part)
{
    if (auto* g = dynamic_cast<V_GardenObject*>(object); g != nullptr)
        g->SetHitPart(part);
}

}  // namespace design_pane_parts
