// Menus built in code: item records, the pop-up a menu builds of itself, numbering of
// items into command identifiers, accelerator texts and the key lookup, context menus.
#include "framework/v_menu.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/doc_frame.h"
#include "framework/menu_bar.h"
#include "framework/menu_table.h"
#include "framework/message_loop.h"
#include "framework/v_pane.h"
#include "framework/v_window.h"
#include "plat/menu.h"
#include "plat/message.h"
#include "plat/window.h"

namespace {

void CopyMenuText(char* out, const char* text)
{
    std::snprintf(out, kMenuTextCapacity, "%s", text != nullptr ? text : "");
}

V_WindowListMenu* WindowMenuOf(V_Object* owner)
{
    auto* frame = dynamic_cast<V_DocFrame*>(owner);
    return frame != nullptr ? static_cast<V_WindowListMenu*>(frame->windowMenu) : nullptr;
}

}  // namespace

// ---- Item records -------------------------------------------------------------------------

void MakeMenuItem(V_MenuItem* record, int32_t kind)
{
    *record = V_MenuItem{};
    record->itemFlags = kMenuItemEnabled;
    record->kind = kind;
}

void DestroyMenuItem(V_MenuItem* record)
{
    if (record == nullptr)
        return;
    if (record->submenu != nullptr)
        record->submenu->Destroy();
    record->~V_MenuItem();
    GlobalFree(record);
}

namespace {

V_MenuItem* NewMenuItem(int32_t kind, const char* text)
{
    void* block = GlobalAllocZeroed(sizeof(V_MenuItem));
    if (block == nullptr)
        return nullptr;
    auto* record = ::new (block) V_MenuItem;
    MakeMenuItem(record, kind);
    CopyMenuText(record->text, text);
    return record;
}

}  // namespace

const char* SpecialKeyName(int32_t special)
{
    static const char* const kNames[] = {"", "Ins", "Del", "Tab", "BkSp", "Enter"};
    static const char* const kFunctionKeys[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                                "F7", "F8", "F9", "F10", "F11", "F12"};
    if (special >= 1 && special <= 5)
        return kNames[special];
    if (special >= 17 && special <= 28)
        return kFunctionKeys[special - 17];
    return "";
}

// ---- Set-up and tear-down -----------------------------------------------------------------

int32_t V_Menu::InitMenu(const char* menuTitle, V_Object* owner)
{
    const int32_t result = V_Array::Init(0, static_cast<int32_t>(sizeof(V_MenuItem*)), 4);
    CopyMenuText(title, menuTitle);
    titleMnemonicIndex = 0;
    titleMnemonicKey = 0;
    itemMnemonics = 1;
    reserved1 = 1;
    ownerWindow = owner;
    barList = nullptr;
    hmenu = nullptr;
    continues = nullptr;
    continuation = nullptr;
    order = 0;
    built = 0;
    menuNumber = 0;
    return result;
}

void V_Menu::Destroy()
{
    if (barList != nullptr)
        barList->RemoveMenu(this);
    // The pop-up goes before the records: its entries name the submenus' pop-ups.
    if (built != 0)
        Teardown();
    if (gMenuTable != nullptr) {
        const int32_t index = gMenuTable->FindItem(this);
        if (index >= 0)
            (void)gMenuTable->V_Array::Remove(index);
    }
    // Links of the chain must not outlive this menu.
    if (continues != nullptr && continues->continuation == this)
        continues->continuation = nullptr;
    if (IsRealMenu(continuation) && continuation->continues == this)
        continuation->continues = nullptr;
    if (continuation == kMenuContinuesWindowMenu) {
        auto* frame = dynamic_cast<V_DocFrame*>(ownerWindow);
        if (frame != nullptr && frame->windowMenu != nullptr) {
            auto* windowMenu = static_cast<V_WindowListMenu*>(frame->windowMenu);
            windowMenu->hmenu = nullptr;
            windowMenu->built = 0;
            windowMenu->continues = nullptr;
            frame->windowMenu = nullptr;
            windowMenu->Destroy();
        }
    }
    while (Count() > 0) {
        V_MenuItem* record = Item(Count() - 1);
        (void)V_Array::Remove(Count() - 1);
        DestroyMenuItem(record);
    }
    V_Array::Destroy();
}

// ---- Items --------------------------------------------------------------------------------

int32_t V_Menu::Append(const char* text)
{
    V_MenuItem* record = NewMenuItem(kMenuItemCommand, text);
    if (record == nullptr)
        return kArrayOutOfMemory;
    const int32_t result = AppendItem(record);
    if (result < 0)
        DestroyMenuItem(record);
    Changed();
    return result;
}

