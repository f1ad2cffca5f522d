// What the controls share: their classes exist from start-up (again after a restart),
// fonts given with WM_SETFONT, one flat look (the same outline on every framed control),
// and static texts and icons.
#include "window_testing.h"

#include "plat/controls.h"
#include "plat/font.h"
#include "plat/gdi.h"
#include "plat/icons.h"

namespace plat::testing {
namespace {

// Each test builds child controls on one visible top-level window, drives them with messages as a
// program would, and checks either the answers or the pixels read back from the screen. Pending
// messages are run or the control is updated before pixels are read, because painting happens
// later than the call that asks for it.
class ControlTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        dialog = MakeTopLevel("D", {40, 40, 440, 340}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        test::RunUntilIdle();
    }

    HWND Make(const char* cls, const char* text, uint32_t style, Rect r)
    {
        // The rectangle gives edges in the parent's client area, while CreateWindowEx wants a
        // size: {10, 10, 150, 34} makes a control 140 wide and 24 high.
        HWND h = CreateWindowEx(WS_EX_NOPARENTNOTIFY, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                                r.Width(), r.Height(), dialog, nullptr, nullptr, nullptr);
        // This cannot be an ASSERT, which returns without a value and so does not compile in a
        // function that returns a handle.
        EXPECT_NE(h, nullptr) << cls;
        return h;
    }

    // Pixels of a window (frame included) that differ from colour.
    static int CountOther(HWND h, COLORREF colour, Rect r)
    {
        HDC dc = GetDC(h);
        // Right and bottom are excluded, so {0, 0, 100, 50} looks at 5000 pixels.
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += GetPixel(dc, x, y) != colour;
        ReleaseDC(h, dc);
        return n;
    }

    HWND dialog = nullptr;
};

TEST_F(ControlTest, ClassesAreThereAfterEveryStartUp)
{
    // The first round checks the start-up made by the fixture, the second the one made at the end
    // of the first round. The last round starts up once more, so the platform is running again
    // when the test ends.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (const char* cls : {kEditClass, kButtonClass, kComboBoxClass, kStaticClass, "edit", "Button"}) {
            WNDCLASS wc;
            EXPECT_TRUE(GetClassInfo(nullptr, cls, &wc)) << cls;
        }
        Shutdown();
        StartupOptions o;
        o.backend = BackendChoice::Headless;
        o.screenSize = {640, 480};
        ASSERT_TRUE(Startup(o));
    }
}

TEST_F(ControlTest, FontsGivenAreKeptAndUsed)
{
    HFONT big = CreateFont(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
    for (const char* cls : {kEditClass, kButtonClass, kComboBoxClass, kStaticClass}) {
        SCOPED_TRACE(cls);
        HWND h = Make(cls, "Wide", 0, {10, 10, 200, 50});
        EXPECT_EQ(SendMessage(h, WM_GETFONT, 0, 0), 0);  // the system font until told
        SendMessage(h, WM_SETFONT, reinterpret_cast<WPARAM>(big), 1);
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessage(h, WM_GETFONT, 0, 0)), big);
        DestroyWindow(h);
    }
    // The edit field measures with its font: the caret after "Wide" sits where that font
    // puts it.
    HWND edit = Make(kEditClass, "Wide", WS_BORDER, {10, 10, 200, 40});
    SendMessage(edit, WM_SETFONT, reinterpret_cast<WPARAM>(big), 1);
    SetFocus(edit);
    // An empty selection at 4 puts the caret behind the last of the four letters.
    SendMessage(edit, EM_SETSEL, 4, 4);
    HDC dc = GetDC(edit);
    // The text must be measured with the same font as the control, since a device context does not
    // take over the font set with WM_SETFONT.
    SelectObject(dc, big);
    Size sz{};
    GetTextExtentPoint32(dc, "Wide", 4, &sz);
    ReleaseDC(edit, dc);
    Point caret{};
    ASSERT_TRUE(GetCaretPos(&caret));
    // The text starts 2 pixels inside the client area, hence the added 2.
    EXPECT_EQ(caret.x, 2 + sz.width);
    DestroyWindow(edit);
    // Deleted last, after the controls that were given the font are gone.
    DeleteObject(big);
}

TEST_F(ControlTest, FramedControlsShareOneOutline)
{
    HWND edit = Make(kEditClass, "", WS_BORDER, {10, 10, 150, 34});
    HWND button = Make(kButtonClass, "OK", BS_PUSHBUTTON, {10, 50, 90, 78});
    HWND combo = Make(kComboBoxClass, "", CBS_DROPDOWNLIST, {10, 90, 150, 112});
    test::RunUntilIdle();
    auto corner = [](HWND h) {
        HDC dc = GetWindowDC(h);
        // The window's device context starts at the outer corner, so (0, 0) lies on the outline;
        // GetDC would start inside the border.
        const COLORREF c = GetPixel(dc, 0, 0);
        ReleaseDC(h, dc);
        return c;
    };
    EXPECT_EQ(corner(button), corner(edit));
    EXPECT_EQ(corner(combo), corner(edit));
}

TEST_F(ControlTest, StaticTextWrapsAndAnEmptyOneDrawsOnlyTheFace)
{
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    HWND empty = Make(kStaticClass, "", SS_LEFT, {10, 10, 110, 60});
    HWND text = Make(kStaticClass, "one two three four", SS_LEFT, {10, 70, 110, 130});
    test::RunUntilIdle();
    EXPECT_EQ(CountOther(empty, face, {0, 0, 100, 50}), 0);
    // Too wide for one line: the words wrap, so the second line has ink.
    HDC dc = GetDC(text);
    // The control was given no font, so the system font supplies its line height.
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    ReleaseDC(text, dc);
    EXPECT_GT(CountOther(text, face, {0, 0, 100, tm.tmHeight}), 0);
    EXPECT_GT(CountOther(text, face, {0, tm.tmHeight, 100, 2 * tm.tmHeight}), 0);
    // A disabled text is drawn grey, not in the text colour.
    EnableWindow(text, false);
    // Repaints at once; otherwise the black pixels of the enabled text could still be counted.
    UpdateWindow(text);
    HDC d2 = GetDC(text);
    int black = 0;
    for (int y = 0; y < 2 * tm.tmHeight; ++y)
        for (int x = 0; x < 100; ++x) black += GetPixel(d2, x, y) == RGB(0, 0, 0);
    ReleaseDC(text, d2);
    EXPECT_EQ(black, 0);
}

TEST_F(ControlTest, StaticIconShowsTheIconItIsGiven)
{
    HWND icon = Make(kStaticClass, "", SS_ICON, {10, 10, 42, 42});
    test::RunUntilIdle();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(CountOther(icon, face, {0, 0, 32, 32}), 0);
    HICON stop = LoadIcon(nullptr, IDI_HAND);
    ASSERT_NE(stop, nullptr);
    // The answer is the icon shown before, 0 because there was none.
    EXPECT_EQ(SendMessage(icon, STM_SETICON, reinterpret_cast<WPARAM>(stop), 0), 0);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessage(icon, STM_GETICON, 0, 0)), stop);
    UpdateWindow(icon);
    // More than 100 of the 1024 pixels must differ, so a few stray dots do not pass as an icon.
    EXPECT_GT(CountOther(icon, face, {0, 0, 32, 32}), 100);
}

}  // namespace
}  // namespace plat::testing
