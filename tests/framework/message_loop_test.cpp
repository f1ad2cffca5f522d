// The message loop: accelerator lookup before the MDI keys, key codes, nested loops and
// their end code, application notifications, and the input polls.
#include "framework/message_loop.h"

#include "frame_testing.h"
#include "framework/menu_table.h"
#include "framework/v_menu.h"
#include "plat/help.h"
#include "plat/keys.h"
#include "plat/mdi.h"
#include "plat/msgbox.h"
#include "tests/scoped_env.h"

#include <functional>

namespace {

using namespace frame_testing;

TEST(AcceleratorKeys, VirtualKeysMapToTheMenusKeyCodes)
{
    const std::pair<int32_t, int32_t> table[] = {
        {8, 512}, {46, 512}, {13, 1280}, {186, ';'}, {187, '='}, {188, ','}, {189, '-'},
        {191, '/'}, {219, '['}, {221, ']'}, {'A', 'A'}, {112, 112}, {190, 190},
    };
    for (const auto& [vk, code] : table) {
        SCOPED_TRACE(vk);
        EXPECT_EQ(AcceleratorKeyCode(vk), code);
    }
}

// A menu on the frame's bar that counts the lookups reaching it (the table updates every
// menu before it matches the key) and records the items chosen. Choosing the item
// `quitItem` ends the main loop, so a test can stop RunMessageLoop with a key press.
std::vector<std::pair<int32_t, int32_t>> g_delivered;  // (menu number, item)

class LoopMenu : public V_Menu {
public:
    void DoCommand(int32_t item, int32_t) override
    {
        if (item == quitItem) {
            plat::PostQuitMessage(0);
            return;
        }
        g_delivered.emplace_back(MenuNumber(), item);
    }
    void Update() override { ++lookups; }
    int32_t lookups = 0;
    int32_t quitItem = 0;
};

class MessageLoop : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        MakeMenuTable();
        g_delivered.clear();
    }
    void TearDown() override
    {
        for (LoopMenu* m : menus)
            m->Destroy();
        menus.clear();
        FrameTest::TearDown();
        DestroyMenuTable();
    }

    // Menus numbered 1..count on the frame's bar, each with `items` items, no keys bound.
    void PutMenus(TestFrame* frame, int32_t count, int32_t items)
    {
        for (int32_t n = 1; n <= count; ++n) {
            auto* m = NewObject<LoopMenu>();
            ASSERT_EQ(m->InitMenu("Menu", nullptr), 0);
            for (int32_t i = 0; i < items; ++i)
                ASSERT_GE(m->Append("Item"), 0);
            m->SetOrder(n);
            ASSERT_GE(frame->MenuBarList()->Append(m), 0);
            menus.push_back(m);
        }
        frame->RebuildMenuBar();
        plat::test::RunUntilIdle();
        for (int32_t n = 1; n <= count; ++n)
            ASSERT_EQ(menus[static_cast<size_t>(n - 1)]->MenuNumber(), n);
    }
    int32_t Lookups() const
    {
        int32_t n = 0;
        for (const LoopMenu* m : menus)
            n += m->lookups;
        return n;
    }

    // Holds or releases a modifier as the user does, so that GetKeyState sees it.
    static void Hold(int32_t vk)
    {
        plat::test::KeyDown(vk);
        plat::test::RunUntilIdle();
    }
    static void Release(int32_t vk)
    {
        plat::test::KeyUp(vk);
        plat::test::RunUntilIdle();
    }
    static plat::MSG KeyMessage(int32_t vk)
    {
        plat::MSG m;
        m.hwnd = gFrontFrameWindow;
        m.message = plat::WM_KEYDOWN;
        m.wParam = static_cast<plat::WPARAM>(vk);
        return m;
    }
    // The menu command waiting for the frame window, taken off the queue; 0 when none.
    static int32_t TakePostedCommand()
    {
        plat::MSG m;
        if (!plat::PeekMessage(&m, gFrontFrameWindow, plat::WM_COMMAND, plat::WM_COMMAND, plat::PM_REMOVE))
            return 0;
        return static_cast<int32_t>(plat::LOWORD(m.wParam));
    }

    std::vector<LoopMenu*> menus;
};

