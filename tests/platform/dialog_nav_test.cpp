// Dialog keyboard navigation: tab order with wrapping and skipped controls, radio groups
// by arrow keys, Return for the default button, Escape for Cancel, and mnemonics.
#include "window_testing.h"

#include "plat/controls.h"
#include "plat/dialog_nav.h"
#include "plat/keys.h"
#include "plat/msgbox.h"

#include <utility>

namespace plat::testing {
namespace {

using Commands = std::vector<std::pair<int, HWND>>;  // (identifier, control) of BN_CLICKED

class DialogNavTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        dialog = MakeTopLevel("D", {40, 40, 460, 360}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        label = Make(kStaticClass, "&Name:", 0, {10, 10, 60, 30}, 0xFFFF);
        edit = Make(kEditClass, "text", WS_BORDER | WS_TABSTOP | WS_GROUP, {70, 10, 200, 32}, 100);
        check = Make(kButtonClass, "&Check", uint32_t{BS_AUTOCHECKBOX} | WS_TABSTOP | WS_GROUP, {10, 40, 120, 60}, 101);
        one = Make(kButtonClass, "&One", uint32_t{BS_AUTORADIOBUTTON} | WS_TABSTOP | WS_GROUP, {10, 70, 120, 90}, 102);
        two = Make(kButtonClass, "&Two", BS_AUTORADIOBUTTON, {10, 100, 120, 120}, 103);
        three = Make(kButtonClass, "T&hree", BS_AUTORADIOBUTTON, {10, 130, 120, 150}, 104);
        skip = Make(kButtonClass, "&Skip", uint32_t{BS_PUSHBUTTON} | WS_TABSTOP | WS_GROUP, {10, 160, 90, 190}, 105);
        EnableWindow(skip, false);
        ok = Make(kButtonClass, "OK", uint32_t{BS_DEFPUSHBUTTON} | WS_TABSTOP | WS_GROUP, {200, 250, 280, 280}, IDOK);
        cancel = Make(kButtonClass, "Cancel", uint32_t{BS_PUSHBUTTON} | WS_TABSTOP, {300, 250, 380, 280}, IDCANCEL);
        SetFocus(edit);
        Pump();
        g_log.clear();
    }

    HWND Make(const char* cls, const char* text, uint32_t style, Rect r, int id)
    {
        HWND h = CreateWindowEx(WS_EX_NOPARENTNOTIFY, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                                r.Width(), r.Height(), dialog, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                                nullptr, nullptr);
        EXPECT_NE(h, nullptr);
        return h;
    }

    // The program's loop with a dialog active: navigation first, the rest as usual.
    void Pump()
    {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (!IsDialogMessage(dialog, &m)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
        }
    }

    void Press(int32_t vk, std::initializer_list<int32_t> mods = {})
    {
        for (int32_t m : mods) test::KeyDown(m);
        test::KeyDown(vk);
        test::KeyUp(vk);
        for (int32_t m : mods) test::KeyUp(m);
        Pump();
    }

    Commands CommandsSeen() const
    {
        Commands out;
        for (const Logged& l : g_log)
            if (l.hwnd == dialog && l.message == WM_COMMAND && HIWORD(l.wParam) == BN_CLICKED)
                out.emplace_back(LOWORD(l.wParam), reinterpret_cast<HWND>(l.lParam));
        return out;
    }

    static int Check(HWND h) { return static_cast<int>(SendMessage(h, BM_GETCHECK, 0, 0)); }

    std::pair<uint32_t, uint32_t> EditSel() const
    {
        uint32_t a = 0, b = 0;
        SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
        return {a, b};
    }

