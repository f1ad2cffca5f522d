// The drop-down list: its strings and selection, the list opening past the window's edge
// (and above the control at the screen's bottom), choosing and cancelling by mouse and
// keys, the order of the notifications, and the scroll bar of a long list.
#include "window_testing.h"

#include "plat/controls.h"
#include "plat/keys.h"
#include "plat/metrics.h"
#include "plat/screen.h"
#include "plat/scrollbar.h"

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

    // The open list's window, found on the screen under its first row.
    HWND List() const { return Dropped() ? WindowFromPoint(Row(0)) : nullptr; }
    // The list's client area on the screen.
    Rect ListClient() const { return ClientOnScreen(List()); }
    bool HasBar() const { return (GetWindowLongPtr(List(), GWL_STYLE) & WS_VSCROLL) != 0; }
    // The bar beside the rows, and the [first, last] screen rows of its thumb.
    Rect Bar() const { return ListBarOnScreen(List()); }
    std::pair<int32_t, int32_t> ThumbOnScreen() const { return ThumbRowsOnScreen(List()); }
    // Where the thumb belongs with `top` first of `items` entries, twelve shown: the shown
    // share of the track (at least half a bar), placed in proportion, both rounded.
    std::pair<int32_t, int32_t> ExpectedThumb(int32_t top, int32_t items) const
    {
        const int32_t track = Bar().Height() - 2 * kBar;
        const int32_t length = std::max(kBar / 2, (track * 12 * 2 + items) / (2 * items));
        const int32_t room = track - length;
        const int32_t start = Bar().top + kBar + (top * room * 2 + (items - 12)) / (2 * (items - 12));
        return {start, start + length - 1};
    }
    // The first entry the list shows, read from the bar.
    int32_t Top() const { return GetScrollPos(List(), SB_VERT); }

    static constexpr int32_t kBar = metrics::kScrollBar;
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

TEST_F(ComboTest, AListThatFitsHasNoScrollBar)
{
    Make({20, 20, 300, 200}, {10, 10, 160, 32}, 12);
    Click(ControlCentre());
    ASSERT_TRUE(Dropped());
    EXPECT_FALSE(HasBar());
    // The rows take the whole width inside the border; the highlight reaches its edge.
    EXPECT_EQ(ListClient().Width(), ListRect().Width() - 2);
    test::MouseMoveTo(Row(4));
    test::RunUntilIdle();
    const Framebuffer& fb = ScreenBuffer();
    const Rect c = ListClient();
    EXPECT_EQ(fb.pixels[static_cast<size_t>(Row(4).y * fb.width + c.right - 1)], 0x2F5F8Fu);
}

TEST_F(ComboTest, ALongListShowsABarWithAThumbOfTheShownShare)
{
    struct Case {
        int items;
        int selected;  // the list opens scrolled to it
    };
    const Case cases[] = {{13, 0}, {20, 0}, {30, 29}, {400, 200}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.items << " items, " << k.selected << " selected");
        Make({20, 20, 300, 200}, {10, 10, 160, 32}, k.items);
        SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(k.selected), 0);
        Click(ControlCentre());
        ASSERT_TRUE(Dropped());
        ASSERT_TRUE(HasBar());
        // The rows narrow by the bar, which stands inside the list's border.
        EXPECT_EQ(ListClient().Width(), ListRect().Width() - 2 - kBar);
        EXPECT_EQ(Bar().right, ListRect().right - 1);
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        ASSERT_TRUE(GetScrollInfo(List(), SB_VERT, &si));
        EXPECT_EQ(si.nMin, 0);
        EXPECT_EQ(si.nMax, k.items - 12);
        EXPECT_EQ(si.nPage, 12u);
        const int32_t top = std::max(0, k.selected - 11);
        EXPECT_EQ(si.nPos, top);
        // Between the arrows only the thumb differs from the track: no entry's text or
        // highlight is drawn under the bar.
        EXPECT_EQ(ThumbOnScreen(), ExpectedThumb(top, k.items));
        Press(VK_ESCAPE);
        DestroyWindow(dialog);
    }
}

