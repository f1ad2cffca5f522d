// Menus: the records and their queries, the bar in the non-client area, and the menu loop
// driven by real input through the headless backend (mouse, mnemonics, keyboard
// navigation, Escape), TrackPopupMenu, and what the pop-ups look like.
#include "plat/menu.h"

#include "plat/metrics.h"
#include "plat/screen.h"
#include "window_testing.h"

#include <deque>

namespace plat::testing {
namespace {

uint32_t ScreenPixel(Point p)
{
    const Framebuffer& fb = ScreenBuffer();
    return fb.pixels[static_cast<size_t>(p.y) * static_cast<size_t>(fb.pitchBytes / 4) + static_cast<size_t>(p.x)] &
           0xFFFFFF;
}

constexpr uint32_t kHighlight = 0x2F5F8F;  // the layer's menu highlight, as a screen pixel
constexpr uint32_t kFace = 0xF0F0F0;       // the face of bars and pop-ups

Point Centre(const Rect& r) { return {r.left + r.Width() / 2, r.top + r.Height() / 2}; }

// ---- Records ------------------------------------------------------------------------------

TEST(MenuRecords, ItemsAddChangeAndRemove)
{
    HMENU sub = CreatePopupMenu();
    ASSERT_TRUE(AppendMenu(sub, MF_STRING, 301, "Deep"));
    HMENU m = CreatePopupMenu();
    ASSERT_TRUE(AppendMenu(m, MF_STRING, 10, "&One"));
    ASSERT_TRUE(AppendMenu(m, MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(AppendMenu(m, MF_POPUP, reinterpret_cast<uintptr_t>(sub), "&Sub"));
    ASSERT_TRUE(InsertMenu(m, 0, MF_BYPOSITION, 9, "Zero"));
    ASSERT_TRUE(InsertMenu(m, 10, MF_BYCOMMAND, 11, "Before one"));  // before the item with id 10
    EXPECT_EQ(GetMenuItemCount(m), 5);
    const uint32_t ids[] = {9, 11, 10, 0, 0xFFFFFFFFu};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(GetMenuItemID(m, i), ids[i]) << i;
    EXPECT_EQ(GetSubMenu(m, 4), sub);
    EXPECT_EQ(GetMenuItemID(m, 5), 0xFFFFFFFFu);

    // By command the search goes into pop-ups.
    EXPECT_EQ(CheckMenuItem(m, 301, MF_BYCOMMAND | MF_CHECKED), 0u);
    EXPECT_EQ(CheckMenuItem(m, 301, MF_BYCOMMAND | MF_UNCHECKED), static_cast<uint32_t>(MF_CHECKED));
    EXPECT_EQ(EnableMenuItem(m, 2, MF_BYPOSITION | MF_GRAYED), 0u);
    EXPECT_EQ(GetMenuState(m, 10, MF_BYCOMMAND) & MF_GRAYED, static_cast<uint32_t>(MF_GRAYED));
    EXPECT_EQ(EnableMenuItem(m, 999, MF_BYCOMMAND), 0xFFFFFFFFu);

    char text[16];
    ASSERT_TRUE(ModifyMenu(m, 0, MF_BYPOSITION, 12, "Changed"));
    EXPECT_EQ(GetMenuString(m, 12, text, sizeof text, MF_BYCOMMAND), 7);
    EXPECT_STREQ(text, "Changed");
    EXPECT_EQ(GetMenuString(m, 0, text, 4, MF_BYPOSITION), 3);  // cut to the buffer
    EXPECT_STREQ(text, "Cha");

    // RemoveMenu leaves a pop-up alive, DeleteMenu destroys it.
    ASSERT_TRUE(RemoveMenu(m, 4, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(sub));
    ASSERT_TRUE(AppendMenu(m, MF_POPUP, reinterpret_cast<uintptr_t>(sub), "&Sub"));
    ASSERT_TRUE(DeleteMenu(m, 4, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(sub));
    EXPECT_FALSE(DeleteMenu(m, 4, MF_BYPOSITION));
    EXPECT_TRUE(DestroyMenu(m));
    EXPECT_FALSE(IsMenu(m));
    EXPECT_FALSE(DestroyMenu(m));
    EXPECT_EQ(GetMenuItemCount(m), -1);
    EXPECT_FALSE(AppendMenu(m, MF_STRING, 1, "x"));
}

TEST(MenuRecords, DestroyingAMenuDestroysItsPopups)
{
    HMENU inner = CreatePopupMenu();
    HMENU middle = CreatePopupMenu();
    AppendMenu(middle, MF_POPUP, reinterpret_cast<uintptr_t>(inner), "Inner");
    HMENU bar = CreateMenu();
    AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(middle), "Middle");
    // A stale handle given as a pop-up is refused rather than kept.
    HMENU dead = CreatePopupMenu();
    DestroyMenu(dead);
    AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(dead), "Dead");
    EXPECT_EQ(GetSubMenu(bar, 1), nullptr);
    DestroyMenu(bar);
    EXPECT_FALSE(IsMenu(middle));
    EXPECT_FALSE(IsMenu(inner));
}

// ---- The bar and the loop -----------------------------------------------------------------

// Steps run one at a time whenever the menu loop runs out of input; with none left the
// loop is ended (and the test notes it).
std::deque<std::function<void()>> g_steps;
bool g_ranOut = false;

void RunNextStep()
{
    if (g_steps.empty()) {
        g_ranOut = true;
        EndMenu();
        return;
    }
    auto step = std::move(g_steps.front());
    g_steps.pop_front();
    step();
}

void Tap(int32_t vk)
{
    test::KeyDown(vk);
    test::KeyUp(vk);
}

void AltTap(int32_t vk)
{
    test::KeyDown(VK_MENU);
    Tap(vk);
    test::KeyUp(VK_MENU);
}

void Click(Point p)
{
    test::MouseMoveTo(p);
    test::MouseDown(p);
    test::MouseUp(p);
}

HWND Popup(int32_t level)
{
    HWND popups[4] = {};
    const int32_t n = test::GetMenuPopupWindows(popups, 4);
    return level < n ? popups[level] : nullptr;
}

int32_t PopupCount() { return test::GetMenuPopupWindows(nullptr, 0); }

class MenuLoopTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        g_steps.clear();
        g_ranOut = false;
        test::SetMenuLoopIdleHook(RunNextStep);
        file = CreatePopupMenu();
        AppendMenu(file, MF_STRING, 101, "&New\tCtrl+N");
        AppendMenu(file, MF_STRING | MF_GRAYED, 102, "&Open");
        AppendMenu(file, MF_SEPARATOR, 0, nullptr);
        AppendMenu(file, MF_STRING | MF_CHECKED, 103, "E&xit");
        more = CreatePopupMenu();
        AppendMenu(more, MF_STRING, 301, "&Left");
        AppendMenu(more, MF_STRING, 302, "&Right");
        edit = CreatePopupMenu();
        AppendMenu(edit, MF_STRING, 201, "&Undo");
        AppendMenu(edit, MF_STRING, 202, "&Copy");
        AppendMenu(edit, MF_STRING, 203, "&Cut");
        AppendMenu(edit, MF_POPUP, reinterpret_cast<uintptr_t>(more), "&More");
        bar = CreateMenu();
        AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(file), "&File");
        AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(edit), "&Edit");
        frame = MakeTopLevel("frame", {40, 40, 440, 340});
        ASSERT_TRUE(SetMenu(frame, bar));
        ShowWindow(frame, SW_SHOW);
        test::RunUntilIdle();
        g_log.clear();
    }

