// V_PopupPane: the pane that shows a button group, inside a floating palette window or,
// for a button's alternatives, run as a pop-up (V_Pane::RunAsPopup). It places itself in
// its window by a placement kind, draws the group (changed cells only for update code
// kUpdateChangedCells) and drives the group's press, track and release protocol.
#pragma once

#include <cstdint>

#include "framework/v_pane.h"

class V_ButtonGroup;

// Placement kinds. With an anchor pane: right of it, below it, above it. Without one: at
// (offsetX, offsetY), where the layout put it, in the window's bottom-left, bottom-right or
// top-right corner, or (any other kind) sized for a pop-up.
constexpr int32_t kPlaceAtOffset = 0;
constexpr int32_t kPlaceRightOfAnchor = 1;
constexpr int32_t kPlaceBelowAnchor = 2;
constexpr int32_t kPlaceAboveAnchor = 4;
constexpr int32_t kPlaceAsLaidOut = 5;
constexpr int32_t kPlaceBottomLeft = 6;
constexpr int32_t kPlaceBottomRight = 7;
constexpr int32_t kPlaceTopRight = 8;
constexpr int32_t kPlacePopup = 9;

class V_PopupPane : public V_Pane {
public:
    // The pane's Init; no extra height, no anchor, placement 0, no button hit yet.
    void Init(int32_t flags) override;
    // Destroys the group (when it still has one), then the pane.
    void Destroy() override;
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    void MouseDown(int32_t x, int32_t y, int32_t flags) override;
    void MouseUp(int32_t x, int32_t y, int32_t flags) override;
    void MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside) override;
    void ShowHelp(int32_t x, int32_t y, int32_t flags) override;

    // The pane owns the group from here on (null: none) and is the group's pane.
    void SetButtonGroup(V_ButtonGroup* group);
    void SetPlacement(V_Pane* anchor, int32_t kind);
    void SetExtraHeight(int32_t pixels) { extraHeight = pixels; }
    void SetOffset(int32_t x, int32_t y)
    {
        offsetX = x;
        offsetY = y;
    }
    [[nodiscard]] V_ButtonGroup* GetButtonGroup() const { return buttonGroup; }

    // Fields in the design's order after the pane's.
    V_ButtonGroup* buttonGroup = nullptr;  // owned
    int32_t offsetX = 0, offsetY = 0;      // placement kAtOffset
    void* reserved = nullptr;
    V_Pane* anchorPane = nullptr;
    int32_t placement = 0;
    int32_t extraHeight = 0;               // added below the buttons
    int32_t pressIndex = -1, lastIndex = -1;  // buttons hit at the press and the last move
    int32_t pressedFlag = 0;               // a drag has pressed a button

protected:
    ~V_PopupPane() override = default;
};
