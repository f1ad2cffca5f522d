// The item list of a pane: ownership, attachment, broadcasts, hit offers and tab order.
#include "framework/item_list.h"

#include "framework/v_item.h"
#include "framework/device.h"

// Passes a pane's calls on to its items through one locked walk, ForEach, whose callback ends the
// walk by returning true. Broadcasts return false and so go on to the last item, while the press,
// tracking, notification and style queries stop at the first item that answers, which makes
// insertion order the priority. Add and RemoveItem keep membership and owner in step. The tab
// order is a second array holding the same item pointers, made when the first tab item is added.
int32_t V_ItemList::InitList()
{
    tabOrder = nullptr;
    ownerPane = nullptr;
    return InitItems(0, 4);
}

void V_ItemList::Destroy()
{
    if (tabOrder != nullptr)
        tabOrder->Destroy();
    tabOrder = nullptr;
    // Items are destroyed last to first; none of them can reach the list any more.
    while (Count() > 0) {
        V_Item* item = Item(Count() - 1);
        (void)Remove(Count() - 1);
        if (item != nullptr)
            item->Destroy();
    }
    // The qualified call runs the array's own Destroy; an unqualified one would enter this
    // override again.
    V_TypedArray<V_Item*>::Destroy();
}

template <class F>
void V_ItemList::ForEach(F&& f)
{
    V_ArrayLock lock(*this);
    for (int32_t i = 0; i < Count(); ++i)
        if (f(Item(i), i))
            return;
}

int32_t V_ItemList::Add(V_Item* item)
{
    if (item == nullptr)
        return kArrayNotFound;
    int32_t index = FindItem(item);
    if (index == kArrayNotFound) {
        index = AppendItem(item);
        if (index < 0)
            return index;
    }
    // An item added before the list has an owner stays unattached until SetOwner walks the list.
    if (ownerPane != nullptr)
        item->SetOwner(ownerPane);
    return index;
}

int32_t V_ItemList::RemoveItem(V_Item* item)
{
    const int32_t index = FindItem(item);
    if (index < 0)
        return index;
    item->ClearOwner();
    // A later Tab must never reach an item the list no longer owns (its caller may free it).
    if (tabOrder != nullptr)
        for (int32_t t = tabOrder->FindItem(item); t >= 0; t = tabOrder->FindItem(item))
            (void)tabOrder->Remove(t);
    // The index looked up at the top is used here, so nothing in between may shift the list.
    return Remove(index);
}

int32_t V_ItemList::AddToTabOrder(V_Item* item)
{
    if (tabOrder == nullptr) {
        tabOrder = NewObject<V_TypedArray<V_Item*>>();
        if (tabOrder == nullptr)
            return kArrayOutOfMemory;
        if (const int32_t r = tabOrder->InitItems(0, 4); r != 0) {
            // A half-made array is dropped, so a non-null tabOrder is one that was initialised,
            // and the next call tries again.
            tabOrder->Destroy();
            tabOrder = nullptr;
            return r;
        }
    }
    // Appends without looking for the item first, which is why RemoveItem searches until no entry
    // is left.
    return tabOrder->AppendItem(item);
}

int32_t V_ItemList::TabCount() const { return tabOrder != nullptr ? tabOrder->Count() : 0; }

void V_ItemList::SetOwner(V_Pane* pane)
{
    // Stored even when the list is empty, because Add attaches later items to this pane.
    ownerPane = pane;
    ForEach([pane](V_Item* item, int32_t) {
        item->SetOwner(pane);
        return false;
    });
}

void V_ItemList::ClearOwner()
{
    // Since ownerPane stays set, an Add after this walk still attaches its item to that pane.
    ForEach([](V_Item* item, int32_t) {
        item->ClearOwner();
        return false;
    });
}

void V_ItemList::DrawAll()
{
    ForEach([](V_Item* item, int32_t) {
        item->Draw();
        return false;
    });
}

void V_ItemList::ActivateAll(int32_t flag)
{
    ForEach([flag](V_Item* item, int32_t) {
        item->Activate(flag);
        return false;
    });
}

void V_ItemList::BroadcastDrawing(int32_t flag)
{
    ForEach([flag](V_Item* item, int32_t) {
        item->DrawingChanged(flag);
        return false;
    });
}

int32_t V_ItemList::OfferPress(int32_t x, int32_t y, int32_t flags)
{
    int32_t taken = 0;
    ForEach([&](V_Item* item, int32_t i) {
        if (item->MouseDown(x, y, flags) != 0) {
            // One is added so that 0 can mean "not taken": a press taken by item 0 answers 1.
            taken = i + 1;
            return true;
        }
        return false;
    });
    return taken;
}

int32_t V_ItemList::TrackAll(int32_t x, int32_t y, int32_t flags)
{
    int32_t answer = 0;
    ForEach([&](V_Item* item, int32_t) {
        if (!PointInRect(x, y, item->bounds))
            return false;
        answer = item->MouseTrack(x, y, flags);
        return answer != 0;
    });
    return answer;
}

int32_t V_ItemList::OfferNotify(plat::HWND control, int32_t code)
{
    int32_t answer = 0;
    ForEach([&](V_Item* item, int32_t) {
        answer = item->Notify(control, code);
        return answer != 0;
    });
    return answer;
}

V_Item* V_ItemList::FindByStyle(int32_t mask)
{
    V_Item* found = nullptr;
    ForEach([&](V_Item* item, int32_t) {
        if ((item->GetControlStyle() & mask) != 0) {
            found = item;
            return true;
        }
        return false;
    });
    return found;
}

void V_ItemList::FocusNext(V_Item* item)
{
    if (tabOrder == nullptr || tabOrder->Count() == 0)
        return;
    const int32_t n = tabOrder->Count();
    V_Item* next = item;
    if (item == nullptr) {
        next = tabOrder->Item(0);
    } else {
        const int32_t p = tabOrder->FindItem(item);
        // Wraps at the end: with 3 tab items, position 2 gives 3 - 3 = 0, and position 0 gives 1.
        // A single tab item gets the focus back itself.
        if (p >= 0)
            next = tabOrder->Item(p + 1 < n ? p + 1 : p + 1 - n);
    }
    if (next != nullptr)
        next->TakeFocus();
}
