// The button control: clicks by mouse, Space and BM_CLICK; check boxes and radio buttons
// with their groups; the default button's look.
#include "window_testing.h"

#include "plat/controls.h"
#include "plat/dialog_nav.h"
#include "plat/gdi.h"
#include "plat/keys.h"

#include <functional>

namespace plat::testing {
namespace {

using Clicks = std::vector<int>;

// Each test gets a fresh top-level window as parent of its buttons. What the buttons report is
// read from the shared message log, so a test clears that log whenever it starts a new count.
class ButtonTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        dialog = MakeTopLevel("D", {40, 40, 440, 340}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        // The messages caused by creating the window are handled first and then dropped from the
        // log, so the tests see only what they cause themselves.
        test::RunUntilIdle();
        g_log.clear();
    }

    HWND Button(const char* text, uint32_t type, Rect r, int id, uint32_t extra = 0)
    {
        // The identifier travels in the menu argument, which for a child window is its control id.
        // WS_EX_NOPARENTNOTIFY keeps the parent from being told about the child's creation,
        // destruction and mouse presses, so those do not reach the log.
        HWND b = CreateWindowEx(WS_EX_NOPARENTNOTIFY, kButtonClass, text, WS_CHILD | WS_VISIBLE | type | extra, r.left,
                                r.top, r.Width(), r.Height(), dialog,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        EXPECT_NE(b, nullptr);
        return b;
    }

    // Identifiers of the BN_CLICKED notifications the dialog received, in order.
    Clicks ClicksSeen() const
    {
        Clicks out;
        for (const Logged& l : g_log)
            if (l.hwnd == dialog && l.message == WM_COMMAND && HIWORD(l.wParam) == BN_CLICKED) {
                // The notification names its sender twice, by id in wParam and by handle in
                // lParam, and the two must agree. The handle has to be still alive when this is
                // called.
                EXPECT_EQ(GetDlgCtrlID(reinterpret_cast<HWND>(l.lParam)), LOWORD(l.wParam));
                out.push_back(LOWORD(l.wParam));
            }
        return out;
    }

    static Point Centre(HWND h)
    {
        // The window rectangle is in screen coordinates, which is what the simulated mouse input
        // is given.
        Rect r{};
        GetWindowRect(h, &r);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    static void Click(Point p)
    {
        // Press and release are both queued before the loop runs, so the button handles them one
        // after the other. Tests that look at the pressed state in between call the steps
        // themselves.
        test::MouseDown(p);
        test::MouseUp(p);
        test::RunUntilIdle();
    }

    static int32_t Check(HWND h) { return static_cast<int32_t>(SendMessage(h, BM_GETCHECK, 0, 0)); }

    HWND dialog = nullptr;
};

TEST_F(ButtonTest, ClickNeedsPressAndReleaseOverTheButton)
{
    HWND ok = Button("OK", BS_PUSHBUTTON, {10, 10, 90, 40}, 1);
    Click(Centre(ok));
    EXPECT_EQ(ClicksSeen(), (Clicks{1}));
    EXPECT_EQ(GetFocus(), ok);  // the press gave it the focus
    EXPECT_EQ(GetCapture(), nullptr);

    // Pressed, moved off, released outside: no click; the pushed look follows the pointer.
    g_log.clear();
    test::MouseDown(Centre(ok));
    test::RunUntilIdle();
    EXPECT_TRUE(SendMessage(ok, BM_GETSTATE, 0, 0) & BST_PUSHED);
    // The button is 80 wide, so 200 to the right of its centre is well outside. It still has to
    // learn of the move, which it can only do while it holds the mouse capture.
    test::MouseMoveTo({Centre(ok).x + 200, Centre(ok).y});
    test::RunUntilIdle();
    EXPECT_FALSE(SendMessage(ok, BM_GETSTATE, 0, 0) & BST_PUSHED);
    test::MouseUp({Centre(ok).x + 200, Centre(ok).y});
    test::RunUntilIdle();
    // The log was cleared after the first click, so an empty list means the release outside sent
    // nothing. The capture must be given up all the same.
    EXPECT_TRUE(ClicksSeen().empty());
    EXPECT_EQ(GetCapture(), nullptr);

    // A disabled button takes no clicks.
    EnableWindow(ok, false);
    Click(Centre(ok));
    EXPECT_TRUE(ClicksSeen().empty());
}

TEST_F(ButtonTest, SpaceClicksOnReleaseAndBmClickClicksAtOnce)
{
    HWND b = Button("Go", BS_PUSHBUTTON, {10, 10, 90, 40}, 7);
    SetFocus(b);
    test::KeyDown(VK_SPACE);
    test::RunUntilIdle();
    // Pressing Space only pushes the button in; the notification has to wait for the release.
    EXPECT_TRUE(ClicksSeen().empty());
    EXPECT_TRUE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
    test::KeyUp(VK_SPACE);
    test::RunUntilIdle();
    EXPECT_EQ(ClicksSeen(), (Clicks{7}));
    EXPECT_FALSE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED);

    g_log.clear();
    // BM_CLICK is sent and not posted, so its notification must be in the log when the call
    // returns, without running the message loop.
    SendMessage(b, BM_CLICK, 0, 0);
    EXPECT_EQ(ClicksSeen(), (Clicks{7}));
}

TEST_F(ButtonTest, CheckBoxesAutomaticToggleThemselvesPlainOnesLeaveItToTheParent)
{
    HWND autoBox = Button("Auto", BS_AUTOCHECKBOX, {10, 10, 150, 30}, 10);
    HWND plainBox = Button("Plain", BS_CHECKBOX, {10, 40, 150, 60}, 11);
    Click(Centre(autoBox));
    EXPECT_EQ(Check(autoBox), BST_CHECKED);
    Click(Centre(autoBox));
    EXPECT_EQ(Check(autoBox), BST_UNCHECKED);
    // The plain box reports its click like the automatic one, but its state changes only when
    // someone sends BM_SETCHECK, as the test does next.
    Click(Centre(plainBox));
    EXPECT_EQ(Check(plainBox), BST_UNCHECKED);
    EXPECT_EQ(ClicksSeen(), (Clicks{10, 10, 11}));
    SendMessage(plainBox, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(Check(plainBox), BST_CHECKED);
    EXPECT_EQ(ClicksSeen().size(), 3u);  // BM_SETCHECK does not notify
}

TEST_F(ButtonTest, RadioButtonsCheckOnlyWithinTheirGroup)
{
    // Group one: a, b, c (a starts it); group two: d, e. A push button closes group two.
    HWND a = Button("a", BS_AUTORADIOBUTTON, {10, 10, 100, 30}, 21, WS_GROUP | WS_TABSTOP);
    HWND b = Button("b", BS_AUTORADIOBUTTON, {10, 40, 100, 60}, 22);
    HWND c = Button("c", BS_AUTORADIOBUTTON, {10, 70, 100, 90}, 23);
    HWND d = Button("d", BS_AUTORADIOBUTTON, {200, 10, 300, 30}, 24, WS_GROUP | WS_TABSTOP);
    HWND e = Button("e", BS_AUTORADIOBUTTON, {200, 40, 300, 60}, 25);
    // This button has no WS_GROUP and is created after e, so it belongs to group two. The push
    // button's WS_GROUP ends that group.
    HWND plain = Button("p", BS_RADIOBUTTON, {200, 70, 300, 90}, 26);
    Button("OK", BS_PUSHBUTTON, {10, 200, 90, 230}, 1, WS_GROUP);

    // d is checked beforehand so that the clicks in group one have something in the other group
    // they could wrongly clear.
    SendMessage(d, BM_SETCHECK, BST_CHECKED, 0);
    Click(Centre(b));
    EXPECT_EQ(Check(a), 0);
    EXPECT_EQ(Check(b), 1);
    EXPECT_EQ(Check(c), 0);
    Click(Centre(c));
    EXPECT_EQ(Check(b), 0);
    EXPECT_EQ(Check(c), 1);
    EXPECT_EQ(Check(d), 1);  // the other group is left alone
    Click(Centre(e));
    EXPECT_EQ(Check(d), 0);
    EXPECT_EQ(Check(e), 1);
    EXPECT_EQ(Check(c), 1);
    // A plain radio button only notifies; an automatic one in its group still unchecks it.
    Click(Centre(plain));
    EXPECT_EQ(Check(plain), 0);
    EXPECT_EQ(Check(e), 1);
    // Setting the check by message sends no notification, so the list below holds one entry for
    // each mouse click. The click on d must then clear plain, although plain is not an automatic
    // button.
    SendMessage(plain, BM_SETCHECK, BST_CHECKED, 0);
    Click(Centre(d));
    EXPECT_EQ(Check(plain), 0);
    EXPECT_EQ(ClicksSeen(), (Clicks{22, 23, 25, 26, 24}));
    EXPECT_EQ(SendMessage(a, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_RADIOBUTTON);
}

TEST_F(ButtonTest, DefaultButtonHasTheHeavierFrameAndBmSetStyleSwitchesIt)
{
    HWND def = Button("OK", BS_DEFPUSHBUTTON, {10, 10, 90, 40}, 1);
    HWND other = Button("No", BS_PUSHBUTTON, {100, 10, 180, 40}, 2);
    // The buttons have to be painted before their pixels are read.
    test::RunUntilIdle();
    auto pixel = [](HWND h, int x, int y) {
        HDC dc = GetDC(h);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(h, dc);
        return c;
    };
    const COLORREF outline = pixel(def, 0, 0);
    // The corner pixel gives the frame colour. One pixel further in, the default button still
    // shows that colour because its frame is thicker, while the ordinary button already shows
    // something else.
    EXPECT_EQ(pixel(def, 1, 5), outline);
    EXPECT_NE(pixel(other, 1, 5), outline);
    EXPECT_EQ(SendMessage(def, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
    EXPECT_EQ(SendMessage(other, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);

    // The last argument asks for a redraw, and the pixels are compared right afterwards without
    // running the message loop.
    SendMessage(def, BM_SETSTYLE, BS_PUSHBUTTON, 1);
    SendMessage(other, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
    EXPECT_NE(pixel(def, 1, 5), outline);
    EXPECT_EQ(pixel(other, 1, 5), outline);
    EXPECT_EQ(SendMessage(other, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
    // The rest of the style is kept.
    EXPECT_TRUE(GetWindowLongPtr(other, GWL_STYLE) & WS_VISIBLE);
}

TEST_F(ButtonTest, ParentMayDestroyTheButtonFromItsClick)
{
    // Dialogs close from their buttons' clicks; the button must not touch itself after.
    struct Case {
        const char* how;
        uint32_t type;
        std::function<void(HWND)> click;
    };
    const Case cases[] = {
        {"mouse", BS_PUSHBUTTON, [](HWND b) { Click(Centre(b)); }},
        {"space", BS_PUSHBUTTON, [](HWND b) { SetFocus(b); test::KeyDown(VK_SPACE); test::KeyUp(VK_SPACE); test::RunUntilIdle(); }},
        {"auto check box", BS_AUTOCHECKBOX, [](HWND b) { Click(Centre(b)); }},
        {"auto radio", BS_AUTORADIOBUTTON, [](HWND b) { SendMessage(b, BM_CLICK, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        HWND b = Button("Close", c.type, {10, 10, 90, 40}, 9);
        // The hook answers in place of the dialog: true means the message was handled, with the
        // result in r. It destroys the button while the button is still inside its own click
        // handling.
        g_hooks[dialog] = [b](HWND, uint32_t m, WPARAM w, LPARAM, LRESULT* r) {
            if (m != WM_COMMAND || HIWORD(w) != BN_CLICKED) return false;
            DestroyWindow(b);
            *r = 0;
            return true;
        };
        c.click(b);
        EXPECT_FALSE(IsWindow(b));
        // The mouse cases hold the capture during the press, and it must not stay with a window
        // that no longer exists.
        EXPECT_EQ(GetCapture(), nullptr);
        // The hook holds the handle of this round's button, so it is removed before the next round
        // creates a new one.
        g_hooks.erase(dialog);
    }
}

TEST_F(ButtonTest, TitleSetAfterCreationIsShownAndReadBack)
{
    HWND b = Button("Before", BS_PUSHBUTTON, {10, 10, 120, 40}, 3);
    char buf[32] = {};
    GetWindowText(b, buf, sizeof buf);
    EXPECT_STREQ(buf, "Before");
    // The ampersand marks the access key when the title is drawn, but it remains part of the text,
    // so reading it back must return it.
    SetWindowText(b, "&After");
    GetWindowText(b, buf, sizeof buf);
    EXPECT_STREQ(buf, "&After");
}

}  // namespace
}  // namespace plat::testing
