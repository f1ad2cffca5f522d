// The control items: texts and icons drawn on the pane, and items backed by platform
// controls that live from SetOwner to ClearOwner.
#include "framework/controls_items.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/app_init.h"
#include "framework/drawing_layer.h"
#include "framework/global_memory.h"
#include "framework/item_list.h"
#include "framework/v_pane.h"
#include "framework/v_window.h"
#include "plat/controls.h"
#include "plat/font.h"
#include "plat/gdi.h"
#include "plat/icons.h"
#include "plat/scrollbar.h"
#include "plat/window.h"

namespace {

// A zero-filled copy of the text in global memory; null when none could be had.
char* CopyToBlock(const char* text)
{
    // Null is taken as empty text, so a successful call yields a block that holds at least a
    // terminator.
    if (text == nullptr)
        text = "";
    const size_t n = std::strlen(text);
    // The extra byte is the terminator. Zero-filling already puts it there, so only the n
    // characters are copied: "OK" takes 3 bytes, of which 2 are copied.
    auto* block = static_cast<char*>(GlobalAllocZeroed(n + 1));
    if (block != nullptr)
        std::memcpy(block, text, n);
    return block;
}

bool InVisibleWindow(V_Pane* pane)
{
    return pane != nullptr && pane->GetWindow() != nullptr && pane->GetWindow()->IsVisible() != 0;
}

plat::HWND MakeControl(V_Pane* pane, const char* className, const char* text, uint32_t style,
                       int32_t id, const plat::Rect& r)
{
    // Without a pane window there is no parent to make a child in. Callers keep the null handle,
    // and the item goes on working from its stored values.
    if (pane == nullptr || pane->GetHwnd() == nullptr)
        return nullptr;
    // WS_CHILD and WS_VISIBLE are added here, so GetControlStyle need not return them. The
    // platform wants a size rather than edges: left 10 and right 90 give width 80. For a child
    // window the menu argument carries the control identifier, hence the cast of id.
    return plat::CreateWindowEx(plat::WS_EX_NOPARENTNOTIFY, className, text, style | plat::WS_CHILD | plat::WS_VISIBLE,
                                r.left, r.top, r.right - r.left, r.bottom - r.top, pane->GetHwnd(),
                                reinterpret_cast<plat::HMENU>(static_cast<intptr_t>(id)), GetAppInstance(), nullptr);
}

void GiveFont(plat::HWND control, const V_ItemStyle& style)
{
    if (control == nullptr)
        return;
    // WM_SETFONT does not hand the font over to the control, so it must stay valid as long as the
    // control uses it. The final 1 asks for an immediate redraw.
    plat::HFONT font = GetAppFont(style.face, style.size, style.styleBits);
    if (font != nullptr)
        plat::SendMessage(control, plat::WM_SETFONT, reinterpret_cast<plat::WPARAM>(font), 1);
}

void RepaintNow(plat::HWND control)
{
    if (control != nullptr)
        plat::RedrawWindow(control, nullptr, nullptr, plat::RDW_INVALIDATE | plat::RDW_UPDATENOW | plat::RDW_NOCHILDREN);
}

void MoveControl(plat::HWND control, const plat::Rect& r)
{
    if (control != nullptr)
        plat::MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, true);
}

}  // namespace

// ---- Static text ----------------------------------------------------------------------------

void V_TextItem::Init()
{
    V_Item::Init();
    textBuffer = nullptr;
}

void V_TextItem::Destroy()
{
    GlobalFree(textBuffer);
    textBuffer = nullptr;
    V_Item::Destroy();
}

void V_TextItem::SetText(const char* text)
{
    // The old block goes before the copy is made, so the argument must not point into this item's
    // own text. If the allocation fails, textBuffer is null and Text() reads as "".
    GlobalFree(textBuffer);
    textBuffer = CopyToBlock(text);
}

void V_TextItem::GetText(char* out)
{
    const char* t = Text();
    std::memcpy(out, t, std::strlen(t) + 1);
}

int32_t V_TextItem::GetTextLength() { return static_cast<int32_t>(std::strlen(Text())); }

