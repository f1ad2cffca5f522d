// The frame's side of its menus: building the menu bar from the menus of the frame, its
// active window and that window's panes, the Window menu, and handing chosen commands
// and WM_INITMENU to the menus; also a menu shown as a context menu over a pane. The
// menus (v_menu.h) know nothing of frames, windows or panes; what needs all of them is
// here.
#include <cstdio>
#include <string>

#include "framework/app_init.h"
#include "framework/cursor_kinds.h"
#include "framework/doc_frame.h"
#include "framework/menu_table.h"
#include "framework/v_menu.h"
#include "framework/v_pane.h"
#include "framework/v_window.h"
#include "plat/mdi.h"
#include "plat/menu.h"
#include "plat/message.h"
#include "plat/window.h"

namespace {

// Puts the menus of one bar list into gMenuTable, skipping null slots and menus already there. A
// menu shared by the frame, its window and a pane therefore lands on the bar once.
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
    // The "&" goes in only when mnemonics are enabled and the index lies inside the title:
    // "Format" with index 1 gives "F&ormat", while index -1 or 6 gives the plain title.
    const int32_t at = m->GetTitleMnemonicIndex();
    const auto length = static_cast<int32_t>(std::char_traits<char>::length(title));
    if (m->GetItemMnemonicsEnabled() != 0 && at >= 0 && at < length)
        std::snprintf(out, capacity, "%.*s&%s", at, title, title + at);
    else
        std::snprintf(out, capacity, "%s", title);
}

V_WindowListMenu* WindowMenu(V_DocFrame* frame) { return static_cast<V_WindowListMenu*>(frame->windowMenu); }

}  // namespace

// Rebuilds the bar from nothing. The order matters: the old bar is emptied, the menus are torn
// down and gMenuTable is cleared before the old Window menu is destroyed, so the table never keeps
// a pointer to it. Collecting, sorting and building follow.
void V_DocFrame::RebuildMenuBar()
{
    if (gMenuTable == nullptr)
        return;
    V_DocFrame* frame = HostOrSelf();
    plat::HWND frameWindow = frame->FrameWindow();
    // RemoveMenu detaches a pop-up without destroying it, so the V_Menu objects can still tear
    // theirs down below. Position 0 is taken each time because the remaining entries move up.
    if (plat::HMENU old = frameWindow != nullptr ? plat::GetMenu(frameWindow) : nullptr)
        for (int32_t n = plat::GetMenuItemCount(old); n > 0; --n)
            plat::RemoveMenu(old, 0, plat::MF_BYPOSITION);
    for (int32_t i = 0; i < gMenuTable->Count(); ++i)
        gMenuTable->Item(i)->Teardown();
    (void)gMenuTable->SetCount(0);
    frame->RebuildWindowMenu();

    AddMenusOf(frame->MenuBarList());
    if (V_Window* active = GetActiveChildWindow(frame)) {
        AddMenusOf(active->GetMenuBarList());
        for (int32_t i = 0; i < active->PaneCount(); ++i)
            AddMenusOf(active->PaneAt(i)->GetMenuBarList());
    }
    // Sorting comes before building because pop-ups are appended to the bar in table order.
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
    // The Window menu goes on the bar only with more than two items, and loses its first one:
    // windows A, B and C leave B and C. The count test on gMenuTable also keeps the insert
    // position below from becoming -1 on an empty bar.
    V_WindowListMenu* listMenu = WindowMenu(frame);
    if (listMenu != nullptr && listMenu->ItemCount() > 2 && gMenuTable->Count() > 0) {
        (void)listMenu->Remove(1);
        listMenu->reserved1 = 0;
        (void)gMenuTable->AppendItem(listMenu);
        plat::HMENU popup = listMenu->Build(0);
        BarTitle(listMenu, title, sizeof title);
        // Inserts before the last entry: on a bar of three the Window menu goes to position 2 and
        // the former last entry moves to 3. In gMenuTable it stays last, so from there on table
        // index and bar position differ.
        plat::InsertMenu(bar, static_cast<uint32_t>(plat::GetMenuItemCount(bar) - 1),
                         plat::MF_BYPOSITION | plat::MF_POPUP, reinterpret_cast<uintptr_t>(popup), title);
    }
    // A menu that no window holds is not released by the system, so the new bar is destroyed here.
    if (frameWindow == nullptr || frame->MdiClientWindow() == nullptr) {
        plat::DestroyMenu(bar);
        return;
    }
    // The MDI client hands back the bar it replaced. That bar was emptied above, so destroying it
    // takes no pop-up with it.
    auto old = reinterpret_cast<plat::HMENU>(plat::SendMessage(
        frame->MdiClientWindow(), plat::WM_MDISETMENU, reinterpret_cast<plat::WPARAM>(bar), 0));
    if (old != nullptr && old != bar)
        plat::DestroyMenu(old);
    // WM_MDISETMENU does not redraw the bar by itself.
    plat::DrawMenuBar(frameWindow);
}

