// Menus built in code: item records, the pop-up a menu builds of itself, numbering of
// items into command identifiers, accelerator texts and the key lookup; the bar lists
// that put menus on the bar and the table of the menus on it.
#include "framework/v_menu.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/app_messages.h"
#include "plat/menu.h"

namespace {

void CopyMenuText(char* out, const char* text)
{
    // Longer text is cut to kMenuTextCapacity - 1 characters and still terminated; null becomes an
    // empty text. `out` must have room for kMenuTextCapacity bytes.
    std::snprintf(out, kMenuTextCapacity, "%s", text != nullptr ? text : "");
}

// The Window menu a kMenuContinuesWindowMenu continuation shows: the owner frame's.
V_Menu* WindowMenuOf(V_Object* owner)
{
    // The cast gives null for a null owner as well as for one that is no V_MenuOwner, so callers
    // have one null to test for.
    auto* frame = dynamic_cast<V_MenuOwner*>(owner);
    return frame != nullptr ? frame->windowMenu : nullptr;
}

}  // namespace

// ---- Item records -------------------------------------------------------------------------

void MakeMenuItem(V_MenuItem* record, int32_t kind)
{
    *record = V_MenuItem{};
    record->itemFlags = kMenuItemEnabled;
    record->kind = kind;
}

// Counterpart of NewMenuItem. The record owns its submenu, so a whole tree of menus goes with its
// top item; null is accepted.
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
    // Placement new in a GlobalAllocZeroed block, because DestroyMenuItem runs the destructor by
    // hand and releases with GlobalFree.
    void* block = GlobalAllocZeroed(sizeof(V_MenuItem));
    if (block == nullptr)
        return nullptr;
    auto* record = ::new (block) V_MenuItem;
    MakeMenuItem(record, kind);
    CopyMenuText(record->text, text);
    return record;
}

}  // namespace

// Codes 1 to 5 index the first table directly and 17 to 28 the second one less 17: 17 gives "F1",
// 28 gives "F12". Codes outside both ranges give an empty name, never null.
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
    // The array holds pointers to records, not the records themselves. Its result is returned at
    // the end, after the fields are set whether or not it succeeded.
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
    // Must come before the menu leaves gMenuTable below: RemoveMenu asks whether the list is
    // showing by looking its menus up in that table, and posts the rebuild of the bar only then.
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
    // `continuation` may hold a marker value instead of a menu, so IsRealMenu has to pass before
    // it is followed.
    if (IsRealMenu(continuation) && continuation->continues == this)
        continuation->continues = nullptr;
    // The frame's Window menu is destroyed together with the menu it continues. It only borrowed
    // this menu's pop-up, which is already gone, so its handle and built flag are cleared first to
    // keep its own Destroy from tearing down again. The frame's pointer is cleared before the menu
    // dies.
    if (continuation == kMenuContinuesWindowMenu) {
        auto* frame = dynamic_cast<V_MenuOwner*>(ownerWindow);
        if (frame != nullptr && frame->windowMenu != nullptr) {
            V_Menu* windowMenu = frame->windowMenu;
            windowMenu->hmenu = nullptr;
            windowMenu->built = 0;
            windowMenu->continues = nullptr;
            frame->windowMenu = nullptr;
            windowMenu->Destroy();
        }
    }
    // Emptied from the end, each record leaving the array before it is destroyed. V_Array::Remove
    // is named because V_Menu::Remove counts from 1, destroys the record itself and calls Changed
    // each time.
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
    // A negative result means the array did not take the record, so it is still ours to release.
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
    // Item numbers start at 1, and Count() + 1 means "after the last". With 3 items, 1 to 4 are
    // accepted, and 4 becomes array index 3.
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
    // The record is fetched before its slot goes, as the array holds the only pointer to it used
    // here. Its submenu is destroyed with it.
    V_MenuItem* record = ItemRecord(n);
    if (record == nullptr)
        return kArrayOutOfRange;
    (void)V_Array::Remove(n - 1);
    DestroyMenuItem(record);
    Changed();
    return 0;
}

// Turns a 1-based item number into a record. Get answers 0 on success and rejects what is past the
// end; null tells the callers that there is no such item.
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