TEST_F(ComboTest, TheMouseScrollsTheListByItsBarAndAChoiceAfterwardsTakesTheRowShown)
{
    Make({20, 20, 300, 200}, {10, 10, 160, 32}, 30);
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    Click(ControlCentre());
    ASSERT_TRUE(Dropped());
    ASSERT_EQ(Top(), 0);
    const Rect bar = Bar();
    const Point downArrow{bar.left + kBar / 2, bar.bottom - kBar / 2};
    const Point upArrow{bar.left + kBar / 2, bar.top + kBar / 2};

    // One line per click on an arrow; the list stays open, the selection does not move.
    g_log.clear();
    Click(downArrow);
    EXPECT_EQ(Top(), 1);
    Click(downArrow);
    Click(upArrow);
    EXPECT_EQ(Top(), 1);
    EXPECT_TRUE(Dropped());
    EXPECT_EQ(Sel(), 0);
    EXPECT_TRUE(Notes().empty());
    const auto thumbAt1 = ThumbOnScreen();

    // A press in the track below the thumb pages by the rows shown.
    Click({bar.left + kBar / 2, thumbAt1.second + 3});
    EXPECT_EQ(Top(), 13);
    EXPECT_GT(ThumbOnScreen().first, thumbAt1.second);
    Click({bar.left + kBar / 2, ThumbOnScreen().first - 2});
    EXPECT_EQ(Top(), 1);
    EXPECT_EQ(ThumbOnScreen(), thumbAt1);

    // Dragging the thumb past the bottom shows the last rows; the thumb ends at the arrow.
    const int32_t grabY = (thumbAt1.first + thumbAt1.second) / 2;
    test::MouseDown({bar.left + kBar / 2, grabY});
    test::RunUntilIdle();
    test::MouseMoveTo({bar.left + kBar / 2, grabY + 40});
    test::RunUntilIdle();
    const int32_t midway = Top();
    EXPECT_GT(midway, 1);
    EXPECT_LT(midway, 18);
    test::MouseMoveTo({bar.left + 40, bar.bottom + 100});  // far past the end and off the bar
    test::MouseUp({bar.left + 40, bar.bottom + 100});
    test::RunUntilIdle();
    EXPECT_TRUE(Dropped());
    EXPECT_EQ(Top(), 18);
    EXPECT_EQ(ThumbOnScreen().second, bar.bottom - kBar - 1);

    // The last row shown is the last entry, and a click there chooses it.
    g_log.clear();
    Click(Row(11));
    EXPECT_FALSE(Dropped());
    EXPECT_EQ(Sel(), 29);
    EXPECT_EQ(Notes(), (Codes{CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    EXPECT_EQ(GetCapture(), nullptr);
    char text[32] = {};
    SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(Sel()), reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Entry 29");

    // A quick second click on an arrow is a second line, not a double click on an entry.
    Click(ControlCentre());
    ASSERT_EQ(Top(), 18);
    test::RunUntilIdle();
    Click(upArrow);
    Click(upArrow);
    EXPECT_EQ(Top(), 16);
    EXPECT_TRUE(Dropped());
}

TEST_F(ComboTest, AHeldArrowRepeatsAndTheListMayCloseUnderIt)
{
    Make({20, 20, 300, 200}, {10, 10, 160, 32}, 30);
    SendMessage(combo, CB_SETCURSEL, 2, 0);
    Click(ControlCentre());
    ASSERT_TRUE(Dropped());
    const Point downArrow{Bar().left + kBar / 2, Bar().bottom - kBar / 2};
    test::MouseDown(downArrow);
    test::RunUntilIdle();
    EXPECT_EQ(Top(), 1);
    test::AdvanceClock(kScrollFirstDelayMs);
    test::RunUntilIdle();
    EXPECT_EQ(Top(), 2);
    // Escape while the arrow is still held: the list goes, and the release after it
    // finds no bar and chooses nothing.
    g_log.clear();
    Press(VK_ESCAPE);
    EXPECT_FALSE(Dropped());
    test::AdvanceClock(kScrollRepeatMs);
    test::MouseUp(downArrow);
    test::RunUntilIdle();
    EXPECT_EQ(Sel(), 2);
    EXPECT_EQ(Notes(), (Codes{CBN_SELENDCANCEL, CBN_CLOSEUP}));
    EXPECT_EQ(GetCapture(), nullptr);
    // Entries removed while the list is open keep the view and the bar within those left.
    Click(ControlCentre());
    Press(VK_END);
    ASSERT_EQ(Top(), 18);
    for (int i = 0; i < 10; ++i) SendMessage(combo, CB_DELETESTRING, 0, 0);
    EXPECT_EQ(Top(), 8);
    EXPECT_EQ(ThumbOnScreen().second, Bar().bottom - kBar - 1);
}

TEST_F(ComboTest, KeysAndWheelKeepTheThumbInStep)
{
    Make({20, 20, 300, 200}, {10, 10, 160, 32}, 30);
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    SetFocus(combo);
    Press(VK_F4);
    ASSERT_TRUE(Dropped());
    EXPECT_EQ(ThumbOnScreen(), ExpectedThumb(0, 30));
    Press(VK_END);
    EXPECT_EQ(Top(), 18);
    EXPECT_EQ(ThumbOnScreen(), ExpectedThumb(18, 30));
    EXPECT_EQ(ThumbOnScreen().second, Bar().bottom - kBar - 1);
    Press(VK_PRIOR);  // the highlight moves up a page and stays in view
    EXPECT_EQ(Top(), 17);
    EXPECT_EQ(ThumbOnScreen(), ExpectedThumb(17, 30));
    Press(VK_HOME);
    EXPECT_EQ(Top(), 0);
    EXPECT_EQ(ThumbOnScreen(), ExpectedThumb(0, 30));
    for (int i = 0; i < 12; ++i) Press(VK_DOWN);
    EXPECT_EQ(Top(), 1);
    EXPECT_EQ(ThumbOnScreen(), ExpectedThumb(1, 30));

    InputEvent wheel;
    wheel.kind = InputKind::Wheel;
    wheel.pos = Row(0);
    wheel.wheelDelta = -4;
    test::PostInput(wheel);
    test::RunUntilIdle();
    EXPECT_EQ(Top(), 5);
    EXPECT_EQ(ThumbOnScreen(), ExpectedThumb(5, 30));
    // Return chooses the highlighted entry whatever the view.
    Press(VK_RETURN);
    EXPECT_EQ(Sel(), 12);
}

}  // namespace
}  // namespace plat::testing
