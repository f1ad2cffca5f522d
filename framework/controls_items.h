// The control items that dialogs, alerts, the progress window and option dialogs put into
// their panes: static text, edit fields, push buttons (plain and default), check boxes,
// radio buttons, drop-down lists and alert icons.
//
// Static text and icons draw themselves on the pane. The others are backed by a platform
// control ("EDIT", "BUTTON", "COMBOBOX") that exists only while the item's pane is placed:
// SetOwner makes it, ClearOwner destroys it. In between the item keeps its text, title and
// value, and every operation works on the stored value when there is no control. The
// control's notifications reach the pane window (WM_COMMAND) and are offered to the items
// through Notify; the item whose control sent it turns it into Clicked or KeyDown.
#pragma once

#include <cstdint>

#include "framework/v_array.h"
#include "framework/v_item.h"
#include "plat/handles.h"

// Control identifier of every control unless set, and the ones dialogs give their buttons
// (the system's IDOK, IDCANCEL, IDYES, IDNO).
constexpr int32_t kControlIdDefault = 5011;
constexpr int32_t kControlIdOk = 1;
constexpr int32_t kControlIdCancel = 2;
constexpr int32_t kControlIdYes = 6;
constexpr int32_t kControlIdNo = 7;

// Pseudo keys an edit field's KeyDown receives.
constexpr int32_t kKeyFocusLost = 43;
constexpr int32_t kKeyDeactivated = -1;

// Characters an edit field's control takes (its default limit); the item reads back
// whatever the control holds, up to this.
constexpr int32_t kEditTextLimit = 32767;

// Static text, drawn with word wrapping ("&" shown as it is).
class V_TextItem : public V_Item {
public:
    void Init() override;
    void Destroy() override;
    void Draw() override;
    // Replaces the text (a copy); null counts as "".
    virtual void SetText(const char* text);
    // Copies the text out; `out` holds at least GetTextLength() + 1 characters.
    virtual void GetText(char* out);
    [[nodiscard]] virtual int32_t GetTextLength();

    // The font of `style` on the current context, transparent unless flags bit 2.
    void SelectItemFont();
    // Back to face 7, size 8, bold, and opaque unless flags bit 2.
    void RestoreFont();
    [[nodiscard]] const char* Text() const { return textBuffer != nullptr ? textBuffer : ""; }

    char* textBuffer = nullptr;  // owned, zero-filled global block of length + 1; null: none
};

// A one-line edit field. Subclasses override KeyDown to validate or commit their value on
// Enter (13), Tab (9) and kKeyFocusLost, and call the base for the rest.
class V_EditItem : public V_TextItem {
public:
    void Init() override;
    void Destroy() override;
    void SetOwner(V_Pane* pane) override;
    void ClearOwner() override;
    void Draw() override;
    void Refresh() override;
    void SetBounds(const plat::Rect& rect) override;
    // Gives the control the focus with its whole text selected, the owner pane focused
    // meanwhile (it is not focused afterwards).
    void TakeFocus() override;
    // 1: enables the control and makes a (hidden) caret in it; 0: KeyDown(kKeyDeactivated),
    // destroys the caret, disables the control.
    void Activate(int32_t flag) override;
    [[nodiscard]] int32_t HasControl() override { return control != nullptr ? 1 : 0; }
    [[nodiscard]] int32_t GetControlStyle() override;
    [[nodiscard]] int32_t Notify(plat::HWND from, int32_t code) override;
    void SetControlFocus() override;
    void SetText(const char* text) override;
    // Reads the control's text into the item first (when there is a control), then copies
    // it whole with its terminator into `out`, which holds GetTextLength() + 1 characters.
    void GetText(char* out) override;
    [[nodiscard]] int32_t GetTextLength() override;
    // 1 when the key was taken. Alt (flags 0x12) is never taken; Tab moves the focus on.
    virtual int32_t KeyDown(int32_t key, int32_t flags);

    void SetSelection(int32_t start, int32_t end);
    static void SelectAll(V_EditItem* item);

    plat::HWND control = nullptr;
    int32_t reserved = 0;

private:
    void ReadControlText();
};