int32_t V_Menu::AppendSeparator()
{
    V_MenuItem* record = NewMenuItem(kMenuItemSeparator, "");
    if (record == nullptr)
        return kArrayOutOfMemory;
    const int32_t result = AppendItem(record);
    if (result < 0)
        DestroyMenuItem(record);
    Changed();
    return result;
}

int32_t V_Menu::Insert(int32_t n, const char* text)
{
    if (n < 1 || n > Count() + 1)
        return kArrayOutOfRange;
    V_MenuItem* record = NewMenuItem(kMenuItemCommand, text);
    if (record == nullptr)
        return kArrayOutOfMemory;
    const int32_t result = InsertItem(n - 1, record);
    if (result < 0)
        DestroyMenuItem(record);
    Changed();
    return result;
}

int32_t V_Menu::Remove(int32_t n)
{
    V_MenuItem* record = ItemRecord(n);
    if (record == nullptr)
        return kArrayOutOfRange;
    (void)V_Array::Remove(n - 1);
    DestroyMenuItem(record);
    Changed();
    return 0;
}

V_MenuItem* V_Menu::ItemRecord(int32_t n) const
{
    V_MenuItem* record = nullptr;
    if (n < 1 || Get(n - 1, &record) != 0)
        return nullptr;
    return record;
}

namespace {

// Flags and identifier of the pop-up entry of an item.
struct Entry {
    uint32_t flags = 0;
    uintptr_t id = 0;
};

}  // namespace

static Entry EntryOf(const V_MenuItem* record, int32_t menuNumber, int32_t itemNumber)
{
    Entry e;
    if (record->itemFlags & kMenuItemChecked)
        e.flags |= plat::MF_CHECKED;
    if ((record->itemFlags & kMenuItemEnabled) == 0)
        e.flags |= plat::MF_GRAYED | plat::MF_DISABLED;
    if (record->kind != kMenuItemCommand)
        e.flags |= plat::MF_SEPARATOR;
    if (record->submenu != nullptr && record->submenu->Handle() != nullptr) {
        e.flags |= plat::MF_POPUP;
        e.id = reinterpret_cast<uintptr_t>(record->submenu->Handle());
    } else if (itemNumber <= kMenuItemsPerPopup) {
        e.id = static_cast<uintptr_t>(MenuCommandId(menuNumber, itemNumber));
    } else {
        // Past the 63rd item an identifier would name the next menu's items: the item
        // gets none and cannot be chosen.
        e.flags |= plat::MF_GRAYED | plat::MF_DISABLED;
    }
    return e;
}

void V_Menu::SetItemText(int32_t n, const char* text)
{
    V_MenuItem* record = ItemRecord(n);
    if (record == nullptr)
        return;
    CopyMenuText(record->text, text);
    if (built == 0 || hmenu == nullptr)
        return;
    char shown[kMenuDisplayCapacity];
    DisplayText(shown, record);
    const Entry e = EntryOf(record, menuNumber, ItemNumber(n));
    plat::ModifyMenu(hmenu, static_cast<uint32_t>(ItemNumber(n) - 1), plat::MF_BYPOSITION | e.flags, e.id,
                     record->kind == kMenuItemCommand ? shown : "");
}

namespace {

// Sets or clears one flag of item n's record and, while the system menu is built, has it
// follow through `apply` (CheckMenuItem or EnableMenuItem) with the matching state.
void SetItemFlag(V_Menu& menu, int32_t n, int32_t flag, int32_t on, uint32_t (*apply)(plat::HMENU, uint32_t, uint32_t),
                 uint32_t onState, uint32_t offState)
{
    V_MenuItem* record = menu.ItemRecord(n);
    if (record == nullptr)
        return;
    if (on)
        record->itemFlags |= flag;
    else
        record->itemFlags &= ~flag;
    if (menu.IsBuilt() != 0 && menu.Handle() != nullptr)
        apply(menu.Handle(), static_cast<uint32_t>(menu.ItemNumber(n) - 1),
              plat::MF_BYPOSITION | (on ? onState : offState));
}

}  // namespace

void V_Menu::CheckItem(int32_t n, int32_t on)
{
    SetItemFlag(*this, n, kMenuItemChecked, on, plat::CheckMenuItem, plat::MF_CHECKED, plat::MF_UNCHECKED);
}

void V_Menu::EnableItem(int32_t n, int32_t on)
{
    SetItemFlag(*this, n, kMenuItemEnabled, on, plat::EnableMenuItem, plat::MF_ENABLED, plat::MF_GRAYED);
}