    HWND dialog = nullptr, label = nullptr, edit = nullptr, check = nullptr, one = nullptr, two = nullptr,
         three = nullptr, skip = nullptr, ok = nullptr, cancel = nullptr;
};

TEST_F(DialogNavTest, TabAndShiftTabFollowCreationOrderSkipAndWrap)
{
    // The disabled button, the static text and the group members without WS_TABSTOP are
    // passed over; the last control wraps to the first.
    const HWND forward[] = {check, one, ok, cancel, edit, check};
    for (HWND want : forward) {
        Press(VK_TAB);
        EXPECT_EQ(GetFocus(), want);
    }
    const HWND backward[] = {edit, cancel, ok, one, check};
    for (HWND want : backward) {
        Press(VK_TAB, {VK_SHIFT});
        EXPECT_EQ(GetFocus(), want);
    }
    // Tab into an edit field selects its whole text; a hidden control is passed over.
    SendMessage(edit, EM_SETSEL, 1, 1);
    ShowWindow(ok, SW_HIDE);
    SetFocus(one);
    Press(VK_TAB);
    EXPECT_EQ(GetFocus(), cancel);
    Press(VK_TAB);
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(EditSel(), std::make_pair(0u, 4u));
    EXPECT_TRUE(CommandsSeen().empty());
    // No character reached the edit field for the Tab key.
    char buf[16] = {};
    GetWindowText(edit, buf, sizeof buf);
    EXPECT_STREQ(buf, "text");
}

TEST_F(DialogNavTest, TabIntoARadioGroupLandsOnItsCheckedButton)
{
    SendMessage(three, BM_SETCHECK, BST_CHECKED, 0);
    SetFocus(check);
    Press(VK_TAB);
    EXPECT_EQ(GetFocus(), three);
    SetFocus(ok);
    Press(VK_TAB, {VK_SHIFT});
    EXPECT_EQ(GetFocus(), three);
}

TEST_F(DialogNavTest, ArrowsMoveWithinTheGroupAndCheckRadioButtons)
{
    SetFocus(one);
    struct Step {
        int32_t vk;
        HWND* focus;
        HWND* checked;
    };
    const Step steps[] = {
        {VK_DOWN, &two, &two},   {VK_RIGHT, &three, &three}, {VK_DOWN, &one, &one},  // wraps in the group
        {VK_UP, &three, &three}, {VK_LEFT, &two, &two},
    };
    for (const Step& s : steps) {
        Press(s.vk);
        EXPECT_EQ(GetFocus(), *s.focus);
        for (HWND r : {one, two, three}) EXPECT_EQ(Check(r), r == *s.checked ? 1 : 0);
    }
    EXPECT_EQ(CommandsSeen(), (Commands{{103, two}, {104, three}, {102, one}, {104, three}, {103, two}}));
    // A group of one keeps the focus; an edit field keeps its arrows for the caret.
    SetFocus(check);
    Press(VK_DOWN);
    EXPECT_EQ(GetFocus(), check);
    SetFocus(edit);
    SendMessage(edit, EM_SETSEL, 0, 0);
    Press(VK_RIGHT);
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(EditSel(), std::make_pair(1u, 1u));
}

TEST_F(DialogNavTest, ReturnPressesTheFocusedPushButtonOrTheDefault)
{
    Press(VK_RETURN);  // from the edit field: the default button
    Press(VK_TAB);     // to the check box
    Press(VK_RETURN);
    SetFocus(cancel);
    Press(VK_RETURN);  // a focused push button is pressed itself
    EXPECT_EQ(CommandsSeen(), (Commands{{IDOK, ok}, {IDOK, ok}, {IDCANCEL, cancel}}));

    // DM_GETDEFID names the default when the dialog answers it.
    g_log.clear();
    g_hooks[dialog] = [](HWND, uint32_t m, WPARAM, LPARAM, LRESULT* r) {
        if (m != DM_GETDEFID) return false;
        *r = MAKELPARAM(105, DC_HASDEFID);
        return true;
    };
    SetFocus(edit);
    Press(VK_RETURN);  // button 105 is disabled: nothing is sent
    EnableWindow(skip, true);
    Press(VK_RETURN);
    EXPECT_EQ(CommandsSeen(), (Commands{{105, skip}}));

    // Without any default button: IDOK, even with no such control.
    g_hooks.erase(dialog);
    g_log.clear();
    DestroyWindow(ok);
    Press(VK_RETURN);
    EXPECT_EQ(CommandsSeen(), (Commands{{IDOK, nullptr}}));
}

TEST_F(DialogNavTest, EscapeSendsCancelWhereverTheFocusIs)
{
    for (HWND f : {edit, check, ok}) {
        SetFocus(f);
        Press(VK_ESCAPE);
    }
    EXPECT_EQ(CommandsSeen(), (Commands{{IDCANCEL, cancel}, {IDCANCEL, cancel}, {IDCANCEL, cancel}}));
    g_log.clear();
    EnableWindow(cancel, false);
    Press(VK_ESCAPE);
    EXPECT_TRUE(CommandsSeen().empty());
}

TEST_F(DialogNavTest, AnOpenDropDownListKeepsReturnAndEscapeForItself)
{
    HWND combo = Make(kComboBoxClass, "", uint32_t{CBS_DROPDOWNLIST} | WS_TABSTOP | WS_GROUP, {200, 40, 350, 62}, 106);
    for (const char* t : {"a", "b", "c"}) SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    SetFocus(combo);
    Press(VK_F4);
    ASSERT_NE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
    Press(VK_DOWN);
    Press(VK_RETURN);  // chooses in the list, presses no button
    EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
    Press(VK_F4);
    Press(VK_ESCAPE);  // closes the list, cancels nothing else
    EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_TRUE(CommandsSeen().empty());
    // Closed, the dialog has them again; the arrows stay the list's.
    Press(VK_DOWN);
    EXPECT_EQ(GetFocus(), combo);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    Press(VK_RETURN);
    Press(VK_ESCAPE);
    EXPECT_EQ(CommandsSeen(), (Commands{{IDOK, ok}, {IDCANCEL, cancel}}));
}

TEST_F(DialogNavTest, MnemonicsFocusOrClickTheirControl)
{
    SetFocus(ok);
    Press('N', {VK_MENU});  // a label hands the focus to the control after it
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(EditSel(), std::make_pair(0u, 4u));
    Press('C', {VK_MENU});
    EXPECT_EQ(GetFocus(), check);
    EXPECT_EQ(Check(check), 1);
    Press('H', {VK_MENU});
    EXPECT_EQ(GetFocus(), three);
    EXPECT_EQ(Check(three), 1);
    // Without Alt, a letter counts where the focus control takes no characters...
    Press('T');
    EXPECT_EQ(GetFocus(), two);
    EXPECT_EQ(Check(two), 1);
    EXPECT_EQ(Check(three), 0);
    // ...but an edit field types it.
    SetFocus(edit);
    SendMessage(edit, EM_SETSEL, 4, 4);
    Press('C');
    char buf[16] = {};
    GetWindowText(edit, buf, sizeof buf);
    EXPECT_STREQ(buf, "textc");
    EXPECT_EQ(Check(check), 1);
    // A disabled control's mnemonic does nothing.
    SetFocus(ok);
    Press('S', {VK_MENU});
    EXPECT_EQ(GetFocus(), ok);
    EXPECT_EQ(CommandsSeen(), (Commands{{101, check}, {104, three}, {103, two}}));
}

TEST_F(DialogNavTest, MessagesOfOtherWindowsAreLeftToTheCaller)
{
    HWND other = MakeTopLevel("O", {480, 40, 600, 200}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    MSG m{other, WM_KEYDOWN, VK_TAB, 0, 0, {}};
    EXPECT_FALSE(IsDialogMessage(dialog, &m));
    MSG mine{edit, WM_KEYDOWN, VK_TAB, 0, 0, {}};
    EXPECT_TRUE(IsDialogMessage(dialog, &mine));
    EXPECT_FALSE(IsDialogMessage(dialog, nullptr));
    // Lookups of the navigation order.
    EXPECT_EQ(GetNextDlgTabItem(dialog, nullptr, false), edit);
    EXPECT_EQ(GetNextDlgTabItem(dialog, nullptr, true), cancel);
    EXPECT_EQ(GetNextDlgTabItem(dialog, label, false), edit);
    EXPECT_EQ(GetNextDlgGroupItem(dialog, three, false), one);
    EXPECT_EQ(GetNextDlgGroupItem(dialog, one, true), three);
}

}  // namespace
}  // namespace plat::testing