void V_TextItem::SelectItemFont()
{
    (void)SelectFont(style.face, style.size, style.styleBits);
    if ((style.flags & 2) == 0)
        SetBackgroundMode(kBackgroundTransparent);
}

void V_TextItem::RestoreFont()
{
    (void)SelectFont(7, 8, kStyleBold);
    // The same flag test as in SelectItemFont, so the mode is put back only if it was changed. The
    // style must therefore stay the same between the two calls.
    if ((style.flags & 2) == 0)
        SetBackgroundMode(0);
}

void V_TextItem::Draw()
{
    if (textBuffer == nullptr || !InVisibleWindow(owner))
        return;
    plat::HDC dc = GetCurrentDC();
    if (dc == nullptr)
        return;
    // DrawText takes a pointer to a rectangle it may change, so it gets a copy and the item's
    // bounds stay as set.
    plat::Rect r = bounds;
    SelectItemFont();
    // DrawText returns 0 on failure. The text is then put out as a single unwrapped line from the
    // top-left corner.
    if (plat::DrawText(dc, textBuffer, -1, &r, plat::DT_NOPREFIX | plat::DT_WORDBREAK) == 0)
        plat::TextOut(dc, r.left, r.top, textBuffer, static_cast<int>(std::strlen(textBuffer)));
    RestoreFont();
}

// ---- Edit field -----------------------------------------------------------------------------

void V_EditItem::Init()
{
    V_TextItem::Init();
    control = nullptr;
    reserved = 1;
}

void V_EditItem::Destroy()
{
    // Unlike ClearOwner, this does not read the typed text back, since the stored text is released
    // right afterwards.
    if (control != nullptr)
        plat::DestroyWindow(control);
    control = nullptr;
    V_TextItem::Destroy();
}

int32_t V_EditItem::GetControlStyle()
{
    return static_cast<int32_t>(uint32_t{plat::WS_BORDER | plat::WS_GROUP | plat::WS_TABSTOP} | plat::ES_LEFT);
}

void V_EditItem::SetOwner(V_Pane* pane)
{
    V_Item::SetOwner(pane);
    if (textBuffer == nullptr)
        V_TextItem::SetText("");
    // The item's font goes onto the current context while the control is made, and the
    // context's standard font comes back afterwards.
    SelectItemFont();
    // A control that already exists is kept, so a repeated call makes no second one.
    if (control == nullptr)
        control = MakeControl(pane, plat::kEditClass, Text(), static_cast<uint32_t>(GetControlStyle()),
                              kControlIdDefault, bounds);
    GiveFont(control, style);
    RestoreFont();
}

void V_EditItem::ReadControlText()
{
    if (control == nullptr)
        return;
    // The count passed to GetWindowText includes the terminator: for 5 typed characters the buffer
    // has 6 bytes and the call is told 6.
    const int32_t length = std::max(0, plat::GetWindowTextLength(control));
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    plat::GetWindowText(control, buffer.data(), length + 1);
    // The base version is named on purpose: the virtual SetText would write the same text straight
    // back into the control it was just read from.
    V_TextItem::SetText(buffer.data());
}

void V_EditItem::ClearOwner()
{
    if (control == nullptr)
        return;
    // The typed text outlives the control.
    ReadControlText();
    // The item lets go of the handle before the window is destroyed. Notify then finds no control
    // and returns 0 for anything sent during the destruction; otherwise a focus loss at that point
    // could reach KeyDown and run a subclass's commit code.
    plat::HWND c = control;
    control = nullptr;
    plat::DestroyWindow(c);
}

void V_EditItem::Draw() { RepaintNow(control); }

void V_EditItem::Refresh()
{
    if (owner != nullptr) {
        owner->Focus();
        owner->Unfocus();
    }
}

void V_EditItem::SetBounds(const plat::Rect& rect)
{
    // The bounds are stored even without a control, because SetOwner later makes the control from
    // them.
    bounds = rect;
    MoveControl(control, rect);
}

void V_EditItem::SetText(const char* text)
{
    V_TextItem::SetText(text);
    // Text() is passed instead of the argument, so null reaches the control as "".
    if (control != nullptr)
        plat::SetWindowText(control, Text());
}

