// The message loop: accelerator lookup before the MDI keys, key codes, nested loops and
// their end code, application notifications, and the input polls.
#include "framework/message_loop.h"

#include "frame_testing.h"
#include "plat/keys.h"
#include "plat/mdi.h"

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

class MessageLoop : public FrameTest {
protected:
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
};

TEST_F(MessageLoop, KeysThatQualifyAreLookedUpWithTheirModifiers)
{
    NewFrame();
    struct Case {
        int32_t vk;
        std::vector<int32_t> held;
        bool lookedUp;
        int32_t key;
        int32_t modifiers;
        plat::WPARAM passedOn;  // the key code the message carries afterwards
    } cases[] = {
        {'A', {}, false, 0, 0, 'A'},                                        // plain letter
        {'A', {plat::VK_CONTROL}, true, 'A', kKeyCtrl, 'A'},
        {'S', {plat::VK_CONTROL, plat::VK_SHIFT}, true, 'S', kKeyCtrl | kKeyShift, 'S'},
        {46, {}, true, 512, 0, 512},                                        // Delete
        {8, {}, true, 512, 0, 512},                                         // Backspace
        {46, {plat::VK_SHIFT}, true, 512, kKeyShift, 512},
        {13, {}, true, 1280, 0, 1280},
        {189, {plat::VK_CONTROL}, true, '-', kKeyCtrl, '-'},
        {plat::VK_SPACE, {plat::VK_CONTROL}, false, 0, 0, plat::VK_SPACE},  // 32 and below
        {plat::VK_TAB, {plat::VK_CONTROL}, false, 0, 0, plat::VK_TAB},
        {plat::VK_ESCAPE, {plat::VK_CONTROL}, false, 0, 0, plat::VK_ESCAPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        for (int32_t vk : c.held)
            Hold(vk);
        g_lookups.clear();
        plat::MSG m = KeyMessage(c.vk);
        EXPECT_EQ(TranslateAppAccelerator(gFrontFrameWindow, &m), 0);
        if (c.lookedUp) {
            EXPECT_EQ(g_lookups, (std::vector<std::pair<int32_t, int32_t>>{{c.key, c.modifiers}}));
        } else {
            EXPECT_TRUE(g_lookups.empty());
        }
        EXPECT_EQ(m.wParam, c.passedOn);
        for (int32_t vk : c.held)
            Release(vk);
    }
    plat::MSG up = KeyMessage('A');
    up.message = plat::WM_KEYUP;
    Hold(plat::VK_CONTROL);
    EXPECT_EQ(TranslateAppAccelerator(gFrontFrameWindow, &up), 0);
    EXPECT_TRUE(g_lookups.empty());
}

TEST_F(MessageLoop, F1OpensTheHelpAndIsStillLookedUp)
{
    NewFrame();
    static std::string opened;
    opened.clear();
    gOpenHelpHook = [](const char* path) { opened = path; };
    plat::MSG m = KeyMessage(plat::VK_F1);
    EXPECT_EQ(TranslateAppAccelerator(gFrontFrameWindow, &m), 0);
    EXPECT_EQ(opened, HelpFilePath());
    EXPECT_EQ(opened.substr(opened.size() - 6), "DE.RAV");
    EXPECT_EQ(g_lookups, (std::vector<std::pair<int32_t, int32_t>>{{112, 0}}));
    opened.clear();
    m = KeyMessage(plat::VK_F1);
    EXPECT_EQ(TranslateAppAccelerator(nullptr, &m), 0);  // no frame window: no help
    EXPECT_TRUE(opened.empty());
    gOpenHelpHook = nullptr;
}

TEST_F(MessageLoop, ABoundKeyPostsItsCommandToTheFrameAndIsConsumed)
{
    NewFrame();
    g_boundKey = 'S' | kKeyCtrl;
    g_boundCommand = kFirstMenuCommand + 64 * 2 + 4;
    g_quitKey = 'Q';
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
    g_quitKey = plat::VK_F12;
    Hold(plat::VK_CONTROL);

    // Ctrl+F6 bound to a menu item: the command goes to the frame, the child stays.
    g_boundKey = plat::VK_F6 | kKeyCtrl;
    g_boundCommand = kFirstMenuCommand + 64 + 1;
    plat::test::KeyDown(plat::VK_F6);
    plat::test::KeyDown(plat::VK_F12);
    RunMessageLoop(0);
    EXPECT_EQ(g_delivered, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
    EXPECT_EQ(GetActiveChildWindow(frame), second);

    // Unbound, the same key is the MDI next-child key.
    g_boundKey = 0;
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
    NewFrame();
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

}  // namespace
