// The drop-down list: its strings and selection, the list opening past the window's edge
// (and above the control at the screen's bottom), choosing and cancelling by mouse and
// keys, and the order of the notifications.
#include "window_testing.h"

#include "plat/controls.h"
#include "plat/keys.h"

#include <algorithm>
#include <functional>
#include <string>

namespace plat::testing {
namespace {

using Codes = std::vector<uint32_t>;
constexpr int kId = 5011;

class ComboTest : public WindowTest {
public:
    // A dialog whose bottom edge is just below the control, so the list leaves it.
    void Make(Rect dialogRect, Rect comboRect, int items)
    {
        dialog = MakeTopLevel("D", dialogRect, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        combo = CreateWindowEx(WS_EX_NOPARENTNOTIFY, kComboBoxClass, "",
                               WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | uint32_t{CBS_DROPDOWNLIST | CBS_HASSTRINGS},
                               comboRect.left, comboRect.top, comboRect.Width(), comboRect.Height(), dialog,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(kId)), nullptr, nullptr);
        ASSERT_NE(combo, nullptr);
        for (int i = 0; i < items; ++i) {
            const std::string t = "Entry " + std::to_string(i);
            EXPECT_EQ(SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str())), i);
        }
        test::RunUntilIdle();
        g_log.clear();
    }

    Codes Notes() const
    {
        Codes out;
        for (const Logged& l : g_log)
            if (l.hwnd == dialog && l.message == WM_COMMAND) {
                EXPECT_EQ(LOWORD(l.wParam), kId);
                out.push_back(HIWORD(l.wParam));
            }
        return out;
    }

    Rect ListRect() const
    {
        Rect r{};
        SendMessage(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&r));
        return r;
    }

    // Screen point in the middle of list entry row (counted from the first shown).
    Point Row(int row) const
    {
        const Rect r = ListRect();
        const int itemH = (r.Height() - 2) / Visible();
        return {(r.left + r.right) / 2, r.top + 1 + row * itemH + itemH / 2};
    }

    int Visible() const
    {
        const int n = static_cast<int>(SendMessage(combo, CB_GETCOUNT, 0, 0));
        return std::min(n, 12);
    }

    Point ControlCentre() const
    {
        Rect r{};
        GetWindowRect(combo, &r);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    static void Click(Point p)
    {
        test::MouseDown(p);
        test::MouseUp(p);
        test::RunUntilIdle();
    }

    static void Press(int32_t vk)
    {
        test::KeyDown(vk);
        test::KeyUp(vk);
        test::RunUntilIdle();
    }

    bool Dropped() const { return SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }
    int Sel() const { return static_cast<int>(SendMessage(combo, CB_GETCURSEL, 0, 0)); }

    HWND dialog = nullptr;
    HWND combo = nullptr;
};

TEST_F(ComboTest, StringsAndSelectionMessages)
{
    Make({20, 20, 300, 200}, {10, 10, 160, 32}, 3);
    EXPECT_EQ(Sel(), CB_ERR);
    EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(Sel(), 1);
    EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 3, 0), CB_ERR);  // past the end: none
    EXPECT_EQ(Sel(), CB_ERR);
    SendMessage(combo, CB_SETCURSEL, 2, 0);
    EXPECT_EQ(SendMessage(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("First")), 0);
    EXPECT_EQ(Sel(), 3);  // the selected entry moved down with the insertion
    char buf[32] = {};
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(buf)), 5);
    EXPECT_STREQ(buf, "First");
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXTLEN, 3, 0), 7);
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXT, 9, reinterpret_cast<LPARAM>(buf)), CB_ERR);
    EXPECT_EQ(SendMessage(combo, CB_DELETESTRING, 3, 0), 3);
    EXPECT_EQ(Sel(), CB_ERR);  // the selected entry went
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 0);
    EXPECT_TRUE(Notes().empty());  // messages do not notify
    // The scroll-bar style is the list's: the closed control keeps its whole client area.
    Rect client{};
    GetClientRect(combo, &client);
    EXPECT_EQ(client.Width(), 150);
}