TEST_F(MessageLoop, KeysThatQualifyAreLookedUpWithTheirModifiers)
{
    PutMenus(NewFrame(), 1, 6);
    LoopMenu* m = menus[0];
    // One item per key word, so the item found tells which key and modifiers were looked
    // up: Ctrl+S and Ctrl+Shift+S are different items.
    m->SetItemKey(1, 'A');
    m->SetItemKey(2, 'S');
    m->SetItemKey(3, 'S' | kKeyShift);
    m->SetItemKey(4, kKeyDelete);
    m->SetItemKey(5, kKeyEnter | kKeyCtrl);
    m->SetItemKey(6, '-');
    struct Case {
        int32_t vk;
        std::vector<int32_t> held;
        bool lookedUp;
        int32_t item;           // the item found, 0 for none
        plat::WPARAM passedOn;  // the key code the message carries afterwards
    } cases[] = {
        {'A', {}, false, 0, 'A'},                                        // plain letter
        {'A', {plat::VK_CONTROL}, true, 1, 'A'},
        {'S', {plat::VK_CONTROL}, true, 2, 'S'},
        {'S', {plat::VK_CONTROL, plat::VK_SHIFT}, true, 3, 'S'},
        {46, {}, true, 4, 512},                                          // Delete
        {8, {}, true, 4, 512},                                           // Backspace
        {46, {plat::VK_SHIFT}, true, 4, 512},
        {13, {}, true, 0, 1280},                                         // Enter needs Ctrl
        {13, {plat::VK_CONTROL}, true, 5, 1280},
        {189, {plat::VK_CONTROL}, true, 6, '-'},
        {plat::VK_SPACE, {plat::VK_CONTROL}, false, 0, plat::VK_SPACE},  // 32 and below
        {plat::VK_TAB, {plat::VK_CONTROL}, false, 0, plat::VK_TAB},
        {plat::VK_ESCAPE, {plat::VK_CONTROL}, false, 0, plat::VK_ESCAPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        for (int32_t vk : c.held)
            Hold(vk);
        const int32_t before = Lookups();
        plat::MSG msg = KeyMessage(c.vk);
        EXPECT_EQ(TranslateAppAccelerator(gFrontFrameWindow, &msg), c.item != 0 ? 1 : 0);
        EXPECT_EQ(Lookups() - before, c.lookedUp ? 1 : 0);
        EXPECT_EQ(TakePostedCommand(), c.item != 0 ? MenuCommandId(1, c.item) : 0);
        EXPECT_EQ(msg.wParam, c.passedOn);
        for (int32_t vk : c.held)
            Release(vk);
    }
    plat::MSG up = KeyMessage('A');
    up.message = plat::WM_KEYUP;
    Hold(plat::VK_CONTROL);
    const int32_t before = Lookups();
    EXPECT_EQ(TranslateAppAccelerator(gFrontFrameWindow, &up), 0);
    EXPECT_EQ(Lookups(), before);
}

TEST_F(MessageLoop, F1OpensTheHelpAndIsStillLookedUp)
{
    PutMenus(NewFrame(), 1, 1);
    // No opener on PATH: the help engine's one alert names the page F1 asked for.
    ScopedEnv path("PATH", "/nonexistent");
    static std::vector<std::string> alerts;
    alerts.clear();
    plat::test::SetMessageBoxObserver([](const char* text, const char*, uint32_t) {
        alerts.emplace_back(text);
        return static_cast<int32_t>(plat::IDOK);
    });
    plat::MSG m = KeyMessage(plat::VK_F1);
    EXPECT_EQ(TranslateAppAccelerator(gFrontFrameWindow, &m), 0);
    EXPECT_EQ(HelpFilePath().substr(HelpFilePath().size() - 6), "DE.RAV");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find(HelpFilePath() + "/" + plat::kHelpFirstPage), std::string::npos) << alerts[0];
    EXPECT_EQ(m.wParam, static_cast<plat::WPARAM>(112));  // looked up as itself
    EXPECT_EQ(Lookups(), 1);
    alerts.clear();
    m = KeyMessage(plat::VK_F1);
    EXPECT_EQ(TranslateAppAccelerator(nullptr, &m), 0);  // no frame window: no help
    EXPECT_TRUE(alerts.empty());
    plat::test::SetMessageBoxObserver(nullptr);
}

