// The colour chooser: the channels come back only when confirmed, typed and picked
// colours, and the windows it disables are exactly the ones it enables again.
#include "window_testing.h"

#include "plat/colour_chooser.h"
#include "plat/controls.h"
#include "plat/keys.h"
#include "plat/msgbox.h"

#include <functional>
#include <string>

namespace plat::testing {
namespace {

// What the test does once the dialog shows (posting input for its loop).
std::function<void(HWND)> g_onShown;

// Forwards to whatever g_onShown holds at that moment, so SetUp installs one plain function and
// each test, or each turn of a loop, only swaps the std::function. With none set the dialog opens
// and gets no input from here.
void OnShown(HWND dialog)
{
    if (g_onShown) g_onShown(dialog);
}

class ColourChooserTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        frame = MakeTopLevel("F", {10, 10, 600, 440}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        test::RunUntilIdle();
        // Stays installed for the whole test, so a test that calls ChooseColor several times gets
        // the callback for each dialog it opens.
        test::SetColourChooserShownHook(OnShown);
    }
    void TearDown() override
    {
        // Both are cleared because the tests' lambdas capture locals by reference, and those are
        // gone once the test body has returned.
        test::SetColourChooserShownHook(nullptr);
        g_onShown = nullptr;
        WindowTest::TearDown();
    }