    void TearDown() override
    {
        test::SetMenuLoopIdleHook(nullptr);
        g_steps.clear();
        DestroyMenu(bar);
        WindowTest::TearDown();
    }

    // The commands the frame received, in order.
    std::vector<uint32_t> Commands() const
    {
        std::vector<uint32_t> out;
        for (const Logged& l : g_log)
            if (l.hwnd == frame && l.message == WM_COMMAND) {
                EXPECT_EQ(HIWORD(l.wParam), 0);
                EXPECT_EQ(l.lParam, 0);
                out.push_back(LOWORD(l.wParam));
            }
        return out;
    }

    // Types the keys and runs the loops they start: the menus close again, having chosen
    // `command` (0: none).
    void ExpectKeysChoose(const std::function<void()>& keys, uint32_t command)
    {
        g_log.clear();
        g_ranOut = false;
        keys();
        test::RunUntilIdle();
        EXPECT_FALSE(g_ranOut);
        EXPECT_EQ(Commands(), command != 0 ? std::vector<uint32_t>{command} : std::vector<uint32_t>{});
        EXPECT_EQ(PopupCount(), 0);
    }

    std::vector<uint32_t> MenuMessages() const
    {
        std::vector<uint32_t> out;
        for (const Logged& l : g_log)
            if (l.hwnd == frame && (l.message == WM_INITMENU || l.message == WM_INITMENUPOPUP ||
                                    l.message == WM_COMMAND))
                out.push_back(l.message);
        return out;
    }

