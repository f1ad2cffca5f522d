// List panes: a vertical list of fixed-height rows (V_ListItem, framework/list_item.h),
// scrolled row by row with the vertical bar (scroll positions are row indexes), with one
// selected row chosen by the mouse (auto-scrolling while the button is held beyond the
// list) or by Ctrl+Up and Ctrl+Down. V_ReorderListPane lets rows be dragged to a new
// place; V_EditListPane belongs to a controller, answers the new-row and delete-row
// commands, draws a framed box with a shadow and reacts to a press held on a row.
//
// The selection is an index (selectedRow) kept apart from the rows' selected flags:
// Select keeps both in step, SelectRowAt moves the index only; the press, drag and key
// operations redraw the two rows concerned. The pane owns its rows and their array.
#pragma once

#include <cstdint>

#include "framework/list_item.h"
#include "framework/v_array.h"
#include "framework/v_pane.h"

using V_ListRows = V_TypedArray<V_ListItem*>;

// Ticks (16 ms) a press must be held on an edit list's row before its hold action runs:
// more than this many.
extern uint32_t gHoverDelayTicks;

// The edit list's commands and the notification they send its controller.
constexpr int32_t kListNotifyCode = 1003;
constexpr int32_t kListNotifyDelete = 4;
constexpr int32_t kListNotifyNew = 3;
// The child identifier an edit list gives LayoutChild.
constexpr int32_t kEditListChildId = 9;

class V_ListPane : public V_Pane {
public:
    // A vertical bar only, whatever the flags; page step 5 rows, line step 1.
    void Init(int32_t flags) override;
    // Destroys every row, the row array, then the pane.
    void Destroy() override;
    // Vertical maximum: rows - whole rows that fit, at least 0; the others 0.
    void ComputeScrollLimits() override;
    // Code 2 scrolls the window contents and draws the uncovered rows; 1 and 3 to 8 erase
    // and lay out afresh; other codes draw nothing.
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    void MouseDown(int32_t x, int32_t y, int32_t flags) override;
    void MouseUp(int32_t x, int32_t y, int32_t flags) override;
    // Ctrl+Up, Ctrl+Down (with Shift: first, last row); 1 when taken.
    int32_t KeyDown(int32_t key, int32_t flags) override;
    void MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside) override;
    // (0, 0, 0, rows), at least one row.
    void GetContentRect(plat::Rect& out) override;

    // Places the rows for scroll position `scrollPos` (a row index) and draws them; code
    // 2 after the window contents scrolled, anything else a full layout.
    virtual void LayoutItems(int32_t scrollPos, int32_t code);
    // Called on every move and tick while the button is held.
    virtual void DragSelect(int32_t x, int32_t y, int32_t flags);
    // selectedRow from the point, clamped to the rows; the rows' flags are not touched.
    virtual void SelectRowAt(int32_t x, int32_t y);
    [[nodiscard]] virtual int32_t RowCount();
    [[nodiscard]] virtual int32_t RowHeight();

    // Selects a row (-1: none; clamped to the last row) and answers selectedRow; -1 and
    // no change without rows. Nothing is drawn.
    int32_t Select(int32_t index);
    // Select, drawing the old row unselected and the new one selected.
    void SelectAndDraw(int32_t index);
    // The selected row, or null when selectedRow names none.
    [[nodiscard]] V_ListItem* GetSelected();
    // Removes and destroys the selected row and selects the one before it (none when it
    // was the first). 1 when a row was deleted. Nothing is redrawn.
    int32_t DeleteSelected();
    // Takes the row out at `from` and inserts it at `to` (clamped to the rows).
    void MoveRow(int32_t from, int32_t to);
    // The row at `index`, or null.
    [[nodiscard]] V_ListItem* Row(int32_t index);
    // The pane's row array: owners append rows to it. Null only without memory.
    [[nodiscard]] V_ListRows* GetRows() const { return rows; }

    // Fields in the design's order after the pane's.
    V_ListRows* rows = nullptr;  // owned, with the rows
    int32_t selectedRow = 0;     // -1: none
    int32_t topRow = 0;          // row drawn at the top at the last layout
    int32_t lastRow = 0;         // last row drawn at the last layout
    int32_t bottomGap = 0;       // pixels below the last drawn row after a full layout

protected:
    ~V_ListPane() override = default;

    void DestroyRows();
    // Draws row i with the given flag when it exists.
    void DrawRow(int32_t index, int32_t selected);
};

class V_ReorderListPane : public V_ListPane {
public:
    void MouseDown(int32_t x, int32_t y, int32_t flags) override;
    void MouseUp(int32_t x, int32_t y, int32_t flags) override;
    // The drag of the pressed row: a dotted frame follows the pointer, and the list
    // scrolls one row per call while the pointer is above or below it.
    void DragSelect(int32_t x, int32_t y, int32_t flags) override;

    void SetReorderable(int32_t flag) { reorderable = static_cast<int16_t>(flag); }
    // Frames dragRect with the dotted XOR pen (drawing it again takes it away).
    void DrawDragRect();
    [[nodiscard]] bool IsDragFrameShown() const { return dragRect.top < dragRect.bottom; }

    // Fields in the design's order after the list's. The press point is the pane's own
    // pressPoint (set by MouseDown too).
    plat::Rect dragRect{};   // top and bottom exchanged while the frame is hidden
    int32_t grabOffset = 0;  // press y minus the pressed row's top
    int16_t dragging = 0;    // 1 once the pointer moved after the press
    int16_t reorderable = 0;

protected:
    ~V_ReorderListPane() override = default;

private:
    void HideDragFrame();
};

class V_EditListPane : public V_ReorderListPane {
public:
    // No target; a list pane with its steps set, size hint 8, reorderable.
    void Init(int32_t flags) override;
    // Code 2 as the list; others the list, then a black frame with a shadow.
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    // The target's LayoutChild decides the rectangle.
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    void MouseDown(int32_t x, int32_t y, int32_t flags) override;
    void MouseUp(int32_t x, int32_t y, int32_t flags) override;
    // 'DLAY' and 'NLAY' notify the target (1003 with 4 and 3); 1 for them, else 0.
    int32_t DoCommand(int32_t code, int32_t argument) override;
    // A press held still for more than gHoverDelayTicks runs HoldAction once.
    void MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside) override;
    void SetupVScroll() override;

    // Row classes override it to hand the controller to their rows as well.
    virtual void SetTarget(V_Controller* controller);
    // A new row for the list; the base makes none.
    [[nodiscard]] virtual V_ListItem* NewItem();
    // Deletes the selected row and selects the one before it (row 0 when the first went
    // and rows remain), then refits. 0 without rows.
    virtual int32_t DeleteSelectedItem();
    // What a held press means (the layer list shows its menu); base: nothing.
    virtual void HoldAction(int32_t x, int32_t y, int32_t flags);

    // Makes `array` the row array (the pane destroys it with its rows, and the array it
    // had before at once); selects row 0 when there is one.
    void SetItems(V_ListRows* array);

    // Fields in the design's order after the reorder list's.
    V_Controller* target = nullptr;
    int32_t reserved = 0;
    uint32_t pressTick = 0;  // program tick of the last press
    int16_t pressed = 0;     // from a press until its release or the hold action

protected:
    ~V_EditListPane() override = default;
};
