// The scroll-bar parts of a pane. A pane made with kPaneVScroll or kPaneHScroll has the
// window scroll bars of its child window (plat/scrollbar.h); the parts below keep which
// bar they drive and its line and page steps, and turn the bar's messages into new
// positions. The positions and ranges live in the window's bars only: while the pane is
// not placed (the part has no owner) every position and range call does nothing and the
// getters answer 0 and (0, 0); the pane keeps its positions across that time itself
// (V_Pane::SaveScrollPositions, RestoreScrollPositions).
//
// A position is the content coordinate shown at the pane's left (horizontal) or top
// (vertical) edge, so scrolling towards the end of the content raises it. Ranges may be
// negative; they come from the pane's contentRect (V_Pane::ComputeScrollLimits).
//
// The pane's own scrolling operations (Scroll, ScrollTo, UpdateScrollBars and the per-bar
// setters and getters) are declared in framework/v_pane.h and defined in pane_scroll.cpp.
#pragma once

#include <cstdint>

#include "framework/v_item.h"

// Which window bar a part drives (the values of SB_HORZ and SB_VERT).
constexpr int32_t kBarHorizontal = 0;
constexpr int32_t kBarVertical = 1;

class V_ScrollBar : public V_Item {
public:
    // V_Item::Init, then the horizontal bar with unit, line and page steps of 1.
    void Init() override;

    void SetUnit(int32_t n) { unit = n; }
    void SetPageStep(int32_t n) { pageStep = n; }
    void SetLineStep(int32_t n) { lineStep = n; }

    // The owner pane's window bar, written with redraw; nothing without an owner.
    void SetPos(int32_t pos);
    [[nodiscard]] int32_t GetPos() const;
    void SetRange(int32_t min, int32_t max);
    void GetRange(int32_t& min, int32_t& max) const;

    // A WM_VSCROLL / WM_HSCROLL for this part (code and position as the signed 16-bit
    // halves of the message; for a range beyond 16 bits the thumb's position is taken in
    // full from the bar): the new position is written to the bar, and the owner pane
    // redraws with kUpdateScrolled except while the thumb is dragged (SB_THUMBTRACK) and on
    // SB_ENDSCROLL, which changes nothing.
    void HandleScroll(int32_t code, int32_t position);

    // Fields in the design's order after V_Item's.
    int32_t barKind = kBarHorizontal;
    int32_t unit = 0;      // set by the pane's unit setters; the scrolling does not use it
    int32_t pageStep = 0;  // SB_PAGEUP, SB_PAGEDOWN
    int32_t lineStep = 0;  // SB_LINEUP, SB_LINEDOWN

protected:
    ~V_ScrollBar() override = default;

private:
    [[nodiscard]] plat::HWND BarWindow() const;
};

class V_VScrollBar : public V_ScrollBar {
public:
    void Init() override;

protected:
    ~V_VScrollBar() override = default;
};

class V_HScrollBar : public V_ScrollBar {
public:
    void Init() override;

protected:
    ~V_HScrollBar() override = default;
};
