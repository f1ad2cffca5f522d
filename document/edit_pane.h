// The edit pane's drag arithmetic, shared by the editor panes: the Shift constraints of a
// drag (15-degree steps for the rotate tool, a lock to horizontal, vertical or diagonal
// chosen once per drag for the others), the 5-degree snap of the rulers' angle readout,
// the scale factors of a scale drag, and the number-of-sides entry.
#pragma once

#include <cstdint>

#include "framework/fixed.h"
#include "plat/geometry.h"

// Directions a Shift drag can lock to. Frozen: kept in the pane's drag state.
constexpr int32_t kDragLockNone = 0;
constexpr int32_t kDragLockHorizontal = 1;
constexpr int32_t kDragLockVertical = 2;
constexpr int32_t kDragLockDiagonal = 7;

// Tools whose Shift drags are not locked.
constexpr int32_t kToolRotate = 73;
constexpr int32_t kToolScale = 140;

// The lock a drag from the press to (press + (dx, dy)) takes: diagonal when the two
// distances differ by less than twice the smaller (integer halving), none while they
// are equal (and 0), else the axis of the larger.
[[nodiscard]] int32_t ChooseDragLock(int32_t dx, int32_t dy);
// The point moved onto the lock's line through the press: horizontal keeps the press's
// y, vertical its x, diagonal goes the smaller distance along both axes with their signs.
[[nodiscard]] plat::Point ApplyDragLock(plat::Point point, plat::Point press, int32_t lock);

// A rotate drag's direction (whole degrees 0..359) in steps of 15: 353..359 give 360.
[[nodiscard]] int32_t SnapRotateAngle(int32_t degrees);
// The rulers' readout of the rotate tool in steps of 5, wrapped below 360 (358 gives 0).
[[nodiscard]] int32_t SnapRulerAngle(int32_t degrees);

// The scale factors (16.16) of a point a against b about an origin e: per axis the ratio
// of the distances from e, 1.0 when either is 0; uniform takes the larger for both.
struct V_ScaleRatio {
    Fixed x = 0x10000;
    Fixed y = 0x10000;
};
[[nodiscard]] V_ScaleRatio RatioOfRects(plat::Point a, plat::Point b, plat::Point e, int32_t uniform);

// The number of sides typed into the sides dialog ("%i"), or `current` when the text
// holds no number; limited to 3..32 either way.
[[nodiscard]] int32_t SidesFromText(const char* text, int32_t current);