// Translates a record into what AppendMenu and ModifyMenu expect. `itemNumber` is the number
// within the whole pop-up, as ItemNumber gives it, not the index in one menu of the chain.
static Entry EntryOf(const V_MenuItem* record, int32_t menuNumber, int32_t itemNumber)
{
    Entry e;
    if (record->itemFlags & kMenuItemChecked)
        e.flags |= plat::MF_CHECKED;
    if ((record->itemFlags & kMenuItemEnabled) == 0)
        e.flags |= plat::MF_GRAYED | plat::MF_DISABLED;
    if (record->kind != kMenuItemCommand)
        e.flags |= plat::MF_SEPARATOR;
    // With MF_POPUP the identifier argument carries the submenu's handle. A submenu that has no
    // pop-up yet falls through and the item gets an ordinary command identifier, so submenus have
    // to be built before their entry is made.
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
    // The record is changed whether or not the menu is built, so a later Build shows the new text.
    CopyMenuText(record->text, text);
    if (built == 0 || hmenu == nullptr)
        return;
    char shown[kMenuDisplayCapacity];
    DisplayText(shown, record);
    // ModifyMenu replaces the whole entry, so its check mark, enabled state and identifier are
    // worked out again from the record and passed with the text.
    const Entry e = EntryOf(record, menuNumber, ItemNumber(n));
    // Positions start at 0 and run through the whole chain: when this menu continues one with 3
    // items, its item 2 has number 5 and position 4.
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
    // The record is updated first and holds the lasting state; Build reads it when the pop-up is
    // made anew.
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
    // Only the record changes. MatchKey reads it and follows at once, while a built pop-up keeps
    // its old key text until SetItemText or the next Build writes the entry again.
    if (V_MenuItem* record = ItemRecord(n))
        record->key = key;
}

void V_Menu::SetItemMnemonicIndex(int32_t n, int32_t index)
{
    // A 0-based position in the text; a negative index means that DisplayText puts in no "&".
    if (V_MenuItem* record = ItemRecord(n))
        record->mnemonicIndex = index;
}

void V_Menu::SetItemMnemonicKey(int32_t n, int32_t letter)
{
    if (V_MenuItem* record = ItemRecord(n))
        record->mnemonicKey = letter;
}

// The record takes the new submenu over, and DestroyMenuItem will destroy it with the item. A
// submenu being replaced is torn down if this menu is built, but not destroyed. The new one gets
// its pop-up from the next Build.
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
    // Only a real menu can take the back link here. For the Window menu marker, Build sets the
    // link once it has found the frame's menu.
    if (IsRealMenu(menu))
        menu->continues = this;
    if (built != 0)
        Changed();
}

// ---- Building -----------------------------------------------------------------------------

