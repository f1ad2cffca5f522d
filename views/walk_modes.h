// What the two panes of a walk window share: the walk pane's option bits, the bar host
// pane's navigation modes, their part ids and notifications, and how each finds the
// other's state through their window (each pane's module answers for its own).
#pragma once

#include <cstdint>

class V_Window;

// Walk option bits (the options word).
inline constexpr int32_t kWalkHoldToMove = 0x1;  // move while the button is held (else while hovering)
inline constexpr int32_t kWalkCrossHair = 0x2;
inline constexpr int32_t kWalkZoneTicks = 0x4;
inline constexpr int32_t kWalkCollision = 0x800;  // moves test the walls (views/walk_collision.h)

// Navigation modes of the bar host pane.
inline constexpr int32_t kNavWalk = 0;
inline constexpr int32_t kNavSelectSurface = 1;
inline constexpr int32_t kNavSelectObject = 2;

// The cursor shown over the pane in walk mode.
inline constexpr int32_t kWalkCursor = 10000;
// Part ids the window's layout places.
inline constexpr int32_t kWalkPaneId = 31;
inline constexpr int32_t kBarHostPaneId = 32;

// Notifications to the window controller (sender 0): type 5 code 1015 the observer moved
// (the document marks itself modified and every view redraws); type 7 code 1020 a stretch
// of navigation began or ended (the orientation display follows); type 6 code 1021 open
// the Lighting Model editor; type 6 code 1018 select an object (extra 1 without Shift).
inline constexpr int32_t kNotifyObserverMoved = 1015;
inline constexpr int32_t kNotifySelectObject = 1018;
inline constexpr int32_t kNotifyNavigation = 1020;
inline constexpr int32_t kNotifyEditLighting = 1021;

// The navigation mode of the window's bar host pane; kNavWalk without one
// (views/navigation_bar.cpp).
[[nodiscard]] int32_t WindowNavigationMode(const V_Window* window);
// The option bits of the window's walk pane; 0 without one (views/walk_pane.cpp).
[[nodiscard]] int32_t WindowWalkOptions(const V_Window* window);