    // X typed now reaches the window with the focus, `child`, as a key; no menu loop runs.
    void ExpectALetterReaches(HWND child)
    {
        Tap('X');
        test::RunUntilIdle();
        EXPECT_FALSE(g_ranOut) << "a menu loop ran";
        EXPECT_TRUE(MenuMessages().empty());
        bool xReached = false;
        for (const Logged& l : g_log)
            xReached |= l.hwnd == child && l.message == WM_KEYDOWN && l.wParam == 'X';
        EXPECT_TRUE(xReached);
    }

    HMENU bar = nullptr, file = nullptr, edit = nullptr, more = nullptr;
    HWND frame = nullptr;
};

TEST_F(MenuLoopTest, TheBarTakesARowAboveTheClientArea)
{
    Rect window, client;
    GetWindowRect(frame, &window);
    GetClientRect(frame, &client);
    const Point origin = ClientPointOnScreen(frame, {0, 0});
    EXPECT_EQ(origin.y, window.top + metrics::kFrame + metrics::kCaption + metrics::kMenu);
    const Rect file = test::GetMenuBarItemRect(frame, 0);
    const Rect editTitle = test::GetMenuBarItemRect(frame, 1);
    EXPECT_EQ(file.bottom, origin.y);
    EXPECT_EQ(file.Height(), metrics::kMenu);
    EXPECT_EQ(editTitle.left, file.right);
    EXPECT_EQ(SendMessage(frame, WM_NCHITTEST, 0, MAKELPARAM(file.left + 2, file.top + 2)), HTMENU);
    // Without a menu the row goes to the client area.
    SetMenu(frame, nullptr);
    EXPECT_EQ(ClientPointOnScreen(frame, {0, 0}).y, origin.y - metrics::kMenu);
    EXPECT_TRUE(test::GetMenuBarItemRect(frame, 0).IsEmpty());
    SetMenu(frame, bar);
}

TEST_F(MenuLoopTest, ClickingATitleAndAnItemPostsTheCommand)
{
    const Rect fileTitle = test::GetMenuBarItemRect(frame, 0);
    Click(Centre(fileTitle));
    g_steps.push_back([&] {
        ASSERT_EQ(PopupCount(), 1);
        Rect popup;
        GetWindowRect(Popup(0), &popup);
        EXPECT_EQ(popup.left, fileTitle.left);  // dropped below its title
        EXPECT_EQ(popup.top, fileTitle.bottom);
        EXPECT_EQ(GetActiveWindow(), frame);  // the pop-up never takes the activation
        EXPECT_EQ(GetCapture(), frame);
        Click(Centre(test::GetMenuPopupItemRect(Popup(0), 3)));  // Exit
    });
    test::RunUntilIdle();
    EXPECT_FALSE(g_ranOut);
    EXPECT_EQ(MenuMessages(), (std::vector<uint32_t>{WM_INITMENU, WM_INITMENUPOPUP, WM_COMMAND}));
    for (const Logged& l : g_log) {
        if (l.message == WM_INITMENU) {
            EXPECT_EQ(l.wParam, reinterpret_cast<WPARAM>(bar));
        }
        if (l.message == WM_INITMENUPOPUP) {
            EXPECT_EQ(l.wParam, reinterpret_cast<WPARAM>(file));
            EXPECT_EQ(LOWORD(static_cast<uintptr_t>(l.lParam)), 0);  // its place on the bar
        }
    }
    EXPECT_EQ(Commands(), std::vector<uint32_t>{103});
    EXPECT_EQ(PopupCount(), 0);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION) & MF_HILITE, 0u);
}