TEST_F(MessageLoop, ABoundKeyPostsItsCommandToTheFrameAndIsConsumed)
{
    PutMenus(NewFrame(), 2, 5);
    menus[1]->SetItemKey(4, 'S');
    menus[1]->SetItemKey(5, 'Q');
    menus[1]->quitItem = 5;
    Hold(plat::VK_CONTROL);
    plat::test::KeyDown('S');
    plat::test::KeyUp('S');
    plat::test::KeyDown('Q');
    RunMessageLoop(0);
    EXPECT_EQ(g_delivered, (std::vector<std::pair<int32_t, int32_t>>{{2, 4}}));
}

TEST_F(MessageLoop, TheProgramsAcceleratorsComeBeforeTheMdiKeys)
{
    TestFrame* frame = NewFrame();
    FakePane& p1 = NewFakePane(1, 0);
    FakePane& p2 = NewFakePane(2, 0);
    V_Window* first = NewChild(frame, &p1, "First");
    V_Window* second = NewChild(frame, &p2, "Second");
    ASSERT_EQ(GetActiveChildWindow(frame), second);
    PutMenus(frame, 1, 2);
    // A function key's code fills the low byte of a key word: an item bound to that
    // character answers Ctrl and the key.
    menus[0]->SetItemKey(2, plat::VK_F12);
    menus[0]->quitItem = 2;
    Hold(plat::VK_CONTROL);

    // Ctrl+F6 bound to a menu item: the command goes to the frame, the child stays.
    menus[0]->SetItemKey(1, plat::VK_F6);
    plat::test::KeyDown(plat::VK_F6);
    plat::test::KeyDown(plat::VK_F12);
    RunMessageLoop(0);
    EXPECT_EQ(g_delivered, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
    EXPECT_EQ(GetActiveChildWindow(frame), second);

    // Unbound, the same key is the MDI next-child key.
    menus[0]->SetItemKey(1, 0);
    plat::test::KeyDown(plat::VK_F6);
    plat::test::KeyDown(plat::VK_F12);
    RunMessageLoop(0);
    EXPECT_EQ(GetActiveChildWindow(frame), first);
}

// ---- Nested loops ---------------------------------------------------------------------

std::vector<std::string> g_trace;

plat::LRESULT NestingProc(plat::HWND hwnd, uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam)
{
    switch (message) {
    case plat::WM_USER + 1:
        g_trace.push_back("outer 1");
        plat::PostMessage(hwnd, plat::WM_USER + 2, 0, 0);
        RunMessageLoop(1);
        g_trace.push_back("nested ended");
        plat::PostMessage(hwnd, plat::WM_USER + 4, 0, 0);
        return 0;
    case plat::WM_USER + 2:
        g_trace.push_back("nested 2: quit");
        plat::PostQuitMessage(7);
        return 0;
    case plat::WM_USER + 3:
        g_trace.push_back("3");
        return 0;
    case plat::WM_USER + 4:
        g_trace.push_back("outer 4");
        plat::PostQuitMessage(0);
        return 0;
    case kAppNotification:
        g_trace.push_back("notification " + std::to_string(lParam));
        return 0;
    default:
        return plat::DefWindowProc(hwnd, message, wParam, lParam);
    }
}

plat::HWND MakeNestingWindow()
{
    plat::WNDCLASS wc;
    wc.lpfnWndProc = NestingProc;
    wc.lpszClassName = "Nesting";
    plat::RegisterClass(&wc);
    return plat::CreateWindowEx(0, "Nesting", "", plat::WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(MessageLoop, ANestedLoopsQuitDoesNotEndTheOuterLoop)
{
    g_trace.clear();
    plat::HWND w = MakeNestingWindow();
    plat::PostMessage(w, plat::WM_USER + 1, 0, 0);
    plat::PostMessage(w, plat::WM_USER + 3, 0, 0);
    RunMessageLoop(0);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"outer 1", "3", "nested 2: quit", "nested ended", "outer 4"}));
}