void V_EditItem::GetText(char* out)
{
    ReadControlText();
    V_TextItem::GetText(out);
}

int32_t V_EditItem::GetTextLength()
{
    // While a control exists its text may be newer than the stored copy, so the length comes from
    // the control. GetText reads from there too, which keeps a buffer sized by this call in step
    // with what is copied.
    if (control != nullptr)
        return plat::GetWindowTextLength(control);
    return V_TextItem::GetTextLength();
}

void V_EditItem::Activate(int32_t flag)
{
    if (control == nullptr)
        return;
    // Values other than 0 and 1 do nothing. On 0, KeyDown runs first, while the control is still
    // enabled, so a subclass can act on the final text. The base KeyDown ignores this key: -1
    // masked with 0xFF is 255, which falls to the default case.
    if (flag == 1) {
        plat::EnableWindow(control, true);
        (void)plat::CreateCaret(control, nullptr, 0, 0);
    } else if (flag == 0) {
        (void)KeyDown(kKeyDeactivated, 0);
        (void)plat::DestroyCaret();
        plat::EnableWindow(control, false);
    }
}

void V_EditItem::TakeFocus()
{
    if (control == nullptr)
        return;
    if (owner != nullptr)
        owner->Focus();
    plat::SendMessage(control, plat::EM_SETSEL, 0, -1);
    plat::SetFocus(control);
    // The whole text again, now with the focus in the control (0x7FFF is past the end of
    // any text a field can hold).
    plat::SendMessage(control, plat::EM_SETSEL, 0, 0x7FFF);
    if (owner != nullptr)
        owner->Unfocus();
}

void V_EditItem::SetControlFocus()
{
    if (control != nullptr)
        plat::SetFocus(control);
}

void V_EditItem::SetSelection(int32_t start, int32_t end)
{
    if (control == nullptr)
        return;
    plat::SendMessage(control, plat::EM_SETSEL, static_cast<plat::WPARAM>(start), end);
    plat::SetFocus(control);
}

void V_EditItem::SelectAll(V_EditItem* item)
{
    // A range from 0 to -1 is how EM_SETSEL expresses the whole text.
    if (item != nullptr)
        item->SetSelection(0, -1);
}

int32_t V_EditItem::Notify(plat::HWND from, int32_t code)
{
    // Returning 0 for another control's message leaves it to be offered to the other items.
    if (control == nullptr || from != control)
        return 0;
    if (code == static_cast<int32_t>(plat::EN_KILLFOCUS)) {
        (void)KeyDown(kKeyFocusLost, 0);
        // A focus loss counts as handled whatever KeyDown returned.
        return 1;
    }
    return 0;
}

int32_t V_EditItem::KeyDown(int32_t key, int32_t flags)
{
    if ((flags & 0x12) != 0)
        return 0;
    switch (key & 0xFF) {
    case 9:
        // Tab is reported as taken even when there is no item list to move the focus in.
        if (owner != nullptr && owner->GetItems() != nullptr)
            owner->GetItems()->FocusNext(this);
        return 1;
    case 13:
    case kKeyFocusLost:
        // The base does no work for Enter or a lost focus; it only marks them as taken. Validating
        // or committing is left to overrides.
        return 1;
    default:
        return 0;
    }
}

// ---- Buttons --------------------------------------------------------------------------------

void V_ButtonItem::Init()
{
    V_Item::Init();
    // The handle must be null before SetValue and SetRange below: both send messages when there is
    // a control. SetValue is virtual, so a subclass's version runs here too and must cope with a
    // half-initialised item.
    control = nullptr;
    title = nullptr;
    SetValue(0);
    SetRange(0, 1);
    group = nullptr;
    controlId = kControlIdDefault;
}

