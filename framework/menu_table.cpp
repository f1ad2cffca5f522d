// The menu table and the frame's menu bar: gathering the menus of the front frame, its
// active window and that window's panes, building the bar, the Window menu, key lookup
// and the delivery of chosen commands to their menus.
#include "framework/menu_table.h"

#include <cstdio>
#include <string>

#include "framework/app_init.h"
#include "framework/cursor_kinds.h"
#include "framework/doc_frame.h"
#include "framework/menu_bar.h"
#include "framework/menu_hooks.h"
#include "framework/v_menu.h"
#include "framework/v_pane.h"
#include "framework/v_window.h"
#include "plat/mdi.h"
#include "plat/menu.h"
#include "plat/window.h"

V_MenuTable* gMenuTable = nullptr;
int32_t gMenuCounter = 1;

int32_t V_MenuTable::InitTable() { return V_Array::Init(0, static_cast<int32_t>(sizeof(V_Menu*)), 4); }

int32_t V_MenuTable::Compare(const void* a, const void* b)
{
    const int32_t oa = (*static_cast<V_Menu* const*>(a))->Order();
    const int32_t ob = (*static_cast<V_Menu* const*>(b))->Order();
    return oa < ob ? -1 : oa > ob ? 1 : 0;
}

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

namespace {

void AddMenusOf(const V_MenuBarList* list)
{
    if (list == nullptr)
        return;
    for (int32_t i = 0; i < list->Count(); ++i)
        if (V_Menu* m = list->Item(i); m != nullptr && gMenuTable->FindItem(m) < 0)
            (void)gMenuTable->AppendItem(m);
}

// The title shown on the bar: "&" before the title's mnemonic position.
void BarTitle(const V_Menu* m, char* out, size_t capacity)
{
    const char* title = m->Title();
    const int32_t at = m->GetTitleMnemonicIndex();
    const auto length = static_cast<int32_t>(std::char_traits<char>::length(title));
    if (m->GetItemMnemonicsEnabled() != 0 && at >= 0 && at < length)
        std::snprintf(out, capacity, "%.*s&%s", at, title, title + at);
    else
        std::snprintf(out, capacity, "%s", title);
}

V_WindowListMenu* WindowMenu(V_DocFrame* frame) { return static_cast<V_WindowListMenu*>(frame->windowMenu); }

}  // namespace

void RebuildFrameMenuBar(V_DocFrame* frame)
{
    if (frame == nullptr || gMenuTable == nullptr)
        return;
    frame = frame->HostOrSelf();
    plat::HWND frameWindow = frame->FrameWindow();
    if (plat::HMENU old = frameWindow != nullptr ? plat::GetMenu(frameWindow) : nullptr)
        for (int32_t n = plat::GetMenuItemCount(old); n > 0; --n)
            plat::RemoveMenu(old, 0, plat::MF_BYPOSITION);
    for (int32_t i = 0; i < gMenuTable->Count(); ++i)
        gMenuTable->Item(i)->Teardown();
    (void)gMenuTable->SetCount(0);
    RebuildFrameWindowMenu(frame);

    AddMenusOf(frame->MenuBarList());
    if (V_Window* active = GetActiveChildWindow(frame)) {
        AddMenusOf(active->GetMenuBarList());
        for (int32_t i = 0; i < active->PaneCount(); ++i)
            AddMenusOf(active->PaneAt(i)->GetMenuBarList());
    }
    gMenuTable->Sort();
    gMenuTable->SetCurrentFrame(frame);

    gMenuCounter = 1;
    plat::HMENU bar = plat::CreateMenu();
    char title[kMenuDisplayCapacity];
    for (int32_t i = 0; i < gMenuTable->Count(); ++i) {
        V_Menu* m = gMenuTable->Item(i);
        plat::HMENU popup = m->Build(0);
        BarTitle(m, title, sizeof title);
        plat::AppendMenu(bar, plat::MF_POPUP, reinterpret_cast<uintptr_t>(popup), title);
    }
    V_WindowListMenu* windowMenu = WindowMenu(frame);
    if (windowMenu != nullptr && windowMenu->ItemCount() > 2 && gMenuTable->Count() > 0) {
        (void)windowMenu->Remove(1);
        windowMenu->reserved1 = 0;
        (void)gMenuTable->AppendItem(windowMenu);
        plat::HMENU popup = windowMenu->Build(0);
        BarTitle(windowMenu, title, sizeof title);
        plat::InsertMenu(bar, static_cast<uint32_t>(plat::GetMenuItemCount(bar) - 1),
                         plat::MF_BYPOSITION | plat::MF_POPUP, reinterpret_cast<uintptr_t>(popup), title);
    }
    if (frameWindow == nullptr || frame->MdiClientWindow() == nullptr) {
        plat::DestroyMenu(bar);
        return;
    }
    auto old = reinterpret_cast<plat::HMENU>(plat::SendMessage(
        frame->MdiClientWindow(), plat::WM_MDISETMENU, reinterpret_cast<plat::WPARAM>(bar), 0));
    if (old != nullptr && old != bar)
        plat::DestroyMenu(old);
    plat::DrawMenuBar(frameWindow);
}

