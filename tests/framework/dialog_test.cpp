// The dialog pane: modality that nests (an alert over a dialog over the frame), the end
// signal going to the right loop, the focus item and the background.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dialog_test_support.h"
#include "framework/alert.h"
#include "framework/doc_frame.h"
#include "framework/message_loop.h"
#include "framework/progress.h"
#include "framework/v_array.h"
#include "framework/v_window.h"
#include "plat/menu.h"
#include "plat/msgbox.h"
#include "plat/window.h"

using namespace dialog_testing;

namespace {

class DialogPaneTest : public DialogTest {};

TEST_F(DialogPaneTest, AlertOverADialogLeavesTheOuterOneModal)
{
    plat::HWND frameWindow = frame->FrameWindow();
    ASSERT_NE(frameWindow, nullptr);
    ASSERT_TRUE(plat::IsWindowEnabled(frameWindow));
    plat::HWND outer = nullptr;
    Then([&] {
        outer = FrontDialogWindow()->GetHwnd();
        EXPECT_FALSE(plat::IsWindowEnabled(frameWindow));
        EXPECT_TRUE(plat::IsWindowEnabled(outer));
        Then([&] {
            plat::HWND inner = FrontDialogWindow()->GetHwnd();
            EXPECT_NE(inner, outer);
            EXPECT_FALSE(plat::IsWindowEnabled(outer)) << "the dialog under the alert takes input";
            EXPECT_FALSE(plat::IsWindowEnabled(frameWindow));
            Key(plat::VK_RETURN);
        });
        EXPECT_EQ(Alert("Nested."), 1);
        // The alert is gone; the dialog is modal again and the frame still disabled.
        EXPECT_TRUE(plat::IsWindow(outer));
        EXPECT_TRUE(plat::IsWindowEnabled(outer));
        EXPECT_FALSE(plat::IsWindowEnabled(frameWindow)) << "the frame came back under a running dialog";
        ClickControl(plat::IDNO);
    });
    EXPECT_EQ(AskSavePrompt("Garden"), kPromptNo);
    EXPECT_TRUE(plat::IsWindowEnabled(frameWindow));
}

TEST_F(DialogPaneTest, AWindowDisabledBeforeTheDialogStaysDisabled)
{
    plat::HWND view = window->GetHwnd();
    plat::HWND top = plat::GetAncestor(view, 2 /* GA_ROOT */);
    plat::EnableWindow(g_driver, false);
    Then([] { Key(plat::VK_RETURN); });
    EXPECT_EQ(Alert("Once."), 1);
    EXPECT_FALSE(plat::IsWindowEnabled(g_driver));
    EXPECT_TRUE(plat::IsWindowEnabled(top));
    plat::EnableWindow(g_driver, true);
}

TEST_F(DialogPaneTest, AnEndSignalForTheFrameDoesNotEndTheDialog)
{
    // A nested run of the frame's loop posts 13 to the frame; the dialog is not ended by it.
    Then([] {
        PostAppNotification(kNotifyEndLoop);
        Then([] { ClickControl(kControlIdDefault); });
    });
    EXPECT_EQ(AskQuestion("Apply?", "Cancel", "Apply", 0), 1);
    // The frame's own notification stays for the frame's loop.
    plat::MSG m;
    bool found = false;
    while (plat::PeekMessage(&m, nullptr, kAppNotification, kAppNotification, plat::PM_REMOVE))
        found = found || (m.message == kAppNotification && m.lParam == kNotifyEndLoop);
    EXPECT_TRUE(found);
}

TEST_F(DialogPaneTest, FocusItemPressAndKeysOfThePane)
{
    // A hand-made dialog in the documented calling order.
    auto* pane = NewObject<V_DialogPane>();
    plat::Rect r{};
    (void)PlaceDialogRect(r, 200, 100, 0);
    pane->Open(r);
    pane->SetTitle("Options");
    auto* a = NewItem<V_PushButton>();
    a->Init();
    a->SetBounds(plat::Rect{10, 60, 70, 88});
    a->SetTitle("OK");
    a->SetResult(5);
    pane->AddItem(a);
    auto* b = NewItem<V_PushButton>();
    b->Init();
    b->SetBounds(plat::Rect{100, 60, 160, 88});
    b->SetTitle("Other");
    b->SetResult(6);
    pane->AddItem(b);
    pane->SetFocusItem(a);
    EXPECT_EQ(a->isDefault, 1);
    pane->SetFocusItem(b);
    EXPECT_EQ(a->isDefault, 0);
    EXPECT_EQ(b->isDefault, 1);
    EXPECT_EQ(plat::GetFocus(), b->control);
    char title[32] = {};
    plat::GetWindowText(pane->DialogWindow()->GetHwnd(), title, sizeof title);
    EXPECT_STREQ(title, "Options");

    EXPECT_EQ(pane->KeyDown(13, 0x10), 0);  // Alt held: nothing pressed
    EXPECT_EQ(pane->result, 0);
    EXPECT_EQ(pane->KeyDown(43, 0), 0);
    EXPECT_EQ(pane->result, 6);
    pane->fillBackground = 1;
    pane->Show();
    EXPECT_EQ(pane->RunModal(), 6);  // the end signal the key press posted
    pane->Close();
    EXPECT_EQ(FrontDialogWindow(), nullptr);
}

TEST_F(DialogPaneTest, BackgroundIsTheButtonFaceWhenAsked)
{
    Then([] {
        PaintFront();
        plat::HWND pane = FrontDialogPane();
        plat::HDC dc = plat::GetDC(pane);
        EXPECT_EQ(plat::GetPixel(dc, 3, 3), plat::GetSysColor(plat::COLOR_BTNFACE));
        plat::ReleaseDC(pane, dc);
        Key(plat::VK_RETURN);
    });
    EXPECT_EQ(Alert("Colour."), 1);
}

// PlaceDialogRect on small displays, where two thirds of the width is below 400.
TEST(PlaceDialogRectOnSmallDisplays, CapsAtTwoThirdsOfTheWidthAndCountsLinesThere)
{
    struct Case {
        int32_t screenW, screenH, width, textWidth;
        plat::Rect expect;
        int32_t lines;
    };
    const Case cases[] = {
        // 480 wide: cap 320, usable 320 - 69 = 251 less a tenth = 226.
        {480, 360, 400, 452, {80, 120, 400, 230}, 2},
        {480, 360, 400, 453, {80, 120, 400, 230}, 3},
        {480, 360, 300, 100, {90, 120, 390, 230}, 1},   // below the cap: unchanged
        {480, 360, 400, 0, {40, 120, 440, 230}, 1},     // no text: no cap
        // 500 wide: two times a third (332), not two thirds rounded (333).
        {500, 300, 400, 10, {84, 100, 416, 210}, 1},
        // 640 wide: two thirds is 426, so 400 caps; top a third of 480.
        {640, 480, 600, 10, {120, 160, 520, 270}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screenW << " x " << c.screenH << ", " << c.width);
        plat::StartupOptions o;
        o.backend = plat::BackendChoice::Headless;
        o.screenSize = {c.screenW, c.screenH};
        ASSERT_TRUE(plat::Startup(o));
        plat::Rect r{};
        EXPECT_EQ(PlaceDialogRect(r, c.width, 110, c.textWidth), c.lines);
        EXPECT_EQ(r, c.expect);
        plat::Shutdown();
    }
}

}  // namespace

