// Menu records: creation and destruction, items added, changed and removed, and the
// queries. Drawing is in menu_draw.cpp, the menu loop in menu_loop.cpp.
#include "plat/menu.h"

#include "plat/window.h"
#include "menu_internal.h"
#include "window_internal.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <unordered_map>

namespace plat {

namespace {

// Live menus own their records here. A destroyed record waits in the graveyard before
// it is freed, so that a stale handle the program still holds is not at once the
// address of a newer menu.
constexpr size_t kGraveyardSize = 1024;
// The key is the record's own address, which is also the handle given to callers. A menu counts as
// live exactly while its key is in this map.
std::unordered_map<const MenuRec*, std::unique_ptr<MenuRec>> g_menus;
// Filled at the back and freed from the front, so once it holds more than kGraveyardSize records
// the longest dead one goes first.
std::deque<std::unique_ptr<MenuRec>> g_graveyard;

HMENU NewMenu(bool isBar)
{
    auto rec = std::make_unique<MenuRec>();
    rec->isBar = isBar;
    // The address is taken before the move, because rec is empty once the map owns the record.
    MenuRec* m = rec.get();
    g_menus.emplace(m, std::move(rec));
    return m;
}

// MF_BYPOSITION says how a call addresses an item, not what the item is. InsertMenu and ModifyMenu
// take both meanings in one flags word, so the bit is dropped before storing.
uint32_t StoredFlags(uint32_t flags) { return flags & ~MF_BYPOSITION; }

MenuItemRec MakeItem(uint32_t flags, uintptr_t idOrPopup, const char* text)
{
    MenuItemRec it;
    it.flags = StoredFlags(flags);
    if (flags & MF_POPUP) {
        auto* p = reinterpret_cast<MenuRec*>(idOrPopup);
        // A handle that is not live is not kept. MF_POPUP is then cleared too, so the flag and the
        // pointer agree.
        it.popup = IsLiveMenu(p) ? p : nullptr;
        if (it.popup == nullptr) it.flags &= ~MF_POPUP;
    } else {
        it.id = static_cast<uint32_t>(idOrPopup);
    }
    // A separator keeps an empty text even if the caller passes one, and a null text leaves the
    // string empty.
    if ((flags & MF_SEPARATOR) == 0 && text != nullptr) it.text = text;
    return it;
}

// Position of the addressed item in its holder, or -1.
int32_t PositionOf(MenuRec* menu, uint32_t item, uint32_t flags, MenuRec** holder)
{
    // A search by command can end in a nested pop-up, so the index is counted from the holder's
    // items and not from those of menu. For the third item of a submenu the result is 2, with
    // *holder set to that submenu.
    MenuItemRec* it = FindMenuItem(menu, item, flags, holder);
    if (it == nullptr) return -1;
    return static_cast<int32_t>(it - (*holder)->items.data());
}

// Windows whose bar is this menu (or holds it) redraw their bar.
void RedrawBarsShowing(const MenuRec* menu)
{
    if (!g_wm.started || g_wm.desktop == nullptr) return;
    // The loop runs over a copy of the child list and tests each window again, so it does not
    // depend on the list staying unchanged while bars are drawn.
    std::vector<WindowRec*> tops = g_wm.desktop->children;
    for (WindowRec* t : tops)
        if (IsLive(t) && t->menu != nullptr && MenuHoldsPopup(t->menu, menu)) DrawNonClient(t);
}

}  // namespace

// Only the address is looked up and the record is not read, so a handle whose record has been
// freed can be tested too.
bool IsLiveMenu(const MenuRec* menu) { return menu != nullptr && g_menus.count(menu) != 0; }

// The result points into the holder's item vector, so it must not be used after an insert or erase
// there. *holder is written only when an item is found.
MenuItemRec* FindMenuItem(MenuRec* menu, uint32_t item, uint32_t flags, MenuRec** holder)
{
    if (!IsLiveMenu(menu)) return nullptr;
    if (flags & MF_BYPOSITION) {
        if (item >= menu->items.size()) return nullptr;
        if (holder) *holder = menu;
        return &menu->items[item];
    }
    // Direct items are tried before any pop-up is entered. If id 5 is both a direct item and
    // inside an earlier pop-up, the direct one wins. Pop-up items and separators do not match by
    // id.
    for (MenuItemRec& it : menu->items) {
        if (it.popup == nullptr && (it.flags & MF_SEPARATOR) == 0 && it.id == item) {
            if (holder) *holder = menu;
            return &it;
        }
    }
    // Depth first, in item order. A pop-up that has been destroyed yields null at the live test,
    // and an item that points back to its own menu is skipped.
    for (MenuItemRec& it : menu->items)
        if (it.popup != nullptr && it.popup != menu)
            if (MenuItemRec* found = FindMenuItem(it.popup, item, flags, holder)) return found;
    return nullptr;
}

bool MenuHoldsPopup(const MenuRec* menu, const MenuRec* popup)
{
    // Identity is tested before liveness, so a menu counts as holding itself.
    if (menu == popup) return true;
    if (!IsLiveMenu(menu)) return false;
    for (const MenuItemRec& it : menu->items)
        if (it.popup != nullptr && it.popup != menu && MenuHoldsPopup(it.popup, popup)) return true;
    return false;
}

HMENU CreateMenu() { return NewMenu(true); }
HMENU CreatePopupMenu() { return NewMenu(false); }

bool IsMenu(HMENU menu) { return IsLiveMenu(menu); }

bool DestroyMenu(HMENU menu)
{
    if (!IsLiveMenu(menu)) return false;
    // The menu leaves the map first, so from here on it is no longer live. If a pop-up below leads
    // back to it, the nested DestroyMenu returns false at once instead of recursing.
    auto node = g_menus.extract(menu);
    std::unique_ptr<MenuRec> rec = std::move(node.mapped());
    // The items move to a local because rec is handed to the graveyard before the pop-ups are
    // destroyed, and those nested calls push to and pop from the graveyard as well.
    std::vector<MenuItemRec> items = std::move(rec->items);
    rec->items.clear();
    // Windows still showing it as their bar lose it (their handle would dangle).
    if (g_wm.started && g_wm.desktop != nullptr) {
        std::vector<WindowRec*> tops = g_wm.desktop->children;
        for (WindowRec* t : tops)
            if (IsLive(t) && t->menu == menu) SetMenu(t, nullptr);
    }
    g_graveyard.push_back(std::move(rec));
    if (g_graveyard.size() > kGraveyardSize) g_graveyard.pop_front();
    // Destroying a menu destroys the whole tree below it. A pop-up that is already dead just
    // returns false, which is ignored.
    for (const MenuItemRec& it : items)
        if (it.popup != nullptr) DestroyMenu(it.popup);
    return true;
}

bool AppendMenu(HMENU menu, uint32_t flags, uintptr_t idOrPopup, const char* text)
{
    if (!IsLiveMenu(menu)) return false;
    menu->items.push_back(MakeItem(flags, idOrPopup, text));
    return true;
}

bool InsertMenu(HMENU menu, uint32_t item, uint32_t flags, uintptr_t idOrPopup, const char* text)
{
    if (!IsLiveMenu(menu)) return false;
    MenuRec* holder = menu;
    size_t pos = menu->items.size();
    if (flags & MF_BYPOSITION) {
        // A position past the end appends: with 3 items, both 3 and 0xFFFFFFFF insert at index 3.
        pos = std::min<size_t>(item, menu->items.size());
    } else {
        // By command, the new item goes in front of the one found, in whichever nested menu holds
        // that one.
        const int32_t p = PositionOf(menu, item, flags, &holder);
        if (p < 0) return false;
        pos = static_cast<size_t>(p);
    }
    holder->items.insert(holder->items.begin() + static_cast<std::ptrdiff_t>(pos),
                         MakeItem(flags, idOrPopup, text));
    return true;
}

bool ModifyMenu(HMENU menu, uint32_t item, uint32_t flags, uintptr_t idOrPopup, const char* text)
{
    MenuItemRec* it = FindMenuItem(menu, item, flags);
    if (it == nullptr) return false;
    // The highlight is saved because the assignment below replaces the whole record, and callers
    // set that bit through HiliteMenuItem. A pop-up the item had before is detached, not
    // destroyed.
    const bool hilite = (it->flags & MF_HILITE) != 0;
    *it = MakeItem(flags, idOrPopup, text);
    if (hilite) it->flags |= MF_HILITE;
    RedrawBarsShowing(menu);
    return true;
}

// Only the item goes. Its pop-up stays live and can be attached elsewhere, whereas DeleteMenu
// destroys it.
bool RemoveMenu(HMENU menu, uint32_t item, uint32_t flags)
{
    MenuRec* holder = nullptr;
    const int32_t pos = PositionOf(menu, item, flags, &holder);
    if (pos < 0) return false;
    holder->items.erase(holder->items.begin() + pos);
    return true;
}

bool DeleteMenu(HMENU menu, uint32_t item, uint32_t flags)
{
    MenuRec* holder = nullptr;
    const int32_t pos = PositionOf(menu, item, flags, &holder);
    if (pos < 0) return false;
    // The pop-up is read before the erase, and the item is erased before DestroyMenu runs, so the
    // holder no longer names the pop-up when it dies.
    MenuRec* popup = holder->items[static_cast<size_t>(pos)].popup;
    holder->items.erase(holder->items.begin() + pos);
    if (popup != nullptr) DestroyMenu(popup);
    return true;
}

uint32_t CheckMenuItem(HMENU menu, uint32_t item, uint32_t flags)
{
    MenuItemRec* it = FindMenuItem(menu, item, flags);
    if (it == nullptr) return 0xFFFFFFFFu;
    // The previous state is returned, so 0 means found but unchecked, while 0xFFFFFFFF means not
    // found. The same flags word carries the addressing mode and the new state.
    const uint32_t old = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return old;
}

uint32_t EnableMenuItem(HMENU menu, uint32_t item, uint32_t flags)
{
    MenuItemRec* it = FindMenuItem(menu, item, flags);
    if (it == nullptr) return 0xFFFFFFFFu;
    const uint32_t mask = MF_GRAYED | MF_DISABLED;
    const uint32_t old = it->flags & mask;
    // Both bits are replaced together, so passing neither enables the item. Bars are redrawn only
    // if the state changed.
    it->flags = (it->flags & ~mask) | (flags & mask);
    if (old != (flags & mask)) RedrawBarsShowing(menu);
    return old;
}

uint32_t GetMenuState(HMENU menu, uint32_t item, uint32_t flags)
{
    const MenuItemRec* it = FindMenuItem(menu, item, flags);
    if (it == nullptr) return 0xFFFFFFFFu;
    return it->flags & (MF_CHECKED | MF_GRAYED | MF_DISABLED | MF_POPUP | MF_SEPARATOR | MF_HILITE);
}

bool HiliteMenuItem(HWND hwnd, HMENU menu, uint32_t item, uint32_t flags)
{
    if (!IsLiveMenu(menu)) return false;
    MenuItemRec* target = nullptr;
    if (flags & MF_BYPOSITION) {
        if (item < menu->items.size()) target = &menu->items[item];
    } else {
        // The bar item that is the command, or whose pop-ups hold it.
        for (MenuItemRec& it : menu->items) {
            const bool isIt = it.popup == nullptr && (it.flags & MF_SEPARATOR) == 0 && it.id == item;
            // Unlike FindMenuItem, this marks the direct item of menu that leads to the command.
            // If the command sits inside the second item's pop-up, the second item is highlighted.
            if (isIt || (it.popup != nullptr && FindMenuItem(it.popup, item, MF_BYCOMMAND) != nullptr)) {
                target = &it;
                break;
            }
        }
    }
    if (target == nullptr) return false;
    if (flags & MF_HILITE) target->flags |= MF_HILITE;
    else target->flags &= ~MF_HILITE;
    if (IsLive(hwnd) && hwnd->menu == menu) DrawNonClient(hwnd);
    return true;
}

int32_t GetMenuItemCount(HMENU menu)
{
    return IsLiveMenu(menu) ? static_cast<int32_t>(menu->items.size()) : -1;
}

uint32_t GetMenuItemID(HMENU menu, int32_t position)
{
    if (!IsLiveMenu(menu) || position < 0 || static_cast<size_t>(position) >= menu->items.size())
        return 0xFFFFFFFFu;
    const MenuItemRec& it = menu->items[static_cast<size_t>(position)];
    // A pop-up item has no command id, so it gives the same value as a bad position.
    if (it.popup != nullptr) return 0xFFFFFFFFu;
    return it.id;
}

HMENU GetSubMenu(HMENU menu, int32_t position)
{
    if (!IsLiveMenu(menu) || position < 0 || static_cast<size_t>(position) >= menu->items.size())
        return nullptr;
    return menu->items[static_cast<size_t>(position)].popup;
}

int32_t GetMenuString(HMENU menu, uint32_t item, char* buffer, int32_t maxCount, uint32_t flags)
{
    const MenuItemRec* it = FindMenuItem(menu, item, flags);
    if (it == nullptr) return 0;
    // With no buffer the call reports the full length, without the terminator, so a caller can
    // size one.
    if (buffer == nullptr || maxCount <= 0) return static_cast<int32_t>(it->text.size());
    // One byte is kept for the terminator: "Open" with maxCount 3 copies "Op" and returns 2, and
    // maxCount 1 writes only the terminator and returns 0.
    const size_t n = std::min(it->text.size(), static_cast<size_t>(maxCount - 1));
    std::memcpy(buffer, it->text.data(), n);
    buffer[n] = 0;
    return static_cast<int32_t>(n);
}

int32_t MenuMnemonic(const std::string& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        // A doubled ampersand is a literal one, so both characters are skipped. "A && &b" passes
        // over the pair and returns 66, the code of 'B'. A lone ampersand at the end is never
        // reached by the loop.
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        // Going through unsigned char keeps bytes above 127 from becoming negative results.
        const auto c = static_cast<unsigned char>(text[i + 1]);
        return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
    }
    return 0;
}

}  // namespace plat
