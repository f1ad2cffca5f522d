// V_ItemList: a pane's items in the order they were added. The list owns its items
// (destroying the list destroys every item still in it), attaches them to the pane while
// the pane is placed, offers them presses, tracking and notifications before the pane
// sees them, draws them, and keeps a separate tab order for the keyboard focus.
//
// Every walk over the items holds the array's lock, so an item operation called from a
// walk must not add or remove items. The tab order only refers to items of the list:
// removing an item takes it out of the tab order as well.
#pragma once

#include <cstdint>

#include "framework/v_array.h"
#include "plat/handles.h"

class V_Item;
class V_Pane;

class V_ItemList : public V_TypedArray<V_Item*> {
public:
    // Empty, grow step 4, no owner, no tab order. 0 or kArrayOutOfMemory.
    [[nodiscard]] int32_t InitList();
    // Destroys the tab order, then every item, then the list.
    void Destroy() override;

    // Appends the item unless it is already in the list; attaches it (again) when the list
    // has an owner. The item's index, or an array code.
    int32_t Add(V_Item* item);
    // Detaches the item and drops it from the list and the tab order; it stays alive.
    // The array's result, or kArrayNotFound.
    [[nodiscard]] int32_t RemoveItem(V_Item* item);
    // Appends the item to the tab order (made on first use): its index or an array code.
    int32_t AddToTabOrder(V_Item* item);
    [[nodiscard]] int32_t TabCount() const;

    void SetOwner(V_Pane* pane);
    void ClearOwner();  // ownerPane keeps its value
    void DrawAll();
    void ActivateAll(int32_t flag);
    void BroadcastDrawing(int32_t flag);
    // The 1-based position of the first item whose MouseDown answered non-zero, or 0.
    [[nodiscard]] int32_t OfferPress(int32_t x, int32_t y, int32_t flags);
    // MouseTrack of the items whose bounds hold the point, until one answers non-zero.
    [[nodiscard]] int32_t TrackAll(int32_t x, int32_t y, int32_t flags);
    [[nodiscard]] int32_t OfferNotify(plat::HWND control, int32_t code);
    // The first item whose control style shares a bit with mask; null when none.
    [[nodiscard]] V_Item* FindByStyle(int32_t mask);
    // Gives the focus to the tab item after `item` (the first after the last, and for
    // null). An item outside the tab order takes the focus again itself.
    void FocusNext(V_Item* item);

    [[nodiscard]] V_Pane* OwnerPane() const { return ownerPane; }

protected:
    ~V_ItemList() override = default;

private:
    template <class F>
    void ForEach(F&& f);

    V_Pane* ownerPane = nullptr;
    V_TypedArray<V_Item*>* tabOrder = nullptr;
};
