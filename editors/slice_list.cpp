/*
 * Lists an object's slicing planes as rows and links the selected row with the window's current
 * slice. SetObject and an update with code 3 both lead to Rebuild, which makes a fresh list and
 * hands it to the base pane with nothing selected. A row's Click goes to its owner through
 * V_SliceSelector, while SelectSlice on the pane moves the selected row. Rows hold bare plane
 * pointers, so a change to the planes needs a rebuild before the rows are used again.
 */
#include "editors/slice_list.h"

#include <cstdio>
#include <cstring>

#include "document/controller.h"
#include "framework/drawing_layer.h"
#include "scene/object3d.h"
#include "scene/plane.h"

// ---- Rows ----------------------------------------------------------------------------------------

void V_SliceListItem::SetLabel(const char* text)
{
    SetName(text);
    owner = nullptr;
}

void V_SliceListItem::Click(int32_t, int32_t, int32_t)
{
    // The cast yields null for a null owner too, so a row without one ignores clicks.
    if (auto* selector = dynamic_cast<V_SliceSelector*>(owner); selector != nullptr)
        selector->SelectSlice(slice);
}

void V_SliceListItem::DrawContents()
{
    const int32_t top = rowBottom - GetHeight();
    const int32_t bottom = rowBottom;
    SetForeColor(kColorBlack);
    SelectPattern(kPatternSolid);
    PaintRectangle(plat::Rect{0, top, 6, bottom});
    MovePenTo(0, bottom - 1);
    DrawLineTo(6, bottom - 1);
    DrawLineTo(6, top);
    SelectFontBy(kFaceSans, 9, 0);
    const plat::Rect text{9, top, kRowDrawWidth, top + 9};
    DrawTextClipped(name, 0, static_cast<int32_t>(std::strlen(name)), text);
    SelectFontBy(kFaceSystem, 12, 0);
}

void V_SliceListItem::GetRect(plat::Rect& rect)
{
    rect.left = 7;
    rect.top = rowBottom - GetHeight();
    rect.bottom = rowBottom;
}

// ---- The list ------------------------------------------------------------------------------------

void V_SliceListPane::Init(int32_t flags)
{
    V_EditListPane::Init(flags);
    object = nullptr;
}

void V_SliceListPane::Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos)
{
    // Rebuilding first lets the base update work on the new rows, not on ones whose planes may be
    // gone.
    if (code == 3)
        Rebuild();
    V_EditListPane::Update(code, hScrollPos, vScrollPos);
}

void V_SliceListPane::SetTarget(V_Controller* controller) { V_EditListPane::SetTarget(controller); }

void V_SliceListPane::SetObject(V_Object3D* newObject)
{
    object = newObject;
    Rebuild();
}

void V_SliceListPane::Rebuild()
{
    auto* list = NewObject<V_ListRows>();
    if (list != nullptr && list->InitItems(0, 8) != 0) {
        list->Destroy();
        list = nullptr;
    }
    V_TypedArray<V_Plane*>* planes = object != nullptr ? object->slicePlanes : nullptr;
    for (int32_t i = 0; list != nullptr && planes != nullptr && i < planes->Count(); ++i) {
        auto* row = NewObject<V_SliceListItem>();
        if (row == nullptr)
            break;
        char label[32];
        // The longest label, "slice 2147483647", takes 17 bytes with its terminator, so 32 cannot
        // truncate it.
        std::snprintf(label, sizeof label, "%s %i", "slice", static_cast<int>(i + 1));
        row->SetLabel(label);
        // SetLabel clears the owner, so this must come after it. The target is copied, so it has
        // to be set before the rebuild.
        row->SetOwner(target);
        row->SetSlice(dynamic_cast<V_SlicePlane*>(planes->Item(i)));
        // A row that was not appended belongs to no list and is destroyed here; the rows already
        // added are still shown.
        if (list->AppendItem(row) < 0) {
            row->Destroy();
            break;
        }
    }
    if (list == nullptr) {
        // Without memory for the new rows the old ones cannot stay: their planes may be gone.
        DestroyRows();
        selectedRow = -1;
        return;
    }
    SetItems(list);
    if (V_ListItem* first = Row(0))
        first->SetSelected(0);
    selectedRow = -1;
}

void V_SliceListPane::SelectSlice(V_SlicePlane* slice)
{
    if (RowCount() == 0)
        return;
    // With three rows, the third one's slice gives index 2; null skips the loop and leaves 0.
    int32_t index = 0;
    for (int32_t i = 0; slice != nullptr && i < RowCount(); ++i)
        if (auto* row = dynamic_cast<V_SliceListItem*>(Row(i)); row != nullptr && row->GetSlice() == slice)
            index = i;
    if (index != selectedRow)
        (void)Select(index);
}

void V_SliceListPane::Deselect()
{
    V_ListItem* row = Row(selectedRow);
    if (row == nullptr)
        return;
    row->SetSelected(0);
    Focus();
    DrawRow(selectedRow, 0);
    Unfocus();
    // Reset last, because DrawRow above still needs the old index.
    selectedRow = -1;
}

V_SlicePlane* V_SliceListPane::GetSelectedSlice()
{
    auto* row = dynamic_cast<V_SliceListItem*>(Row(selectedRow));
    return row != nullptr ? row->GetSlice() : nullptr;
}
