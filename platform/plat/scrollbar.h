// Window scroll bars: the bars a window gets from WS_VSCROLL and WS_HSCROLL, drawn by the
// window manager in the non-client area (right of and below the client area, SM_CXVSCROLL
// and SM_CYHSCROLL thick, plat/metrics.h), and their range and position.
//
// Layout along a bar, start to end: the line-up arrow, the track, the line-down arrow, each
// arrow kScrollBar long (half the bar each when the bar is shorter than two arrows). The
// thumb, kScrollBar long (on the layer's own lists, which give the bar a page, the shown
// share of the track and at least half that), sits in the track at
//     track start + (pos - min) * (track length - thumb length) / (max - min), rounded,
// and is left out when the range is empty (min == max) or the track has no room for it.
// A bar with an empty range ignores presses; the bar is never hidden, so the client area
// does not change when the range does.
//
// Input: a left press on a bar sends WM_VSCROLL / WM_HSCROLL (wParam: the code in the low
// word, for the thumb codes the position as a signed 16-bit value in the high word; lParam
// 0) to the window:
//   arrow   SB_LINEUP / SB_LINEDOWN at once, again after kScrollFirstDelayMs and then every
//           kScrollRepeatMs while the button is held over that arrow;
//   track   SB_PAGEUP / SB_PAGEDOWN the same way, while the pointer stays in the track on
//           that side of the thumb;
//   thumb   SB_THUMBTRACK each time the dragged thumb reaches a new position, and
//           SB_THUMBPOSITION with the last one on release;
// and the release ends every kind with SB_ENDSCROLL. The repeats are paced by the layer's
// clock (plat/clock.h), so under a fake clock they come only as the test advances it.
// The bar does not move its own position: the window's procedure calls SetScrollPos.
#pragma once

#include "plat/handles.h"

#include <cstdint>

namespace plat {

// Which bar.
enum : int32_t { SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3 };

// Scroll codes of WM_HSCROLL and WM_VSCROLL (low word of wParam).
enum : int32_t {
    SB_LINEUP = 0,
    SB_LINELEFT = 0,
    SB_LINEDOWN = 1,
    SB_LINERIGHT = 1,
    SB_PAGEUP = 2,
    SB_PAGELEFT = 2,
    SB_PAGEDOWN = 3,
    SB_PAGERIGHT = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_LEFT = 6,
    SB_BOTTOM = 7,
    SB_RIGHT = 7,
    SB_ENDSCROLL = 8,
};

// Auto-repeat timing of arrows and track.
constexpr uint32_t kScrollFirstDelayMs = 200;
constexpr uint32_t kScrollRepeatMs = 50;

// A window's bars start with the range (0, 100) when it has the style, (0, 0) otherwise,
// and position 0. SB_CTL keeps a range and position for a scroll-bar control window; the
// control draws itself.
//
// Sets the position, clamped to the range; answers the previous position (0 when hwnd is
// not a window or bar is not SB_HORZ, SB_VERT or SB_CTL). redraw: the bar is drawn now.
int32_t SetScrollPos(HWND hwnd, int32_t bar, int32_t pos, bool redraw);
int32_t GetScrollPos(HWND hwnd, int32_t bar);
// A max below min is taken as min (an empty range). The position is clamped into the new
// range. False when hwnd is not a window or bar is not SB_HORZ, SB_VERT or SB_CTL.
bool SetScrollRange(HWND hwnd, int32_t bar, int32_t min, int32_t max, bool redraw);
// (0, 0) and false when hwnd is not a window or the bar is unknown.
bool GetScrollRange(HWND hwnd, int32_t bar, int32_t* min, int32_t* max);

// What GetScrollInfo fills, by fMask.
enum : uint32_t { SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_TRACKPOS = 0x10, SIF_ALL = 0x17 };

struct SCROLLINFO {
    uint32_t cbSize = sizeof(SCROLLINFO);
    uint32_t fMask = 0;
    int32_t nMin = 0;
    int32_t nMax = 0;
    uint32_t nPage = 0;  // 0: the thumb has a fixed size (only the layer's own lists set a page)
    int32_t nPos = 0;
    // The position of the bar's thumb drag, the one running or else the last one, in full:
    // the thumb messages carry only its low 16 bits, which wrap for ranges beyond them.
    int32_t nTrackPos = 0;
};
// Fills the fields fMask asks for; false when hwnd is not a window or the bar is unknown.
bool GetScrollInfo(HWND hwnd, int32_t bar, SCROLLINFO* info);

}  // namespace plat
