// Input: routing by hit test and capture, mouse activation, double clicks, mouse flags,
// keys and their translation to characters, key state, Alt+F4 and the session end.
#include "window_internal.h"
#include "window_testing.h"

#include "plat/keys.h"

namespace plat::testing {
namespace {

using Strings = std::vector<std::string>;

class InputTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        a = MakeTopLevel("A", {50, 50, 250, 250}, WS_OVERLAPPEDWINDOW | WS_VISIBLE, kDblClass);
        b = MakeTopLevel("B", {300, 50, 500, 250}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        SetActiveWindow(a);
        test::RunUntilIdle();
        g_log.clear();
    }
    HWND a = nullptr;
    HWND b = nullptr;
};

const Logged* Find(uint32_t message, HWND hwnd = nullptr)
{
    for (const Logged& l : g_log)
        if (l.message == message && (hwnd == nullptr || l.hwnd == hwnd)) return &l;
    return nullptr;
}

TEST_F(InputTest, DragWithCaptureFollowsThePointerOutsideAndEndsWithCaptureLoss)
{
    g_hooks[a] = [](HWND h, uint32_t m, WPARAM, LPARAM, LRESULT* r) {
        *r = 0;
        if (m == WM_LBUTTONDOWN) SetCapture(h);
        if (m == WM_LBUTTONUP) ReleaseCapture();
        return m == WM_LBUTTONDOWN || m == WM_LBUTTONUP;
    };
    const Point start = ClientPointOnScreen(a, {20, 30});
    const Point inB = ClientPointOnScreen(b, {40, 40});
    // Press, drag into B and release, all queued before anything is handled: what
    // follows the press still reaches the window that took the capture.
    test::MouseMoveTo(start);
    test::MouseDown(start);
    test::MouseMoveTo(inB);
    test::MouseUp(inB);
    test::RunUntilIdle();
    EXPECT_EQ(Trace({WM_NCHITTEST}),
              (Strings{"A:MOUSEMOVE", "A:LBUTTONDOWN", "A:MOUSEMOVE", "A:LBUTTONUP", "A:CAPTURECHANGED",
                       "B:MOUSEMOVE"}));  // B, under the pointer, hears of it once free
    const Logged* up = Find(WM_LBUTTONUP);
    ASSERT_NE(up, nullptr);
    const Point inBFromA{inB.x - ClientPointOnScreen(a, {0, 0}).x, inB.y - ClientPointOnScreen(a, {0, 0}).y};
    EXPECT_EQ(GET_X_LPARAM(up->lParam), inBFromA.x);  // A's client coordinates, beyond its edge
    EXPECT_EQ(GET_Y_LPARAM(up->lParam), inBFromA.y);
    EXPECT_EQ(Find(WM_LBUTTONUP, b), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);

    // Another window taking the capture tells the loser who took it.
    g_hooks.clear();
    g_log.clear();
    SetCapture(a);
    EXPECT_EQ(SetCapture(b), a);
    EXPECT_EQ(Trace(), (Strings{"A:CAPTURECHANGED"}));
    EXPECT_EQ(reinterpret_cast<HWND>(g_log[0].lParam), b);
    // Losing the program's activation takes the capture too.
    g_log.clear();
    test::SetAppActive(false);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_NE(Find(WM_CAPTURECHANGED, b), nullptr);
    test::SetAppActive(true);
    // Destroying the capture window clears the capture.
    SetCapture(b);
    DestroyWindow(b);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(InputTest, EveryMoveIsHitTestedAndNonClientPartsGetNonClientMessages)
{
    Rect wr;
    GetWindowRect(a, &wr);
    const Point onCaption{wr.left + 40, wr.top + 10};
    test::MouseMoveTo(onCaption);
    test::RunUntilIdle();
    EXPECT_EQ(Trace(), (Strings{"A:NCHITTEST", "A:NCMOUSEMOVE"}));
    EXPECT_EQ(g_log[1].wParam, static_cast<WPARAM>(HTCAPTION));
    EXPECT_EQ(GET_X_LPARAM(g_log[1].lParam), onCaption.x);  // screen coordinates
    // A window answering HTTRANSPARENT hears nothing more.
    g_hooks[a] = [](HWND, uint32_t m, WPARAM, LPARAM, LRESULT* r) {
        *r = HTTRANSPARENT;
        return m == WM_NCHITTEST;
    };
    g_log.clear();
    test::MouseMoveTo(ClientPointOnScreen(a, {5, 5}));
    test::RunUntilIdle();
    EXPECT_EQ(Trace(), (Strings{"A:NCHITTEST"}));
}

TEST_F(InputTest, PressOnAnInactiveWindowActivatesItFirst)
{
    const Point p = ClientPointOnScreen(b, {10, 10});
    test::MouseDown(p);
    test::MouseUp(p);
    test::RunUntilIdle();
    EXPECT_EQ(Trace({WM_NCHITTEST, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_NCACTIVATE, WM_PAINT,
                     WM_ERASEBKGND}),
              (Strings{"B:MOUSEACTIVATE", "A:ACTIVATE", "B:ACTIVATE", "A:KILLFOCUS", "B:SETFOCUS",
                       "B:LBUTTONDOWN", "B:LBUTTONUP"}));
    EXPECT_EQ(LOWORD(Find(WM_ACTIVATE, b)->wParam), WA_CLICKACTIVE);
    EXPECT_EQ(GetActiveWindow(), b);

    // A window may refuse and eat the press.
    g_hooks[a] = [](HWND, uint32_t m, WPARAM, LPARAM, LRESULT* r) {
        *r = MA_NOACTIVATEANDEAT;
        return m == WM_MOUSEACTIVATE;
    };
    g_log.clear();
    test::MouseDown(ClientPointOnScreen(a, {10, 10}));
    test::RunUntilIdle();
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(Find(WM_LBUTTONDOWN), nullptr);
    test::MouseUp(ClientPointOnScreen(a, {10, 10}));
    test::RunUntilIdle();
}

TEST_F(InputTest, DisabledWindowsTakeNoPointerInput)
{
    HWND child = MakeChild("C", a, {0, 0, 50, 50});
    EnableWindow(child, false);
    test::MouseDown(ClientPointOnScreen(a, {10, 10}));
    test::MouseUp(ClientPointOnScreen(a, {10, 10}));
    test::RunUntilIdle();
    EXPECT_EQ(Find(WM_LBUTTONDOWN, child), nullptr);
    EXPECT_NE(Find(WM_LBUTTONDOWN, a), nullptr);  // the parent takes it instead
    EnableWindow(a, false);
    g_log.clear();
    test::MouseDown(ClientPointOnScreen(a, {100, 100}));
    test::MouseUp(ClientPointOnScreen(a, {100, 100}));
    test::RunUntilIdle();
    EXPECT_EQ(Find(WM_LBUTTONDOWN), nullptr);
}

// Mouse routing, WindowFromPoint and file drops share one hit test: a disabled child
// leaves the point to its parent in all three, however deep it sits.
TEST_F(InputTest, ADisabledChildLeavesPointerAndDropsToItsParent)
{
    HWND child = MakeChild("C", a, {0, 0, 80, 80});
    HWND grandchild = MakeChild("G", child, {0, 0, 40, 40});
    SetWindowLongPtr(a, GWL_EXSTYLE, GetWindowLongPtr(a, GWL_EXSTYLE) | WS_EX_ACCEPTFILES);
    for (HWND w : {child, grandchild})
        SetWindowLongPtr(w, GWL_EXSTYLE, GetWindowLongPtr(w, GWL_EXSTYLE) | WS_EX_ACCEPTFILES);
    const Point p = ClientPointOnScreen(a, {10, 10});
    struct Case {
        const char* what;
        HWND disabled;  // null: everything enabled
        HWND expected;
    };
    const Case cases[] = {
        {"all enabled", nullptr, grandchild},
        {"child disabled", child, a},
        {"grandchild disabled", grandchild, child},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnableWindow(child, c.disabled != child);
        EnableWindow(grandchild, c.disabled != grandchild);
        g_log.clear();
        EXPECT_EQ(WindowFromPoint(p), c.expected);
        test::MouseDown(p);
        test::MouseUp(p);
        InputEvent drop;
        drop.kind = InputKind::DropFiles;
        drop.pos = p;
        drop.files = {"/tmp/plan.rur"};
        test::PostInput(drop);
        test::RunUntilIdle();
        const Logged* press = Find(WM_LBUTTONDOWN);
        ASSERT_NE(press, nullptr);
        EXPECT_EQ(press->hwnd, c.expected);
        const Logged* dropped = Find(WM_DROPFILES);
        ASSERT_NE(dropped, nullptr);
        EXPECT_EQ(dropped->hwnd, c.expected);
        DragFinish(reinterpret_cast<HDROP>(dropped->wParam));
    }
}

TEST_F(InputTest, DoubleClicksByTimeAndDistanceForClassesThatAskForThem)
{
    struct Case {
        const char* name;
        bool inA;  // A's class has CS_DBLCLKS, B's not
        uint32_t gapMs;
        int32_t dx;
        bool expectDouble;
    };
    const Case cases[] = {
        {"quick, same place", true, 100, 0, true},
        {"within the box", true, 100, 2, true},
        {"outside the box", true, 100, 3, false},
        {"too slow", true, 501, 0, false},
        {"at the limit", true, 500, 0, true},
        {"class without double clicks", false, 100, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND w = c.inA ? a : b;
        const Point p = ClientPointOnScreen(w, {40, 40});
        test::AdvanceClock(2000);
        test::MouseDown(p);
        test::MouseUp(p);
        test::RunUntilIdle();
        test::AdvanceClock(c.gapMs);
        g_log.clear();
        test::MouseDown({p.x + c.dx, p.y});
        test::MouseUp({p.x + c.dx, p.y});
        test::RunUntilIdle();
        EXPECT_EQ(Find(WM_LBUTTONDBLCLK, w) != nullptr, c.expectDouble);
        EXPECT_EQ(Find(WM_LBUTTONDOWN, w) != nullptr, !c.expectDouble);
    }
    // A third quick click is a plain press again.
    const Point p = ClientPointOnScreen(a, {40, 40});
    test::AdvanceClock(2000);
    for (int i = 0; i < 3; ++i) {
        test::MouseDown(p);
        test::MouseUp(p);
    }
    g_log.clear();
    test::RunUntilIdle();
    Strings buttons;
    for (const std::string& t : Trace())
        if (t.find("BUTTON") != std::string::npos) buttons.push_back(t);
    EXPECT_EQ(buttons, (Strings{"A:LBUTTONDOWN", "A:LBUTTONUP", "A:LBUTTONDBLCLK", "A:LBUTTONUP",
                                "A:LBUTTONDOWN", "A:LBUTTONUP"}));
}

TEST_F(InputTest, MouseFlagsCarryButtonsAndModifiers)
{
    const Point p = ClientPointOnScreen(a, {10, 10});
    struct Case {
        std::vector<int32_t> keys;
        int32_t button;
        uint32_t message;
        WPARAM flags;
    };
    const Case cases[] = {
        {{}, 1, WM_LBUTTONDOWN, MK_LBUTTON},
        {{}, 2, WM_RBUTTONDOWN, MK_RBUTTON},
        {{}, 3, WM_MBUTTONDOWN, MK_MBUTTON},
        {{VK_SHIFT}, 1, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT},
        {{VK_CONTROL}, 1, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL},
        {{VK_SHIFT, VK_CONTROL}, 2, WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT | MK_CONTROL},
    };
    EXPECT_EQ(MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL | MK_MBUTTON, 0x1Fu);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        test::AdvanceClock(1000);
        for (int32_t k : c.keys) test::KeyDown(k);
        test::MouseDown(p, c.button);
        test::MouseUp(p, c.button);
        for (int32_t k : c.keys) test::KeyUp(k);
        g_log.clear();
        test::RunUntilIdle();
        const Logged* down = Find(c.message);
        ASSERT_NE(down, nullptr);
        EXPECT_EQ(down->wParam, c.flags);
        const Logged* up = Find(c.message + 1);
        ASSERT_NE(up, nullptr);
        EXPECT_EQ(up->wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON), 0u);
    }
}

TEST_F(InputTest, KeysGoToTheFocusAndTranslateToCharactersOfAUsLayout)
{
    struct Case {
        std::vector<int32_t> keys;  // held in order, the last one is the key typed
        uint32_t message;
        int32_t ch;  // 0: no character
    };
    const Case cases[] = {
        {{'G'}, WM_CHAR, 'g'},
        {{VK_SHIFT, 'G'}, WM_CHAR, 'G'},
        {{'7'}, WM_CHAR, '7'},
        {{VK_SHIFT, '7'}, WM_CHAR, '&'},
        {{VK_OEM_1}, WM_CHAR, ';'},
        {{VK_SHIFT, VK_OEM_2}, WM_CHAR, '?'},
        {{VK_OEM_4}, WM_CHAR, '['},
        {{VK_OEM_PLUS}, WM_CHAR, '='},
        {{VK_SPACE}, WM_CHAR, ' '},
        {{VK_RETURN}, WM_CHAR, '\r'},
        {{VK_BACK}, WM_CHAR, '\b'},
        {{VK_ESCAPE}, WM_CHAR, 27},
        {{VK_CONTROL, 'C'}, WM_CHAR, 3},
        {{VK_MENU, 'F'}, WM_SYSCHAR, 'f'},
        {{VK_CONTROL, VK_MENU, 'F'}, WM_CHAR, 0},
        {{VK_F1}, WM_CHAR, 0},
        {{VK_DELETE}, WM_CHAR, 0},
        {{VK_LEFT}, WM_CHAR, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.back());
        for (int32_t k : c.keys) test::KeyDown(k);
        for (auto it = c.keys.rbegin(); it != c.keys.rend(); ++it) test::KeyUp(*it);
        g_log.clear();
        test::RunUntilIdle();
        const bool alt = std::find(c.keys.begin(), c.keys.end(), VK_MENU) != c.keys.end();
        const bool ctrl = std::find(c.keys.begin(), c.keys.end(), VK_CONTROL) != c.keys.end();
        const uint32_t downMsg = (alt && !ctrl) ? WM_SYSKEYDOWN : WM_KEYDOWN;
        const Logged* down = nullptr;
        for (const Logged& l : g_log)
            if (l.message == downMsg && static_cast<int32_t>(l.wParam) == c.keys.back()) down = &l;
        ASSERT_NE(down, nullptr);
        EXPECT_EQ(down->hwnd, a);
        const Logged* ch = Find(c.message);
        if (c.ch == 0) {
            EXPECT_EQ(Find(WM_CHAR), nullptr);
            EXPECT_EQ(Find(WM_SYSCHAR), nullptr);
        } else {
            ASSERT_NE(ch, nullptr);
            EXPECT_EQ(static_cast<int32_t>(ch->wParam), c.ch);
        }
    }
}

// The layout's text, when the backend gives it, is the press's characters: in the code
// page, to the focus, behind the press, and not doubled by the US guess. Alt or Ctrl alone
// keep the characters the key makes itself (menu letters, control characters).
TEST_F(InputTest, TypedTextIsThePressesCharactersInTheCodePage)
{
    struct Case {
        std::vector<int32_t> keys;  // held in order, the last one is the key typed
        std::string text;           // UTF-8 as the layout typed it
        std::vector<int32_t> chars; // WM_CHAR in order
        int32_t sysChar;            // WM_SYSCHAR, 0: none
    };
    const Case cases[] = {
        {{VK_OEM_1}, "\xC3\xB6", {0xF6}, 0},
        {{VK_SHIFT, '2'}, "\"", {'"'}, 0},
        {{'E'}, "\xE2\x82\xAC", {0x80}, 0},
        {{'D'}, "\xD0\xB6", {'?'}, 0},
        {{'A'}, "\xC3\xA5\xC3\xA6", {0xE5, 0xE6}, 0},
        {{VK_CONTROL, VK_MENU, 'E'}, "\xE2\x82\xAC", {0x80}, 0},
        {{VK_MENU, 'F'}, "f", {}, 'f'},
        {{VK_CONTROL, 'C'}, "c", {3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (int32_t k : c.keys) test::KeyDown(k);
        InputEvent text;
        text.kind = InputKind::Text;
        text.text = c.text;
        test::PostInput(text);
        for (auto it = c.keys.rbegin(); it != c.keys.rend(); ++it) test::KeyUp(*it);
        g_log.clear();
        test::RunUntilIdle();
        std::vector<int32_t> chars;
        int32_t sysChar = 0;
        bool pressSeen = false, charBeforePress = false;
        for (const Logged& l : g_log) {
            if ((l.message == WM_KEYDOWN || l.message == WM_SYSKEYDOWN) && static_cast<int32_t>(l.wParam) == c.keys.back())
                pressSeen = true;
            if (l.message == WM_CHAR) {
                EXPECT_EQ(l.hwnd, a);
                charBeforePress |= !pressSeen;
                chars.push_back(static_cast<int32_t>(l.wParam));
            }
            if (l.message == WM_SYSCHAR) sysChar = static_cast<int32_t>(l.wParam);
        }
        EXPECT_EQ(chars, c.chars);
        EXPECT_FALSE(charBeforePress);
        EXPECT_EQ(sysChar, c.sysChar);
    }
}

// The layout's characters belong to their press: a loop that takes the press without
// translating it (a menu choosing by its key) leaves no character behind for the window
// that comes next. Text that came with no press of its own still reaches the focus.
TEST_F(InputTest, TypedTextGoesWithItsPressOrAloneToTheFocus)
{
    const auto text = [](const char* utf8) {
        InputEvent e;
        e.kind = InputKind::Text;
        e.text = utf8;
        test::PostInput(e);
    };
    test::KeyDown('O');
    text("o");
    test::KeyUp('O');
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    g_log.clear();
    test::RunUntilIdle();
    EXPECT_EQ(Find(WM_CHAR), nullptr);

    // A character whose key the backend could not name: no press, only the text.
    text("\xC3\xA9");
    g_log.clear();
    test::RunUntilIdle();
    const Logged* ch = Find(WM_CHAR, a);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->wParam, 0xE9u);
}

TEST_F(InputTest, KeyStateFollowsTheMessagesTakenAndTogglesOnPresses)
{
    static int16_t shiftSeen = 0;
    g_hooks[a] = [](HWND, uint32_t m, WPARAM w, LPARAM, LRESULT*) {
        if (m == WM_KEYDOWN && w == 'X') shiftSeen = GetKeyState(VK_SHIFT);
        return false;
    };
    test::KeyDown(VK_SHIFT);
    test::KeyDown('X');
    MSG m;
    PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);  // translated, not yet taken
    EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    test::RunUntilIdle();
    EXPECT_LT(shiftSeen, 0);
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 1, 1);
    test::KeyUp('X');
    test::KeyUp(VK_SHIFT);
    test::RunUntilIdle();
    EXPECT_EQ(GetKeyState(VK_SHIFT), 1);  // up, toggled once
    // Without a focus window keys arrive at the active window as system keys.
    SetFocus(nullptr);
    g_log.clear();
    test::KeyDown('Q');
    test::RunUntilIdle();
    EXPECT_EQ(Trace(), (Strings{"A:SYSKEYDOWN", "A:SYSCHAR"}));
    test::KeyUp('Q');
    test::RunUntilIdle();
}