namespace {

// Every standard dialog, its window taken away under its loop in each way it can go: the
// loop ends at once with the answer of a close (Cancel's value, or the one button's),
// nothing freed is touched (ASan), and the frame under it is active and usable again.
TEST_F(DialogPaneTest, ADialogWhoseWindowGoesEndsWithTheCloseAnswer)
{
    struct Way {
        const char* name;
        std::function<void()> take;
    };
    const Way ways[] = {
        {"Alt+F4", [] { Key(plat::VK_F4, true); }},
        {"close message", [] { plat::PostMessage(FrontDialogWindow()->GetHwnd(), plat::WM_CLOSE, 0, 0); }},
        {"closed by the program", [] { FrontDialogWindow()->Close(); }},
        {"destroyed by the window system", [] { plat::DestroyWindow(FrontDialogWindow()->GetHwnd()); }},
    };
    char text[16] = "Elm";
    struct Ask {
        const char* name;
        std::function<int32_t()> ask;
        int32_t closeAnswer;
    };
    const Ask asks[] = {
        {"alert", [] { return Alert("Cannot load \"passwd\"."); }, 1},
        {"question", [] { return AskQuestion("Delete the layer?", "Cancel", "OK", 0); }, 0},
        {"save prompt", [] { return AskSavePrompt("Garden 1"); }, kPromptCancel},
        {"discard prompt", [] { return AskDiscardChanges("Garden 1"); }, 0},
        {"text entry",
         [&] { return NewObject<V_NameDialog>()->AskText("Layer Name", "Name:", text, kFieldWide, sizeof text); },
         0},
    };
    plat::HWND frameWindow = frame->FrameWindow();
    for (const Way& way : ways)
        for (const Ask& a : asks) {
            SCOPED_TRACE(std::string(a.name) + ", " + way.name);
            bool shown = false;
            Then([&] {
                shown = FrontDialogWindow() != nullptr;
                if (shown)
                    way.take();
            });
            EXPECT_EQ(a.ask(), a.closeAnswer);
            EXPECT_TRUE(shown);
            EXPECT_STREQ(text, "Elm");
            Run();
            EXPECT_EQ(FrontDialogWindow(), nullptr) << "the dialog is still there";
            EXPECT_TRUE(plat::IsWindowEnabled(frameWindow));
            EXPECT_EQ(plat::GetActiveWindow(), frameWindow);
        }
}

TEST_F(DialogPaneTest, AProgressWindowClosedWhileOkWaitsOrWhileLoadingGoesQuietly)
{
    const auto openWithCredits = [] {
        ASSERT_EQ(OpenProgressWindow(), 0);
        SetProgressText("Garden 1");
        SetProgressRange(4);
        ShowProgressWindow();
        auto* text = NewObject<V_Array>();
        ASSERT_EQ(text->Init(0, 1, 16), 0);
        for (const char* c = "Credits"; *c != '\0'; ++c)
            ASSERT_GE(text->Append(c), 0);
        SetProgressCredits(nullptr, text);
        text->Destroy();
    };
    // Waiting for OK after the load: Alt+F4 ends the wait and the window goes.
    openWithCredits();
    bool shown = false;
    Then([&] {
        shown = FrontDialogWindow() != nullptr;
        Key(plat::VK_F4, true);
    });
    CloseProgressWindow();
    EXPECT_TRUE(shown);
    EXPECT_EQ(gProgressWindow, nullptr);
    Run();
    EXPECT_EQ(FrontDialogWindow(), nullptr);

    // Closed while the load steps: the steps go on without it.
    ASSERT_EQ(OpenProgressWindow(), 0);
    ShowProgressWindow();
    plat::PostMessage(gProgressWindow->DialogWindow()->GetHwnd(), plat::WM_CLOSE, 0, 0);
    EXPECT_EQ(StepProgress(1), 0);
    EXPECT_EQ(gProgressWindow, nullptr);
    EXPECT_EQ(StepProgress(1), 0);
    CloseProgressWindow();
    Run();
    EXPECT_EQ(FrontDialogWindow(), nullptr);
    EXPECT_EQ(plat::GetActiveWindow(), frame->FrameWindow());
}

}  // namespace