TEST_F(MessageLoop, TheEndCodeEndsANestedLoopOfADialogLikeWindoidUndispatched)
{
    g_trace.clear();
    plat::HWND target = MakeNestingWindow();
    FakePane& pane = NewFakePane(1, 0);
    auto* dialog = NewObject<V_Window>();
    dialog->Create(plat::Rect{100, 100, 300, 200}, "Dialog", 0, 0, 400, 400, 0, 0,
                   kWindowCaption | kWindowDialogLike, kCloseDestroy);
    ASSERT_NE(dialog->GetHwnd(), nullptr);
    ASSERT_EQ(dialog->AddPane(AsPane(&pane)), 0);
    pane.hwnd = target;  // the dialog's pane window is the nesting window
    plat::ShowWindow(dialog->GetHwnd(), plat::SW_SHOW);
    plat::SetActiveWindow(dialog->GetHwnd());
    plat::PostMessage(target, plat::WM_USER + 3, 0, 0);
    plat::PostMessage(target, kAppNotification, 0, kNotifyEndLoop);
    plat::PostMessage(target, plat::WM_USER + 3, 0, 0);
    RunMessageLoop(1);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"3"}));
    // The message after the end code is still queued for the loop around.
    plat::test::RunUntilIdle();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"3", "3"}));
    pane.hwnd = nullptr;  // not the pane's to destroy
    (void)dialog->RemovePane(AsPane(&pane));
    dialog->Destroy();
}

// ---- Notifications ----------------------------------------------------------------------

TEST_F(MessageLoop, NotificationsReachTheFrontFramesDocument)
{
    EXPECT_EQ(PostAppNotification(0x434F5059), 0);  // no front frame yet: nothing posted
    TestFrame* frame = NewFrame();
    EXPECT_EQ(PostAppNotification(0x434F5059), 1);  // 'COPY'
    plat::test::RunUntilIdle();
    EXPECT_EQ(frame->notified, std::vector<int32_t>{0x434F5059});
}

TEST_F(MessageLoop, ACommandGoesToTheActiveWindowFirstThenToTheOthers)
{
    TestFrame* frame = NewFrame();
    FakePane& p1 = NewFakePane(1, 1);
    FakePane& p2 = NewFakePane(2, 0);
    NewChild(frame, &p1, "Taker");
    V_Window* active = NewChild(frame, &p2, "Active");
    ASSERT_EQ(GetActiveChildWindow(frame), active);
    g_paneCommands.clear();
    PostAppNotification(0x554E444F);  // 'UNDO'
    plat::test::RunUntilIdle();
    EXPECT_EQ(g_paneCommands, (std::vector<std::pair<int32_t, int32_t>>{{2, 0x554E444F}, {1, 0x554E444F}}));
}

TEST_F(MessageLoop, TheEndCodeThatReachesAFrameQuitsTheMainLoop)
{
    TestFrame* frame = NewFrame();
    PostAppNotification(kNotifyEndLoop);
    RunMessageLoop(0);  // returns: the frame answered with a quit
    EXPECT_EQ(frame->notified, std::vector<int32_t>{kNotifyEndLoop});
}

TEST_F(MessageLoop, MenuCommandIdentifiersDecodeToMenuAndItem)
{
    PutMenus(NewFrame(), 7, kMenuItemsPerPopup);
    const std::pair<int32_t, int32_t> table[] = {{1, 1}, {3, 5}, {1, 63}, {7, 20}};
    for (const auto& [menu, item] : table) {
        SCOPED_TRACE(menu * 100 + item);
        EXPECT_EQ(MenuNumberOfCommand(kFirstMenuCommand + 64 * menu + item), menu);
        EXPECT_EQ(ItemOfCommand(kFirstMenuCommand + 64 * menu + item), item);
        g_delivered.clear();
        plat::SendMessage(gFrontFrameWindow, plat::WM_COMMAND, plat::MAKEWPARAM(kFirstMenuCommand + 64 * menu + item, 0), 0);
        EXPECT_EQ(g_delivered, (std::vector<std::pair<int32_t, int32_t>>{{menu, item}}));
    }
    g_delivered.clear();  // a control's notification (high word set) is not a menu command
    plat::SendMessage(gFrontFrameWindow, plat::WM_COMMAND, plat::MAKEWPARAM(kFirstMenuCommand + 64 + 1, 1), 0);
    EXPECT_TRUE(g_delivered.empty());
}

// ---- Polls -----------------------------------------------------------------------------

