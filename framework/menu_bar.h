// V_MenuBarList: the menus one frame, window or pane contributes to the menu bar. The
// list only refers to its menus (their owners destroy them); each menu knows the one
// list it is on. Changing a list whose menus are on the bar now (in gMenuTable) posts
// the application notification -128, which rebuilds the front frame's bar.
#pragma once

#include <cstdint>

#include "framework/v_array.h"

class V_Menu;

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