namespace {

int g_menuModes = 0;
void Repeat(int32_t vk)
{
    plat::InputEvent e;
    e.kind = plat::InputKind::KeyDown;
    e.key = vk;
    e.repeat = true;
    plat::test::PostInput(e);
}
void CountMenuMode()
{
    ++g_menuModes;
    plat::EndMenu();
}

// The keys of an Alt+letter that ends a dialog arrive over time: the letter's repeats and
// releases and the Alt release reach the frame once the dialog is gone, and none of them
// may start menu mode there (its bar has a title for the letter too), nor swallow the
// next key.
TEST_F(DialogPaneTest, AnAltLetterThatEndsADialogStartsNoMenuModeUnderIt)
{
    plat::HWND frameWindow = frame->FrameWindow();
    plat::HMENU bar = plat::CreateMenu();
    plat::HMENU file = plat::CreatePopupMenu();
    plat::AppendMenu(file, plat::MF_STRING, 100, "&Open");
    plat::HMENU no = plat::CreatePopupMenu();
    plat::AppendMenu(no, plat::MF_STRING, 101, "&Nothing");
    plat::AppendMenu(bar, plat::MF_POPUP, reinterpret_cast<uintptr_t>(file), "&File");
    plat::AppendMenu(bar, plat::MF_POPUP, reinterpret_cast<uintptr_t>(no), "&No");
    plat::HMENU old = plat::GetMenu(frameWindow);
    plat::SetMenu(frameWindow, bar);
    plat::test::SetMenuLoopIdleHook(CountMenuMode);
    struct Case {
        const char* name;
        std::function<void()> inDialog, after;
    };
    using plat::test::KeyDown, plat::test::KeyUp;
    const Case cases[] = {
        {"all keys at once", [] { KeyDown(plat::VK_MENU); KeyDown('N'); KeyUp('N'); KeyUp(plat::VK_MENU); }, [] {}},
        {"releases after", [] { KeyDown(plat::VK_MENU); KeyDown('N'); }, [] { KeyUp('N'); KeyUp(plat::VK_MENU); }},
        {"Alt released first", [] { KeyDown(plat::VK_MENU); KeyDown('N'); },
         [] { KeyUp(plat::VK_MENU); KeyUp('N'); }},
        {"the letter repeats", [] { KeyDown(plat::VK_MENU); KeyDown('N'); },
         [] { Repeat('N'); KeyUp('N'); KeyUp(plat::VK_MENU); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_menuModes = 0;
        Then(c.inDialog);
        EXPECT_EQ(AskSavePrompt("Garden 1"), kPromptNo);
        plat::SetMenu(frameWindow, bar);  // the frame rebuilt its own
        c.after();
        Run();
        EXPECT_EQ(g_menuModes, 0) << "menu mode started in the frame";
        // The bar still answers a fresh Alt+N.
        Key('N', true);
        Run();
        EXPECT_EQ(g_menuModes, 1);
    }
    plat::test::SetMenuLoopIdleHook(nullptr);
    plat::SetMenu(frameWindow, old);
    plat::DestroyMenu(bar);
}

}  // namespace