TEST_F(ComboTest, ListOpensPastTheWindowsEdgeAndAClickThereChooses)
{
    Make({20, 20, 300, 120}, {10, 40, 160, 62}, 5);
    Rect dialogRect{};
    GetWindowRect(dialog, &dialogRect);
    Click(ControlCentre());
    ASSERT_TRUE(Dropped());
    EXPECT_EQ(Notes(), (Codes{CBN_SETFOCUS, CBN_DROPDOWN}));
    const Rect list = ListRect();
    Rect control{};
    GetWindowRect(combo, &control);
    EXPECT_EQ(list.top, control.bottom);
    EXPECT_EQ(list.left, control.left);
    EXPECT_EQ(list.right, control.right);
    EXPECT_GT(list.bottom, dialogRect.bottom);  // it leaves the window
    // The list is a window of its own on the screen, and the dialog stays active.
    const Point entry3 = Row(3);
    ASSERT_GT(entry3.y, dialogRect.bottom);
    HWND under = WindowFromPoint(entry3);
    ASSERT_NE(under, nullptr);
    EXPECT_NE(GetAncestor(under, GA_ROOT), dialog);
    EXPECT_EQ(GetActiveWindow(), dialog);

    g_log.clear();
    Click(entry3);
    EXPECT_FALSE(Dropped());
    EXPECT_EQ(Sel(), 3);
    EXPECT_EQ(Notes(), (Codes{CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    EXPECT_NE(WindowFromPoint(entry3), under);  // the list is gone from the screen
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetFocus(), combo);

    // Choosing the entry already selected: no CBN_SELCHANGE.
    Click(ControlCentre());
    g_log.clear();
    Click(Row(3));
    EXPECT_EQ(Notes(), (Codes{CBN_SELENDOK, CBN_CLOSEUP}));
}

TEST_F(ComboTest, AtTheScreensBottomTheListOpensAbove)
{
    Make({20, 380, 300, 470}, {10, 30, 160, 52}, 6);  // the screen is 480 high
    Rect control{};
    GetWindowRect(combo, &control);
    Click(ControlCentre());
    ASSERT_TRUE(Dropped());
    const Rect list = ListRect();
    EXPECT_EQ(list.bottom, control.top);
    EXPECT_LT(list.top, control.top);
    Click(Row(0));
    EXPECT_EQ(Sel(), 0);
}

TEST_F(ComboTest, CancellingByEscapeAPressElsewhereOrTheControlItself)
{
    Make({20, 20, 300, 200}, {10, 10, 160, 32}, 4);
    SendMessage(combo, CB_SETCURSEL, 1, 0);
    struct Case {
        const char* how;
        std::function<void(ComboTest&)> cancel;
    };
    const Case cases[] = {
        {"Escape", [](ComboTest&) { Press(VK_ESCAPE); }},
        {"press elsewhere", [](ComboTest&) { Click({600, 400}); }},
        {"press on the control", [](ComboTest& t) { Click(t.ControlCentre()); }},
        {"focus lost", [](ComboTest& t) { SetFocus(t.dialog); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Click(ControlCentre());
        ASSERT_TRUE(Dropped());
        test::MouseMoveTo(Row(3));  // the highlight follows, the selection does not
        Press(VK_DOWN);
        g_log.clear();
        c.cancel(*this);
        EXPECT_FALSE(Dropped());
        EXPECT_EQ(Sel(), 1);
        const Codes notes = Notes();
        ASSERT_GE(notes.size(), 2u);
        EXPECT_EQ(notes[0], CBN_SELENDCANCEL);
        EXPECT_EQ(notes[1], CBN_CLOSEUP);
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

TEST_F(ComboTest, KeysOpenMoveAndChoose)
{
    Make({20, 20, 300, 200}, {10, 10, 160, 32}, 20);
    SetFocus(combo);
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    // Closed: arrows change the selection at once, one CBN_SELCHANGE each.
    g_log.clear();
    Press(VK_DOWN);
    Press(VK_DOWN);
    Press(VK_UP);
    EXPECT_EQ(Sel(), 1);
    EXPECT_EQ(Notes(), (Codes{CBN_SELCHANGE, CBN_SELCHANGE, CBN_SELCHANGE}));
    Press(VK_UP);
    Press(VK_UP);  // already the first: nothing
    EXPECT_EQ(Sel(), 0);
    EXPECT_EQ(Notes().size(), 4u);

    // F4 opens; End goes to the last entry, which scrolls into view; Return chooses.
    Press(VK_F4);
    ASSERT_TRUE(Dropped());
    Press(VK_END);
    Press(VK_UP);
    EXPECT_EQ(Sel(), 0);
    g_log.clear();
    Press(VK_RETURN);
    EXPECT_FALSE(Dropped());
    EXPECT_EQ(Sel(), 18);
    EXPECT_EQ(Notes(), (Codes{CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));

    // Alt+Down opens, Alt+Up closes choosing.
    test::KeyDown(VK_MENU);
    Press(VK_DOWN);
    test::KeyUp(VK_MENU);
    EXPECT_TRUE(Dropped());
    Press(VK_DOWN);
    test::KeyDown(VK_MENU);
    Press(VK_UP);
    test::KeyUp(VK_MENU);
    test::RunUntilIdle();
    EXPECT_FALSE(Dropped());
    EXPECT_EQ(Sel(), 19);

    // A long list shows twelve entries; the mouse chooses among those shown.
    Press(VK_F4);
    EXPECT_EQ(ListRect().Height() % 12, 2);
    Click(Row(11));
    EXPECT_EQ(Sel(), 19);  // the list opened scrolled to the selection at its bottom row
}

TEST_F(ComboTest, WheelAndDraggingPastTheEndScrollALongList)
{
    Make({20, 20, 300, 200}, {10, 10, 160, 32}, 20);
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    Click(ControlCentre());
    ASSERT_TRUE(Dropped());
    InputEvent wheel;
    wheel.kind = InputKind::Wheel;
    wheel.pos = Row(0);
    wheel.wheelDelta = -3;  // towards the user: down the list
    test::PostInput(wheel);
    test::RunUntilIdle();
    Click(Row(0));
    EXPECT_EQ(Sel(), 3);

    // Held on the last row shown and dragged below the list: it scrolls by one entry
    // per move, and the release over the last row chooses the entry now shown there.
    Click(ControlCentre());
    test::MouseDown(Row(11));
    test::RunUntilIdle();
    test::MouseMoveTo({Row(11).x, ListRect().bottom + 5});
    test::RunUntilIdle();
    test::MouseUp(Row(11));
    test::RunUntilIdle();
    EXPECT_EQ(Sel(), 12);
}

TEST_F(ComboTest, ParentMayDestroyTheControlFromAChoice)
{
    Make({20, 20, 300, 200}, {10, 10, 160, 32}, 3);
    HWND c = combo;
    g_hooks[dialog] = [c](HWND, uint32_t m, WPARAM w, LPARAM, LRESULT* r) {
        if (m != WM_COMMAND || HIWORD(w) != CBN_SELCHANGE) return false;
        DestroyWindow(c);
        *r = 0;
        return true;
    };
    Click(ControlCentre());
    const Point entry = Row(2);
    HWND list = WindowFromPoint(entry);
    Click(entry);
    EXPECT_FALSE(IsWindow(combo));
    EXPECT_FALSE(IsWindow(list));
    EXPECT_EQ(GetCapture(), nullptr);
    const Codes notes = Notes();
    // The focus left it as it went; nothing came after from a control that is gone.
    EXPECT_EQ(notes.back(), CBN_KILLFOCUS);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), CBN_SELENDOK), 0);
    g_hooks.erase(dialog);
}

TEST_F(ComboTest, ShowDropDownOpensAndClosesWithoutAChoice)
{
    Make({20, 20, 300, 200}, {10, 10, 160, 32}, 3);
    SetFocus(combo);
    g_log.clear();
    SendMessage(combo, CB_SHOWDROPDOWN, 1, 0);
    EXPECT_TRUE(Dropped());
    SendMessage(combo, CB_SHOWDROPDOWN, 0, 0);
    EXPECT_FALSE(Dropped());
    EXPECT_EQ(Notes(), (Codes{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
    // Destroying the window with the list open leaves no list behind.
    SendMessage(combo, CB_SHOWDROPDOWN, 1, 0);
    const Point inList = Row(0);
    HWND list = WindowFromPoint(inList);
    ASSERT_NE(list, nullptr);
    DestroyWindow(dialog);
    test::RunUntilIdle();
    EXPECT_FALSE(IsWindow(list));
    EXPECT_EQ(GetCapture(), nullptr);
}

}  // namespace
}  // namespace plat::testing