void V_ButtonItem::Destroy()
{
    // Each member takes itself out of the shared array, and the one that empties it destroys it.
    // With three buttons the count goes 2, 1, 0, and the third Destroy frees the array. It must
    // not be used by its maker after that.
    if (group != nullptr) {
        const int32_t at = group->FindItem(this);
        if (at >= 0)
            group->RemoveRange(at, at);
        if (group->Count() == 0)
            group->Destroy();
        group = nullptr;
    }
    if (control != nullptr)
        plat::DestroyWindow(control);
    control = nullptr;
    GlobalFree(title);
    title = nullptr;
    V_Item::Destroy();
}

const char* V_ButtonItem::GetControlClass() { return plat::kButtonClass; }

uint32_t V_ButtonItem::GroupStyle() const
{
    // WS_GROUP starts a new keyboard group, so only the first member may carry it; on every member
    // it would split the set into groups of one. The style is read when the control is made, so
    // SetGroup has to come before SetOwner to have an effect.
    if (group == nullptr || group->Count() == 0 || group->Item(0) == this)
        return plat::WS_GROUP;
    return 0;
}

int32_t V_ButtonItem::GetControlStyle() { return static_cast<int32_t>(uint32_t{plat::BS_PUSHBUTTON} | GroupStyle()); }

void V_ButtonItem::SetOwner(V_Pane* pane)
{
    V_Item::SetOwner(pane);
    if (title == nullptr)
        SetTitle("");
    if (control == nullptr && pane != nullptr && pane->GetWindow() != nullptr) {
        control = MakeControl(pane, GetControlClass(), Title(), static_cast<uint32_t>(GetControlStyle()),
                              controlId, bounds);
        // BM_SETCHECK means something only to the "BUTTON" class, so the class is compared to keep
        // it from combo boxes, which restore their selection in their own SetOwner. A new button
        // starts unchecked, so 0 needs no message.
        if (control != nullptr && value != 0 && std::strcmp(GetControlClass(), plat::kButtonClass) == 0)
            plat::SendMessage(control, plat::BM_SETCHECK, static_cast<plat::WPARAM>(value), 0);
        // Sending the item's own style through SetStyle again gives its font to the control just
        // made.
        V_ItemStyle s;
        GetStyle(s);
        SetStyle(s);
    }
}

void V_ButtonItem::ClearOwner()
{
    if (control == nullptr)
        return;
    // The check state outlives the control.
    (void)GetValue();
    owner = nullptr;
    // As with the edit field, the handle is cleared first, so calls arriving during the
    // destruction work on the stored value.
    plat::HWND c = control;
    control = nullptr;
    plat::DestroyWindow(c);
}

void V_ButtonItem::Draw() { RepaintNow(control); }

void V_ButtonItem::SetBounds(const plat::Rect& rect)
{
    // An unchanged rectangle returns early, which spares the control a needless move and repaint.
    if (rect == bounds)
        return;
    bounds = rect;
    if (owner != nullptr)
        MoveControl(control, rect);
}

void V_ButtonItem::SetStyle(const V_ItemStyle& record)
{
    style = record;
    GiveFont(control, style);
}

void V_ButtonItem::Activate(int32_t flag)
{
    // Any nonzero flag enables the button, whereas an edit field reacts only to exactly 1 or 0.
    if (control != nullptr)
        plat::EnableWindow(control, flag != 0);
}

int32_t V_ButtonItem::MouseDown(int32_t, int32_t, int32_t) { return 0; }

void V_ButtonItem::SetControlFocus()
{
    if (control != nullptr)
        plat::SetFocus(control);
}

int32_t V_ButtonItem::Notify(plat::HWND from, int32_t code)
{
    if (control == nullptr || from != control || code != static_cast<int32_t>(plat::BN_CLICKED))
        return 0;
    // Clicked is the hook for subclasses. The platform button reports the click but changes
    // nothing in the item, so any new value has to be set there.
    Clicked();
    return 1;
}

void V_ButtonItem::Clicked() {}

void V_ButtonItem::SetValue(int32_t v)
{
    value = v;
    if (control != nullptr)
        plat::SendMessage(control, plat::BM_SETCHECK, static_cast<plat::WPARAM>(v), 0);
}