    // Does not run the message loop: the hook queues its whole script and returns, and the loop
    // inside ChooseColor then works through it in order.
    static void Press(int32_t vk)
    {
        test::KeyDown(vk);
        test::KeyUp(vk);
    }
    static void Type(const std::string& digits)
    {
        // Each character is passed on as a virtual-key code. That works for '0' to '9', whose key
        // codes equal their character codes; lower-case letters would press other keys.
        for (char c : digits) Press(c);
    }
    static void Click(Point p)
    {
        test::MouseDown(p);
        test::MouseUp(p);
    }
    static Point Centre(const Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    static Point CentreOf(HWND h)
    {
        Rect r{};
        GetWindowRect(h, &r);
        return Centre(r);
    }

    // CC_RGBINIT makes rgbResult the starting colour as well as the answer. The request points at
    // the fixture's own custom array, so a test can fill that before or after calling this, as
    // long as it does so before ChooseColor.
    CHOOSECOLOR Request(COLORREF initial)
    {
        CHOOSECOLOR cc;
        cc.lStructSize = 36;
        cc.hwndOwner = frame;
        cc.rgbResult = initial;
        cc.lpCustColors = custom;
        cc.Flags = CC_RGBINIT | CC_FULLOPEN;
        return cc;
    }

    HWND frame = nullptr;
    COLORREF custom[16] = {};
};

TEST_F(ColourChooserTest, OkUnchangedAnswersTheInitialChannels)
{
    HWND shown = nullptr;
    g_onShown = [&](HWND d) {
        shown = d;
        // The fields show the initial channels; Return confirms from the first field.
        char buf[8] = {};
        GetWindowText(GetDlgItem(d, test::kColourRedField), buf, sizeof buf);
        // 0x12 is 18 and 0x9A is 154: the fields show decimal.
        EXPECT_STREQ(buf, "18");
        GetWindowText(GetDlgItem(d, test::kColourBlueField), buf, sizeof buf);
        EXPECT_STREQ(buf, "154");
        EXPECT_EQ(GetFocus(), GetDlgItem(d, test::kColourRedField));
        Press(VK_RETURN);
    };
    CHOOSECOLOR cc = Request(RGB(0x12, 0x56, 0x9A));
    EXPECT_TRUE(ChooseColor(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(0x12, 0x56, 0x9A));
    // The dialog must be destroyed, not just hidden, by the time ChooseColor returns.
    EXPECT_FALSE(IsWindow(shown));
}

TEST_F(ColourChooserTest, TypedChannelsComeBackOnOkAndClampAt255)
{
    g_onShown = [](HWND d) {
        Type("200");  // replaces the selected red field
        Press(VK_TAB);
        Type("999");  // green: more than 255 counts as 255
        Press(VK_TAB);
        Press(VK_BACK);
        // Blue starts as the single digit 3, so the field is already empty here and the last
        // Backspace checks that deleting from an empty field does no harm.
        Press(VK_BACK);
        Press(VK_BACK);  // blue: empty counts as 0
        Click(CentreOf(GetDlgItem(d, IDOK)));
    };
    CHOOSECOLOR cc = Request(RGB(1, 2, 3));
    EXPECT_TRUE(ChooseColor(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(200, 255, 0));
}

TEST_F(ColourChooserTest, CancelInAnyWayLeavesTheColourAlone)
{
    // Where a case types 77 first, the red field no longer matches the initial 10, so an edit that
    // leaked through a cancel would show in rgbResult.
    struct Case {
        const char* how;
        std::function<void(HWND)> act;
    };
    const Case cases[] = {
        {"Escape", [](HWND) { Type("77"); Press(VK_ESCAPE); }},
        {"Cancel button", [](HWND d) { Type("77"); Click(CentreOf(GetDlgItem(d, IDCANCEL))); }},
        {"closed", [](HWND d) { Type("77"); PostMessage(d, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"Alt+F4", [](HWND) { test::KeyDown(VK_MENU); Press(VK_F4); test::KeyUp(VK_MENU); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        g_onShown = c.act;
        CHOOSECOLOR cc = Request(RGB(10, 20, 30));
        EXPECT_FALSE(ChooseColor(&cc));
        EXPECT_EQ(cc.rgbResult, RGB(10, 20, 30));
    }
}

TEST_F(ColourChooserTest, PickingACellSetsTheFields)
{
    custom[5] = RGB(0xAB, 0xCD, 0xEF);
    g_onShown = [](HWND d) {
        Rect cell{};
        // The flag chooses the group of cells, true for the custom colours and false for the basic
        // ones; the index counts from 0 and here matches custom[5].
        ASSERT_TRUE(test::ColourCellRect(d, true, 5, &cell));
        Click(Centre(cell));
        Press(VK_RETURN);
    };
    CHOOSECOLOR cc = Request(RGB(0, 0, 0));
    EXPECT_TRUE(ChooseColor(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(0xAB, 0xCD, 0xEF));

    // The grey row of the basic colours ends in white.
    g_onShown = [](HWND d) {
        Rect cell{};
        ASSERT_TRUE(test::ColourCellRect(d, false, 47, &cell));
        Click(Centre(cell));
        Press(VK_RETURN);
    };
    // Built afresh because the first call left the picked colour in rgbResult; starting from
    // black, white can only come from the cell.
    cc = Request(RGB(0, 0, 0));
    EXPECT_TRUE(ChooseColor(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(255, 255, 255));
}

TEST_F(ColourChooserTest, OnlyTheWindowsItDisabledAreEnabledAgain)
{
    HWND palette = MakeTopLevel("P", {520, 400, 630, 470}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND wasDisabled = MakeTopLevel("X", {520, 10, 630, 100}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // Disabled before the chooser opens, so the chooser must remember which windows it disabled
    // itself; enabling every window on closing would fail the check at the end.
    EnableWindow(wasDisabled, false);
    // Makes the frame the active window again after the other two were created, since the test
    // expects activation to return to it.
    SetActiveWindow(frame);
    g_onShown = [&](HWND) {
        EXPECT_FALSE(IsWindowEnabled(frame));
        EXPECT_FALSE(IsWindowEnabled(palette));
        EXPECT_FALSE(IsWindowEnabled(wasDisabled));
        // Clicks on the disabled windows are not theirs to take.
        Rect chooser{};
        GetWindowRect(GetActiveWindow(), &chooser);
        // Guards the click below: if the chooser covered that point it would take the click
        // itself, and the log would prove nothing about the disabled palette.
        EXPECT_FALSE(chooser.Contains(CentreOf(palette)));
        Click(CentreOf(palette));
        Press(VK_ESCAPE);
    };
    g_log.clear();
    CHOOSECOLOR cc = Request(0);
    EXPECT_FALSE(ChooseColor(&cc));
    EXPECT_TRUE(IsWindowEnabled(frame));
    EXPECT_TRUE(IsWindowEnabled(palette));
    EXPECT_FALSE(IsWindowEnabled(wasDisabled));
    EXPECT_EQ(GetActiveWindow(), frame);
    for (const Logged& l : g_log) EXPECT_FALSE(l.hwnd == palette && l.message == WM_LBUTTONDOWN);
}

TEST_F(ColourChooserTest, AQuitRequestCancelsAndIsPassedOn)
{
    // The quit arrives in the chooser's own loop, which has to end the dialog and post the request
    // again; otherwise the caller's loop would never learn of it. The GetMessage below stands in
    // for that outer loop and must return 0 with the same exit code, 3.
    g_onShown = [](HWND) { PostQuitMessage(3); };
    CHOOSECOLOR cc = Request(RGB(5, 6, 7));
    EXPECT_FALSE(ChooseColor(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(5, 6, 7));
    MSG m;
    ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(m.wParam, 3u);
    // A null request is refused with false. The hook is still set here, so a dialog that opened
    // anyway would post another quit.
    EXPECT_FALSE(ChooseColor(nullptr));
}

}  // namespace
}  // namespace plat::testing