// A push button and the base of every "BUTTON" and "COMBOBOX" item.
class V_ButtonItem : public V_Item {
public:
    void Init() override;
    void Destroy() override;
    void SetOwner(V_Pane* pane) override;
    void ClearOwner() override;
    void Draw() override;
    void SetBounds(const plat::Rect& rect) override;
    void SetStyle(const V_ItemStyle& record) override;
    void Activate(int32_t flag) override;
    [[nodiscard]] int32_t MouseDown(int32_t x, int32_t y, int32_t flags) override;
    [[nodiscard]] int32_t HasControl() override { return control != nullptr ? 1 : 0; }
    [[nodiscard]] int32_t GetControlStyle() override;
    [[nodiscard]] int32_t Notify(plat::HWND from, int32_t code) override;
    void SetControlFocus() override;
    // The platform class the control is made of ("BUTTON" unless overridden).
    [[nodiscard]] virtual const char* GetControlClass();
    virtual void Clicked();
    virtual void SetValue(int32_t v);
    [[nodiscard]] virtual int32_t GetValue();

    void SetControlId(int32_t id) { controlId = id; }
    void SetTitle(const char* text);
    void GetTitle(char* out, int32_t capacity) const;
    [[nodiscard]] const char* Title() const { return title != nullptr ? title : ""; }
    void SetRange(int32_t min, int32_t max);
    // Joins the shared group array (made by the caller, grow step 4); the last member to
    // go destroys it.
    void SetGroup(V_TypedArray<V_ButtonItem*>* shared);
    [[nodiscard]] V_TypedArray<V_ButtonItem*>* GetGroup() const { return group; }
    // "OK" 1, "Cancel" 2, "&Yes" 6, "&No" 7, anything else 5011.
    [[nodiscard]] static int32_t IdForTitle(const char* text);

    plat::HWND control = nullptr;
    int32_t controlId = 0;
    char* title = nullptr;  // owned global block; null until set
    int32_t valueMin = 0, valueMax = 0;
    int32_t value = 0;
    V_TypedArray<V_ButtonItem*>* group = nullptr;

protected:
    // WS_GROUP when the button has no group or is its first member.
    [[nodiscard]] uint32_t GroupStyle() const;
};

// A push button that can be the default one; the default button takes the keyboard focus.
class V_DefaultButton : public V_ButtonItem {
public:
    void Init() override;
    void SetOwner(V_Pane* pane) override;
    [[nodiscard]] int32_t GetControlStyle() override;
    void SetDefault(int32_t flag);

    int32_t isDefault = 0;
};

// A check box: a click turns the value over.
class V_CheckBoxItem : public V_ButtonItem {
public:
    [[nodiscard]] int32_t GetControlStyle() override;
    void Clicked() override;
};

// A radio button: a click checks it and clears every other member of its group.
class V_RadioButtonItem : public V_ButtonItem {
public:
    [[nodiscard]] int32_t GetControlStyle() override;
    void Clicked() override;
};

// A drop-down list; the value is the 1-based selection, 0 for none. Subclasses add their
// entries in FillList, which runs each time the control is made.
class V_ComboItem : public V_ButtonItem {
public:
    void SetOwner(V_Pane* pane) override;
    [[nodiscard]] int32_t GetControlStyle() override;
    [[nodiscard]] int32_t Notify(plat::HWND from, int32_t code) override;
    [[nodiscard]] const char* GetControlClass() override;
    // Re-reads the selection and redraws the owner pane fully.
    void Clicked() override;
    void SetValue(int32_t n) override;
    [[nodiscard]] int32_t GetValue() override;
    virtual void FillList();

    void AddString(const char* text);
    [[nodiscard]] int32_t IsDroppedDown();
};

// One of the system alert icons, drawn at the top-left of the bounds.
class V_IconItem : public V_Item {
public:
    void Init() override;
    void Destroy() override;
    void Draw() override;
    // Loads the system icon (plat/icons.h IDI_...).
    void SetIcon(int32_t id);

    void* icon = nullptr;
    int32_t iconId = 0;
};