int32_t V_ButtonItem::GetValue()
{
    // While a control exists it holds the true state, and reading it refreshes the stored value.
    // ClearOwner relies on this to save the state before the control goes.
    if (control != nullptr)
        value = static_cast<int32_t>(plat::SendMessage(control, plat::BM_GETCHECK, 0, 0));
    return value;
}

void V_ButtonItem::SetTitle(const char* text)
{
    GlobalFree(title);
    title = CopyToBlock(text);
    if (control != nullptr)
        plat::SetWindowText(control, Title());
}

void V_ButtonItem::GetTitle(char* out, int32_t capacity) const
{
    if (capacity <= 0)
        return;
    // The title is cut to fit, with one byte kept for the terminator: "Cancel" with a capacity of
    // 4 gives "Can". A capacity of 0 or less leaves the output untouched.
    const size_t length = strnlen(Title(), static_cast<size_t>(capacity - 1));
    std::memmove(out, Title(), length);
    out[length] = '\0';
}

void V_ButtonItem::SetRange(int32_t min, int32_t max)
{
    valueMin = min;
    valueMax = max;
    // Only an item whose control is a scroll bar (style exactly 1) has a range to pass on.
    if (control != nullptr && GetControlStyle() == 1)
        plat::SetScrollRange(control, plat::SB_CTL, min, max, true);
}

void V_ButtonItem::SetGroup(V_TypedArray<V_ButtonItem*>* shared)
{
    group = shared;
    // The order of joining matters: the first button to join becomes item 0, which GroupStyle
    // marks as the start of the group.
    if (group != nullptr)
        (void)group->AppendItem(this);
}

int32_t V_ButtonItem::IdForTitle(const char* text)
{
    if (text == nullptr)
        return kControlIdDefault;
    // Matches are exact, including case and the "&": "Yes" without it gets the default identifier.
    if (std::strcmp(text, "OK") == 0)
        return kControlIdOk;
    if (std::strcmp(text, "Cancel") == 0)
        return kControlIdCancel;
    if (std::strcmp(text, "&Yes") == 0)
        return kControlIdYes;
    if (std::strcmp(text, "&No") == 0)
        return kControlIdNo;
    return kControlIdDefault;
}

void V_DefaultButton::Init()
{
    isDefault = 0;
    V_ButtonItem::Init();
}

int32_t V_DefaultButton::GetControlStyle()
{
    // BS_PUSHBUTTON is 0, so adding BS_DEFPUSHBUTTON by OR turns the base style into a default
    // button.
    return V_ButtonItem::GetControlStyle() | static_cast<int32_t>(plat::WS_TABSTOP) |
           (isDefault != 0 ? static_cast<int32_t>(plat::BS_DEFPUSHBUTTON) : 0);
}

void V_DefaultButton::SetDefault(int32_t flag)
{
    isDefault = flag;
    if (control != nullptr) {
        // An existing control is switched in place, and the 1 makes it redraw. Focus moves only
        // when the flag is exactly 1.
        plat::SendMessage(control, plat::BM_SETSTYLE, flag != 0 ? plat::BS_DEFPUSHBUTTON : plat::BS_PUSHBUTTON, 1);
        if (flag == 1)
            plat::SetFocus(control);
    }
}

void V_DefaultButton::SetOwner(V_Pane* pane)
{
    V_ButtonItem::SetOwner(pane);
    // SetDefault can only record the flag while there is no control, so the focus is given here
    // once one exists.
    if (isDefault != 0 && control != nullptr)
        plat::SetFocus(control);
}

int32_t V_CheckBoxItem::GetControlStyle()
{
    // BS_CHECKBOX is the kind that does not toggle by itself; without the override of Clicked the
    // mark would never change on a click.
    return V_ButtonItem::GetControlStyle() | static_cast<int32_t>(uint32_t{plat::WS_TABSTOP} | plat::BS_CHECKBOX);
}

void V_CheckBoxItem::Clicked() { SetValue(GetValue() != 0 ? 0 : 1); }