TEST_F(MenuLoopTest, ClicksOnGreyedItemsSeparatorsAndOutsideChooseNothing)
{
    Click(Centre(test::GetMenuBarItemRect(frame, 0)));
    g_steps.push_back([&] {
        Click(Centre(test::GetMenuPopupItemRect(Popup(0), 1)));  // Open, greyed
        Click(Centre(test::GetMenuPopupItemRect(Popup(0), 2)));  // the separator
    });
    g_steps.push_back([&] {
        EXPECT_EQ(PopupCount(), 1);  // still open
        Click({600, 450});           // outside every menu
    });
    test::RunUntilIdle();
    EXPECT_FALSE(g_ranOut);
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(PopupCount(), 0);
}

TEST_F(MenuLoopTest, MovingAlongTheBarSwitchesTheOpenPopup)
{
    Click(Centre(test::GetMenuBarItemRect(frame, 0)));
    g_steps.push_back([&] { test::MouseMoveTo(Centre(test::GetMenuBarItemRect(frame, 1))); });
    g_steps.push_back([&] {
        ASSERT_EQ(PopupCount(), 1);
        EXPECT_EQ(GetMenuItemCount(edit), 4);
        Rect popup;
        GetWindowRect(Popup(0), &popup);
        EXPECT_EQ(popup.left, test::GetMenuBarItemRect(frame, 1).left);
        // Pointing at a cascading item opens its pop-up beside it.
        test::MouseMoveTo(Centre(test::GetMenuPopupItemRect(Popup(0), 3)));
    });
    g_steps.push_back([&] {
        ASSERT_EQ(PopupCount(), 2);
        Click(Centre(test::GetMenuPopupItemRect(Popup(1), 1)));
    });
    test::RunUntilIdle();
    EXPECT_FALSE(g_ranOut);
    EXPECT_EQ(Commands(), std::vector<uint32_t>{302});
    int32_t popupsInitialised = 0;
    for (const Logged& l : g_log)
        if (l.message == WM_INITMENUPOPUP) ++popupsInitialised;
    EXPECT_EQ(popupsInitialised, 3);  // File, Edit, More
}

// Keyboard scenarios: the keys, and the command they end with (0: none).
struct KeyCase {
    const char* name;
    std::function<void()> keys;
    uint32_t command;
};