void V_Menu::SetItemKey(int32_t n, int32_t key)
{
    if (V_MenuItem* record = ItemRecord(n))
        record->key = key;
}

void V_Menu::SetItemMnemonicIndex(int32_t n, int32_t index)
{
    if (V_MenuItem* record = ItemRecord(n))
        record->mnemonicIndex = index;
}

void V_Menu::SetItemMnemonicKey(int32_t n, int32_t letter)
{
    if (V_MenuItem* record = ItemRecord(n))
        record->mnemonicKey = letter;
}

void V_Menu::SetItemSubmenu(int32_t n, V_Menu* submenu)
{
    V_MenuItem* record = ItemRecord(n);
    if (record == nullptr)
        return;
    if (built != 0 && record->submenu != nullptr)
        record->submenu->Teardown();
    record->submenu = submenu;
}

void V_Menu::SetTitle(const char* text) { CopyMenuText(title, text); }

void V_Menu::SetContinuation(V_Menu* menu)
{
    continuation = menu;
    if (IsRealMenu(menu))
        menu->continues = this;
    if (built != 0)
        Changed();
}

// ---- Building -----------------------------------------------------------------------------

plat::HMENU V_Menu::Build(int32_t argument)
{
    built = 1;
    if (continues != nullptr) {
        hmenu = continues->hmenu;
        menuNumber = continues->menuNumber;
    } else {
        menuNumber = gMenuCounter++;
        hmenu = plat::CreatePopupMenu();
    }
    if (hmenu != nullptr) {
        for (int32_t i = 0; i < Count(); ++i) {
            V_MenuItem* record = Item(i);
            if (record->submenu != nullptr)
                record->submenu->Build(argument);
            char shown[kMenuDisplayCapacity] = {};
            if (record->kind == kMenuItemCommand)
                DisplayText(shown, record);
            const Entry e = EntryOf(record, menuNumber, ItemNumber(i + 1));
            plat::AppendMenu(hmenu, e.flags, e.id, shown);
        }
    }
    if (continuation == kMenuContinuesWindowMenu) {
        if (V_WindowListMenu* windowMenu = WindowMenuOf(ownerWindow)) {
            windowMenu->continues = this;
            windowMenu->Build(argument);
        }
    } else if (IsRealMenu(continuation)) {
        continuation->Build(argument);
    } else if (continuation == kMenuContinuesUnhandled) {
        Changed();
    }
    return hmenu;
}

void V_Menu::Teardown()
{
    if (built == 0)
        return;
    built = 0;
    if (hmenu != nullptr) {
        // By position, so that the submenus' pop-ups are not destroyed with this one.
        for (int32_t n = plat::GetMenuItemCount(hmenu); n > 0; --n)
            plat::RemoveMenu(hmenu, 0, plat::MF_BYPOSITION);
    }
    for (int32_t i = 0; i < Count(); ++i)
        if (Item(i)->submenu != nullptr)
            Item(i)->submenu->Teardown();
    if (continues == nullptr && hmenu != nullptr)
        plat::DestroyMenu(hmenu);
    hmenu = nullptr;
    if (continuation == kMenuContinuesWindowMenu) {
        if (V_WindowListMenu* windowMenu = WindowMenuOf(ownerWindow))
            windowMenu->Teardown();
    } else if (IsRealMenu(continuation)) {
        continuation->Teardown();
    }
}

int32_t V_Menu::ItemNumber(int32_t n) const
{
    for (const V_Menu* m = continues; m != nullptr; m = m->continues)
        n += m->Count();
    return n;
}

void V_Menu::DisplayText(char* out, const V_MenuItem* record) const
{
    char text[kMenuTextCapacity + 1];  // 63 characters, "&" and NUL
    const auto length = static_cast<int32_t>(std::strlen(record->text));
    if (itemMnemonics != 0 && record->mnemonicIndex >= 0) {
        // An index past the end puts the "&" at the end, where it marks nothing.
        const int32_t at = record->mnemonicIndex < length ? record->mnemonicIndex : length;
        std::snprintf(text, sizeof text, "%.*s&%s", at, record->text, record->text + at);
    } else {
        std::snprintf(text, sizeof text, "%s", record->text);
    }
    int32_t key = record->key;
    if (key == 0) {
        std::snprintf(out, kMenuDisplayCapacity, "%s", text);
        return;
    }
    if (key & 0xFF)
        key |= kKeyCtrl;
    char name[8] = {};
    if (key & 0xFF)
        name[0] = static_cast<char>(key & 0xFF);
    else
        std::snprintf(name, sizeof name, "%s", SpecialKeyName((key >> 8) & 0x1F));
    std::snprintf(out, kMenuDisplayCapacity, "%s\t%s%s%s%s", text, (key & kKeyAlt) ? "Alt+" : "",
                  (key & kKeyCtrl) ? "Ctrl+" : "", (key & kKeyShift) ? "Shift+" : "", name);
}

