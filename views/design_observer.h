// V_DesignObserver: the design document's observer, a scene observer that also shows
// itself in the plan views of the Design window: a 16 x 16 glyph at the eye with a short
// line in the viewing direction, drawn inverting so that drawing it again erases it. The
// observer tools hit-test it, drag it (MoveBy) and turn it (TurnTo).
//
// The two glyph images (0 for top and bottom views, 1 for the others) belong to the
// design document; callers hand them in.
#pragma once

#include <cstdint>

#include "framework/fixed.h"
#include "scene/plan_view.h"
#include "views/plan_drawing.h"
#include "views/scene_observer.h"

class V_Offscreen;

struct V_ObserverGlyphs {
    V_Offscreen* images[2] = {nullptr, nullptr};
};

// Marker kinds of DrawMarker.
inline constexpr int32_t kObserverMarkerOctagon = 10;
inline constexpr int32_t kObserverMarkerLine = 11;

class V_DesignObserver : public V_SceneObserver {
public:
    // 1 when `point` (window pixels) lies within 8 pixels on each axis of the observer's
    // place in the view; the point then snaps to it.
    [[nodiscard]] int32_t HitTest(PlanPoint& point, const V_PlanView& view) const;
    // Angles in radians (16.16); the position before becomes the previous one. Records no
    // viewpoint.
    void TurnTo(Fixed roll, Fixed pitch, Fixed yaw);
    // Moves by a 16.16 offset; the angles before become the previous ones. Records one
    // viewpoint while recording.
    void MoveBy(Fixed dx, Fixed dy, Fixed dz);
    // Kind 10: an octagon around (x, y); kind 11: a line from the observer's place to
    // (x, y); others nothing. The caller's pen.
    void DrawMarker(const V_PlanView& view, int32_t x, int32_t y, int32_t kind, PlanPen& pen = DrawingLayerPen()) const;
    // The glyph at the current pose, inverting.
    void Draw(const V_PlanView& view, const V_ObserverGlyphs& glyphs) const;
    // The glyph at the previous pose and then at the current one: the old mark goes, the
    // new one shows.
    void DrawWithPrevious(const V_PlanView& view, const V_ObserverGlyphs& glyphs) const;
    void AfterMove(const V_PlanView&) {}
    // The observer's place in the view, window pixels.
    [[nodiscard]] PlanPoint PlaceInView(const V_PlanView& view, const V_Vector3& where) const;
    // One glyph: direction line and image (angles in whole 1/256 turns).
    void DrawGlyph(const V_PlanView& view, const V_Vector3& where, int32_t rollTurn, int32_t pitchTurn,
                   int32_t yawTurn, const V_ObserverGlyphs& glyphs) const;

protected:
    ~V_DesignObserver() override = default;
};

// The direction line of angle a (1/256 turn) in pixels, about 11 long: (dx, dy) with y up.
[[nodiscard]] PlanPoint ObserverDirection(int32_t a);
