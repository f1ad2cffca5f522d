// V_Menu: a menu built in code, a list of item records (text, accelerator key word, check
// mark, enabled flag, optional submenu). It turns itself into a platform pop-up menu
// (Build), numbers its items so that a WM_COMMAND identifier names menu and item, shows
// its accelerators in the item texts and finds an item by a key press (MatchKey).
// V_PopupMenu is a context menu for one target; a frame's "Window" menu (V_WindowListMenu)
// is in doc_frame.h.
//
// Command identifiers: 5012 + 64 x menu number + item number. The item number counts from
// 1 across a menu and every menu that continues it (the base menu's items first), so one
// pop-up holds at most 63 numbered items; items past the 63rd get no identifier (they
// are shown greyed and never match a key). Decoding: menu number = (id - 5012) >> 6,
// item = (id - 20) & 63 (MenuNumberOfCommand, ItemOfCommand in doc_frame.h).
//
// Key words (items and key presses alike): low byte a character ('A'-'Z', '0'-'9', or
// ; = , - / [ ]), which always means a Ctrl key; with the low byte 0, bits 8-12 a special
// key (1 Ins, 2 Del, 3 Tab, 4 BkSp, 5 Enter, 17-28 F1-F12); 0x2000 Shift, 0x4000 Ctrl,
// 0x8000 Alt (kKeyShift, kKeyCtrl, kKeyAlt in app_messages.h).
//
// Lifecycle: NewObject<V_Menu>(), InitMenu(title, owner), items appended, SetOrder, put on
// a V_MenuBarList. The frame's menu-bar builder (V_DocFrame::RebuildMenuBar) builds it
// with a fresh number each rebuild and lists it in gMenuTable; item text, check and enable
// changes made while built go straight into the pop-up; keys, mnemonics and structure
// show after the next rebuild (post the notification -128). Destroy destroys the item
// records and submenus.
//
// A menu, the bar list it is on and the table of the menus on the bar keep each other's
// marks (a menu leaving a list or dying leaves the table too), so the three live here
// together. The menus need nothing of frames, windows or panes; those build on them.
#pragma once

#include <cstdint>

#include "framework/v_array.h"
#include "plat/handles.h"

class V_DocFrame;
class V_MenuBarList;
class V_Menu;
class V_Pane;

// An owner whose menus may continue into its Window menu (kMenuContinuesWindowMenu): the
// document frame. The Window menu belongs to the menus; the owner only keeps it.
class V_MenuOwner : public V_Object {
public:
    V_Menu* windowMenu = nullptr;  // a V_WindowListMenu (doc_frame.h), or null

protected:
    ~V_MenuOwner() override = default;
};

constexpr int32_t kMenuTextCapacity = 64;  // item texts and titles: 63 characters and NUL

// Item flags.
constexpr int32_t kMenuItemEnabled = 1;
constexpr int32_t kMenuItemChecked = 2;
// Item kinds.
constexpr int32_t kMenuItemCommand = 0;
constexpr int32_t kMenuItemSeparator = 1;

constexpr int32_t kMenuCommandBase = 5012;
constexpr int32_t kMenuItemsPerPopup = 63;
// The identifier of item `itemNumber` (1..63) of menu number `menuNumber`.
[[nodiscard]] constexpr int32_t MenuCommandId(int32_t menuNumber, int32_t itemNumber)
{
    return kMenuCommandBase + 64 * menuNumber + itemNumber;
}

// Continuation markers (V_Menu::SetContinuation): items past the menu's own go to
// DefaultCommand; or the owner frame's Window menu follows in the same pop-up.
inline V_Menu* const kMenuContinuesUnhandled = reinterpret_cast<V_Menu*>(intptr_t{-1});
inline V_Menu* const kMenuContinuesWindowMenu = reinterpret_cast<V_Menu*>(intptr_t{-2});
[[nodiscard]] inline bool IsRealMenu(const V_Menu* m)
{
    return m != nullptr && m != kMenuContinuesUnhandled && m != kMenuContinuesWindowMenu;
}

// One item of a menu (no virtual table), owned by its menu.
struct V_MenuItem {
    V_Menu* submenu = nullptr;        // shown as this item's cascading pop-up
    int32_t reserved = 0;
    char text[kMenuTextCapacity] = {};
    int32_t itemFlags = 0;            // kMenuItemEnabled | kMenuItemChecked
    int32_t mnemonicIndex = 0;        // "&" goes before text[mnemonicIndex]; < 0: none
    int32_t mnemonicKey = 0;          // the mnemonic letter; stored, not consulted
    int32_t key = 0;                  // accelerator key word; 0 none
    int32_t kind = 0;                 // kMenuItemCommand or kMenuItemSeparator
};

