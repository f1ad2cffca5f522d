// The walk window's tool column in views/: the orientation pane (a small trackball view of
// the lettered cube that shows which way the observer looks), the walk-mode buttons
// (record, normal, play) and an inert placeholder pane. The window controller that lays
// them out and hears from them lives in document/; they reach it through the framework's
// controller services (framework/list_item.h).
#pragma once

#include <cstdint>

#include "framework/button_group.h"
#include "views/tumble_pane.h"

class V_Controller;

// Child ids of the tool column.
inline constexpr int32_t kPopupPaneId = 4;
inline constexpr int32_t kColorButtonId = 7;
inline constexpr int32_t kOrientationPaneId = 20;
inline constexpr int32_t kPlaceholderPaneId = 21;
inline constexpr int32_t kWalkModeGroupId = 22;

// Walk modes and the icons of their buttons (button 0 record, 1 normal, 2 play).
inline constexpr int32_t kWalkModeRecord = 1;
inline constexpr int32_t kWalkModePlay = 2;
inline constexpr int32_t kWalkModeNormal = 4;
inline constexpr int32_t kIconRecord = 121;
inline constexpr int32_t kIconNormal = 122;
inline constexpr int32_t kIconPlay = 123;

// The orientation pane's grey, the cursor over it, and its notification to the window
// (type 6, code 1020) on a press that turns, while dragging and on release.
inline constexpr uint16_t kOrientationGrey = 0xBAE1;
inline constexpr int32_t kOrientationCursor = 10002;
inline constexpr int32_t kNotifyOrientation = 1020;

// Roll and pitch (256ths of a turn, signed 16-bit) in one word: roll high, pitch low.
[[nodiscard]] constexpr int32_t PackRollPitch(int32_t roll, int32_t pitch)
{
    return static_cast<int32_t>((static_cast<uint32_t>(roll) << 16) | (static_cast<uint32_t>(pitch) & 0xFFFF));
}

// Record, normal, play in one row; normal is down at first.
class V_WalkModeGroup : public V_RadioGroup {
public:
    void Populate() override;
    // All three up, then the button of `mode` down (0 for record, 2 for play, 1 for
    // normal), and the group's pane redrawn.
    void ShowMode(int32_t mode);
    // The walk mode of a button icon; 0 for another icon.
    [[nodiscard]] static int32_t ModeOfIcon(int32_t icon);

protected:
    ~V_WalkModeGroup() override = default;
};

class V_OrientationPane : public V_TumblePane {
public:
    // Its own trackball projector, the base's Init, the lettered cube of half size 100
    // drawn outlined only.
    void Init(int32_t flags) override;
    // Grey (white below 4 bits) behind the framed cube, copied to the screen now.
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    // The window controller places child 20.
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    // A double click turns the face under the point to the viewer; a single click starts
    // the trackball drag.
    void MouseDown(int32_t x, int32_t y, int32_t flags) override;
    void MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside) override;
    void MouseUp(int32_t x, int32_t y, int32_t flags) override;
    void ShowHelp(int32_t, int32_t, int32_t) override {}

    void SetController(V_Controller* newController) { controller = newController; }
    // The identity turned by -64 x yaw about the vertical axis, then -64 x pitch about the
    // horizontal one, then -64 x roll about the line of sight; redrawn.
    void ShowAngles(int32_t rollAndPitch, int32_t yaw);

    V_Controller* controller = nullptr;
    int32_t pressX = 0, pressY = 0;

protected:
    ~V_OrientationPane() override = default;

private:
    void TellWindow();
};

// An inert pane of the tool column: it draws nothing and takes no input but keys.
class V_WalkPlaceholderPane : public V_Pane {
public:
    void Init(int32_t flags) override;
    void Update(int32_t, int32_t, int32_t) override {}
    // The window controller places child 21 between the colour button and the orientation
    // pane, so the inert pane never lies over the others.
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    void MouseDown(int32_t, int32_t, int32_t) override {}
    void MouseUp(int32_t, int32_t, int32_t) override {}
    void MouseTrack(int32_t, int32_t, int32_t, int32_t) override {}
    void ShowHelp(int32_t, int32_t, int32_t) override {}
    // Consumed.
    [[nodiscard]] int32_t KeyDown(int32_t, int32_t) override { return 1; }
    void SetController(V_Controller* newController) { controller = newController; }
    // The lens is told to the column; this pane has no use for it.
    void SetLens(int32_t) {}

    V_Controller* controller = nullptr;
    int32_t setting = 0;  // 36 from Init

protected:
    ~V_WalkPlaceholderPane() override = default;
};