TEST_F(MenuLoopTest, KeyboardNavigation)
{
    const KeyCase cases[] = {
        {"Alt+E opens Edit on Undo; Down, Enter", [] { AltTap('E'); Tap(VK_DOWN); Tap(VK_RETURN); }, 202},
        {"Alt+F, Down over the greyed item and the separator", [] { AltTap('F'); Tap(VK_DOWN); Tap(VK_DOWN); Tap(VK_RETURN); }, 103},
        {"Enter on a greyed item does nothing", [] { AltTap('F'); Tap(VK_DOWN); Tap(VK_RETURN); Tap(VK_ESCAPE); }, 0},
        {"Up wraps to the last item", [] { AltTap('F'); Tap(VK_UP); Tap(VK_RETURN); }, 103},
        {"a mnemonic in the pop-up chooses", [] { AltTap('F'); Tap('X'); }, 103},
        {"a greyed mnemonic is refused", [] { AltTap('F'); Tap('O'); Tap(VK_ESCAPE); }, 0},
        {"a shared mnemonic cycles", [] { AltTap('E'); Tap('C'); Tap('C'); Tap(VK_RETURN); }, 203},
        {"Alt alone, Right, Enter, Up, Right into More, Down, Enter",
         [] { Tap(VK_MENU); Tap(VK_RIGHT); Tap(VK_RETURN); Tap(VK_UP); Tap(VK_RIGHT); Tap(VK_DOWN); Tap(VK_RETURN); }, 302},
        {"F10, then a title's mnemonic", [] { Tap(VK_F10); Tap('E'); Tap(VK_RETURN); }, 201},
        {"Left from a cascade goes back, Right wraps the bar",
         [] { AltTap('E'); Tap(VK_UP); Tap(VK_RIGHT); Tap(VK_LEFT); Tap(VK_RIGHT); Tap(VK_LEFT); Tap(VK_LEFT); Tap(VK_RETURN); }, 101},
        {"Escape leaves the menus", [] { AltTap('F'); Tap(VK_ESCAPE); Tap(VK_RETURN); }, 0},
        {"Alt ends the loop", [] { AltTap('F'); Tap(VK_MENU); Tap(VK_RETURN); }, 0},
        {"Alt with a letter no title has", [] { AltTap('Q'); Tap(VK_RETURN); }, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectKeysChoose(c.keys, c.command);
        EXPECT_EQ(GetCapture(), nullptr);
        for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(GetMenuState(bar, static_cast<uint32_t>(i), MF_BYPOSITION) & MF_HILITE, 0u);
    }
}

// A window that takes Alt plus a letter itself (as a dialog takes a mnemonic) never passes
// the key on; releasing Alt afterwards must not open the bar, and the next key must reach
// the window rather than a menu loop.
TEST_F(MenuLoopTest, AltReleasedAfterAKeyTheWindowTookDoesNotEnterTheBar)
{
    HWND child = MakeChild("child", frame, {0, 0, 100, 100});
    int32_t taken = 0;
    g_hooks[child] = [&](HWND, uint32_t message, WPARAM w, LPARAM, LRESULT* result) {
        if (message != WM_SYSKEYDOWN || w != 'Y') return false;
        ++taken;
        *result = 0;
        return true;
    };
    SetFocus(child);
    struct Case {
        const char* name;
        std::function<void()> input;
    };
    const Case cases[] = {
        {"Alt+Y taken by the window", [] { AltTap('Y'); }},
        {"Alt held over a click", [&] {
             test::KeyDown(VK_MENU);
             Click(ClientPointOnScreen(child, {5, 5}));
             test::KeyUp(VK_MENU);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_log.clear();
        c.input();
        ExpectALetterReaches(child);
    }
    EXPECT_EQ(taken, 1);
    // An Alt let go because the keyboard went to another program (held for a switch away)
    // is no choice of the menus either.
    g_log.clear();
    test::KeyDown(VK_MENU);
    InputEvent letGo;
    letGo.kind = InputKind::KeyUp;
    letGo.key = VK_MENU;
    letGo.letGo = true;
    test::PostInput(letGo);
    test::RunUntilIdle();
    EXPECT_FALSE(g_ranOut);
    EXPECT_TRUE(MenuMessages().empty());
    // Alt alone still enters the bar.
    g_log.clear();
    Tap(VK_MENU);
    g_steps.push_back([] { Tap(VK_ESCAPE); });
    test::RunUntilIdle();
    EXPECT_EQ(MenuMessages(), std::vector<uint32_t>{WM_INITMENU});
    g_hooks.erase(child);
}

// Alt+Tab under a window manager: the program sees Alt go down and up (the Tab went to the
// window manager), then the keyboard goes to another program. Neither then nor on the way
// back is the menu bar left in keyboard mode, where the next letter would open a menu; and
// a menu open when the keyboard goes elsewhere closes.
TEST_F(MenuLoopTest, LosingTheKeyboardEndsMenuMode)
{
    HWND child = MakeChild("child", frame, {0, 0, 100, 100});
    SetFocus(child);
    InputEvent focusLost;
    focusLost.kind = InputKind::FocusLost;
    struct Case {
        const char* name;
        std::function<void()> input;
    };
    const Case cases[] = {
        {"Alt tapped, then the focus lost, all queued", [&] {
             Tap(VK_MENU);
             test::PostInput(focusLost);
         }},
        {"the focus lost while the bar is in keyboard mode", [&] {
             Tap(VK_MENU);
             g_steps.push_back([&] { test::PostInput(focusLost); });
         }},
        {"the focus lost while the File menu is open", [&] {
             AltTap('F');
             g_steps.push_back([&] { test::PostInput(focusLost); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_ranOut = false;
        c.input();
        test::RunUntilIdle();
        EXPECT_FALSE(g_ranOut) << "the menu loop waited for more keys";
        EXPECT_EQ(PopupCount(), 0);
        // Back again: a letter is a letter for the window with the focus.
        g_log.clear();
        ExpectALetterReaches(child);
        EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION) & MF_HILITE, 0u);
    }
}

// One Escape closes the menu of a title however it was opened, and the loop ends with it:
// the next shortcut (Ctrl+Z) reaches the window in front at once rather than a bar that
// holds the keys. From a cascade, Escape goes back to the menu it came from.
TEST_F(MenuLoopTest, EscapeClosesTheMenuAndTheNextShortcutReachesTheWindow)
{
    SetFocus(frame);
    struct Case {
        const char* name;
        std::function<void()> open;
        int32_t escapes;  // before the loop ends
    };
    const Case cases[] = {
        {"Alt+F", [] { AltTap('F'); }, 1},
        {"a click on File", [this] { Click(Centre(test::GetMenuBarItemRect(frame, 0))); }, 1},
        {"Edit's cascade More", [] { AltTap('E'); Tap(VK_UP); Tap(VK_RIGHT); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_log.clear();
        g_ranOut = false;
        c.open();
        for (int32_t i = c.escapes; i > 0; --i)
            g_steps.push_back([this, i] {
                EXPECT_EQ(PopupCount(), i);
                Tap(VK_ESCAPE);
            });
        test::RunUntilIdle();
        EXPECT_FALSE(g_ranOut) << "the loop outlived the Escape";
        EXPECT_EQ(PopupCount(), 0);
        EXPECT_EQ(GetCapture(), nullptr);
        for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(GetMenuState(bar, static_cast<uint32_t>(i), MF_BYPOSITION) & MF_HILITE, 0u);
        g_log.clear();
        test::KeyDown(VK_CONTROL);
        Tap('Z');
        test::KeyUp(VK_CONTROL);
        test::RunUntilIdle();
        EXPECT_FALSE(g_ranOut) << "Ctrl+Z went to a menu loop";
        bool reached = false;
        for (const Logged& l : g_log)
            reached |= l.hwnd == frame && l.message == WM_KEYDOWN && l.wParam == 'Z';
        EXPECT_TRUE(reached);
        EXPECT_TRUE(Commands().empty());
    }
}

// A pop-up the frame owns (a gallery panel, a palette) has no bar of its own: while it is
// active, Alt and F10 open the frame's menus and the command reaches the frame. Under a
// modal dialog the disabled frame's bar stays shut.
TEST_F(MenuLoopTest, AnOwnedPopupWithoutABarOpensItsOwnersMenus)
{
    g_pendingName = "panel";
    HWND panel = CreateWindowEx(0, kClass, "panel", WS_POPUP | WS_VISIBLE, 40, 80, 120, 200, frame, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(panel, nullptr);
    g_pendingName.clear();
    g_names[panel] = "panel";
    const struct {
        const char* name;
        std::function<void()> keys;
        bool frameEnabled;
        uint32_t command;
    } cases[] = {
        {"Alt+E, Enter", [] { AltTap('E'); Tap(VK_RETURN); }, true, 201},
        {"Alt alone, a title's mnemonic, Down, Enter", [] { Tap(VK_MENU); Tap('E'); Tap(VK_DOWN); Tap(VK_RETURN); }, true, 202},
        {"F10, a title's mnemonic", [] { Tap(VK_F10); Tap('E'); Tap(VK_RETURN); }, true, 201},
        {"Alt+E with the frame disabled", [] { AltTap('E'); Tap(VK_RETURN); }, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnableWindow(frame, c.frameEnabled);
        SetActiveWindow(panel);
        SetFocus(panel);
        ASSERT_EQ(GetActiveWindow(), panel);
        ExpectKeysChoose(c.keys, c.command);
    }
    EnableWindow(frame, true);
    DestroyWindow(panel);
}

TEST_F(MenuLoopTest, WhatAnOpenMenuLooksLike)
{
    AltTap('F');
    g_steps.push_back([&] {
        const Rect title = test::GetMenuBarItemRect(frame, 0);
        EXPECT_EQ(ScreenPixel({title.left + 1, title.top + 1}), kHighlight);
        const Rect editTitle = test::GetMenuBarItemRect(frame, 1);
        EXPECT_EQ(ScreenPixel({editTitle.left + 1, editTitle.top + 1}), kFace);
        const Rect selected = test::GetMenuPopupItemRect(Popup(0), 0);
        EXPECT_EQ(ScreenPixel({selected.left + 1, selected.top + 1}), kHighlight);
        const Rect greyed = test::GetMenuPopupItemRect(Popup(0), 1);
        EXPECT_EQ(ScreenPixel({greyed.left + 1, greyed.top + 1}), kFace);
        // The checked item has ink in its check column, the unchecked one none.
        auto inkIn = [](const Rect& row) {
            int32_t ink = 0;
            for (int32_t y = row.top; y < row.bottom; ++y)
                for (int32_t x = row.left; x < row.left + menu_metrics::kCheckColumn; ++x)
                    if (ScreenPixel({x, y}) != kFace) ++ink;
            return ink;
        };
        EXPECT_GT(inkIn(test::GetMenuPopupItemRect(Popup(0), 3)), 10);
        EXPECT_EQ(inkIn(test::GetMenuPopupItemRect(Popup(0), 1)), 0);
        // The pop-up stands on the frame's client area, which comes back afterwards.
        Tap(VK_ESCAPE);
    });
    const Rect under = test::GetMenuPopupItemRect(nullptr, 0);
    EXPECT_TRUE(under.IsEmpty());
    test::RunUntilIdle();
    EXPECT_FALSE(g_ranOut);
    const Rect title = test::GetMenuBarItemRect(frame, 0);
    EXPECT_EQ(ScreenPixel({title.left + 1, title.top + 1}), kFace);
}

TEST_F(MenuLoopTest, TrackPopupMenuReturnsOrPostsTheChoice)
{
    HMENU context = CreatePopupMenu();
    AppendMenu(context, MF_STRING, 401, "C&ut");
    AppendMenu(context, MF_STRING, 402, "&Paste");
    g_steps.push_back([&] {
        ASSERT_EQ(PopupCount(), 1);
        Rect r;
        GetWindowRect(Popup(0), &r);
        EXPECT_EQ(r.left, 100);
        EXPECT_EQ(r.top, 120);
        Tap('P');
    });
    EXPECT_EQ(TrackPopupMenu(context, TPM_RETURNCMD, 100, 120, 0, frame, nullptr), 402);
    test::RunUntilIdle();
    EXPECT_TRUE(Commands().empty());  // returned, not posted
    EXPECT_EQ(MenuMessages(), (std::vector<uint32_t>{WM_INITMENU, WM_INITMENUPOPUP}));
    for (const Logged& l : g_log) {
        if (l.message == WM_INITMENU || l.message == WM_INITMENUPOPUP) {
            EXPECT_EQ(l.wParam, reinterpret_cast<WPARAM>(context));
        }
    }

    g_log.clear();
    g_steps.push_back([&] { Click(Centre(test::GetMenuPopupItemRect(Popup(0), 0))); });
    EXPECT_NE(TrackPopupMenu(context, TPM_LEFTBUTTON, 100, 120, 0, frame, nullptr), 0);
    test::RunUntilIdle();
    EXPECT_EQ(Commands(), std::vector<uint32_t>{401});

    // Near the corner the pop-up moves to stay on the screen; a click outside dismisses.
    g_steps.push_back([&] {
        Rect r;
        GetWindowRect(Popup(0), &r);
        EXPECT_LE(r.right, 640);
        EXPECT_LE(r.bottom, 480);
        Click({5, 5});
    });
    EXPECT_EQ(TrackPopupMenu(context, TPM_RETURNCMD | TPM_NONOTIFY, 635, 475, 0, frame, nullptr), 0);
    EXPECT_FALSE(g_ranOut);
    DestroyMenu(context);
}

TEST_F(MenuLoopTest, HilitingByCommandMarksTheTitleThatHoldsIt)
{
    EXPECT_TRUE(HiliteMenuItem(frame, bar, 302, MF_BYCOMMAND | MF_HILITE));  // in Edit > More
    EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION) & MF_HILITE, 0u);
    EXPECT_NE(GetMenuState(bar, 1, MF_BYPOSITION) & MF_HILITE, 0u);
    EXPECT_TRUE(HiliteMenuItem(frame, bar, 302, MF_BYCOMMAND | MF_UNHILITE));
    EXPECT_EQ(GetMenuState(bar, 1, MF_BYPOSITION) & MF_HILITE, 0u);
    EXPECT_FALSE(HiliteMenuItem(frame, bar, 999, MF_BYCOMMAND | MF_HILITE));
}

TEST_F(MenuLoopTest, ADestroyedBarLeavesTheWindow)
{
    HMENU spare = CreateMenu();
    AppendMenu(spare, MF_STRING, 1, "Spare");
    SetMenu(frame, spare);
    DestroyMenu(spare);
    EXPECT_EQ(GetMenu(frame), nullptr);
    // Keys that would enter the bar do nothing now.
    Tap(VK_F10);
    test::RunUntilIdle();
    EXPECT_FALSE(g_ranOut);
    SetMenu(frame, bar);
}

}  // namespace
}  // namespace plat::testing