// Clears a record: no submenu, empty text, enabled, mnemonic index 0, no key, the kind.
void MakeMenuItem(V_MenuItem* record, int32_t kind);
// Destroys the submenu (if any) and frees the record.
void DestroyMenuItem(V_MenuItem* record);

class V_Menu : public V_TypedArray<V_MenuItem*> {
public:
    // Sets up the empty menu (element size a pointer, grow step 4) with a title and the
    // window or frame that owns it (may be null). Answers the array's code.
    [[nodiscard]] int32_t InitMenu(const char* title, V_Object* owner);
    // Leaves the bar list and the menu table, destroys the items (and submenus), the
    // pop-up, and with a -2 continuation the owner frame's Window menu; frees the menu.
    void Destroy() override;

    using V_TypedArray<V_MenuItem*>::Append;
    using V_TypedArray<V_MenuItem*>::Insert;
    // Item positions n count from 1 in every item call. The structural calls run the
    // change hook Changed.
    [[nodiscard]] int32_t Append(const char* text);  // the new 0-based index, or a code
    [[nodiscard]] int32_t AppendSeparator();
    [[nodiscard]] int32_t Insert(int32_t n, const char* text);  // 0 or the array's code
    // Destroys item n's record and removes it: 0 or kArrayOutOfRange.
    [[nodiscard]] int32_t Remove(int32_t n) override;

    void SetItemText(int32_t n, const char* text);
    void CheckItem(int32_t n, int32_t on);
    void EnableItem(int32_t n, int32_t on);
    void SetItemKey(int32_t n, int32_t key);
    void SetItemMnemonicIndex(int32_t n, int32_t index);
    void SetItemMnemonicKey(int32_t n, int32_t letter);
    void SetItemSubmenu(int32_t n, V_Menu* submenu);
    [[nodiscard]] V_MenuItem* ItemRecord(int32_t n) const;  // null when n is out of range
    [[nodiscard]] int32_t ItemCount() const { return Count(); }

    void SetTitle(const char* text);
    [[nodiscard]] const char* Title() const { return title; }
    void SetTitleMnemonicIndex(int32_t index) { titleMnemonicIndex = index; }
    [[nodiscard]] int32_t GetTitleMnemonicIndex() const { return titleMnemonicIndex; }
    void SetTitleMnemonicKey(int32_t letter) { titleMnemonicKey = letter; }
    void SetItemMnemonicsEnabled(int32_t flag) { itemMnemonics = flag; }
    [[nodiscard]] int32_t GetItemMnemonicsEnabled() const { return itemMnemonics; }
    void SetOrder(int32_t value) { order = value; }
    [[nodiscard]] int32_t Order() const { return order; }
    // A menu, kMenuContinuesUnhandled, kMenuContinuesWindowMenu or null.
    void SetContinuation(V_Menu* menu);
    [[nodiscard]] V_Menu* Continuation() const { return continuation; }
    [[nodiscard]] V_Menu* Continues() const { return continues; }
    [[nodiscard]] V_Object* OwnerWindow() const { return ownerWindow; }
    [[nodiscard]] V_MenuBarList* BarList() const { return barList; }
    void SetBarList(V_MenuBarList* list) { barList = list; }

    // Makes the pop-up (or fills the one of the menu this continues) and answers it;
    // null when no pop-up could be made. Teardown empties and destroys it again.
    plat::HMENU Build(int32_t argument);
    void Teardown();
    [[nodiscard]] int32_t IsBuilt() const { return built; }
    [[nodiscard]] plat::HMENU Handle() const { return hmenu; }
    [[nodiscard]] int32_t MenuNumber() const { return menuNumber; }

    // n plus the item counts of every menu this one continues.
    [[nodiscard]] int32_t ItemNumber(int32_t n) const;
    // The text shown for an item: mnemonic "&", then a tab and the accelerator text.
    // out holds at least kMenuDisplayCapacity characters.
    void DisplayText(char* out, const V_MenuItem* record) const;
    // Update of every submenu, then of this menu, then of the continuation's tree.
    void UpdateTree();
    // The command identifier of the enabled item bound to the key word, or 0.
    [[nodiscard]] int32_t MatchKey(int32_t key, int32_t modifiers);
    // Shows the menu as a context menu at a point of the pane's client area; answers the
    // chosen item number or 0. The caller then calls DoCommand with it. (In
    // frame_menus.cpp: it needs the pane's window and the main frame's.)
    [[nodiscard]] int32_t TrackAt(V_Pane* pane, int32_t x, int32_t y);

