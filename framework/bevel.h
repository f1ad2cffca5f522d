// The three small cell-drawing routines of button groups, also used by other panes: a
// raised 3-D bevel, a flat framed cell and a black-and-white cell. They draw on the
// current context (framework/drawing_layer.h) and leave the foreground colour as set by
// their last line.
#pragma once

#include <cstdint>

#include "framework/app_palette.h"
#include "plat/geometry.h"

// Indexes into ButtonColors::colors.
constexpr int32_t kBevelFace = 0;
constexpr int32_t kBevelTop = 1;
constexpr int32_t kBevelRight = 2;
constexpr int32_t kBevelBottom = 3;
constexpr int32_t kBevelLeft = 4;
constexpr int32_t kBevelText = 5;

// The rectangle grown by one pixel at its left and top gets a black outline; inside it,
// inset by 2, the face colour, then the four edges in their colours. Neighbouring cells
// laid out edge to edge so share one outline line.
void DrawRaisedBevel(const plat::Rect& rect, const ButtonColors& colors);
// The same black outline, then the rectangle inset by 1 in the face colour.
void DrawFlatCell(const plat::Rect& rect, const ButtonColors& colors);
// Solid pattern; the grown rectangle painted in the foreground colour when `down` is
// non-zero, else erased to white; then framed in the foreground colour.
void DrawMonoCell(const plat::Rect& rect, int32_t down);