// A window that goes away on a key-down (a dialog ending on Alt plus a mnemonic) leaves
// the key-ups queued for it: they reach the window with the focus next, so the keys do not
// stay down for the program. With no window left at all, only the key state follows.
TEST_F(InputTest, KeysQueuedForADestroyedWindowGoToTheFocusTakenNext)
{
    struct Case {
        const char* name;
        bool focusOnParent;
        Strings parentSees;
    };
    const Case cases[] = {
        {"the parent takes the focus", true, {"?:SYSKEYDOWN:18", "?:SYSKEYDOWN:89", "A:SYSKEYUP:89", "A:SYSKEYUP:18"}},
        {"nothing has the focus: the active window", false,
         {"?:SYSKEYDOWN:18", "?:SYSKEYDOWN:89", "A:SYSKEYUP:89", "A:SYSKEYUP:18"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND child = MakeChild("C", a, {0, 0, 50, 50});
        SetFocus(child);
        const bool focusOnParent = c.focusOnParent;
        HWND parent = a;
        g_hooks[child] = [focusOnParent, parent](HWND self, uint32_t m, WPARAM w, LPARAM, LRESULT* r) {
            if (m != WM_SYSKEYDOWN || w != 'Y') return false;
            SetFocus(focusOnParent ? parent : nullptr);
            DestroyWindow(self);
            *r = 0;
            return true;
        };
        test::KeyDown(VK_MENU);
        test::KeyDown('Y');
        test::KeyUp('Y');
        test::KeyUp(VK_MENU);
        g_log.clear();
        test::RunUntilIdle();
        g_hooks.erase(child);
        EXPECT_FALSE(IsWindow(child));
        Strings keys;
        for (const Logged& l : g_log)
            if (l.message >= WM_KEYFIRST && l.message <= WM_KEYLAST && l.message != WM_SYSCHAR)
                keys.push_back((l.hwnd == a ? "A:" : "?:") + MessageName(l.message) + ":" +
                               std::to_string(l.wParam));
        EXPECT_EQ(keys, c.parentSees);
        EXPECT_GE(GetKeyState(VK_MENU), 0) << "Alt stays down";
        EXPECT_GE(GetKeyState('Y'), 0);
    }
}

TEST_F(InputTest, AltF4AsksTheActiveWindowToClose)
{
    HWND child = MakeChild("C", a, {0, 0, 50, 50});
    SetFocus(child);
    g_log.clear();
    test::KeyDown(VK_MENU);
    test::KeyDown(VK_F4);
    test::KeyUp(VK_F4);
    test::KeyUp(VK_MENU);
    test::RunUntilIdle();
    EXPECT_EQ(Find(WM_SYSKEYDOWN, child)->wParam, static_cast<WPARAM>(VK_MENU));
    const Logged* cmd = Find(WM_SYSCOMMAND);
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(cmd->hwnd, a);
    EXPECT_EQ(cmd->wParam, static_cast<WPARAM>(SC_CLOSE));
    for (const Logged& l : g_log) EXPECT_FALSE(l.message == WM_SYSKEYDOWN && l.wParam == VK_F4);
    EXPECT_FALSE(IsWindow(a));  // the default answer to SC_CLOSE is WM_CLOSE, then destruction
}

TEST_F(InputTest, ClosingTheRealWindowEndsTheSessionUnlessAWindowRefuses)
{
    static bool refuse = true;
    g_hooks[a] = [](HWND, uint32_t m, WPARAM, LPARAM, LRESULT* r) {
        *r = refuse ? 0 : 1;
        return m == WM_QUERYENDSESSION;
    };
    InputEvent quit;
    quit.kind = InputKind::Quit;
    test::PostInput(quit);
    test::RunUntilIdle();
    EXPECT_EQ(Trace({WM_NCHITTEST}), (Strings{"A:QUERYENDSESSION", "A:ENDSESSION", "B:ENDSESSION"}));
    EXPECT_EQ(Find(WM_ENDSESSION)->wParam, 0u);
    MSG m;
    EXPECT_FALSE(PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    refuse = false;
    g_log.clear();
    test::PostInput(quit);
    EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(Trace(), (Strings{"A:QUERYENDSESSION", "B:QUERYENDSESSION", "A:ENDSESSION", "B:ENDSESSION"}));
}

// A key pressed in one top-level window and still held when another takes the keyboard
// (the first closed on it, say) gives the second neither repeats nor a release nor
// characters; the key state follows all the same, and the next press is the second's.
TEST_F(InputTest, RepeatsAndReleaseOfAKeyPressedInAnotherWindowGoNowhere)
{
    const auto repeat = [](int32_t vk) {
        InputEvent e;
        e.kind = InputKind::KeyDown;
        e.key = vk;
        e.repeat = true;
        test::PostInput(e);
    };
    SetFocus(a);
    test::KeyDown('N');
    test::RunUntilIdle();
    ASSERT_NE(Find(WM_KEYDOWN, a), nullptr);
    SetActiveWindow(b);
    SetFocus(b);
    test::RunUntilIdle();
    g_log.clear();
    repeat('N');
    repeat('N');
    test::KeyUp('N');
    test::RunUntilIdle();
    EXPECT_EQ(Trace({WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE}), Strings{});
    EXPECT_GE(GetKeyState('N'), 0);
    test::KeyDown('N');
    test::KeyUp('N');
    test::RunUntilIdle();
    EXPECT_EQ(Trace({WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE}), (Strings{"B:KEYDOWN", "B:CHAR", "B:KEYUP"}));
}

// Keys and the pointer that come while no window shows (at start-up, before the title
// screen) have nowhere to go: they wait, in order, for the first window that shows, and
// are not lost to the flush of a queue or a look for messages meanwhile. What concerns the
// host window itself goes on at once.
TEST_F(InputTest, KeysAndThePointerWaitWhileNoWindowShowsForTheFirstThatDoes)
{
    DestroyWindow(a);
    DestroyWindow(b);
    test::RunUntilIdle();
    g_log.clear();
    const Point p{150, 150};
    test::MouseMoveTo(p);
    test::MouseDown(p);
    test::MouseUp(p);
    test::KeyDown('A');
    test::KeyUp('A');
    InputEvent resize;
    resize.kind = InputKind::Resize;
    resize.size = {1000, 700};
    test::PostInput(resize);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1000) << "the host window's size waited";
    EXPECT_TRUE(HeldBackInputWaiting(InputKind::ButtonDown));
    EXPECT_TRUE(HeldBackInputWaiting(InputKind::KeyDown));
    // A hidden window takes nothing either.
    HWND c = MakeTopLevel("C", {100, 100, 300, 300}, WS_OVERLAPPEDWINDOW, kDblClass);
    test::RunUntilIdle();
    EXPECT_TRUE(HeldBackInputWaiting(InputKind::ButtonDown));
    ShowWindow(c, SW_SHOW);
    SetFocus(c);
    test::RunUntilIdle();
    Strings input;
    for (const std::string& t : Trace())
        if (t.find("BUTTON") != std::string::npos || t.find("KEY") != std::string::npos || t == "C:CHAR")
            input.push_back(t);
    EXPECT_EQ(input, (Strings{"C:LBUTTONDOWN", "C:LBUTTONUP", "C:KEYDOWN", "C:CHAR", "C:KEYUP"}));
    EXPECT_FALSE(HeldBackInputWaiting(InputKind::ButtonDown));
}

// Held input has a bound: a pointer moved on and on while no window shows gives up its
// oldest moves first, and the press, the keys and the last place of the pointer still
// reach the first window that shows.
TEST_F(InputTest, InputHeldWhileNoWindowShowsKeepsItsPressesAndTheLastMove)
{
    DestroyWindow(a);
    DestroyWindow(b);
    test::RunUntilIdle();
    g_log.clear();
    const Point p{150, 150};
    test::MouseDown(p);
    test::MouseUp(p);
    test::KeyDown('A');
    test::KeyUp('A');
    for (int32_t i = 0; i < 5000; ++i)
        test::MouseMoveTo({100 + i % 50, 120});
    const Point last{180, 160};
    test::MouseMoveTo(last);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_TRUE(HeldBackInputWaiting(InputKind::ButtonDown));
    EXPECT_TRUE(HeldBackInputWaiting(InputKind::KeyDown));
    EXPECT_LE(g_wm.rawInput.size(), 600u) << "the held input was not bounded";
    HWND c = MakeTopLevel("C", {100, 100, 300, 300}, WS_OVERLAPPEDWINDOW, kDblClass);
    ShowWindow(c, SW_SHOW);
    SetFocus(c);
    int32_t moves = 0;
    Strings input;
    Point seenLast{-1, -1};
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_MOUSEMOVE) {
            ++moves;
            seenLast = m.pt;
        }
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    test::RunUntilIdle();
    for (const std::string& t : Trace())
        if (t.find("BUTTON") != std::string::npos || t.find("KEY") != std::string::npos)
            input.push_back(t);
    EXPECT_EQ(input, (Strings{"C:LBUTTONDOWN", "C:LBUTTONUP", "C:KEYDOWN", "C:KEYUP"}));
    EXPECT_GT(moves, 0);
    EXPECT_EQ(seenLast, last) << "the pointer's last place was lost";
}

// The real window resized: the screen takes its size, a maximised window follows it and
// every window with a caption is moved (a sizable one shrunk) until its caption and its
// buttons are on the screen, and goes back when the screen grows again; a window without a
// caption stays where it is.
TEST_F(InputTest, AResizedHostWindowResizesTheScreenAndKeepsCaptionsReachable)
{
    const auto resize = [](int32_t w, int32_t h) {
        InputEvent e;
        e.kind = InputKind::Resize;
        e.size = {w, h};
        test::PostInput(e);
        test::RunUntilIdle();
    };
    const auto rectOf = [](HWND h) {
        Rect r{};
        GetWindowRect(h, &r);
        return r;
    };
    // The close button somewhere on the caption row, on the screen.
    const auto closeReachable = [&](HWND h) {
        const Rect r = rectOf(h);
        const int32_t y = r.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
        for (int32_t x = std::max(r.left, 0); x < std::min(r.right, GetSystemMetrics(SM_CXSCREEN)); ++x)
            if (y >= 0 && SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE) return true;
        return false;
    };
    DestroyWindow(a);
    DestroyWindow(b);
    resize(1280, 800);
    HWND frame = MakeTopLevel("F", {240, 20, 1040, 620}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND dialog = MakeTopLevel("D", {900, 300, 1200, 450}, WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
    HWND popup = MakeTopLevel("P", {1000, 700, 1100, 750}, WS_POPUP | WS_VISIBLE);
    HWND zoomed = MakeTopLevel("M", {700, 500, 1200, 780}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    ShowWindow(zoomed, SW_SHOWMAXIMIZED);
    SetActiveWindow(frame);
    test::RunUntilIdle();

    struct Step {
        Size screen;
        Rect frame, dialog;
    };
    const Step steps[] = {
        {{900, 600}, {100, 0, 900, 600}, {600, 300, 900, 450}},
        {{800, 600}, {0, 0, 800, 600}, {500, 300, 800, 450}},
        {{640, 480}, {0, 0, 640, 480}, {340, 300, 640, 450}},
        // Growing brings them back towards their places, as far as the screen has room,
        {{1024, 768}, {224, 20, 1024, 620}, {724, 300, 1024, 450}},
        // and at last to where they were.
        {{1280, 800}, {240, 20, 1040, 620}, {900, 300, 1200, 450}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.screen.width);
        g_log.clear();
        resize(s.screen.width, s.screen.height);
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), s.screen.width);
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), s.screen.height);
        Rect desktop{};
        GetWindowRect(GetDesktopWindow(), &desktop);
        EXPECT_EQ(desktop, (Rect{0, 0, s.screen.width, s.screen.height}));
        EXPECT_EQ(rectOf(frame), s.frame);
        EXPECT_EQ(rectOf(dialog), s.dialog);
        EXPECT_TRUE(closeReachable(frame));
        EXPECT_TRUE(closeReachable(dialog));
        EXPECT_EQ(rectOf(popup), (Rect{1000, 700, 1100, 750}));
        const int32_t f = GetSystemMetrics(SM_CXFRAME);
        EXPECT_EQ(rectOf(zoomed), (Rect{-f, -f, s.screen.width + f, s.screen.height + f}));
        EXPECT_TRUE(IsZoomed(zoomed));
        const Logged* size = Find(WM_SIZE, zoomed);
        ASSERT_NE(size, nullptr);
        EXPECT_EQ(size->wParam, static_cast<WPARAM>(SIZE_MAXIMIZED));
        EXPECT_EQ(GetActiveWindow(), frame) << "a resize activates nothing";
    }
    // Restored after the screen shrank (to 640 x 480 at the least), the maximised window
    // comes back where it fitted on the smallest screen.
    resize(900, 600);
    ShowWindow(zoomed, SW_RESTORE);
    EXPECT_EQ(rectOf(zoomed), (Rect{140, 200, 640, 480}));
    // A window moved by the user while it was fitted in stays where the user put it.
    MoveWindow(frame, 50, 40, 600, 400, true);
    resize(1280, 800);
    EXPECT_EQ(rectOf(frame), (Rect{50, 40, 650, 440}));
}

}  // namespace
}  // namespace plat::testing