plat::HMENU V_Menu::Build(int32_t argument)
{
    // Fills the pop-up in order: the menu's own items, each after its submenu, then the
    // continuation. A continuation relies on the menu before it having run this first, since it
    // takes over that menu's handle and number.
    built = 1;
    // A continuation adds to the same pop-up under the same menu number, so its identifiers carry
    // on from the earlier items: after 3 items, its first one is item 4.
    if (continues != nullptr) {
        hmenu = continues->hmenu;
        menuNumber = continues->menuNumber;
    } else {
        // The number is taken before the submenus are built. With the counter at 1, this menu gets
        // 1 and its first submenu 2.
        menuNumber = gMenuCounter++;
        hmenu = plat::CreatePopupMenu();
    }
    if (hmenu != nullptr) {
        for (int32_t i = 0; i < Count(); ++i) {
            V_MenuItem* record = Item(i);
            // Built before its entry, because EntryOf needs the submenu's handle to make a pop-up
            // entry.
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
        if (V_Menu* windowMenu = WindowMenuOf(ownerWindow)) {
            // The link must be set before the call: without it the Window menu would make a
            // separate pop-up and a new number instead of adding to this one.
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
    // Makes a second call harmless, which matters as a menu can be reached both through its parent
    // or chain and through its own Destroy.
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
    // Only the first menu of a chain created the pop-up, so only it destroys it; the others just
    // drop their copy of the handle.
    if (continues == nullptr && hmenu != nullptr)
        plat::DestroyMenu(hmenu);
    hmenu = nullptr;
    if (continuation == kMenuContinuesWindowMenu) {
        if (V_Menu* windowMenu = WindowMenuOf(ownerWindow))
            windowMenu->Teardown();
    } else if (IsRealMenu(continuation)) {
        continuation->Teardown();
    }
}

// Adds the item counts of all the menus before this one in the chain. If they hold 3 and 2 items,
// item 1 here becomes 6. The same sum turns a 0-based index into a 0-based position, as MatchKey
// uses it.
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
        // Splits the text at the index and puts "&" between the halves: "Save As" with index 5
        // becomes "Save &As".
        std::snprintf(text, sizeof text, "%.*s&%s", at, record->text, record->text + at);
    } else {
        std::snprintf(text, sizeof text, "%s", record->text);
    }
    int32_t key = record->key;
    if (key == 0) {
        std::snprintf(out, kMenuDisplayCapacity, "%s", text);
        return;
    }
    // A character key implies Ctrl even if the record lacks the bit, and MatchKey applies the same
    // rule. Only the local copy is changed.
    if (key & 0xFF)
        key |= kKeyCtrl;
    char name[8] = {};
    if (key & 0xFF)
        name[0] = static_cast<char>(key & 0xFF);
    else
        std::snprintf(name, sizeof name, "%s", SpecialKeyName((key >> 8) & 0x1F));
    // The tab sets the key text apart in the pop-up's right-hand column. Modifiers appear in the
    // order Alt, Ctrl, Shift, so a key of 'S' with the Shift bit ends in "Ctrl+Shift+S".
    std::snprintf(out, kMenuDisplayCapacity, "%s\t%s%s%s%s", text, (key & kKeyAlt) ? "Alt+" : "",
                  (key & kKeyCtrl) ? "Ctrl+" : "", (key & kKeyShift) ? "Shift+" : "", name);
}

void V_Menu::UpdateTree()
{
    // Submenus are updated before the menu that holds them, and a real continuation after it. The
    // Window menu marker is not followed here.
    for (int32_t i = 0; i < Count(); ++i)
        if (Item(i)->submenu != nullptr)
            Item(i)->submenu->UpdateTree();
    Update();
    if (IsRealMenu(continuation))
        continuation->UpdateTree();
}

// Returns the command identifier of the first enabled item bound to the key, or 0. Each item is
// tried before its submenu, and the continuation comes last. An item can only answer while its
// menu has a pop-up, because the identifier is read from there.
int32_t V_Menu::MatchKey(int32_t key, int32_t modifiers)
{
    constexpr int32_t kModifierBits = kKeyShift | kKeyCtrl | kKeyAlt;
    for (int32_t i = 0; i < Count(); ++i) {
        const V_MenuItem* record = Item(i);
        // A disabled item hides its whole submenu from the search too.
        if ((record->itemFlags & kMenuItemEnabled) == 0)
            continue;
        bool match = false;
        if (record->key & 0xFF) {
            // The modifiers must match exactly: an item with key 'S' answers to Ctrl+S but not to
            // Ctrl+Shift+S.
            const int32_t bits = (record->key & kModifierBits) | kKeyCtrl;
            match = (modifiers & kModifierBits) == bits && key == (record->key & 0xFF);
        } else {
            // Of the special keys, only these two are matched here. Delete ignores the modifiers;
            // Enter needs Ctrl and tolerates others beside it.
            match = (record->key == kKeyDelete && key == kKeyDelete) ||
                    (record->key == (kKeyEnter | kKeyCtrl) && key == kKeyEnter && (modifiers & kKeyCtrl));
        }
        int32_t result = 0;
        if (match && hmenu != nullptr) {
            // `i` counts from 0, so ItemNumber yields the position wanted here without subtracting
            // 1: with 3 items in the menus before, index 0 gives position 3.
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
        if (V_Menu* windowMenu = WindowMenuOf(ownerWindow))
            return windowMenu->MatchKey(key, modifiers);
    return 0;
}

void V_Menu::DoCommand(int32_t, int32_t) {}
void V_Menu::Update() {}
void V_Menu::DefaultCommand(int32_t) {}

// ---- Subclasses ---------------------------------------------------------------------------

void V_PopupMenu::Setup(void*, int32_t) {}

// ---- Bar lists ----------------------------------------------------------------------------

namespace {

// The array hands over the address of a slot, and the slot holds the menu's pointer; hence the
// double indirection.
V_Menu* MenuOf(const void* element) { return *static_cast<V_Menu* const*>(element); }

}  // namespace

int32_t V_MenuBarList::InitList() { return V_Array::Init(0, static_cast<int32_t>(sizeof(V_Menu*)), 16); }

void V_MenuBarList::Destroy()
{
    // The list does not own its menus, so they live on. Their back links have to go, or
    // V_Menu::Destroy would later call RemoveMenu on a list that no longer exists.
    for (int32_t i = 0; i < Count(); ++i)
        if (V_Menu* m = Item(i); m != nullptr && m->BarList() == this)
            m->SetBarList(nullptr);
    V_Array::Destroy();
}

int32_t V_MenuBarList::Append(const void* element)
{
    V_Menu* menu = MenuOf(element);
    // A menu belongs to one list at a time. The old list is left first, since its RemoveMenu
    // clears the back link that is set next, and it posts its own rebuild if it was showing.
    if (menu->BarList() != nullptr && menu->BarList() != this)
        menu->BarList()->RemoveMenu(menu);
    menu->SetBarList(this);
    const int32_t result = V_Array::Append(element);
    if (result >= 0)
        NoteChanged();
    return result;
}

int32_t V_MenuBarList::Insert(int32_t index, const void* element)
{
    // Same order as in Append: leave the old list, set the link, store, then notify, so that
    // NoteChanged already sees the new menu.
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
    // Asked before and after the change, because the menu replaced may be the only one on the bar,
    // or the new one may be the first.
    const bool showing = IsShowing() != 0;
    const int32_t result = V_Array::Set(index, element);
    if (result >= 0 && (showing || IsShowing() != 0))
        PostAppNotification(kNotifyRebuildMenuBar);
    return result;
}

int32_t V_MenuBarList::Replace(V_Menu* oldMenu, V_Menu* newMenu)
{
    // If the old menu is not in this list, nothing is changed and nothing is posted.
    const int32_t index = FindItem(oldMenu);
    if (index < 0)
        return kArrayOutOfRange;
    const bool showing = IsShowing() != 0;
    newMenu->SetBarList(this);
    if (oldMenu->BarList() == this)
        oldMenu->SetBarList(nullptr);
    (void)V_Array::Remove(index);
    // The new menu takes the same index, so the order on the bar is kept. V_Array::Insert is named
    // because this class's own Insert would post a rebuild as well as the one below.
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

// A list counts as showing as soon as one of its menus is in gMenuTable. An empty list, or no
// table at all, gives 0.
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
    // InitList answers 0 on success. A list whose array could not be set up is destroyed here, so
    // the caller gets either a usable list or null.
    if (list->InitList() != 0) {
        list->Destroy();
        return nullptr;
    }
    return list;
}

// ---- The table ----------------------------------------------------------------------------

V_MenuTable* gMenuTable = nullptr;
// The number that the next pop-up gets from Build. Starting at 1 sets numbered menus apart from
// the 0 that InitMenu stores.
int32_t gMenuCounter = 1;

int32_t V_MenuTable::InitTable() { return V_Array::Init(0, static_cast<int32_t>(sizeof(V_Menu*)), 4); }

// Three-way comparison by Order: 2 against 5 gives -1, and equal orders give 0. Comparing instead
// of subtracting avoids overflow with values far apart.
int32_t V_MenuTable::Compare(const void* a, const void* b)
{
    const int32_t oa = (*static_cast<V_Menu* const*>(a))->Order();
    const int32_t ob = (*static_cast<V_Menu* const*>(b))->Order();
    return oa < ob ? -1 : oa > ob ? 1 : 0;
}
