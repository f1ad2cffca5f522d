// Windows and windoids: close kinds, size limits, floating palettes and the activation,
// keys and commands of minimised windows, the pane list.
#include "framework/v_window.h"

#include "frame_testing.h"
#include "plat/mdi.h"

namespace {

using namespace frame_testing;

using Windows = FrameTest;

TEST_F(Windows, CloseKindsHideDestroyOrCloseTheDocument)
{
    TestFrame* frame = NewFrame();
    FakePane& p1 = NewFakePane(1, 0);
    FakePane& p2 = NewFakePane(2, 0);
    FakePane& p3 = NewFakePane(3, 0);
    V_Window* hidden = NewChild(frame, &p1, "Hide", kCloseHide);
    hidden->Close();
    EXPECT_EQ(hidden->IsVisible(), 0);
    EXPECT_EQ(frame->WindowCount(), 1);

    V_Window* destroyed = NewChild(frame, &p2, "Destroy", kCloseDestroy);
    plat::HWND h = destroyed->GetHwnd();
    destroyed->Close();
    EXPECT_FALSE(plat::IsWindow(h));
    EXPECT_EQ(frame->WindowCount(), 1);

    V_Window* document = NewChild(frame, &p3, "Document", kCloseDocument);
    document->Close();  // the whole document closes (nothing modified: no prompt)
    EXPECT_EQ(gDocumentList->Count(), 0);
}

TEST_F(Windows, ClosingTheActiveChildActivatesAnother)
{
    TestFrame* frame = NewFrame();
    FakePane& p1 = NewFakePane(1, 0);
    FakePane& p2 = NewFakePane(2, 0);
    V_Window* first = NewChild(frame, &p1, "First");
    V_Window* second = NewChild(frame, &p2, "Second", kCloseDestroy);
    ASSERT_EQ(GetActiveChildWindow(frame), second);
    second->Close();
    plat::test::RunUntilIdle();
    EXPECT_EQ(GetActiveChildWindow(frame), first);
}

TEST_F(Windows, SetBoundsKeepsTheSizeLimits)
{
    TestFrame* frame = NewFrame();
    V_Window* w = NewChild(frame, nullptr);
    // Client limits 50 x 40 to 600 x 500, stored as outer sizes.
    plat::Rect outer{};
    plat::Rect client{};
    plat::GetWindowRect(w->GetHwnd(), &outer);
    plat::GetClientRect(w->GetHwnd(), &client);
    const int32_t extraW = (outer.right - outer.left) - client.right;
    const int32_t extraH = (outer.bottom - outer.top) - client.bottom;
    struct Case {
        plat::Rect request;
        int32_t width, height;
    } cases[] = {
        {{0, 0, 10, 10}, 50, 40},
        {{0, 0, 2000, 2000}, 600, 500},
        {{0, 0, 300, 200}, 300, 200},
    };
    for (const Case& c : cases) {
        w->SetBounds(c.request);
        plat::GetWindowRect(w->GetHwnd(), &outer);
        EXPECT_EQ(outer.right - outer.left, c.width + extraW);
        EXPECT_EQ(outer.bottom - outer.top, c.height + extraH);
    }
}

// What GetScreenBounds reads is the client area on the screen, and what SetBounds was given:
// the design document stores palettes and views this way and puts them back from it.
TEST_F(Windows, ScreenBoundsAreTheClientAreaSetBoundsWasGiven)
{
    TestFrame* frame = NewFrame();
    const int32_t flagSets[] = {
        kWindowCaption | kWindowSysMenu | kWindowFloating,  // the design document's palettes
        kWindowCaption | kWindowSizable | kWindowFloating,
    };
    const plat::Rect place{130, 90, 205, 420};
    for (int32_t flags : flagSets) {
        SCOPED_TRACE(flags);
        auto* w = NewObject<V_Window>();
        w->Create(plat::Rect{20, 40, 95, 400}, "", 10, 10, 600, 600, 0, 0, flags, kCloseHide);
        ASSERT_EQ(frame->AddWindow(w), 0);
        w->SetBounds(place);
        plat::Rect bounds{};
        w->GetScreenBounds(bounds);
        EXPECT_EQ(bounds, place);
        plat::Rect client{};
        plat::GetClientRect(w->GetHwnd(), &client);
        plat::Point corner{0, 0};
        plat::ClientToScreen(w->GetHwnd(), &corner);
        EXPECT_EQ(bounds, (plat::Rect{corner.x, corner.y, corner.x + client.right, corner.y + client.bottom}));
        // Stored and given back again, the window stays where it is.
        w->SetBounds(bounds);
        w->GetScreenBounds(bounds);
        EXPECT_EQ(bounds, place);
    }
}

TEST_F(Windows, FloatingPalettesGiveTheActivationBackAndHideWithTheProgram)
{
    TestFrame* frame = NewFrame();
    auto* palette = NewObject<V_Window>();
    palette->Create(plat::Rect{50, 50, 150, 250}, "Palette", 50, 50, 300, 300, 0, 0,
                    kWindowCaption | kWindowFloating, kCloseHide);
    ASSERT_EQ(frame->AddWindow(palette), 0);
    palette->Show();
    plat::SetActiveWindow(palette->GetHwnd());
    plat::PostMessage(palette->GetHwnd(), kActivationHandBackMessage, 0, 0);
    plat::test::RunUntilIdle();
    EXPECT_EQ(plat::GetActiveWindow(), frame->FrameWindow());

    plat::test::SetAppActive(false);
    EXPECT_FALSE(plat::IsWindowVisible(palette->GetHwnd()));
    plat::test::SetAppActive(true);
    EXPECT_TRUE(plat::IsWindowVisible(palette->GetHwnd()));

    palette->Hide();  // hidden by the user: stays hidden when the program comes back
    plat::test::SetAppActive(false);
    plat::test::SetAppActive(true);
    EXPECT_FALSE(plat::IsWindowVisible(palette->GetHwnd()));
}

// With two gardens open, closing the front one leaves the system to activate the topmost
// window, which is the other garden's palette or status line. The keys must go to that
// garden's frame, not stay with the windoid. A windoid activated on purpose keeps it.
TEST_F(Windows, AWindoidActivatedWhenTheActiveFrameGoesGivesTheActivationToItsFrame)
{
    const int32_t kinds[] = {kWindowCaption | kWindowFloating, kWindowBorderless};
    for (int32_t kind : kinds) {
        SCOPED_TRACE(kind);
        TestFrame* stays = NewFrame();
        auto* windoid = NewObject<V_Window>();
        windoid->Create(plat::Rect{50, 50, 150, 250}, "Tools", 50, 50, 300, 300, 0, 0, kind, kCloseHide);
        ASSERT_EQ(stays->AddWindow(windoid), 0);
        windoid->Show();
        plat::test::RunUntilIdle();
        TestFrame* goes = NewFrame();
        ASSERT_EQ(plat::GetActiveWindow(), goes->FrameWindow());
        // Over every other window, as palettes stand.
        plat::SetWindowPos(windoid->GetHwnd(), plat::HWND_TOP, 0, 0, 0, 0,
                           plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOACTIVATE);
        goes->Destroy();
        goes->Free();
        plat::test::RunUntilIdle();
        EXPECT_EQ(plat::GetActiveWindow(), stays->FrameWindow());

        plat::SetActiveWindow(windoid->GetHwnd());
        plat::test::RunUntilIdle();
        EXPECT_EQ(plat::GetActiveWindow(), windoid->GetHwnd());
        stays->Destroy();
        stays->Free();
        plat::test::RunUntilIdle();
    }
}

TEST_F(Windows, MinimisedWindowsPassNoKeysOrCommandsToTheirPanes)
{
    TestFrame* frame = NewFrame();
    FakePane& pane = NewFakePane(1, 1);
    V_Window* w = NewChild(frame, &pane);
    EXPECT_EQ(w->KeyDown('A', 0), 1);
    EXPECT_EQ(w->HandleNotification(0x434F5059, 0), 1);
    plat::SendMessage(w->GetHwnd(), plat::WM_SYSCOMMAND, plat::SC_MINIMIZE, 0);
    EXPECT_EQ(w->IsMinimised(), 1);
    g_paneKeys.clear();
    g_paneCommands.clear();
    EXPECT_EQ(w->KeyDown('A', 0), 0);
    EXPECT_EQ(w->HandleNotification(0x434F5059, 0), 0);
    EXPECT_TRUE(g_paneKeys.empty());
    EXPECT_TRUE(g_paneCommands.empty());
    plat::SendMessage(w->GetHwnd(), plat::WM_SYSCOMMAND, plat::SC_RESTORE, 0);
    EXPECT_EQ(w->IsMinimised(), 0);
}

TEST_F(Windows, PaneListFindsAndRemoves)
{
    TestFrame* frame = NewFrame();
    FakePane& a = NewFakePane(1, 0);
    FakePane& b = NewFakePane(2, 0);
    FakePane& stranger = NewFakePane(3, 0);
    V_Window* w = NewChild(frame, &a);
    ASSERT_EQ(w->AddPane(AsPane(&b)), 0);
    EXPECT_EQ(w->PaneCount(), 2);
    EXPECT_EQ(w->FindPaneAt(5, 5), AsPane(&a));   // the first in list order
    EXPECT_EQ(w->FindPaneAt(-1, 5), nullptr);    // outside the window
    EXPECT_EQ(w->RemovePane(AsPane(&stranger)), kArrayNotFound);
    EXPECT_EQ(w->RemovePane(AsPane(&a)), 0);
    EXPECT_EQ(w->FindPaneAt(5, 5), AsPane(&b));
}

TEST_F(Windows, ShowDoesNothingWhileEmbedded)
{
    TestFrame* frame = NewFrame();
    auto* w = NewObject<V_Window>();
    w->Create(plat::Rect{10, 10, 110, 110}, "Hidden", 10, 10, 500, 500, 0, 0, kWindowCaption, kCloseHide);
    ASSERT_EQ(frame->AddWindow(w), 0);
    gEmbedded = 1;
    w->Show();
    EXPECT_EQ(w->IsVisible(), 0);
    gEmbedded = 0;
    w->Show();
    EXPECT_EQ(w->IsVisible(), 1);
}

TEST_F(Windows, AModalWindoidDisablesTheOtherWindowsUntilDestroyed)
{
    TestFrame* frame = NewFrame();
    auto* dialog = NewObject<V_Window>();
    dialog->Create(plat::Rect{100, 100, 300, 200}, "Dialog", 0, 0, 400, 400, 0, 0,
                   kWindowCaption | kWindowDialogLike, kCloseDestroy);
    ASSERT_NE(dialog->GetHwnd(), nullptr);
    EXPECT_FALSE(plat::IsWindowEnabled(frame->FrameWindow()));
    EXPECT_TRUE(plat::IsWindowEnabled(dialog->GetHwnd()));
    dialog->Destroy();
    EXPECT_TRUE(plat::IsWindowEnabled(frame->FrameWindow()));
}

}  // namespace
