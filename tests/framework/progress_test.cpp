// The progress window: the bar's fill, Cancel turning long work into a cancelled load,
// the hidden and already-open cases, cut texts, credits and what the drains hold back.
// Its golden picture is rewritten with YD_UPDATE_GOLDEN=1 (see alert_test.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialog_goldens.h"
#include "dialog_test_support.h"
#include "framework/alert.h"
#include "framework/app_init.h"
#include "framework/message_loop.h"
#include "framework/progress.h"
#include "framework/v_array.h"

using namespace dialog_testing;

namespace {

class ProgressTest : public DialogTest {
protected:
    void TearDown() override
    {
        CloseProgressWindow();
        gHideProgress = 0;
        DialogTest::TearDown();
    }
    static plat::COLORREF PaneColour(int32_t x, int32_t y)
    {
        plat::HWND h = gProgressWindow->GetHwnd();
        plat::HDC dc = plat::GetDC(h);
        const plat::COLORREF c = plat::GetPixel(dc, x, y);
        plat::ReleaseDC(h, dc);
        return c;
    }
    // Opens and shows a window with one text line and the button: the bar runs from 13 to
    // 210 (197 pixels), rows 49 to 62.
    static void OpenShown(int32_t range)
    {
        ASSERT_EQ(OpenProgressWindow(), 0);
        SetProgressTitle("Opening");
        SetProgressText("Garden 1");
        SetProgressRange(range);
        ShowProgressWindow();
        ASSERT_NE(gProgressWindow, nullptr);
    }
    // The first column of the bar's inside that shows the empty colour (the bar's right
    // edge when it is full).
    static int32_t FillEnd()
    {
        const plat::COLORREF filled = PaneColour(14, 55);
        int32_t x = 14;
        while (x < 209 && PaneColour(x, 55) == filled)
            ++x;
        return x;
    }
};

// A long task in the way the document readers run one.
int32_t LongTask(int32_t units, int32_t* done)
{
    for (int32_t i = 0; i < units; ++i) {
        SetProgressPosition(GetProgressPosition() + 1);
        if (StepProgress(0) != 0)
            return kLoadCancelled;
        ++*done;
    }
    return 0;
}

TEST_F(ProgressTest, BarFillsByRoundedStepsAndFullWithoutACount)
{
    OpenShown(10);
    EXPECT_EQ(gProgressWindow->barRect, (plat::Rect{13, 49, 210, 62}));
    EXPECT_DOUBLE_EQ(gProgressWindow->pixelsPerStep, 19.7);
    struct Case {
        int32_t range, position, fillEnd;
    };
    const Case cases[] = {
        {10, 0, 14},    // nothing filled
        {10, 3, 71},    // 59.1 -> 59 pixels: 14 .. 70 inside the frame
        {10, 5, 111},   // 98.5 -> 99 (half up): 14 .. 110
        {10, 10, 209},  // the whole inside
        {10, 14, 209},  // beyond the range: full, no error
        {-1, 1, 209},   // no count: always full
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        SetProgressRange(c.range);
        ShowProgressWindow();  // a fresh, empty bar
        SetProgressPosition(c.range == -1 ? 0 : c.position);
        EXPECT_EQ(StepProgress(c.range == -1 ? c.position : 0), 0);
        if (c.position == 0) {
            EXPECT_EQ(PaneColour(14, 55), PaneColour(100, 55));
            continue;
        }
        EXPECT_EQ(FillEnd(), c.fillEnd);
    }
}

TEST_F(ProgressTest, CancelTurnsALongTaskIntoACancelledLoad)
{
    OpenShown(1000);
    plat::HWND cancel = plat::GetDlgItem(gProgressWindow->GetHwnd(), kControlIdCancel);
    ASSERT_NE(cancel, nullptr);
    std::string label(16, '\0');
    label.resize(static_cast<size_t>(plat::GetWindowText(cancel, label.data(), 16)));
    EXPECT_EQ(label, "Cancel");
    int32_t done = 0;
    EXPECT_EQ(LongTask(5, &done), 0);
    plat::Rect r{};
    plat::GetWindowRect(cancel, &r);
    const plat::Point p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    plat::test::MouseMoveTo(p);
    plat::test::MouseDown(p);
    plat::test::MouseUp(p);
    EXPECT_EQ(LongTask(1000, &done), kLoadCancelled);
    EXPECT_LT(done, 10);
    // From now on every step answers at once and moves nothing.
    const int32_t at = GetProgressPosition();
    EXPECT_NE(StepProgress(7), 0);
    EXPECT_EQ(GetProgressPosition(), at);
    EXPECT_NE(gProgressWindow->result, 0);
}

TEST_F(ProgressTest, ReturnOnTheFocusedCancelCancelsToo)
{
    OpenShown(100);
    Key(plat::VK_RETURN);
    int32_t done = 0;
    EXPECT_EQ(LongTask(100, &done), kLoadCancelled);
}

TEST_F(ProgressTest, OneWindowAtATimeAndNoneWhileHidden)
{
    ASSERT_EQ(OpenProgressWindow(), 0);
    V_ProgressPane* first = gProgressWindow;
    EXPECT_EQ(OpenProgressWindow(), -1);
    EXPECT_EQ(OpenProgressWindowNoButton(), -1);
    EXPECT_EQ(gProgressWindow, first);
    CloseProgressWindow();
    EXPECT_EQ(gProgressWindow, nullptr);

    gHideProgress = 1;
    EXPECT_EQ(OpenProgressWindow(), -1);
    EXPECT_EQ(gProgressWindow, nullptr);
    SetProgressTitle("x");
    SetProgressText("x");
    SetProgressSubText("x");
    SetProgressRange(3);
    SetProgressPosition(2);
    ShowProgressWindow();
    EXPECT_EQ(GetProgressPosition(), 0);
    int32_t done = 0;
    EXPECT_EQ(LongTask(50, &done), 0) << "work is never cancelled while hidden";
    EXPECT_EQ(done, 50);
    CloseProgressWindow();
}

TEST_F(ProgressTest, LayoutByLinesAndCutTexts)
{
    ASSERT_EQ(OpenProgressWindowNoButton(), 0);
    SetProgressText("C:/gardens/a-very-long-folder/garden-name-that-does-not-fit.gdn");
    SetProgressSubText("Loading objects");
    ShowProgressWindow();
    plat::Rect client{};
    plat::GetClientRect(gProgressWindow->DialogWindow()->GetHwnd(), &client);
    EXPECT_EQ(client.right, 297);
    EXPECT_EQ(client.bottom, 98);
    EXPECT_EQ(gProgressWindow->barRect, (plat::Rect{13, 65, 284, 78})) << "no button: the bar runs on";
    const std::string first = gProgressWindow->textLine1->Text();
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(first.substr(first.size() - 3), "...");
    EXPECT_LT(first.size(), 64u);
    EXPECT_STREQ(gProgressWindow->textLine2->Text(), "Loading objects");
    EXPECT_EQ(gProgressWindow->textLine2->bounds, (plat::Rect{13, 33, 201, 51}));
    char caption[32] = {};
    plat::GetWindowText(gProgressWindow->DialogWindow()->GetHwnd(), caption, sizeof caption);
    EXPECT_STREQ(caption, "Progress");
}

TEST_F(ProgressTest, ALoadWithCreditsEndsWithFinishedLoadingAndWaitsForOk)
{
    OpenShown(4);
    auto* text = NewObject<V_Array>();
    ASSERT_EQ(text->Init(0, 1, 16), 0);
    const char credits[] = "Designed by the garden club";
    for (const char* c = credits; *c != '\0'; ++c)
        ASSERT_GE(text->Append(c), 0);
    SetProgressCredits(nullptr, text);
    ASSERT_NE(gProgressWindow->creditsText, nullptr);
    EXPECT_STREQ(gProgressWindow->creditsText->Text(), credits);
    EXPECT_EQ(StepProgress(1), 0);
    std::string line;
    Then([&] {
        line = gProgressWindow->textLine1->Text();
        std::string ok;
        ControlText(kControlIdOk, ok);
        EXPECT_EQ(ok, "OK");
        EXPECT_EQ(plat::GetDlgItem(FrontDialogPane(), kControlIdCancel), nullptr);
        ClickControl(kControlIdOk);
    });
    CloseProgressWindow();
    EXPECT_EQ(line, "Finished loading.");
    EXPECT_EQ(gProgressWindow, nullptr);
    text->Destroy();
}

TEST_F(ProgressTest, ALoadWithoutCreditsClosesAtOnce)
{
    OpenShown(4);
    CloseProgressWindow();
    EXPECT_EQ(gProgressWindow, nullptr);
    EXPECT_EQ(FrontDialogWindow(), nullptr);
}

TEST_F(ProgressTest, DrainsHoldBackQuitAndCloseUntilTheyEnd)
{
    OpenShown(10);
    plat::PostMessage(frame->FrameWindow(), plat::WM_CLOSE, 0, 0);
    plat::PostQuitMessage(0);
    EXPECT_EQ(StepProgress(1), 0);
    EXPECT_EQ(gDocumentList->Count(), 1) << "the document went while the load ran";
    plat::MSG m;
    bool close = false, quit = false;
    // Posted messages come before the quit request; paints after it.
    for (int32_t i = 0; i < 200 && !quit && plat::PeekMessage(&m, nullptr, 0, 0, plat::PM_REMOVE); ++i) {
        if (m.message == plat::WM_CLOSE)
            close = true;
        else if (m.message == plat::WM_QUIT)
            quit = true;
        else
            plat::DispatchMessage(&m);
    }
    EXPECT_TRUE(close);
    EXPECT_TRUE(quit);
}

TEST_F(ProgressTest, AlertOverTheProgressWindowKeepsItModal)
{
    OpenShown(10);
    plat::HWND progress = gProgressWindow->DialogWindow()->GetHwnd();
    plat::HWND frameWindow = frame->FrameWindow();
    Then([&] {
        EXPECT_FALSE(plat::IsWindowEnabled(progress));
        Key(plat::VK_RETURN);
    });
    EXPECT_EQ(Alert("Texture missing."), 1);
    EXPECT_TRUE(plat::IsWindowEnabled(progress));
    EXPECT_FALSE(plat::IsWindowEnabled(frameWindow));
    CloseProgressWindow();
    EXPECT_TRUE(plat::IsWindowEnabled(frameWindow));
}

TEST_F(ProgressTest, GoldenProgressWindowShowsItsTextAndBar)
{
    ASSERT_EQ(OpenProgressWindow(), 0);
    SetProgressTitle(dialog_goldens::kProgressTitle);
    SetProgressText(dialog_goldens::kDocumentName);
    SetProgressRange(dialog_goldens::kProgressRange);
    ShowProgressWindow();
    ASSERT_NE(gProgressWindow, nullptr);
    SetProgressPosition(dialog_goldens::kProgressPosition);
    EXPECT_EQ(StepProgress(0), 0);
    plat::HWND h = gProgressWindow->GetHwnd();
    const std::filesystem::path shot = std::filesystem::temp_directory_path() / "yd_progress_shot.png";
    EXPECT_TRUE(plat::SaveScreenPng(shot.string()));
    std::filesystem::remove(shot);
    EXPECT_GT(InkPixels(h, plat::Rect{13, 13, 263, 31}), 20);
    for (const dialog_goldens::Area& a : dialog_goldens::ProgressAreas())
        ExpectGolden(h, a.rect, a.file);
}

}  // namespace
