// The base item: every operation a plain, windowless item needs.
#include "framework/v_item.h"

// Sets the owner and the style only. The bounds are left alone, so an item from NewItem keeps its
// zero rectangle until SetBounds.
void V_Item::Init()
{
    owner = nullptr;
    style = V_ItemStyle{0, 7, 1, 8, 3};
}

void V_Item::Destroy()
{
    // The destructor is virtual, so this runs the derived one first. NewItem builds items in a
    // GlobalAllocZeroed block, which is why GlobalFree follows instead of delete.
    this->~V_Item();
    GlobalFree(this);
}

void V_Item::SetOwner(V_Pane* pane) { owner = pane; }
void V_Item::ClearOwner() { owner = nullptr; }
void V_Item::Draw() {}
void V_Item::Refresh() {}
int32_t V_Item::MouseDown(int32_t, int32_t, int32_t) { return 0; }
int32_t V_Item::MouseTrack(int32_t, int32_t, int32_t) { return 1; }
void V_Item::SetBounds(const plat::Rect& rect) { bounds = rect; }
void V_Item::GetBounds(plat::Rect& out) { out = bounds; }
void V_Item::TakeFocus() {}
void V_Item::DrawingChanged(int32_t) {}
void V_Item::Activate(int32_t) {}
int32_t V_Item::HasControl() { return 1; }
void V_Item::SetStyle(const V_ItemStyle& s) { style = s; }
void V_Item::GetStyle(V_ItemStyle& out) { out = style; }
int32_t V_Item::GetControlStyle() { return 0; }
int32_t V_Item::Notify(plat::HWND, int32_t) { return 0; }
void V_Item::SetControlFocus() {}
