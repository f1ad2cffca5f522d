// The control items in a placed pane: controls made and destroyed with the placement,
// values and texts that outlive them, notifications turned into clicks, group styles,
// the edit field's keys and the static text's drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialog_test_support.h"
#include "framework/controls_items.h"
#include "plat/controls.h"
#include "plat/icons.h"

using namespace dialog_testing;

namespace {

class ControlsTest : public pane_testing::PaneTest {
protected:
    template <class T>
    T* Make(plat::Rect r)
    {
        T* item = NewItem<T>();
        item->Init();
        item->SetBounds(r);
        return item;
    }
    static std::string WindowText(plat::HWND h)
    {
        char buffer[256] = {};
        plat::GetWindowText(h, buffer, sizeof buffer);
        return buffer;
    }
    static uint32_t Style(plat::HWND h) { return static_cast<uint32_t>(plat::GetWindowLongPtr(h, plat::GWL_STYLE)); }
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
    b->SetTitle("Apply");
    EXPECT_EQ(b->control, nullptr);
    pane->AddItem(b);
    ASSERT_NE(b->control, nullptr);
    EXPECT_EQ(WindowText(b->control), "Apply");
    EXPECT_EQ(plat::GetDlgCtrlID(b->control), kControlIdDefault);
    EXPECT_NE(plat::GetWindowLongPtr(b->control, plat::GWL_EXSTYLE) & plat::WS_EX_NOPARENTNOTIFY, 0);
    b->SetTitle("Reset");
    EXPECT_EQ(WindowText(b->control), "Reset");
    ASSERT_EQ(pane->RemoveItem(b), 0);
    EXPECT_EQ(b->control, nullptr);
    char out[16];
    b->GetTitle(out, sizeof out);
    EXPECT_STREQ(out, "Reset");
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
    Key('O');
    Key('A');
    Key('K');
    Run();
    EXPECT_EQ(e->GetTextLength(), 3);
    ASSERT_EQ(window->RemovePane(pane), 0);
    EXPECT_EQ(e->control, nullptr);
    char out[kEditTextCapacity];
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
    EXPECT_EQ(a->KeyDown(9, 0), 1);
    EXPECT_EQ(plat::GetFocus(), b->control);
    EXPECT_EQ(b->KeyDown(9, 0), 1);
    EXPECT_EQ(plat::GetFocus(), a->control) << "Tab from the last field wraps to the first";
    struct Case {
        int32_t key, flags, taken;
    };
    const Case cases[] = {{13, 0, 1}, {kKeyFocusLost, 0, 1}, {'A', 0, 0}, {9, 0x10, 0}, {13, 0x2, 0}, {'A', 0x12, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key * 100 + c.flags);
        EXPECT_EQ(a->KeyDown(c.key, c.flags), c.taken);
    }
}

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
    a->keys.clear();
    b->TakeFocus();
    Run();
    ASSERT_FALSE(a->keys.empty());
    EXPECT_EQ(a->keys.front(), kKeyFocusLost);
    EXPECT_TRUE(b->keys.empty());
    a->Activate(0);
    EXPECT_EQ(a->keys.back(), kKeyDeactivated);
    EXPECT_FALSE(plat::IsWindowEnabled(a->control));
    a->Activate(1);
    EXPECT_TRUE(plat::IsWindowEnabled(a->control));
}

TEST_F(ControlsTest, RadioClickChecksItAndClearsTheGroupCheckBoxToggles)
{
    auto* pane = NewPane();
    auto* group = NewObject<V_TypedArray<V_ButtonItem*>>();
    ASSERT_EQ(group->InitItems(0, 4), 0);
    V_RadioButtonItem* radios[3];
    for (int32_t i = 0; i < 3; ++i) {
        radios[i] = Make<V_RadioButtonItem>(plat::Rect{10, 10 + 25 * i, 120, 30 + 25 * i});
        radios[i]->SetTitle("Choice");
        radios[i]->SetGroup(group);
        pane->AddItem(radios[i]);
    }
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
    EXPECT_EQ(plat::SendMessage(box->control, plat::BM_GETCHECK, 0, 0), 1);
    pane->Destroy();  // three members leave the shared group; the sanitizer sees no leak
}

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
    EXPECT_EQ(c->GetValue(), 0) << "nothing selected";
    c->SetValue(1);
    EXPECT_EQ(plat::SendMessage(c->control, plat::CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(c->GetValue(), 1);
    EXPECT_EQ(c->IsDroppedDown(), 0);
    // A selection change alone is no click; the end of a choice is.
    EXPECT_EQ(c->Notify(c->control, static_cast<int32_t>(plat::CBN_SELCHANGE)), 0);
    EXPECT_EQ(c->clicks, 0);
    EXPECT_EQ(c->Notify(c->control, static_cast<int32_t>(plat::CBN_SELENDOK)), 1);
    EXPECT_EQ(c->clicks, 1);
    EXPECT_EQ(c->Notify(nullptr, static_cast<int32_t>(plat::CBN_SELENDOK)), 0) << "another control's";
    c->SetValue(2);
    ASSERT_EQ(window->RemovePane(pane), 0);
    EXPECT_EQ(c->GetValue(), 2);
    ASSERT_EQ(window->AddPane(pane), 0);
    EXPECT_EQ(c->fills, 2);
    EXPECT_EQ(plat::SendMessage(c->control, plat::CB_GETCURSEL, 0, 0), 1);
}

TEST_F(ControlsTest, IdForTitle)
{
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
    icon->SetIcon(plat::IDI_EXCLAMATION);
    ASSERT_NE(icon->icon, nullptr);
    pane->AddItem(icon);
    pane->Draw(kUpdateFull);
    EXPECT_GT(InkPixels(pane->GetHwnd(), plat::Rect{20, 20, 52, 52}), 50);
    EXPECT_EQ(InkPixels(pane->GetHwnd(), plat::Rect{60, 20, 92, 52}), 0);
    EXPECT_EQ(InkPixels(pane->GetHwnd(), plat::Rect{0, 0, 20, 20}), 0);
}

TEST_F(ControlsTest, DefaultButtonTakesTheFocusAndTheDefaultLook)
{
    auto* pane = NewPane();
    auto* b = Make<V_DefaultButton>(plat::Rect{10, 10, 80, 38});
    b->SetTitle("OK");
    b->SetDefault(1);
    pane->AddItem(b);
    ASSERT_NE(b->control, nullptr);
    EXPECT_EQ(plat::GetFocus(), b->control);
    EXPECT_EQ(Style(b->control) & plat::BS_TYPEMASK, static_cast<uint32_t>(plat::BS_DEFPUSHBUTTON));
    EXPECT_NE(Style(b->control) & plat::WS_TABSTOP, 0u);
}

}  // namespace
