// Small device services: rectangles kept on the screen, pop-up placement, the mouse and
// modifier state, pane coordinates, system metrics and the rubber-band pen.
#pragma once

#include <cstdint>

#include "plat/geometry.h"
#include "plat/handles.h"

// Modifier state bits.
constexpr int32_t kModLeftButton = 0x1;
constexpr int32_t kModShift = 0x4;
constexpr int32_t kModCtrlOrRight = 0x8;
constexpr int32_t kModAlt = 0x12;
// The bits above from the current keyboard and button state.
[[nodiscard]] int32_t GetModifierState();

// SM_CYVTHUMB + 1, and SM_CYCAPTION.
[[nodiscard]] int32_t GetScrollBarSize();
[[nodiscard]] int32_t GetCaptionHeight();

// Right and bottom exclusive.
[[nodiscard]] bool PointInRect(int32_t x, int32_t y, const plat::Rect& rect);


// Moves the rectangle, never resizing it, into the bounds: top, then bottom, then left,
// then right. One larger than the bounds ends on their bottom and right edges.
void KeepRectOnScreen(plat::Rect& rect, const plat::Rect& bounds);
// Places a pop-up beside the anchor inside the bounds: right, left, below or above,
// whichever has room first; without room anywhere just inside the bounds.
void PlaceRectBeside(plat::Rect& rect, const plat::Rect& bounds, const plat::Rect& anchor);

// The black inverting pen of rubber-band feedback: dotted = 0 flips the marquee phase and
// selects pen mode 9; otherwise pen mode 8 (whose mix follows the phase).
void SetMarqueePen(int32_t dotted);
[[nodiscard]] bool GetMarqueePhase();