    // Virtual operations after the array's.
    virtual void DoCommand(int32_t itemNumber, int32_t flags);
    virtual void Update();
    // Commands of a -1 continuation; does nothing.
    void DefaultCommand(int32_t itemNumber);
    // Change hook of the structural calls; does nothing.
    void Changed() {}

protected:
    ~V_Menu() override = default;

    // Fields in the design's order; all zero is a menu not yet set up.
    int32_t built = 0;
    int32_t reserved1 = 0;
    char title[kMenuTextCapacity] = {};
    int32_t titleMnemonicIndex = 0;
    int32_t titleMnemonicKey = 0;
    int32_t itemMnemonics = 0;
    plat::HMENU hmenu = nullptr;
    int32_t menuNumber = 0;
    int32_t reserved2 = 0;
    int32_t order = 0;
    V_Object* ownerWindow = nullptr;
    V_MenuBarList* barList = nullptr;
    V_Menu* continuation = nullptr;
    V_Menu* continues = nullptr;

    friend class V_MenuBarList;
    friend class V_DocFrame;  // the bar builder numbers the Window menu it appends
};

// Room DisplayText needs: text, "&", tab, "Alt+Ctrl+Shift+", a key name.
constexpr int32_t kMenuDisplayCapacity = 96;

// A context menu made for one target; Setup adds its items and check marks.
class V_PopupMenu : public V_Menu {
public:
    virtual void Setup(void* target, int32_t argument);
    // Destroys the menu after use.
    void Delete() { Destroy(); }

protected:
    ~V_PopupMenu() override = default;
};

// The name of a special key (bits 8-12 of a key word): "Ins", "Del", "Tab", "BkSp",
// "Enter", "F1" to "F12"; "" for other values.
[[nodiscard]] const char* SpecialKeyName(int32_t special);

// ---- The bar lists and the table ------------------------------------------------------

// V_MenuBarList: the menus one frame, window or pane contributes to the menu bar. The
// list only refers to its menus (their owners destroy them); each menu knows the one
// list it is on. Changing a list whose menus are on the bar now (in gMenuTable) posts
// the application notification -128, which rebuilds the front frame's bar.
class V_MenuBarList : public V_TypedArray<V_Menu*> {
public:
    // An empty list, grow step 16.
    [[nodiscard]] int32_t InitList();
    // Clears the list mark of every menu on it and frees the list.
    void Destroy() override;

    // The array operations take a pointer to the element (a V_Menu*); a menu moves off
    // any other list first and then names this one.
    [[nodiscard]] int32_t Append(const void* element) override;  // the index or a code
    [[nodiscard]] int32_t Insert(int32_t index, const void* element) override;
    [[nodiscard]] int32_t Set(int32_t index, const void* element) override;
    [[nodiscard]] int32_t Append(V_Menu* menu) { return Append(static_cast<const void*>(&menu)); }
    [[nodiscard]] int32_t Insert(int32_t index, V_Menu* menu)
    {
        return Insert(index, static_cast<const void*>(&menu));
    }
    // Puts newMenu where oldMenu was: 0, or kArrayOutOfRange when oldMenu is not on the
    // list (nothing changes then).
    [[nodiscard]] int32_t Replace(V_Menu* oldMenu, V_Menu* newMenu);
    // Takes the menu off the list (when it is there) and clears its mark.
    void RemoveMenu(V_Menu* menu);
    // 1 when any menu of the list is in gMenuTable.
    [[nodiscard]] int32_t IsShowing() const;

protected:
    ~V_MenuBarList() override = default;

private:
    // Posts the rebuild notification when the list is on the bar.
    void NoteChanged() const;
};

// A new list, or null when out of memory; released with Destroy.
[[nodiscard]] V_MenuBarList* MakeMenuBarList();

// The menu table: every menu on the current menu bar, sorted by order (lower further
// left). The bar builder fills it; key lookup and command delivery walk it
// (menu_table.h).
class V_MenuTable : public V_TypedArray<V_Menu*> {
public:
    [[nodiscard]] int32_t InitTable();  // empty, grow step 4
    // Orders two menus (elements point to V_Menu*) by their order, ascending.
    [[nodiscard]] int32_t Compare(const void* a, const void* b) override;
    void SetCurrentFrame(V_DocFrame* frame) { currentFrame = frame; }
    [[nodiscard]] V_DocFrame* CurrentFrame() const { return currentFrame; }

protected:
    ~V_MenuTable() override = default;
    V_DocFrame* currentFrame = nullptr;
};

// The one table; made by start-up (MakeMenuTable, menu_table.h) and destroyed at
// shut-down.
extern V_MenuTable* gMenuTable;
// The next menu number; the bar builder restarts it at 1.
extern int32_t gMenuCounter;
