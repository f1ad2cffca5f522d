// The window's side of its panes: placing and removing them, finding the pane under a
// point, and handing keys, commands, activation, sizes and destruction to each pane's own
// operations. Kept apart from v_window.cpp so that the window module needs nothing of the
// panes (panes know their window; the window reaches them only from here).
#include <cstdint>

#include "framework/controls_items.h"
#include "framework/device.h"
#include "framework/item_list.h"
#include "framework/pane_input.h"
#include "framework/popup_run.h"
#include "framework/v_pane.h"
#include "framework/v_window.h"
#include "plat/window.h"

// Keeps the window's panes in a list made at the first add, and walks it in the order of adding
// for hit tests, notifications, keys, activation and resizing. A pane is opened in the window
// before it joins the list and closed before it leaves. For hits, notifications and keys the first
// pane that answers ends the walk, so an earlier pane takes precedence over a later one. Without a
// list these walks do nothing or answer zero or null.
int32_t V_Window::AddPane(V_Pane* pane)
{
    if (panes == nullptr) {
        panes = NewObject<V_TypedArray<V_Pane*>>();
        if (panes == nullptr)
            return kArrayOutOfMemory;
        if (const int32_t r = panes->InitItems(0, 8); r != 0) {
            panes->Destroy();
            panes = nullptr;
            return r;
        }
    }
    pane->OpenInWindow(this);
    // One non-zero position is enough: saved values of 0 and 40 run the restore, 0 and 0 skip it.
    if (pane->savedHScrollPos != 0 || pane->savedVScrollPos != 0)
        pane->RestoreScrollPositions();
    const int32_t r = panes->AppendItem(pane);
    if (r < 0)
        return r;
    pane->active = IsEnabled() != 0 ? 1 : 0;
    if (hwnd != nullptr)
        plat::InvalidateRect(hwnd, nullptr, false);
    return 0;
}

// The pane object survives removal and stays the caller's to destroy or add again.
int32_t V_Window::RemovePane(V_Pane* pane)
{
    if (panes == nullptr)
        return kArrayNotFound;
    const int32_t index = panes->FindItem(pane);
    if (index < 0)
        return index;
    // Positions are saved while the pane is still open in the window; AddPane checks them when the
    // pane returns.
    pane->SaveScrollPositions();
    pane->CloseInWindow();
    // The index was looked up before the two pane calls above, so neither may change this list.
    const int32_t r = panes->Remove(index);
    if (hwnd != nullptr)
        plat::InvalidateRect(hwnd, nullptr, false);
    return r;
}

void V_Window::DestroyPanes()
{
    if (panes == nullptr)
        return;
    // Removal shifts the list down, so index 0 is the next pane each time; a failed removal must
    // stop the loop or it would never end.
    while (panes->Count() > 0) {
        V_Pane* pane = panes->Item(0);
        if (RemovePane(pane) != 0)
            break;
        // A non-zero answer leaves the pane undestroyed here.
        if (LetGoOfRunningPopup(pane) == 0)
            pane->Destroy();
    }
    panes->Destroy();
    panes = nullptr;
}

V_Pane* V_Window::FindPaneAt(int32_t x, int32_t y)
{
    plat::Rect b{};
    GetBounds(b);
    if (panes == nullptr || x < b.left || x >= b.right || y < b.top || y >= b.bottom)
        return nullptr;
    // The second test works in the pane's own coordinates: with a frame starting at (100, 50), the
    // point (130, 70) is checked as (30, 20).
    for (int32_t i = 0; i < panes->Count(); ++i) {
        V_Pane* pane = panes->Item(i);
        // In the pane's frame and inside its own bounds there.
        if (PointInRect(x, y, pane->frameRect) &&
            PointInRect(x - pane->frameRect.left, y - pane->frameRect.top, pane->localBounds))
            return pane;
    }
    return nullptr;
}

plat::HWND V_Window::FindPaneWindowAt(int32_t x, int32_t y)
{
    V_Pane* pane = FindPaneAt(x, y);
    return pane != nullptr ? pane->GetHwnd() : nullptr;
}

int32_t V_Window::HandleNotification(int32_t code, int32_t argument)
{
    if (minimised || panes == nullptr)
        return 0;
    for (int32_t i = 0; i < panes->Count(); ++i)
        if (const int32_t r = panes->Item(i)->DoCommand(code, argument); r != 0)
            return r;
    return 0;
}

// Reduces a pane's non-zero answer to 1, whereas HandleNotification passes the value on unchanged.
int32_t V_Window::KeyDown(int32_t key, int32_t modifiers)
{
    if (minimised || panes == nullptr)
        return 0;
    for (int32_t i = 0; i < panes->Count(); ++i)
        if (panes->Item(i)->KeyDown(key, modifiers) != 0)
            return 1;
    return 0;
}

void V_Window::ActivatePanes(int32_t on)
{
    if (panes == nullptr)
        return;
    for (int32_t i = 0; i < panes->Count(); ++i) {
        if (on != 0)
            panes->Item(i)->Activate();
        else
            panes->Item(i)->Deactivate();
    }
}

void V_Window::ResizePanes(int32_t compact)
{
    if (panes != nullptr)
        for (int32_t i = 0; i < panes->Count(); ++i)
            panes->Item(i)->Refit(compact);
    if (hwnd != nullptr)
        plat::UpdateWindow(hwnd);
}

int32_t V_Window::PaneListDropped(V_Pane* pane)
{
    V_ItemList* items = pane->GetItems();
    if (items == nullptr)
        return 0;
    for (int32_t i = 0; i < items->Count(); ++i)
        if (auto* combo = dynamic_cast<V_ComboItem*>(items->Item(i)); combo != nullptr && combo->IsDroppedDown() != 0)
            return 1;
    return 0;
}

void V_Window::EndPaneHover()
{
    if (V_Pane* hover = gHoverPane; hover != nullptr) {
        // Cleared before the dispatch, so a nested call finds no hover pane and does not send the
        // final track call twice.
        gHoverPane = nullptr;
        hover->DispatchMouseTrack(kNoPoint, kNoPoint, 0);
    }
}
