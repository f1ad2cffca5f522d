// V_TumblePane: one object in a parallel projection that the user turns with the mouse as
// if it were a ball under the pointer. It joins a rotation matrix (the orientation), a
// trackball projector (projection and face drawing) and a plan-view record (pixel frame
// and scale). Base of the walk window's orientation pane and of the tumble and lighting
// editors' panes.
//
// Dragging: the ball is centred in the pane with radius min(centre x, centre y). With the
// lock modifier (flag bit 2) held, the first decisive move locks the whole drag: a press
// outside the ball twists only (lock 2); otherwise the larger of the horizontal and
// vertical distance from the press point picks the vertical axis (1) or the horizontal
// axis (3); equal distances leave it undecided until a later move. With coasting on,
// tracking calls after the release keep turning by the last motion.
//
// Drawing: Update repaints now; redraws from drags and turns go through V_Pane::Draw
// with code -1, so nothing happens while the pane is not placed in a visible window.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "framework/fixed.h"
#include "framework/rotation_matrix.h"
#include "framework/v_pane.h"

class V_Object3D;
class V_PlanView;
class V_Scene;
class V_Surface;
class V_TrackballProjector;

// The lock modifier of the tracking flags, and the axis locks.
inline constexpr int32_t kTumbleLockModifier = 0x4;
inline constexpr int8_t kTumbleLockNone = 0;
inline constexpr int8_t kTumbleLockVertical = 1;
inline constexpr int8_t kTumbleLockTwist = 2;
inline constexpr int8_t kTumbleLockHorizontal = 3;

class V_TumblePane : public V_Pane {
public:
    // ---- Overrides of V_Pane, in slot order ----------------------------------------------
    // Makes the projector (unless a derived pane made one), the plan view and the matrix
    // (identity). The caller's Init flags go to V_Pane::Init.
    void Init(int32_t flags) override;
    // Frees the matrix, projector and plan view, and the default cube with its scene.
    void Destroy() override;
    // Re-frames the plan view about the pane's centre and draws the object.
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    // The fit scale for the pane less a 10-pixel margin.
    void SizeChanged() override;
    void MouseDown(int32_t x, int32_t y, int32_t flags) override;
    void MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside) override;

    // Shows an object (the caller keeps it) about its position.
    void SetObject(V_Object3D* newObject);
    void SetMatrix(const std::array<int32_t, 9>& values) { matrix.CopyFrom(values); }
    void GetMatrix(std::array<int32_t, 9>& out) const { matrix.CopyTo(out); }
    // One coasting step from the ball point; nothing for a ball of radius 0.
    void Coast(int32_t x, int32_t y);
    void Orthonormalize() { matrix.Orthonormalize(); }
    // The face's surface, made on demand and remembered in its convex polygon; null for a
    // negative index or without an object.
    [[nodiscard]] V_Surface* GetFaceSurface(int32_t face);
    // Turns the object in four blended steps until the face looks at the viewer, redrawing
    // after each and once more at the end.
    void AnimateTo(int32_t face);
    // A white cube of half size h (16.16) with a letter on each face, owned by the pane.
    void MakeDefaultObject(Fixed h);
    // The ball's radius: the smaller of the pane's centre coordinates.
    [[nodiscard]] int32_t BallRadius() const { return std::min(centerX, centerY); }

    // Fields in the design's order after the pane's.
    V_PlanView* planView = nullptr;
    V_Scene* scene = nullptr;  // only for the default cube
    V_RotationMatrix matrix{};
    V_TrackballProjector* projector = nullptr;
    V_Object3D* object = nullptr;
    int32_t anchorX = 0, anchorY = 0;
    int32_t lastX = 0, lastY = 0;
    int32_t offsetX = 0, offsetY = 0;
    int32_t motionX = 0, motionY = 0;
    int32_t ballX = 0, ballY = 0;
    int32_t coast = 0;
    int32_t damping = 0;
    int32_t modifierFlags = 0;
    Fixed fitScale = 0;
    int8_t axisLock = 0;

protected:
    ~V_TumblePane() override = default;
    void Redraw() { Draw(-1); }
    // The matrix a drag and coasting turn: `matrix`, unless a derived pane lets the ball
    // turn something else for a while (the light pane's lights).
    [[nodiscard]] virtual V_RotationMatrix& TurnedMatrix() { return matrix; }

private:
    // The default cube: made in `scene` but kept out of its tree, so the pane frees it.
    V_Object3D* ownedCube = nullptr;
};