void V_Menu::UpdateTree()
{
    for (int32_t i = 0; i < Count(); ++i)
        if (Item(i)->submenu != nullptr)
            Item(i)->submenu->UpdateTree();
    Update();
    if (IsRealMenu(continuation))
        continuation->UpdateTree();
}

int32_t V_Menu::MatchKey(int32_t key, int32_t modifiers)
{
    constexpr int32_t kModifierBits = kKeyShift | kKeyCtrl | kKeyAlt;
    for (int32_t i = 0; i < Count(); ++i) {
        const V_MenuItem* record = Item(i);
        if ((record->itemFlags & kMenuItemEnabled) == 0)
            continue;
        bool match = false;
        if (record->key & 0xFF) {
            const int32_t bits = (record->key & kModifierBits) | kKeyCtrl;
            match = (modifiers & kModifierBits) == bits && key == (record->key & 0xFF);
        } else {
            match = (record->key == kKeyDelete && key == kKeyDelete) ||
                    (record->key == (kKeyEnter | kKeyCtrl) && key == kKeyEnter && (modifiers & kKeyCtrl));
        }
        int32_t result = 0;
        if (match && hmenu != nullptr) {
            const uint32_t id = plat::GetMenuItemID(hmenu, ItemNumber(i));
            // A pop-up entry has no identifier: such an item is not bound.
            result = id == 0xFFFFFFFFu ? 0 : static_cast<int32_t>(id);
        }
        if (result == 0 && record->submenu != nullptr)
            result = record->submenu->MatchKey(key, modifiers);
        if (result != 0)
            return result;
    }
    if (IsRealMenu(continuation))
        return continuation->MatchKey(key, modifiers);
    if (continuation == kMenuContinuesWindowMenu)
        if (V_WindowListMenu* windowMenu = WindowMenuOf(ownerWindow))
            return windowMenu->MatchKey(key, modifiers);
    return 0;
}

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
    plat::TrackPopupMenu(hmenu, plat::TPM_LEFTBUTTON, screen.x, screen.y, 0, frameWindow, &around);
    // The pop-up took the real release: the pane's press tracking ends with this one.
    plat::PostMessage(paneWindow, plat::WM_LBUTTONUP, 0, plat::MAKELPARAM(x, y));
    int32_t result = 0;
    plat::MSG m;
    if (plat::PeekMessage(&m, frameWindow, plat::WM_COMMAND, plat::WM_COMMAND, plat::PM_REMOVE) && m.lParam == 0)
        result = ItemOfCommand(plat::LOWORD(m.wParam));
    if (ownBuild)
        Teardown();
    return result;
}

void V_Menu::DoCommand(int32_t, int32_t) {}
void V_Menu::Update() {}
void V_Menu::DefaultCommand(int32_t) {}

// ---- Subclasses ---------------------------------------------------------------------------

int32_t V_WindowListMenu::InitWindowMenu(V_DocFrame* owner)
{
    frame = owner;
    int32_t result = InitMenu("Window", owner);
    titleMnemonicKey = 'W';
    listed = NewObject<V_TypedArray<plat::HWND>>();
    if (listed == nullptr)
        return kArrayOutOfMemory;
    if (const int32_t r = listed->InitItems(0, 4); r != 0)
        result = r;
    return result;
}

void V_WindowListMenu::Destroy()
{
    if (listed != nullptr)
        listed->Destroy();
    listed = nullptr;
    V_Menu::Destroy();
}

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
    const int32_t result = V_Menu::Remove(n);
    if (result == 0 && listed != nullptr && n - 1 < listed->Count())
        (void)listed->V_Array::Remove(n - 1);
    return result;
}

void V_WindowListMenu::DoCommand(int32_t itemNumber, int32_t)
{
    plat::HWND window = nullptr;
    if (listed == nullptr || frame == nullptr || listed->GetItem(itemNumber - 1, window) != 0 ||
        !plat::IsWindow(window))
        return;
    if (auto* v = reinterpret_cast<V_Window*>(plat::GetWindowLongPtr(window, 0)))
        (void)frame->ActivateWindow(v);
}

void V_PopupMenu::Setup(void*, int32_t) {}