int32_t V_RadioButtonItem::GetControlStyle()
{
    const uint32_t first = GroupStyle();
    // Only the first member is a tab stop at creation, so Tab enters the group there and the arrow
    // keys move within it. BS_RADIOBUTTON does not check itself or clear its neighbours; Clicked
    // does both.
    return static_cast<int32_t>(uint32_t{plat::BS_RADIOBUTTON} | first | (first != 0 ? uint32_t{plat::WS_TABSTOP} : 0u));
}

void V_RadioButtonItem::Clicked()
{
    SetValue(1);
    if (group == nullptr)
        return;
    // The others are changed through SetValue, not Clicked, so clearing them does not set off
    // their own click handling.
    for (int32_t i = 0; i < group->Count(); ++i) {
        V_ButtonItem* other = group->Item(i);
        if (other != this)
            other->SetValue(0);
    }
}

// ---- Drop-down list -------------------------------------------------------------------------

const char* V_ComboItem::GetControlClass() { return plat::kComboBoxClass; }

int32_t V_ComboItem::GetControlStyle()
{
    return static_cast<int32_t>(uint32_t{plat::WS_VSCROLL | plat::WS_GROUP | plat::WS_TABSTOP} |
                                uint32_t{plat::CBS_HASSTRINGS | plat::CBS_DROPDOWNLIST});
}

void V_ComboItem::SetOwner(V_Pane* pane)
{
    // Noted before the base call, which may make the control. Only a new control is filled,
    // otherwise a repeated SetOwner would add every entry twice. The selection is restored after
    // FillList because it can only refer to entries already in the list.
    const bool made = control == nullptr;
    V_ButtonItem::SetOwner(pane);
    if (made && control != nullptr) {
        FillList();
        SetValue(value);
    }
}

void V_ComboItem::FillList() {}

void V_ComboItem::AddString(const char* text)
{
    // The item keeps no list of its own, so a string added without a control is dropped. Entries
    // that must survive a new control belong in FillList.
    if (control != nullptr)
        plat::SendMessage(control, plat::CB_ADDSTRING, 0, reinterpret_cast<plat::LPARAM>(text != nullptr ? text : ""));
}

void V_ComboItem::SetValue(int32_t n)
{
    value = n;
    // The control counts from 0: value 3 selects index 2, and value 0 becomes -1, which clears the
    // selection.
    if (control != nullptr)
        plat::SendMessage(control, plat::CB_SETCURSEL, static_cast<plat::WPARAM>(n - 1), 0);
}

int32_t V_ComboItem::GetValue()
{
    // With nothing selected the control answers -1, which becomes 0 here.
    if (control != nullptr)
        value = static_cast<int32_t>(plat::SendMessage(control, plat::CB_GETCURSEL, 0, 0)) + 1;
    return value;
}

int32_t V_ComboItem::Notify(plat::HWND from, int32_t code)
{
    if (control == nullptr || from != control || code != static_cast<int32_t>(plat::CBN_SELENDOK))
        return 0;
    Clicked();
    return 1;
}

void V_ComboItem::Clicked()
{
    (void)GetValue();
    // The value has been re-read by now, so whatever the pane draws from it shows the new choice.
    if (owner != nullptr)
        owner->Draw(kUpdateFull);
}

int32_t V_ComboItem::IsDroppedDown()
{
    if (control == nullptr)
        return 0;
    return static_cast<int32_t>(plat::SendMessage(control, plat::CB_GETDROPPEDSTATE, 0, 0));
}

// ---- Icon -----------------------------------------------------------------------------------

void V_IconItem::Init()
{
    V_Item::Init();
    icon = nullptr;
    iconId = 0;
}

void V_IconItem::Destroy()
{
    if (icon != nullptr)
        plat::DestroyIcon(icon);
    icon = nullptr;
    V_Item::Destroy();
}

void V_IconItem::SetIcon(int32_t id)
{
    iconId = id;
    icon = plat::LoadIcon(nullptr, id);
}

void V_IconItem::Draw()
{
    if (icon == nullptr || !InVisibleWindow(owner))
        return;
    // Only the top-left corner of the bounds is used; DrawIcon does not scale the icon to their
    // width or height.
    if (plat::HDC dc = GetCurrentDC())
        plat::DrawIcon(dc, bounds.left, bounds.top, icon);
}