TEST_F(MessageLoop, PollInputWantsWholeStrokes)
{
    NewFrame();
    (void)plat::GetQueueStatus(plat::QS_ALLINPUT);
    plat::test::KeyDown('K');
    EXPECT_EQ(PollInput(1), 0);
    plat::test::KeyUp('K');
    EXPECT_EQ(PollInput(1 | 4), 1);
    FlushInputEvents();
    plat::test::MouseDown({500, 400});
    EXPECT_EQ(PollInput(4), 0);  // the button is still held
    EXPECT_EQ(PollInput(1), 0);  // nothing of the keyboard waits any more
}

// Input behind a queued press stays device input until the press is taken; the poll sees
// it there, and taking the messages afterwards gives every one of them in order.
TEST_F(MessageLoop, PollInputSeesStrokesWaitingBehindAQueuedPress)
{
    NewFrame();
    (void)plat::GetQueueStatus(plat::QS_ALLINPUT);
    plat::test::MouseDown({500, 400});
    EXPECT_EQ(PollInput(1 | 4), 0);  // only the press so far
    // The release comes in a later frame: it is new, though not yet a message.
    plat::test::MouseUp({500, 400});
    EXPECT_EQ(PollInput(1 | 4), 4);
    EXPECT_EQ(PollInput(4), 0);  // nothing new since the last look
    // A key stroke behind the same press.
    plat::test::KeyDown('K');
    plat::test::KeyUp('K');
    EXPECT_EQ(PollInput(1 | 4), 1);  // the click was seen before; the keys are new

    std::vector<uint32_t> taken;
    plat::MSG m;
    while (plat::PeekMessage(&m, nullptr, plat::WM_KEYFIRST, plat::WM_MOUSELAST, plat::PM_REMOVE))
        if (m.message >= plat::WM_KEYFIRST && m.message <= plat::WM_MOUSELAST && m.message != plat::WM_MOUSEMOVE)
            taken.push_back(m.message);
    EXPECT_EQ(taken, (std::vector<uint32_t>{plat::WM_LBUTTONDOWN, plat::WM_LBUTTONUP, plat::WM_KEYDOWN, plat::WM_KEYUP}));
    EXPECT_EQ(PollInput(1 | 4), 0);

    // A press of another button holds input back too, but is no click of the left one.
    plat::test::MouseDown({500, 400}, 2);
    plat::test::MouseUp({500, 400}, 2);
    EXPECT_EQ(PollInput(4), 0);
    while (plat::PeekMessage(&m, nullptr, plat::WM_KEYFIRST, plat::WM_MOUSELAST, plat::PM_REMOVE)) {
    }
}

// The flush before and after a title screen leaves no key or mouse message of any count or
// mix behind, input held back behind a queued press included.
TEST_F(MessageLoop, FlushingInputLeavesNoKeyOrMouseMessage)
{
    NewFrame();
    struct Case {
        const char* what;
        std::function<void()> post;
    };
    const Case cases[] = {
        {"a lone key release", [] { plat::test::KeyUp('K'); }},
        {"a key stroke", [] { plat::test::KeyDown('K'); plat::test::KeyUp('K'); }},
        {"keys outnumbering clicks",
         [] {
             plat::test::KeyDown('K');
             plat::test::MouseDown({500, 400});
             plat::test::KeyUp('K');
             plat::test::KeyDown('L');
             plat::test::KeyUp('L');
         }},
        {"a click with keys held behind it",
         [] {
             plat::test::MouseDown({500, 400});
             plat::test::MouseUp({500, 400});
             plat::test::KeyDown('K');
             plat::test::KeyUp('K');
         }},
        {"a lone button release", [] { plat::test::MouseUp({500, 400}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.post();
        FlushInputEvents();
        plat::MSG m;
        EXPECT_FALSE(plat::PeekMessage(&m, nullptr, 0x100, 0x108, plat::PM_NOREMOVE));
        EXPECT_FALSE(plat::PeekMessage(&m, nullptr, 0x200, 0x209, plat::PM_NOREMOVE));
        EXPECT_FALSE(plat::HeldBackInputWaiting(plat::InputKind::KeyUp));
        EXPECT_FALSE(plat::HeldBackInputWaiting(plat::InputKind::ButtonUp));
    }
}

}  // namespace
