// What the window manager shares with the scroll bars: the state of a window's bars, the
// layout of a bar on the screen, and the hooks the non-client model calls (drawing, the
// press on HTHSCROLL / HTVSCROLL, the pointer input of that press, the repeat).
//
// The press is one of the window manager's drags (g_wm.tracking with hit HTHSCROLL or
// HTVSCROLL): the pointer input goes to ScrollTrackInput until the left button is
// released. The auto-repeat rides on a paced message (kScrollRepeatMessage) that the bar
// posts to its own window while the press lasts; DefWindowProc hands it to ScrollRepeat.
#pragma once

#include "plat/backend.h"
#include "plat/geometry.h"
#include "plat/message.h"
#include "plat/region.h"
#include "plat/scrollbar.h"

#include <cstdint>

namespace plat {

struct WindowRec;

// The repeat "timer" of a pressed arrow or track, delivered through the queue's pacing of
// self-posted ticks (plat/message.h). Not for the program; DefWindowProc handles it.
constexpr uint32_t kScrollRepeatMessage = 0x0118;

struct ScrollBarState {
    int32_t min = 0;
    int32_t max = 0;
    int32_t pos = 0;
    int32_t trackPos = 0;  // the thumb drag's position (SCROLLINFO nTrackPos)
    // 0: the thumb is kScrollBar long. Else the positions one view shows (the layer's own
    // lists set it): the thumb then takes page / (max - min + page) of the track.
    int32_t page = 0;
};

enum class ScrollPart { None, LineUp, PageUp, Thumb, PageDown, LineDown };

// A bar's pieces in screen coordinates, start to end along the bar. thumb is empty when
// the bar shows none; pageUp and pageDown are the track on either side of the thumb (the
// whole track is pageUp + pageDown then, split in the middle for hit testing).
struct ScrollLayout {
    Rect bar;
    Rect lineUp;
    Rect pageUp;
    Rect thumb;
    Rect pageDown;
    Rect lineDown;
    int32_t trackStart = 0;  // along the bar (x for SB_HORZ, y for SB_VERT)
    int32_t trackEnd = 0;
    int32_t thumbLength = 0;  // along the bar, whether or not the thumb is shown
};

// The bar's state, made with the defaults on first use (range (0, 100) when the window has
// the bar's style). bar: SB_HORZ, SB_VERT or SB_CTL; null for any other value.
ScrollBarState* ScrollState(WindowRec* w, int32_t bar);
// Whether the window shows that bar (WS_HSCROLL / WS_VSCROLL) and it is not minimised.
bool HasScrollBar(const WindowRec* w, int32_t bar);
// Layout of SB_HORZ or SB_VERT with the thumb at pos (the state's own position, or the
// dragged one while the thumb is tracked).
ScrollLayout ComputeScrollLayout(const WindowRec* w, int32_t bar, int32_t pos);
ScrollPart ScrollPartAt(const ScrollLayout& layout, Point screen);
// The position a thumb starting at thumbStart (along the bar) stands for, rounded.
int32_t ScrollPosForThumb(const ScrollLayout& layout, const ScrollBarState& s, int32_t thumbStart);

// Draws the window's bars (and the box where two meet), clipped to clip (screen).
void DrawScrollBars(WindowRec* w, const Region& clip);
// Draws one bar now, clipped to what of the window is visible.
void RedrawScrollBar(WindowRec* w, int32_t bar);
// A left press on HTHSCROLL or HTVSCROLL at a screen point; g_wm.tracking is already set.
void ScrollTrackStart(WindowRec* w, int32_t hit, Point screen);
// Pointer input while the press lasts; ends the drag on the left button's release.
void ScrollTrackInput(const InputEvent& ev);
// kScrollRepeatMessage arrived for w.
void ScrollRepeat(WindowRec* w);
// The window is going away: its bars' state is dropped.
void ScrollForget(const WindowRec* w);

}  // namespace plat
