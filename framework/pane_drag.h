// The panes' own bookkeeping of hand scrolling: DragScroll starts it, the tracking path
// carries it on and the release or a lost capture ends it. Used by the pane input code only.
#pragma once

#include <cstdint>

class V_Pane;

// Moves the hand-scrolled pane's positions to follow (x, y); nothing for other panes.
void TrackHandScroll(V_Pane* pane, int32_t x, int32_t y, int32_t flags);
// Ends the hand scroll when `pane` runs it (null: whichever runs).
void EndHandScroll(V_Pane* pane);
[[nodiscard]] bool IsHandScrolling(const V_Pane* pane);