void V_DocFrame::DestroyWindowMenu()
{
    if (windowMenu == nullptr)
        return;
    // The frame's pointer is cleared first, so code reached from Destroy finds no half-destroyed
    // menu through the frame.
    V_Menu* menu = windowMenu;
    windowMenu = nullptr;
    menu->Destroy();
}

// Replaces the host frame's Window menu. When creation or set-up fails, windowMenu stays null,
// which RebuildMenuBar accepts.
void V_DocFrame::RebuildWindowMenu()
{
    V_DocFrame* frame = HostOrSelf();
    frame->DestroyWindowMenu();
    auto* menu = NewObject<V_WindowListMenu>();
    if (menu == nullptr)
        return;
    if (menu->InitWindowMenu(frame) != 0) {
        menu->Destroy();
        return;
    }
    // The document's windows, oldest first (the MDI client keeps them front to back).
    if (plat::HWND client = frame->MdiClientWindow()) {
        // GW_CHILD is the front window, so the walk starts at the last sibling and goes forward.
        // Without children the first lookup gives null and the loop does not run.
        for (plat::HWND w = plat::GetWindow(plat::GetWindow(client, plat::GW_CHILD), plat::GW_HWNDLAST); w != nullptr;
             w = plat::GetWindow(w, plat::GW_HWNDPREV)) {
            char text[kMenuTextCapacity] = {};
            plat::GetWindowText(w, text, sizeof text);
            (void)menu->AppendWindow(w, text);
        }
    }
    // The only window of the only document needs no entry to switch to it.
    if (menu->ItemCount() == 1 && gDocumentList != nullptr && gDocumentList->Count() == 1)
        (void)menu->Remove(1);
    frame->windowMenu = menu;
}


void V_DocFrame::UpdateMenus() { UpdateFrameMenus(HostOrSelf()); }

int32_t V_DocFrame::DispatchMenuCommand(int32_t menuNumber, int32_t item, int32_t flags)
{
    if (menuNumber == 0 || item == 0)
        return 0;
    return DeliverMenuCommand(HostOrSelf(), menuNumber, item, flags);
}

