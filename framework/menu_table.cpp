// The menu table's life, key lookup over it, and the delivery of chosen commands to their
// menus.
#include "framework/menu_table.h"

#include "plat/menu.h"
#include "plat/window.h"

void MakeMenuTable()
{
    if (gMenuTable != nullptr)
        return;
    gMenuTable = NewObject<V_MenuTable>();
    if (gMenuTable != nullptr && gMenuTable->InitTable() != 0) {
        gMenuTable->Destroy();
        gMenuTable = nullptr;
    }
}

void DestroyMenuTable()
{
    if (gMenuTable == nullptr)
        return;
    V_MenuTable* table = gMenuTable;
    gMenuTable = nullptr;
    table->Destroy();
}

int32_t FindMenuKey(V_MenuTable* table, int32_t key, int32_t modifiers)
{
    if (table == nullptr)
        return 0;
    for (int32_t i = 0; i < table->Count(); ++i) {
        V_Menu* m = table->Item(i);
        m->UpdateTree();
        if (const int32_t id = m->MatchKey(key, modifiers); id != 0)
            return id;
    }
    return 0;
}

void HiliteMenuCommand(plat::HWND frameWindow, int32_t command, bool on)
{
    if (frameWindow == nullptr)
        return;
    plat::HiliteMenuItem(frameWindow, plat::GetMenu(frameWindow), static_cast<uint32_t>(command),
                         plat::MF_BYCOMMAND | (on ? plat::MF_HILITE : plat::MF_UNHILITE));
}

void UpdateFrameMenus(V_DocFrame*)
{
    if (gMenuTable == nullptr)
        return;
    for (int32_t i = 0; i < gMenuTable->Count(); ++i)
        gMenuTable->Item(i)->UpdateTree();
}

namespace {

// Walks the menu's chain until the item lies inside one menu's own items.
int32_t DeliverMenuItem(V_Menu* menu, int32_t item, int32_t flags)
{
    for (V_Menu* m = menu; m != nullptr;) {
        if (item <= m->ItemCount()) {
            m->DoCommand(item, flags);
            return 1;
        }
        item -= m->ItemCount();
        V_Menu* link = m->Continuation();
        if (link == kMenuContinuesUnhandled) {
            m->DefaultCommand(item);
            return 1;
        }
        if (link == kMenuContinuesWindowMenu) {
            auto* frame = dynamic_cast<V_MenuOwner*>(m->OwnerWindow());
            if (frame != nullptr && frame->windowMenu != nullptr)
                frame->windowMenu->DoCommand(item, flags);
            return 1;
        }
        m = link;
    }
    return 0;
}

// The submenu of one of the menu's items that has the number, or null.
V_Menu* SubmenuNumbered(const V_Menu* m, int32_t menuNumber)
{
    for (int32_t n = 1; n <= m->ItemCount(); ++n) {
        const V_MenuItem* record = m->ItemRecord(n);
        if (record->submenu != nullptr && record->submenu->MenuNumber() == menuNumber)
            return record->submenu;
    }
    return nullptr;
}

}  // namespace

int32_t DeliverMenuCommand(V_DocFrame*, int32_t menuNumber, int32_t item, int32_t flags)
{
    if (menuNumber == 0 || item == 0 || gMenuTable == nullptr)
        return 0;
    for (int32_t i = 0; i < gMenuTable->Count(); ++i) {
        V_Menu* m = gMenuTable->Item(i);
        if (m->IsBuilt() != 0 && m->MenuNumber() == menuNumber)
            return DeliverMenuItem(m, item, flags);
        // A submenu's items count from 1 in the submenu itself: they are its commands, not
        // the items of the menu that holds it (File > Export > item 4 is no File > Save).
        if (V_Menu* submenu = SubmenuNumbered(m, menuNumber))
            return DeliverMenuItem(submenu, item, flags);
    }
    return 0;
}
