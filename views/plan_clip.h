// The integer view clip of the plan drawings, kept apart from the scene headers (the
// clipper's side codes and the scene's side indexes share names).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "framework/plane_geometry.h"
#include "plat/geometry.h"

// The polygon of `vertices` through `indexes` (pixel space), clipped to `rect` (window
// pixels) less the origin: window pixels with y negated, as the drawing entries take
// them. Empty when nothing is left.
[[nodiscard]] std::vector<Point2> ClipIndexedToView(std::span<const Point2> vertices, std::span<const int16_t> indexes,
                                                    const plat::Rect& rect, int32_t originX, int32_t originY);
// The same for window points taken in order.
[[nodiscard]] std::vector<Point2> ClipToView(std::span<const Point2> points, const plat::Rect& rect);