// Picks the frame in three steps: the active window when it is a document frame, else the first
// document, else the main frame, which is sent an activation event before its bar is rebuilt.
void RebuildFrontMenuBar()
{
    SetCursorKind(kCursorArrow);
    V_DocFrame* frame = nullptr;
    plat::HWND active = plat::GetActiveWindow();
    char className[33] = {};
    // The 15 characters compared include the terminating zero, so a longer class name that merely
    // starts the same does not match.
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

// ---- The Window menu ----------------------------------------------------------------------

int32_t V_WindowListMenu::InitWindowMenu(V_DocFrame* owner)
{
    frame = owner;
    int32_t result = InitMenu("Window", owner);
    titleMnemonicKey = 'W';
    listed = NewObject<V_TypedArray<plat::HWND>>();
    if (listed == nullptr)
        return kArrayOutOfMemory;
    // An error here replaces InitMenu's result; either one makes RebuildWindowMenu destroy the
    // menu.
    if (const int32_t r = listed->InitItems(0, 4); r != 0)
        result = r;
    return result;
}

// Also runs on a menu whose set-up failed, when listed may still be null.
void V_WindowListMenu::Destroy()
{
    if (listed != nullptr)
        listed->Destroy();
    listed = nullptr;
    V_Menu::Destroy();
}

// Keeps items and windows in step: item n belongs to listed index n - 1. If the window cannot be
// stored, the new item is taken out again (index 2 is item 3).
int32_t V_WindowListMenu::AppendWindow(plat::HWND window, const char* text)
{
    if (listed == nullptr)
        return kArrayOutOfMemory;
    const int32_t index = Append(text);
    if (index < 0)
        return index;
    if (const int32_t r = listed->AppendItem(window); r < 0) {
        (void)V_Menu::Remove(index + 1);
        return r;
    }
    return index;
}

int32_t V_WindowListMenu::Remove(int32_t n)
{
    // The window is dropped only after the item is really gone, or later items would activate the
    // wrong window.
    const int32_t result = V_Menu::Remove(n);
    if (result == 0 && listed != nullptr && n - 1 < listed->Count())
        (void)listed->V_Array::Remove(n - 1);
    return result;
}

void V_WindowListMenu::DoCommand(int32_t itemNumber, int32_t)
{
    plat::HWND window = nullptr;
    // The window may have closed since the menu was built, so its handle is checked before its
    // data is read.
    if (listed == nullptr || frame == nullptr || listed->GetItem(itemNumber - 1, window) != 0 ||
        !plat::IsWindow(window))
        return;
    if (auto* v = reinterpret_cast<V_Window*>(plat::GetWindowLongPtr(window, 0)))
        (void)frame->ActivateWindow(v);
}

// ---- Context menus ------------------------------------------------------------------------

int32_t V_Menu::TrackAt(V_Pane* pane, int32_t x, int32_t y)
{
    plat::HWND paneWindow = pane != nullptr ? pane->GetHwnd() : nullptr;
    V_DocFrame* main = GetMainDocFrame();
    plat::HWND frameWindow = main != nullptr ? main->FrameWindow() : nullptr;
    if (paneWindow == nullptr || frameWindow == nullptr)
        return 0;
    // A menu already on the bar keeps its pop-up; building it again would lose that.
    const bool ownBuild = built == 0;
    if (ownBuild)
        Build(-1);
    if (hmenu == nullptr) {
        if (ownBuild)
            Teardown();
        return 0;
    }
    plat::Point screen{x, y};
    plat::ClientToScreen(paneWindow, &screen);
    const plat::Rect around{x - 20, y - 10, x + 10, y + 10};
    // The choice arrives as a WM_COMMAND posted to the frame window, not as a return value.
    plat::TrackPopupMenu(hmenu, plat::TPM_LEFTBUTTON, screen.x, screen.y, 0, frameWindow, &around);
    // The pop-up took the real release: the pane's press tracking ends with this one.
    plat::PostMessage(paneWindow, plat::WM_LBUTTONUP, 0, plat::MAKELPARAM(x, y));
    int32_t result = 0;
    plat::MSG m;
    // Taking the message off the queue keeps the frame from handling the choice a second time. A
    // zero lParam marks a menu command; a control would put its window there.
    if (plat::PeekMessage(&m, frameWindow, plat::WM_COMMAND, plat::WM_COMMAND, plat::PM_REMOVE) && m.lParam == 0)
        result = ItemOfCommand(plat::LOWORD(m.wParam));
    if (ownBuild)
        Teardown();
    return result;
}