void DestroyFrameWindowMenu(V_DocFrame* frame)
{
    if (frame == nullptr || frame->windowMenu == nullptr)
        return;
    V_WindowListMenu* windowMenu = WindowMenu(frame);
    frame->windowMenu = nullptr;
    windowMenu->Destroy();
}

void RebuildFrameWindowMenu(V_DocFrame* frame)
{
    if (frame == nullptr)
        return;
    frame = frame->HostOrSelf();
    DestroyFrameWindowMenu(frame);
    auto* windowMenu = NewObject<V_WindowListMenu>();
    if (windowMenu == nullptr)
        return;
    if (windowMenu->InitWindowMenu(frame) != 0) {
        windowMenu->Destroy();
        return;
    }
    // The document's windows, oldest first (the MDI client keeps them front to back).
    if (plat::HWND client = frame->MdiClientWindow()) {
        for (plat::HWND w = plat::GetWindow(plat::GetWindow(client, plat::GW_CHILD), plat::GW_HWNDLAST); w != nullptr;
             w = plat::GetWindow(w, plat::GW_HWNDPREV)) {
            char text[kMenuTextCapacity] = {};
            plat::GetWindowText(w, text, sizeof text);
            (void)windowMenu->AppendWindow(w, text);
        }
    }
    if (windowMenu->ItemCount() == 1 && gDocumentList != nullptr && gDocumentList->Count() == 1)
        (void)windowMenu->Remove(1);
    frame->windowMenu = windowMenu;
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
            auto* frame = dynamic_cast<V_DocFrame*>(m->OwnerWindow());
            if (frame != nullptr && frame->windowMenu != nullptr)
                WindowMenu(frame)->DoCommand(item, flags);
            return 1;
        }
        m = link;
    }
    return 0;
}

bool HasSubmenuNumbered(const V_Menu* m, int32_t menuNumber)
{
    for (int32_t n = 1; n <= m->ItemCount(); ++n) {
        const V_MenuItem* record = m->ItemRecord(n);
        if (record->submenu != nullptr && record->submenu->MenuNumber() == menuNumber)
            return true;
    }
    return false;
}

}  // namespace

int32_t DeliverMenuCommand(V_DocFrame*, int32_t menuNumber, int32_t item, int32_t flags)
{
    if (menuNumber == 0 || item == 0 || gMenuTable == nullptr)
        return 0;
    for (int32_t i = 0; i < gMenuTable->Count(); ++i) {
        V_Menu* m = gMenuTable->Item(i);
        if ((m->IsBuilt() != 0 && m->MenuNumber() == menuNumber) || HasSubmenuNumbered(m, menuNumber))
            return DeliverMenuItem(m, item, flags);
    }
    return 0;
}

void RebuildFrontMenuBar()
{
    SetCursorKind(kCursorArrow);
    V_DocFrame* frame = nullptr;
    plat::HWND active = plat::GetActiveWindow();
    char className[33] = {};
    if (active != nullptr && plat::GetClassName(active, className, sizeof className) > 0 &&
        std::char_traits<char>::compare(className, kDocFrameClassName, sizeof "Morvex:DocProc") == 0)
        frame = reinterpret_cast<V_DocFrame*>(plat::GetWindowLongPtr(active, 0));
    if (frame == nullptr && gDocumentList != nullptr && gDocumentList->Count() > 0)
        frame = gDocumentList->Item(0);
    if (frame == nullptr) {
        frame = GetMainDocFrame();
        if (frame == nullptr)
            return;
        frame->WindowEvent(nullptr, kWindowEventActivated);
    }
    frame->RebuildMenuBar();
}

namespace {

int32_t FindKeyInTable(int32_t key, int32_t modifiers) { return FindMenuKey(gMenuTable, key, modifiers); }

void HiliteCommand(plat::HWND frameWindow, int32_t command, bool on)
{
    if (frameWindow == nullptr)
        return;
    plat::HiliteMenuItem(frameWindow, plat::GetMenu(frameWindow), static_cast<uint32_t>(command),
                         plat::MF_BYCOMMAND | (on ? plat::MF_HILITE : plat::MF_UNHILITE));
}

void DisposeBarList(V_MenuBarList* list)
{
    if (list != nullptr)
        list->Destroy();
}

}  // namespace

void InstallMenuHooks()
{
    gMenuHooks.makeMenuTable = MakeMenuTable;
    gMenuHooks.destroyMenuTable = DestroyMenuTable;
    gMenuHooks.findMenuKey = FindKeyInTable;
    gMenuHooks.hiliteCommand = HiliteCommand;
    gMenuHooks.makeBarList = MakeMenuBarList;
    gMenuHooks.disposeBarList = DisposeBarList;
    gMenuHooks.rebuildMenuBar = RebuildFrameMenuBar;
    gMenuHooks.rebuildWindowMenu = RebuildFrameWindowMenu;
    gMenuHooks.destroyWindowMenu = DestroyFrameWindowMenu;
    gMenuHooks.updateMenus = UpdateFrameMenus;
    gMenuHooks.deliverMenuCommand = DeliverMenuCommand;
    gMenuBarListRegisteredHook = [](V_MenuBarList* list) -> int32_t { return list != nullptr ? list->IsShowing() : 0; };
}
