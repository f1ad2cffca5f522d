// The control items in a placed pane: controls made and destroyed with the placement,
// values and texts that outlive them, notifications turned into clicks, group styles,
// the edit field's keys and the static text's drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dialog_test_support.h"
#include "framework/controls_items.h"
#include "framework/drawing_layer.h"
#include "framework/v_pane.h"
#include "plat/controls.h"
#include "plat/icons.h"
#include "plat/scrollbar.h"

using namespace dialog_testing;

namespace {

// Item tests on a pane fixture. An item made here has no control of its own until AddItem places
// it in the pane, and loses it again when the item or its pane is taken out. The tests therefore
// check the same getter on both sides of that border: with a control the window can be asked
// directly, without one only the item can answer.
class ControlsTest : public pane_testing::PaneTest {
protected:
    // Init runs before SetBounds, and the item is returned still unplaced, so a test can set
    // titles, styles or groups first and see what the control is created with.
    template <class T>
    T* Make(plat::Rect r)
    {
        T* item = NewItem<T>();
        item->Init();
        item->SetBounds(r);
        return item;
    }
    // The buffer cuts anything past 255 characters, which is enough for the short titles here. The
    // long edit text is read through the item with a buffer sized to fit.
    static std::string WindowText(plat::HWND h)
    {
        char buffer[256] = {};
        plat::GetWindowText(h, buffer, sizeof buffer);
        return buffer;
    }
    // The cast to 32 unsigned bits keeps a style with its top bit set from being sign-extended, so
    // masks compare as plain flag words.
    static uint32_t Style(plat::HWND h) { return static_cast<uint32_t>(plat::GetWindowLongPtr(h, plat::GWL_STYLE)); }
    // GetWindowRect answers in screen coordinates, so the centre can be passed to the mouse
    // functions unconverted. The move comes first to put the pointer over the control before the
    // button goes down, and Run() lets the resulting messages be handled before the caller checks
    // anything.
    static void Click(plat::HWND control)
    {
        plat::Rect r{};
        plat::GetWindowRect(control, &r);
        const plat::Point p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        plat::test::MouseMoveTo(p);
        plat::test::MouseDown(p);
        plat::test::MouseUp(p);
        Run();
    }
};

TEST_F(ControlsTest, ButtonTitleBeforeAndAfterPlacement)
{
    auto* pane = NewPane();
    auto* b = Make<V_ButtonItem>(plat::Rect{10, 10, 80, 38});
    // This title has no window to go to yet. The item must keep it and hand it over when AddItem
    // creates the control.
    b->SetTitle("Apply");
    EXPECT_EQ(b->control, nullptr);
    pane->AddItem(b);
    ASSERT_NE(b->control, nullptr);
    EXPECT_EQ(WindowText(b->control), "Apply");
    EXPECT_EQ(plat::GetDlgCtrlID(b->control), kControlIdDefault);
    EXPECT_NE(plat::GetWindowLongPtr(b->control, plat::GWL_EXSTYLE) & plat::WS_EX_NOPARENTNOTIFY, 0);
    // With a control present the new title has to reach the window at once. After removal the item
    // must answer "Reset", not the "Apply" it was created with.
    b->SetTitle("Reset");
    EXPECT_EQ(WindowText(b->control), "Reset");
    ASSERT_EQ(pane->RemoveItem(b), 0);
    EXPECT_EQ(b->control, nullptr);
    char out[16];
    b->GetTitle(out, sizeof out);
    EXPECT_STREQ(out, "Reset");
    // A removed item is no longer destroyed along with the pane, so the test has to do it.
    b->Destroy();
}

TEST_F(ControlsTest, TypedTextSurvivesTheControl)
{
    auto* pane = NewPane();
    auto* e = Make<V_EditItem>(plat::Rect{10, 10, 150, 30});
    pane->AddItem(e);
    ASSERT_NE(e->control, nullptr);
    EXPECT_EQ(e->GetTextLength(), 0);
    e->TakeFocus();
    // The key codes are those of the capital letters. With no Shift held the field receives small
    // ones, hence "oak" below.
    Key('O');
    Key('A');
    Key('K');
    Run();
    EXPECT_EQ(e->GetTextLength(), 3);
    // Removing the whole pane destroys the controls of its items but not the items. The typed text
    // was never set through the item, so it survives only if it is fetched from the control before
    // that goes.
    ASSERT_EQ(window->RemovePane(pane), 0);
    EXPECT_EQ(e->control, nullptr);
    // Exactly three letters and the terminator: GetText takes no size, so the caller has to
    // provide GetTextLength() + 1 bytes.
    char out[4];
    e->GetText(out);
    EXPECT_STREQ(out, "oak");
    // Placed again, the control starts with the kept text.
    ASSERT_EQ(window->AddPane(pane), 0);
    ASSERT_NE(e->control, nullptr);
    EXPECT_EQ(WindowText(e->control), "oak");
}

TEST_F(ControlsTest, EditKeysTabWrapsAndAltIsNotTaken)
{
    auto* pane = NewPane();
    auto* a = Make<V_EditItem>(plat::Rect{10, 10, 150, 30});
    auto* b = Make<V_EditItem>(plat::Rect{10, 40, 150, 60});
    pane->AddItem(a);
    pane->AddItem(b);
    (void)pane->GetItems()->AddToTabOrder(a);
    (void)pane->GetItems()->AddToTabOrder(b);
    a->TakeFocus();
    EXPECT_EQ(plat::GetFocus(), a->control);
    // KeyDown is called directly to see its answer: 1 means the field used the key itself, 0 that
    // it leaves it to others. Key 9 is Tab, which moves along the pane's tab order, here a then b.
    EXPECT_EQ(a->KeyDown(9, 0), 1);
    EXPECT_EQ(plat::GetFocus(), b->control);
    EXPECT_EQ(b->KeyDown(9, 0), 1);
    EXPECT_EQ(plat::GetFocus(), a->control) << "Tab from the last field wraps to the first";
    struct Case {
        int32_t key, flags, taken;
    };
    // Enter (13) and the focus-loss key are taken, a plain letter is not. Tab and Enter, taken
    // without flags, are refused once flag 0x10 or 0x2 is set.
    const Case cases[] = {{13, 0, 1}, {kKeyFocusLost, 0, 1}, {'A', 0, 0}, {9, 0x10, 0}, {13, 0x2, 0}, {'A', 0x12, 0}};
    for (const Case& c : cases) {
        // Key and flags packed into one number for the failure message: Tab with 0x10 shows as
        // 916, Enter with 0x2 as 1302.
        SCOPED_TRACE(c.key * 100 + c.flags);
        EXPECT_EQ(a->KeyDown(c.key, c.flags), c.taken);
    }
}

// Notes each key before passing it on, so the field still behaves as a normal edit item while the
// test sees the order in which keys arrived.
class RecEdit : public V_EditItem {
public:
    int32_t KeyDown(int32_t key, int32_t flags) override
    {
        keys.push_back(key);
        return V_EditItem::KeyDown(key, flags);
    }
    std::vector<int32_t> keys;
};

TEST_F(ControlsTest, EditHearsTheFocusLossAndItsDeactivation)
{
    auto* pane = NewPane();
    auto* a = Make<RecEdit>(plat::Rect{10, 10, 150, 30});
    auto* b = Make<RecEdit>(plat::Rect{10, 40, 150, 60});
    pane->AddItem(a);
    pane->AddItem(b);
    a->TakeFocus();
    Run();
    // Drops whatever arrived while the field gained the focus, so that front() below is the first
    // key caused by the move to b.
    a->keys.clear();
    b->TakeFocus();
    Run();
    ASSERT_FALSE(a->keys.empty());
    EXPECT_EQ(a->keys.front(), kKeyFocusLost);
    // Only the field that loses the focus is told through KeyDown; the one that gains it hears
    // nothing.
    EXPECT_TRUE(b->keys.empty());
    // Deactivation is reported as a key too, and disables the window. The list still holds the
    // focus loss from before, so the new key is looked for at the back.
    a->Activate(0);
    EXPECT_EQ(a->keys.back(), kKeyDeactivated);
    EXPECT_FALSE(plat::IsWindowEnabled(a->control));
    a->Activate(1);
    EXPECT_TRUE(plat::IsWindowEnabled(a->control));
}

TEST_F(ControlsTest, RadioClickChecksItAndClearsTheGroupCheckBoxToggles)
{
    auto* pane = NewPane();
    // One array shared by all three radio buttons. It starts empty and SetGroup enters each
    // button, so the order of those calls decides which one is first in the group.
    auto* group = NewObject<V_TypedArray<V_ButtonItem*>>();
    ASSERT_EQ(group->InitItems(0, 4), 0);
    V_RadioButtonItem* radios[3];
    for (int32_t i = 0; i < 3; ++i) {
        radios[i] = Make<V_RadioButtonItem>(plat::Rect{10, 10 + 25 * i, 120, 30 + 25 * i});
        radios[i]->SetTitle("Choice");
        // The group is set before AddItem because the control's style depends on the button's
        // place in the group.
        radios[i]->SetGroup(group);
        pane->AddItem(radios[i]);
    }
    // Gives the click something to clear: without a checked button the zero expected of radios[0]
    // would prove nothing.
    radios[0]->SetValue(1);
    Click(radios[2]->control);
    EXPECT_EQ(radios[0]->GetValue(), 0);
    EXPECT_EQ(radios[1]->GetValue(), 0);
    EXPECT_EQ(radios[2]->GetValue(), 1);
    // The first of the group starts it and is the tab stop; the others are neither.
    EXPECT_NE(Style(radios[0]->control) & plat::WS_GROUP, 0u);
    EXPECT_NE(Style(radios[0]->control) & plat::WS_TABSTOP, 0u);
    EXPECT_EQ(Style(radios[1]->control) & plat::WS_GROUP, 0u);
    EXPECT_EQ(Style(radios[2]->control) & (plat::WS_GROUP | plat::WS_TABSTOP), 0u);

    auto* box = Make<V_CheckBoxItem>(plat::Rect{125, 10, 195, 30});
    box->SetTitle("Shadows");
    pane->AddItem(box);
    EXPECT_NE(Style(box->control) & plat::WS_GROUP, 0u) << "a button without a group starts one";
    Click(box->control);
    EXPECT_EQ(box->GetValue(), 1);
    Click(box->control);
    EXPECT_EQ(box->GetValue(), 0);

    // The value outlives the control; the group goes with its last member.
    box->SetValue(1);
    ASSERT_EQ(window->RemovePane(pane), 0);
    EXPECT_EQ(box->GetValue(), 1);
    EXPECT_EQ(radios[2]->GetValue(), 1);
    ASSERT_EQ(window->AddPane(pane), 0);
    // Asks the window rather than the item, since GetValue could be right while the newly created
    // control was left unchecked.
    EXPECT_EQ(plat::SendMessage(box->control, plat::BM_GETCHECK, 0, 0), 1);
    pane->Destroy();  // three members leave the shared group; the sanitizer sees no leak
}

// Counts how often the list is filled and how often a choice is reported. Clicked passes on to the
// base, which does the item's own work on a choice.
class Fruits : public V_ComboItem {
public:
    void FillList() override
    {
        AddString("Apple");
        AddString("Pear");
        ++fills;
    }
    void Clicked() override
    {
        ++clicks;
        V_ComboItem::Clicked();
    }
    int32_t fills = 0, clicks = 0;
};

TEST_F(ControlsTest, ComboValueCountsFromOneAndClicksOnlyOnAChoice)
{
    auto* pane = NewPane();
    auto* c = Make<Fruits>(plat::Rect{10, 10, 150, 30});
    pane->AddItem(c);
    ASSERT_NE(c->control, nullptr);
    EXPECT_EQ(c->fills, 1);
    // The item's value is the list index plus one. With no selection CB_GETCURSEL answers -1,
    // which gives 0; "Apple" at index 0 gives 1 and "Pear" at index 1 gives 2.
    EXPECT_EQ(c->GetValue(), 0) << "nothing selected";
    c->SetValue(1);
    EXPECT_EQ(plat::SendMessage(c->control, plat::CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(c->GetValue(), 1);
    EXPECT_EQ(c->IsDroppedDown(), 0);
    // A selection change alone is no click; the end of a choice is.
    EXPECT_EQ(c->Notify(c->control, static_cast<int32_t>(plat::CBN_SELCHANGE)), 0);
    EXPECT_EQ(c->clicks, 0);
    // Notify returns 1 when it has turned the notification into a click, and 0 when the code or
    // the control handle is not one it acts on.
    EXPECT_EQ(c->Notify(c->control, static_cast<int32_t>(plat::CBN_SELENDOK)), 1);
    EXPECT_EQ(c->clicks, 1);
    EXPECT_EQ(c->Notify(nullptr, static_cast<int32_t>(plat::CBN_SELENDOK)), 0) << "another control's";
    c->SetValue(2);
    ASSERT_EQ(window->RemovePane(pane), 0);
    EXPECT_EQ(c->GetValue(), 2);
    ASSERT_EQ(window->AddPane(pane), 0);
    // The entries live in the control, so each placement has to call FillList again. Only then can
    // the kept value 2 select index 1.
    EXPECT_EQ(c->fills, 2);
    EXPECT_EQ(plat::SendMessage(c->control, plat::CB_GETCURSEL, 0, 0), 1);
}

TEST_F(ControlsTest, IdForTitle)
{
    // The match is exact, ampersand and case included: "&Yes" has its own identifier while "Yes"
    // and "ok" fall back to 5011, as an empty or null title does.
    const std::pair<const char*, int32_t> cases[] = {
        {"OK", 1}, {"Cancel", 2}, {"&Yes", 6}, {"&No", 7}, {"Yes", 5011}, {"No", 5011}, {"ok", 5011}, {"", 5011},
    };
    for (const auto& [title, id] : cases) {
        SCOPED_TRACE(title);
        EXPECT_EQ(V_ButtonItem::IdForTitle(title), id);
    }
    EXPECT_EQ(V_ButtonItem::IdForTitle(nullptr), 5011);
}

TEST_F(ControlsTest, StaticTextWrapsAtSpacesAndEmptyDrawsNothing)
{
    auto* pane = NewPane();
    // A box 50 pixels wide is too narrow for all six pairs, so they must continue below the first
    // line. The bands checked later are rows 10 to 23 for the first line and 24 onwards for the
    // next ones.
    auto* words = Make<V_TextItem>(plat::Rect{10, 10, 60, 60});
    words->SetText("aa bb cc dd ee ff");
    auto* longWord = Make<V_TextItem>(plat::Rect{70, 10, 110, 60});
    longWord->SetText("abcdefghijklmnopqrstuvwxyz");
    auto* empty = Make<V_TextItem>(plat::Rect{120, 10, 190, 60});
    empty->SetText("");
    pane->AddItem(words);
    pane->AddItem(longWord);
    pane->AddItem(empty);
    pane->Draw(kUpdateFull);
    plat::HWND h = pane->GetHwnd();
    // Several lines for the words, one line for the long word (no break inside it).
    EXPECT_GT(InkPixels(h, plat::Rect{10, 10, 60, 23}), 0);
    EXPECT_GT(InkPixels(h, plat::Rect{10, 24, 60, 40}), 0);
    EXPECT_GT(InkPixels(h, plat::Rect{70, 10, 110, 23}), 0);
    EXPECT_EQ(InkPixels(h, plat::Rect{70, 24, 110, 60}), 0);
    EXPECT_EQ(InkPixels(h, plat::Rect{120, 10, 190, 60}), 0);
    // "&" is shown as it is.
    char out[32];
    words->SetText("A&B");
    words->GetText(out);
    EXPECT_STREQ(out, "A&B");
}

TEST_F(ControlsTest, IconDrawsTheSystemIconAtTheTopLeft)
{
    auto* pane = NewPane();
    auto* icon = Make<V_IconItem>(plat::Rect{20, 20, 52, 52});
    // The icon is obtained here, before placement, which is why the field can be checked ahead of
    // AddItem.
    icon->SetIcon(plat::IDI_EXCLAMATION);
    ASSERT_NE(icon->icon, nullptr);
    pane->AddItem(icon);
    pane->Draw(kUpdateFull);
    // The bounds are 32 x 32. More than 50 pixels of ink rules out a few stray ones, and the areas
    // to the right and at the upper left must stay empty, so the icon is neither shifted nor
    // enlarged.
    EXPECT_GT(InkPixels(pane->GetHwnd(), plat::Rect{20, 20, 52, 52}), 50);
    EXPECT_EQ(InkPixels(pane->GetHwnd(), plat::Rect{60, 20, 92, 52}), 0);
    EXPECT_EQ(InkPixels(pane->GetHwnd(), plat::Rect{0, 0, 20, 20}), 0);
}

TEST_F(ControlsTest, DefaultButtonTakesTheFocusAndTheDefaultLook)
{
    auto* pane = NewPane();
    auto* b = Make<V_DefaultButton>(plat::Rect{10, 10, 80, 38});
    b->SetTitle("OK");
    // Set before placement so that the control is created with the default look and takes the
    // focus as it is placed, with no TakeFocus call.
    b->SetDefault(1);
    pane->AddItem(b);
    ASSERT_NE(b->control, nullptr);
    EXPECT_EQ(plat::GetFocus(), b->control);
    // The button type is a number in the low bits, not a set of separate flags, so it is masked
    // out and compared whole.
    EXPECT_EQ(Style(b->control) & plat::BS_TYPEMASK, static_cast<uint32_t>(plat::BS_DEFPUSHBUTTON));
    EXPECT_NE(Style(b->control) & plat::WS_TABSTOP, 0u);
}

TEST_F(ControlsTest, ControlsAreMadeWithTheirClassStyleIdentifierAndFont)
{
    auto* pane = NewPane();
    V_ItemStyle times{0, kFaceTimes, 0, 12, 3};
    auto* edit = Make<V_EditItem>(plat::Rect{10, 10, 150, 30});
    auto* combo = Make<V_ComboItem>(plat::Rect{10, 40, 150, 60});
    auto* push = Make<V_ButtonItem>(plat::Rect{160, 10, 230, 38});
    auto* ok = Make<V_DefaultButton>(plat::Rect{160, 40, 230, 68});
    auto* box = Make<V_CheckBoxItem>(plat::Rect{160, 70, 230, 90});
    ok->SetControlId(kControlIdOk);
    ok->SetDefault(1);
    for (V_Item* item : {static_cast<V_Item*>(edit), static_cast<V_Item*>(combo), static_cast<V_Item*>(push),
                         static_cast<V_Item*>(ok), static_cast<V_Item*>(box)}) {
        item->SetStyle(times);
        pane->AddItem(item);
    }
    struct Case {
        const char* name;
        V_Item* item;
        plat::HWND control;
        const char* className;
        uint32_t style;  // exactly what the item asks for, besides WS_CHILD | WS_VISIBLE
        int32_t id;
    };
    // Built only after the loop above, because each row copies the control handle, and those are
    // null until AddItem has run.
    const Case cases[] = {
        {"edit", edit, edit->control, plat::kEditClass,
         plat::WS_BORDER | plat::WS_GROUP | plat::WS_TABSTOP | plat::ES_LEFT, kControlIdDefault},
        {"combo", combo, combo->control, plat::kComboBoxClass,
         plat::WS_VSCROLL | plat::WS_GROUP | plat::WS_TABSTOP | plat::CBS_HASSTRINGS | plat::CBS_DROPDOWNLIST,
         kControlIdDefault},
        {"push button", push, push->control, plat::kButtonClass, plat::WS_GROUP | plat::BS_PUSHBUTTON,
         kControlIdDefault},
        {"default button", ok, ok->control, plat::kButtonClass,
         plat::WS_GROUP | plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON, kControlIdOk},
        {"check box", box, box->control, plat::kButtonClass, plat::WS_GROUP | plat::WS_TABSTOP | plat::BS_CHECKBOX,
         kControlIdDefault},
    };
    // The fonts are compared by handle, so this relies on GetAppFont giving the same handle for
    // the same face, size and style.
    const auto font = reinterpret_cast<plat::LRESULT>(GetAppFont(kFaceTimes, 12, 0));
    ASSERT_NE(font, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.control, nullptr);
        EXPECT_EQ(static_cast<uint32_t>(c.item->GetControlStyle()), c.style);
        char cls[32] = {};
        plat::GetClassName(c.control, cls, sizeof cls);
        EXPECT_STREQ(cls, c.className);
        // The window has them too, but for the drop-down list's bar, which the list itself
        // shows only while its entries do not fit.
        const uint32_t shown = c.style & ~uint32_t{plat::WS_VSCROLL};
        // Only the bits asked for are tested here, as the window system may add general ones of
        // its own. The low 16 bits belong to the control class, and the next check demands them
        // exactly.
        EXPECT_EQ(Style(c.control) & (shown | plat::WS_CHILD | plat::WS_VISIBLE), shown | plat::WS_CHILD | plat::WS_VISIBLE);
        EXPECT_EQ(Style(c.control) & 0xFFFF, c.style & 0xFFFF);
        EXPECT_EQ(plat::GetDlgCtrlID(c.control), c.id);
        EXPECT_EQ(plat::GetParent(c.control), pane->GetHwnd());
        EXPECT_NE(plat::GetWindowLongPtr(c.control, plat::GWL_EXSTYLE) & plat::WS_EX_NOPARENTNOTIFY, 0);
        EXPECT_EQ(plat::SendMessage(c.control, plat::WM_GETFONT, 0, 0), font);
    }
}

TEST_F(ControlsTest, EditPlacementSelectsTheItemFontAndRestoresTheContext)
{
    auto* pane = NewPane();
    plat::HDC dc = plat::GetDC(pane->GetHwnd());
    SetCurrentDC(dc);
    auto* e = Make<V_EditItem>(plat::Rect{10, 10, 150, 30});
    // Flags without bit 2: the item's font comes with a transparent background, and the
    // restore brings the opaque one back.
    e->SetStyle(V_ItemStyle{0, kFaceCourier, 0, 14, 0});
    const plat::HFONT before = GetAppFont(kFaceTimes, 20, kStyleItalic);
    (void)SelectFont(kFaceTimes, 20, kStyleItalic);
    ASSERT_EQ(plat::GetCurrentObject(dc, plat::OBJ_FONT), before);
    // Set to transparent beforehand, so that the opaque mode found afterwards can only come from
    // placing the item.
    SetBackgroundMode(kBackgroundTransparent);
    pane->AddItem(e);
    ASSERT_NE(e->control, nullptr);
    EXPECT_EQ(plat::GetCurrentObject(dc, plat::OBJ_FONT), GetAppFont(7, 8, kStyleBold));
    EXPECT_EQ(plat::GetBkMode(dc), plat::OPAQUE);
    EXPECT_EQ(plat::SendMessage(e->control, plat::WM_GETFONT, 0, 0),
              reinterpret_cast<plat::LRESULT>(GetAppFont(kFaceCourier, 14, 0)));
    // The drawing layer must let go of the context before it is released, or later drawing would
    // use a dead handle.
    SetCurrentDC(nullptr);
    plat::ReleaseDC(pane->GetHwnd(), dc);
}

// Notes which pane was the current port when the field lost the focus.
class FocusWitness : public V_EditItem {
public:
    int32_t KeyDown(int32_t key, int32_t flags) override
    {
        if (key == kKeyFocusLost)
            paneAtFocusLoss = gCurrentPane;
        return V_EditItem::KeyDown(key, flags);
    }
    V_Pane* paneAtFocusLoss = nullptr;
};

TEST_F(ControlsTest, TakeFocusSelectsAllWithTheOwnerPaneFocusedMeanwhile)
{
    auto* other = NewPane(plat::Rect{0, 100, 200, 160});
    auto* pane = NewPane(plat::Rect{0, 0, 200, 90});
    auto* first = Make<FocusWitness>(plat::Rect{10, 10, 150, 30});
    auto* second = Make<V_EditItem>(plat::Rect{10, 40, 150, 60});
    pane->AddItem(first);
    pane->AddItem(second);
    second->SetText("hedge");
    first->TakeFocus();
    Run();
    // Makes a different pane current, so that finding the owner pane at the focus loss shows
    // TakeFocus switched to it. Afterwards the current pane is null; the earlier one is not
    // brought back.
    other->Focus();
    ASSERT_EQ(gCurrentPane, other);
    second->TakeFocus();
    EXPECT_EQ(first->paneAtFocusLoss, pane) << "the owner pane is the port while the focus moves";
    EXPECT_EQ(gCurrentPane, nullptr) << "and no pane is afterwards";
    EXPECT_EQ(plat::GetFocus(), second->control);
    // EM_GETSEL packs the start of the selection in the low word and its end in the high word. The
    // whole of "hedge" is therefore 0 and 5.
    const auto sel = static_cast<uintptr_t>(plat::SendMessage(second->control, plat::EM_GETSEL, 0, 0));
    EXPECT_EQ(plat::LOWORD(sel), 0);
    EXPECT_EQ(plat::HIWORD(sel), 5);
}

TEST_F(ControlsTest, ActivationMakesAndDestroysTheFieldsCaret)
{
    auto* pane = NewPane();
    auto* e = Make<V_EditItem>(plat::Rect{10, 10, 150, 30});
    pane->AddItem(e);
    // Starts from a known state without a caret, so the one found after Activate(1) was made by
    // that call.
    e->Activate(0);
    EXPECT_EQ(plat::GetCaretWindow(), nullptr);
    e->Activate(1);
    EXPECT_EQ(plat::GetCaretWindow(), e->control);
    e->Activate(0);
    EXPECT_EQ(plat::GetCaretWindow(), nullptr);
    EXPECT_FALSE(plat::IsWindowEnabled(e->control));
}

// A button item whose control is a scroll bar: its style is exactly 1.
class ScrollBarItem : public V_ButtonItem {
public:
    int32_t GetControlStyle() override { return 1; }
};

TEST_F(ControlsTest, RangeReachesOnlyAScrollBarControl)
{
    auto* pane = NewPane();
    auto* bar = Make<ScrollBarItem>(plat::Rect{10, 10, 150, 26});
    auto* push = Make<V_ButtonItem>(plat::Rect{10, 40, 80, 68});
    pane->AddItem(bar);
    pane->AddItem(push);
    struct Case {
        const char* name;
        V_ButtonItem* item;
        int32_t wantMin, wantMax;
    };
    // Both items store 3 to 40, but only the scroll bar's window receives it; the push button's
    // window stays at 0 to 0.
    const Case cases[] = {{"scroll bar", bar, 3, 40}, {"push button", push, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.item->control, nullptr);
        c.item->SetRange(3, 40);
        EXPECT_EQ(c.item->valueMin, 3);
        EXPECT_EQ(c.item->valueMax, 40);
        // Neither row expects -1, so an output that was never written makes the check fail.
        int32_t lo = -1, hi = -1;
        (void)plat::GetScrollRange(c.item->control, plat::SB_CTL, &lo, &hi);
        EXPECT_EQ(lo, c.wantMin);
        EXPECT_EQ(hi, c.wantMax);
    }
    // Without a control only the item keeps the range.
    ASSERT_EQ(pane->RemoveItem(bar), 0);
    bar->SetRange(5, 9);
    EXPECT_EQ(bar->valueMax, 9);
    bar->Destroy();
}

TEST_F(ControlsTest, ComboChoiceRereadsTheSelectionAndRedrawsTheWholePane)
{
    auto* pane = NewPane();
    auto* c = Make<Fruits>(plat::Rect{10, 10, 150, 30});
    pane->AddItem(c);
    ASSERT_NE(c->control, nullptr);
    // Setting the selection by message sends no notification, so the item still holds its old
    // value until Notify is called. Index 1 then has to become value 2.
    plat::SendMessage(c->control, plat::CB_SETCURSEL, 1, 0);
    Run();
    // Forgets the paints caused by placement, so that the count below covers only what the choice
    // itself triggers: exactly one full redraw.
    pane->events.clear();
    EXPECT_EQ(c->Notify(c->control, static_cast<int32_t>(plat::CBN_SELENDOK)), 1);
    EXPECT_EQ(c->value, 2) << "the field itself, not only what GetValue answers";
    int32_t full = 0;
    for (const auto& ev : pane->events)
        full += (ev.kind == 'P' && ev.x == kUpdateFull) ? 1 : 0;
    EXPECT_EQ(full, 1);
}

TEST_F(ControlsTest, EditTextReadsGiveTheWholeTextUpToTheFieldsLimit)
{
    // The field takes 32,767 characters; reading it back, before, through and after its
    // control, gives all of them, not a fixed first part.
    std::string longText;
    // The alphabet repeats over the whole length, so a lost or shifted stretch shows in the
    // comparison, which a single repeated letter would hide.
    for (int32_t i = 0; i < kEditTextLimit; ++i)
        longText += static_cast<char>('a' + i % 26);
    // A buffer of exactly the documented size: the sanitizer sees any write past it.
    auto read = [](V_EditItem* e) {
        // The size comes from GetTextLength, so a length and a text that disagree show up here:
        // too short a length makes GetText write past the end.
        std::vector<char> out(static_cast<size_t>(e->GetTextLength()) + 1, '#');
        e->GetText(out.data());
        return std::string(out.data());
    };
    auto* pane = NewPane();
    auto* e = Make<V_EditItem>(plat::Rect{10, 10, 150, 30});
    e->SetText(longText.c_str());
    EXPECT_EQ(read(e), longText) << "stored before any control";
    pane->AddItem(e);
    ASSERT_NE(e->control, nullptr);
    EXPECT_EQ(e->GetTextLength(), kEditTextLimit);
    EXPECT_EQ(read(e), longText) << "read from the control";
    // One "x" and 299 old characters make 300. The text goes straight to the window, so the item's
    // stored copy is out of date, and longer, until the control is destroyed.
    const std::string edited = "x" + longText.substr(1, 299);
    plat::SetWindowText(e->control, edited.c_str());
    ASSERT_EQ(window->RemovePane(pane), 0);
    EXPECT_EQ(read(e), edited) << "kept when the control went";
    EXPECT_EQ(e->GetTextLength(), 300);
    pane->Destroy();
}

TEST_F(ControlsTest, StaticTextDrawsTheAmpersandItself)
{
    // Each "&&" would become one "&" if the text were read for mnemonics, and "&x" an
    // underlined x: six ampersands must take about twice the ink of three.
    auto* pane = NewPane();
    auto* six = Make<V_TextItem>(plat::Rect{10, 10, 190, 30});
    six->SetText("&&&&&&");
    auto* three = Make<V_TextItem>(plat::Rect{10, 40, 190, 60});
    three->SetText("&&&");
    auto* marked = Make<V_TextItem>(plat::Rect{10, 70, 190, 90});
    marked->SetText("A&B");
    auto* plain = Make<V_TextItem>(plat::Rect{10, 100, 190, 120});
    plain->SetText("AB");
    for (V_TextItem* t : {six, three, marked, plain})
        pane->AddItem(t);
    pane->Draw(kUpdateFull);
    // Text pixels: the dark ones (the item draws black on its own light box).
    auto ink = [h = pane->GetHwnd()](const plat::Rect& r) {
        const Picture p = Grab(h, r);
        int32_t n = 0;
        // A pixel counts as ink when its three channels add up to less than 384, an average below
        // 128. For example 200, 100, 50 sums to 350 and counts, while a light background does not.
        for (size_t i = 0; i + 2 < p.rgb.size(); i += 3)
            n += (p.rgb[i] + p.rgb[i + 1] + p.rgb[i + 2] < 3 * 128) ? 1 : 0;
        return n;
    };
    const int32_t inkSix = ink(plat::Rect{10, 10, 190, 30});
    const int32_t inkThree = ink(plat::Rect{10, 40, 190, 60});
    ASSERT_GT(inkThree, 0);
    // With, say, 90 dark pixels for three ampersands, six must give exactly 180, and "A&B" must
    // have 30 more than "AB".
    EXPECT_EQ(inkSix, 2 * inkThree) << "every ampersand drawn, all alike";
    // "A&B" is "AB" and one ampersand's ink more (no underline instead of it).
    EXPECT_EQ(ink(plat::Rect{10, 70, 190, 90}) - ink(plat::Rect{10, 100, 190, 120}), inkThree / 3);
}

}  // namespace
