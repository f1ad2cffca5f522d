// The message box: its answers by key and by click, the modal disabling of other
// windows, a quit request arriving while it runs, and the observer tests use.
#include "plat/msgbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "plat/input.h"
#include "plat/keys.h"
#include "plat/message.h"
#include "plat/window.h"

namespace plat {
namespace {

// Runs `act` from inside the box's own loop (a posted message reaches the helper window
// once the box is up), so the input lands on the box.
std::function<void()> g_act;

LRESULT HelperProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER + 1 && g_act) {
        g_act();
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

HWND FindBox()
{
    for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
        char name[32] = {};
        GetClassName(w, name, sizeof name);
        if (std::strcmp(name, test::kMessageBoxClass) == 0)
            return w;
    }
    return nullptr;
}

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartupOptions o;
        o.backend = BackendChoice::Headless;
        o.screenSize = {800, 600};
        ASSERT_TRUE(Startup(o));
        WNDCLASS wc;
        wc.lpfnWndProc = HelperProc;
        wc.lpszClassName = "Helper";
        RegisterClass(&wc);
        helper = CreateWindowEx(0, "Helper", "Helper", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 150,
                                nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        g_act = nullptr;
        Shutdown();
    }
    int32_t RunBox(uint32_t type, std::function<void()> act)
    {
        g_act = std::move(act);
        PostMessage(helper, WM_USER + 1, 0, 0);
        return MessageBox(helper, "Some text\nof two lines.", "Title", type);
    }
    HWND helper = nullptr;
};

TEST_F(MessageBoxTest, KeysChooseTheDefaultOrCancel)
{
    struct Case {
        uint32_t type;
        int32_t key;
        int32_t answer;
    } cases[] = {
        {MB_OK | MB_ICONINFORMATION, VK_RETURN, IDOK},
        {MB_OK, VK_ESCAPE, IDOK},  // OK alone: Escape answers it
        {MB_OK, VK_SPACE, IDOK},
        {MB_YESNOCANCEL, VK_RETURN, IDYES},
        {MB_YESNOCANCEL, VK_ESCAPE, IDCANCEL},
        {MB_OKCANCEL, VK_ESCAPE, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 1000 + c.key);
        bool helperEnabled = true;
        HWND box = nullptr;
        EXPECT_EQ(RunBox(c.type,
                         [&] {
                             box = FindBox();
                             helperEnabled = IsWindowEnabled(helper);
                             test::KeyDown(c.key);
                             test::KeyUp(c.key);
                         }),
                  c.answer);
        EXPECT_NE(box, nullptr);
        EXPECT_FALSE(helperEnabled);  // modal while it runs
        EXPECT_FALSE(IsWindow(box));
        EXPECT_TRUE(IsWindowEnabled(helper));
        // The window the box was shown over takes input again.
        EXPECT_EQ(GetActiveWindow(), helper);
    }
}

// Y and N answer Yes and No as their buttons' letters, with or without Alt ("already
// exists. Replace?" once took neither). An Escape follows each letter: a box that let the
// letter pass closes on it with its Escape answer instead.
TEST_F(MessageBoxTest, LettersAnswerYesAndNo)
{
    struct Case {
        uint32_t type;
        int32_t key;
        bool alt;
        int32_t answer;
    } cases[] = {
        {MB_YESNO | MB_ICONEXCLAMATION, 'Y', false, IDYES},
        {MB_YESNOCANCEL, 'N', false, IDNO},
        {MB_YESNOCANCEL, 'Y', true, IDYES},
        {MB_OKCANCEL, 'Y', false, IDCANCEL},  // no Yes here: only the Escape answers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 1000 + c.key);
        EXPECT_EQ(RunBox(c.type,
                         [&] {
                             if (c.alt)
                                 test::KeyDown(VK_MENU);
                             test::KeyDown(c.key);
                             test::KeyUp(c.key);
                             if (c.alt)
                                 test::KeyUp(VK_MENU);
                             test::KeyDown(VK_ESCAPE);
                             test::KeyUp(VK_ESCAPE);
                         }),
                  c.answer);
        // An Escape the box did not take goes to the window below, not to the next box.
        (void)test::RunUntilIdle();
    }
}

TEST_F(MessageBoxTest, ALongPathWrapsInsteadOfWideningTheBox)
{
    // A path has no spaces: it wraps after its separators and the box keeps to its
    // usual width, so every part of the name is on screen.
    std::string path = "/home/gardener";
    for (int i = 0; i < 20; ++i) path += "/designs-of-spring";
    path += "/backyard.rur";
    const std::string text = "Cannot load \"" + path + ".\"";
    Rect box{};
    g_act = [&] {
        HWND w = FindBox();
        ASSERT_NE(w, nullptr);
        GetWindowRect(w, &box);
        PostMessage(w, WM_KEYDOWN, VK_RETURN, 0);
    };
    PostMessage(helper, WM_USER + 1, 0, 0);
    EXPECT_EQ(MessageBox(helper, text.c_str(), "Yardowri", MB_OK), IDOK);
    EXPECT_GT(box.Width(), 0);
    EXPECT_LE(box.Width(), 520);
    EXPECT_GE(box.left, 0);
}

TEST_F(MessageBoxTest, ClickingAButtonAnswersIt)
{
    // Yes, No, Cancel side by side: click the middle one.
    EXPECT_EQ(RunBox(MB_YESNOCANCEL,
                     [] {
                         HWND box = FindBox();
                         Rect client{};
                         GetClientRect(box, &client);
                         Point p{client.right / 2, client.bottom - 12 - 23 / 2};
                         ClientToScreen(box, &p);
                         test::MouseDown(p);
                         test::MouseUp(p);
                     }),
              IDNO);
}

TEST_F(MessageBoxTest, AQuitRequestEndsTheBoxAndReachesTheLoopAround)
{
    EXPECT_EQ(RunBox(MB_OK, [] { PostQuitMessage(9); }), IDOK);
    MSG m;
    ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(m.wParam, 9u);
}

TEST_F(MessageBoxTest, TheObserverAnswersInsteadOfABox)
{
    static std::string seen;
    test::SetMessageBoxObserver([](const char* text, const char* caption, uint32_t) -> int32_t {
        seen = std::string(caption) + "|" + text;
        return IDNO;
    });
    EXPECT_EQ(MessageBox(nullptr, "Question?", nullptr, MB_YESNO), IDNO);
    EXPECT_EQ(seen, "Error|Question?");  // no caption: the system's default title
    test::SetMessageBoxObserver(nullptr);
}

TEST(MessageBoxWithoutWindows, AnswersTheDefaultButton)
{
    ASSERT_FALSE(IsStarted());
    EXPECT_EQ(MessageBox(nullptr, "No screen.", "T", MB_YESNOCANCEL), IDYES);
    EXPECT_EQ(MessageBox(nullptr, "No screen.", "T", MB_OK), IDOK);
}

}  // namespace
}  // namespace plat
