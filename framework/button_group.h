// Button groups: tool palettes, mode bars, navigation bars and icon pop-ups. A group is a
// list of small square buttons, each one character of the button font on a bevelled
// cell, laid out as a grid or as rows stretched to a width. A button may carry a group of
// alternatives that pops up beside it when the mouse is held on it (about half a second);
// the chosen alternative becomes the button's icon. V_PopupPane (framework/popup.h) shows
// a group and drives its mouse protocol; the radio, mode and toggle groups below report
// the chosen button to their owner, a controller (framework/list_item.h).
//
// Indexes count from 0; -1 is no button. Cell bounds are pane coordinates and, for hit
// tests, inclusive on all four edges.
#pragma once

#include <cstdint>

#include "framework/v_array.h"
#include "plat/geometry.h"

class V_ButtonGroup;
class V_Controller;
class V_Pane;

// Button states.
constexpr int32_t kButtonUp = 0;
constexpr int32_t kButtonDown = 1;
constexpr int32_t kButtonDownSecond = 2;  // down, drawn in the second colour

// Icons below kFirstIconChar draw no character: a plain cell, the cell that takes a
// stretched row's leftover width, a row break. kBlankIcon draws a cell without character.
constexpr int32_t kIconPlain = 0;
constexpr int32_t kIconFiller = 1;
constexpr int32_t kIconRowBreak = 2;
constexpr int32_t kFirstIconChar = 3;
constexpr int32_t kBlankIcon = 32;

// Cell sizes of an active and an inactive group.
constexpr int32_t kCellWidth = 25;
constexpr int32_t kCellHeightActive = 23;
constexpr int32_t kCellHeightInactive = 18;
constexpr int32_t kRowBreakHeight = 4;

// Pane update code that draws only the cells that changed.
constexpr int32_t kUpdateChangedCells = -1000;
// Ticks (16 ms) a button with alternatives must be held before they pop up: more than this.
constexpr uint32_t kAlternativesHoldTicks = 30;

// The owner's notification from a toggle group: Notify(group, 6, 1036, 0).
constexpr int32_t kToggleNotifyValue = 6;
constexpr int32_t kToggleNotifyCode = 1036;

// Always 1: the cells are drawn in 3-D on screens deeper than 2 bits.
extern int32_t gThreeDLook;

// One button: a plain record made zero-filled by its group and freed with it.
struct V_ButtonCell {
    // Icon set; bounds, state and alternatives cleared.
    void Init(int32_t newIcon);
    void SetIcon(int32_t newIcon);
    [[nodiscard]] int32_t GetIcon() const { return icon & 0xFF; }
    // Marks the cell changed only when the state differs.
    void SetState(int32_t newState);
    [[nodiscard]] int32_t GetState() const { return state; }
    void SetBounds(const plat::Rect& rect);
    void SetHelp(const char* text);
    [[nodiscard]] const char* GetHelp() const { return helpText; }
    // Inclusive on all four edges.
    [[nodiscard]] bool Contains(int32_t x, int32_t y) const;
    // The button shows the icon and help of the last alternative that is down (the first
    // alternative when none is). The group stays its creator's.
    void SetAlternatives(V_ButtonGroup* group);
    // Releases the current alternative, takes the next one (wrapping to 0), shows its icon
    // and presses it.
    void CycleAlternative();
    // Runs the alternatives as a pop-up beside the cell (on the current pane) until the
    // user chooses; the cell takes the alternative that is down afterwards. 1 when the
    // choice changed.
    int32_t PopUpAlternatives(int32_t active);
    // On the current context, with the button font selected.
    void Draw3D();
    void DrawFlat();

    // Fields in the design's order.
    int32_t changed;             // set by every setter, cleared when drawn
    int32_t state;               // kButton...
    plat::Rect bounds;           // right and bottom inclusive for hit tests
    V_ButtonGroup* alternatives; // not owned
    int32_t currentAlternative;
    int16_t icon;                // low byte: the character drawn
    const char* helpText;        // status-line help; not owned
};

class V_ButtonGroup : public V_TypedArray<V_ButtonCell*> {
public:
    using V_TypedArray<V_ButtonCell*>::Init;
    // Frees the cell too when removing succeeds.
    [[nodiscard]] int32_t Remove(int32_t index) override;
    // Frees every cell, then the array.
    void Destroy() override;

    // columns > 0: a grid of that many columns; < 0: stretched rows of at most -columns
    // buttons. Empty, active. 0 or the array's out-of-memory code.
    [[nodiscard]] virtual int32_t Init(int32_t columns);
    // Cells 25 by 23 while active, 25 by 18 otherwise.
    virtual void SetActive(int32_t flag);
    // What a press on a button means (its state has already flipped). Base: nothing.
    virtual void Click(int32_t index, int32_t flags);
    virtual void ButtonReleased(int32_t index, int32_t pressedIndex, int32_t flags);
    virtual void ButtonTracked(int32_t index, int32_t lastIndex, int32_t flags);
    // Gives the group and the alternatives of its buttons an owner; base: nothing.
    virtual void SetOwner(V_Controller* owner);

