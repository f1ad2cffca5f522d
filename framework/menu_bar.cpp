// Menu-bar lists: which menus a frame, window or pane puts on the bar, and the rebuild
// notification when a list on the bar changes.
#include "framework/menu_bar.h"

#include "framework/menu_table.h"
#include "framework/message_loop.h"
#include "framework/v_menu.h"

namespace {

// Array elements travel by address, so `element` points to a V_Menu pointer, not to the menu
// itself; it must not be null.
V_Menu* MenuOf(const void* element) { return *static_cast<V_Menu* const*>(element); }

}  // namespace

int32_t V_MenuBarList::InitList() { return V_Array::Init(0, static_cast<int32_t>(sizeof(V_Menu*)), 16); }

// Clears the marks while the array can still be read. A menu marked for another list keeps that
// mark, and the menus themselves are not destroyed.
void V_MenuBarList::Destroy()
{
    for (int32_t i = 0; i < Count(); ++i)
        if (V_Menu* m = Item(i); m != nullptr && m->BarList() == this)
            m->SetBarList(nullptr);
    V_Array::Destroy();
}

int32_t V_MenuBarList::Append(const void* element)
{
    V_Menu* menu = MenuOf(element);
    // A menu moves between lists rather than being shared. The old list lets go before the new
    // mark is set, since RemoveMenu clears only a mark naming itself.
    if (menu->BarList() != nullptr && menu->BarList() != this)
        menu->BarList()->RemoveMenu(menu);
    menu->SetBarList(this);
    const int32_t result = V_Array::Append(element);
    // Asked after the append, because the added menu may be the one that makes this list count as
    // showing.
    if (result >= 0)
        NoteChanged();
    return result;
}

int32_t V_MenuBarList::Insert(int32_t index, const void* element)
{
    V_Menu* menu = MenuOf(element);
    if (menu->BarList() != nullptr && menu->BarList() != this)
        menu->BarList()->RemoveMenu(menu);
    menu->SetBarList(this);
    const int32_t result = V_Array::Insert(index, element);
    if (result >= 0)
        NoteChanged();
    return result;
}

int32_t V_MenuBarList::Set(int32_t index, const void* element)
{
    MenuOf(element)->SetBarList(this);
    // Asked on both sides of the change: either the outgoing or the incoming menu may be the only
    // one in the menu table.
    const bool showing = IsShowing() != 0;
    const int32_t result = V_Array::Set(index, element);
    if (result >= 0 && (showing || IsShowing() != 0))
        PostAppNotification(kNotifyRebuildMenuBar);
    return result;
}

// Keeps the position: replacing B by D in [A, B, C] finds index 1, leaves [A, C], then inserts at
// 1 to give [A, D, C]. An absent oldMenu changes nothing.
int32_t V_MenuBarList::Replace(V_Menu* oldMenu, V_Menu* newMenu)
{
    const int32_t index = FindItem(oldMenu);
    if (index < 0)
        return kArrayOutOfRange;
    const bool showing = IsShowing() != 0;
    newMenu->SetBarList(this);
    if (oldMenu->BarList() == this)
        oldMenu->SetBarList(nullptr);
    (void)V_Array::Remove(index);
    // The base call bypasses this class's own Insert, so the single notification comes from the
    // check below.
    const int32_t result = V_Array::Insert(index, &newMenu);
    if (showing || IsShowing() != 0)
        PostAppNotification(kNotifyRebuildMenuBar);
    return result;
}

void V_MenuBarList::RemoveMenu(V_Menu* menu)
{
    // Whether the bar shows this list is asked before the menu leaves it: a list whose
    // last shown menu goes must still rebuild the bar.
    const bool showing = IsShowing() != 0;
    if (menu->BarList() == this)
        menu->SetBarList(nullptr);
    const int32_t index = FindItem(menu);
    if (index >= 0)
        (void)V_Array::Remove(index);
    if (showing)
        PostAppNotification(kNotifyRebuildMenuBar);
}

// One menu found in gMenuTable is enough; an empty list is never showing.
int32_t V_MenuBarList::IsShowing() const
{
    if (gMenuTable == nullptr)
        return 0;
    for (int32_t i = 0; i < Count(); ++i)
        if (gMenuTable->FindItem(Item(i)) >= 0)
            return 1;
    return 0;
}

void V_MenuBarList::NoteChanged() const
{
    if (IsShowing() != 0)
        PostAppNotification(kNotifyRebuildMenuBar);
}

V_MenuBarList* MakeMenuBarList()
{
    auto* list = NewObject<V_MenuBarList>();
    if (list == nullptr)
        return nullptr;
    // Non-zero means the array could not be set up; callers get a ready list or null.
    if (list->InitList() != 0) {
        list->Destroy();
        return nullptr;
    }
    return list;
}