    // The new index, or a negative array code (no memory).
    int32_t AddButton(int32_t icon);
    [[nodiscard]] V_ButtonCell* Cell(int32_t index) const;
    void SetButtonAlternatives(int32_t index, V_ButtonGroup* group);
    void SetButtonState(int32_t index, int32_t state);
    [[nodiscard]] int32_t ButtonState(int32_t index) const;
    void SetButtonIcon(int32_t index, int32_t icon);
    [[nodiscard]] int32_t ButtonIcon(int32_t index) const;
    void SetButtonHelp(int32_t index, const char* text);
    [[nodiscard]] const char* ButtonHelp(int32_t index) const;
    void ButtonBounds(int32_t index, plat::Rect& out) const;
    void GetBoundsRect(plat::Rect& out) const { out = boundsRect; }
    // First button whose state is not up at or after `from`; -1 when none.
    [[nodiscard]] int32_t FirstDown(int32_t from = 0) const;

    // Places the cells. Grid: cell i at column i mod columns, row i / columns, moved by
    // the offset; rect receives (0, 0, largest right, largest bottom) before the offset.
    // Stretched rows: rows as wide as rect, each of up to -columns cells sharing the
    // width (the remainder to the row's filler cell, else its last); a row-break cell is a
    // 4-pixel separator. Nothing for stretched rows without a pane.
    void Layout(plat::Rect& rect, const plat::Point* offset);
    // The button under the point, or -1 (also on a cell that draws no character).
    [[nodiscard]] int32_t HitTest(int32_t x, int32_t y) const;
    // Every cell, or only those that changed, on the current context; 3-D above 2 bits.
    void DrawAll(const plat::Rect& rect, int32_t depth);
    void DrawChanged(int32_t depth);

    // The mouse protocol (V_PopupPane drives it; the pane must be focused).
    void PressButton(int32_t index, int32_t flags, int32_t depth);
    void TrackPress(int32_t index, int32_t lastIndex, int32_t& pressedFlag, int32_t flags, int32_t depth);
    void ReleasePress(int32_t index, int32_t pressIndex, int32_t flags, int32_t depth);
    // Releases the first button down, presses `index` (none when negative) and redraws
    // the changed cells of the group's pane.
    void SelectButton(int32_t index);

    // Fields in the design's order after the array's.
    int32_t active = 0;
    int32_t columns = 0;
    int32_t rows = 0;          // of the grid, from Layout
    int32_t cellWidth = 0;
    int32_t cellHeight = 0;
    plat::Rect boundsRect{};   // what the last Layout covered
    V_Pane* pane = nullptr;  // the V_PopupPane showing the group; set by its SetButtonGroup

protected:
    ~V_ButtonGroup() override = default;

private:
    void DrawCells(int32_t depth, bool onlyChanged);
};

// One button pressed at a time; clicks go to the owner's DoButton.
class V_RadioGroup : public V_ButtonGroup {
public:
    void Click(int32_t index, int32_t flags) override;
    void SetOwner(V_Controller* newOwner) override;
    // Clears owner, previous and default button; no buttons. Subclasses add theirs.
    virtual void Populate();
    // The owner's way to change the selection: 1 selects `index`, 2 returns to the
    // previous button, 3 cycles the alternatives of the pressed button (2 without any).
    void DoSelect(int32_t index, int32_t action);
    // The icon of the first button at or after `from` whose state is kButtonDown; 0 when none.
    [[nodiscard]] int32_t PressedIcon(int32_t from) const;

    V_Controller* owner = nullptr;
    int32_t previousIndex = 0;  // where DoSelect(_, 2) returns to
    int32_t defaultIndex = 0;   // set by a populating subclass; a click makes it the previous

protected:
    ~V_RadioGroup() override = default;
};

// Two radio sets in one group: buttons 0 to 2 and buttons 3 and up.
class V_ModeGroup : public V_ButtonGroup {
public:
    void Click(int32_t index, int32_t flags) override;
    void SetOwner(V_Controller* newOwner) override;
    // Three columns; icons 96, 95, 94 (subclasses add more).
    virtual void Populate();

    V_Controller* owner = nullptr;
    int32_t previousIndex = 0;
    int32_t defaultIndex = 0;

protected:
    ~V_ModeGroup() override = default;
};

// Three independent switches (icons 70, 68, 69), never all off; clicks notify the owner.
class V_ToggleGroup : public V_RadioGroup {
public:
    void Click(int32_t index, int32_t flags) override;
    void Populate() override;
    // 4 for the first button down, 2 for the second, 1 for the third.
    [[nodiscard]] int32_t GetFlags() const { return toggleFlags; }

    int32_t toggleFlags = 0;

protected:
    ~V_ToggleGroup() override = default;

private:
    [[nodiscard]] int32_t ComputeFlags() const;
};

class V_EditShapeGroup : public V_RadioGroup {
public:
    void Populate() override;  // 5 columns; 39, 38, 37, 36, 35; first down

protected:
    ~V_EditShapeGroup() override = default;
};

class V_EditViewGroup : public V_RadioGroup {
public:
    void Populate() override;  // 2 columns; 138, 57; first down

protected:
    ~V_EditViewGroup() override = default;
};

class V_EditModeGroup : public V_RadioGroup {
public:
    void Populate() override;  // 2 columns; 101, 85; first down

protected:
    ~V_EditModeGroup() override = default;
};

// The program-wide hold timer of alternatives (tests).
void ClearAlternativesHoldTimer();
[[nodiscard]] bool IsAlternativesHoldTimerRunning();
