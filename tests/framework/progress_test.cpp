// The progress window: the bar's fill, Cancel turning long work into a cancelled load,
// the hidden and already-open cases, cut texts, credits and what the drains hold back.
// Its golden picture is rewritten with YD_UPDATE_GOLDEN=1 (see alert_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "dialog_goldens.h"
#include "dialog_test_support.h"
#include "framework/alert.h"
#include "framework/app_init.h"
#include "framework/message_loop.h"
#include "framework/progress.h"
#include "framework/offscreen.h"
#include "framework/v_array.h"
#include "plat/backend.h"
#include "plat/clock.h"
#include "plat/msgbox.h"

using namespace dialog_testing;

namespace {

class ProgressTest : public DialogTest {
protected:
    void TearDown() override
    {
        CloseProgressWindow();
        gHideProgress = 0;
        gProgressShownHook = nullptr;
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

// A read's positions are its bytes, and the work after its last byte fills a tail kept at
// the bar's end: the bar shows the position plus the tail's share done, neither moves the
// other back, a new range drops the tail, and the range never overflows.
TEST_F(ProgressTest, ATailAtTheBarsEndFillsAfterThePositionsWithoutMovingThemBack)
{
    OpenShown(10);
    ReserveProgressTail(10);
    EXPECT_EQ(gProgressWindow->range, 20);
    EXPECT_DOUBLE_EQ(gProgressWindow->pixelsPerStep, 9.85);
    struct Case {
        const char* what;
        int32_t position;       // -1: left as it is
        int64_t done, total;    // of the tail; total 0: a plain step
        int32_t fillEnd;        // 12 + the filled width
    };
    const Case cases[] = {
        {"most bytes read", 8, 0, 0, 91},                  // 8 of 20: 78.8 -> 79
        {"half the tail", -1, 5, 10, 140},                 // 13 of 20: 128.05 -> 128
        {"the tail never goes back", -1, 2, 10, 140},
        {"the last bytes add to it", 10, 0, 0, 160},       // 10 + 5 of 20: 147.75 -> 148
        {"steps beyond the tail count as all", -1, 30, 10, 209},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.position >= 0)
            SetProgressPosition(c.position);
        EXPECT_EQ(c.total > 0 ? StepProgressTail(c.done, c.total) : StepProgress(0), 0);
        EXPECT_EQ(FillEnd(), c.fillEnd);
    }
    // A new range is new work: the tail goes with the old one.
    SetProgressRange(10);
    SetProgressPosition(5);
    ShowProgressWindow();  // a fresh bar
    EXPECT_EQ(FillEnd(), 111);
    // The largest file there is keeps its range in 32 bits, and so does its tail.
    SetProgressRange(INT32_MAX - 5);
    ReserveProgressTail(INT32_MAX - 5);
    EXPECT_EQ(gProgressWindow->range, INT32_MAX);
    EXPECT_EQ(gProgressWindow->tail, 5);
    // Without a count there is no tail to keep.
    SetProgressRange(-1);
    ReserveProgressTail(10);
    EXPECT_EQ(gProgressWindow->range, -1);
    // A Cancel pressed during the tail answers there too.
    SetProgressRange(10);
    ReserveProgressTail(10);
    ClickControl(kControlIdCancel);
    EXPECT_NE(StepProgressTail(1, 10), 0);
    EXPECT_NE(StepProgressTail(2, 10), 0);
    CloseProgressWindow();
    // Without a window both do nothing.
    ReserveProgressTail(10);
    EXPECT_EQ(StepProgressTail(1, 2), 0);
}

// Long loads step thousands of times a second: a step that leaves the fill where it was
// paints nothing, one that moves it a pixel paints it, and after a repaint of the whole
// window (which shows the bar empty) the next step brings the fill back even unmoved.
TEST_F(ProgressTest, AStepPaintsTheBarOnlyWhenItsFillChangedOrWasWiped)
{
    OpenShown(1000);
    SetProgressPosition(500);
    ASSERT_EQ(StepProgress(0), 0);
    EXPECT_EQ(FillEnd(), 111);  // 98.5 pixels, half up: 99 from column 13, inside from 14
    const plat::COLORREF filled = PaneColour(14, 55);
    const plat::COLORREF empty = PaneColour(200, 55);
    ASSERT_NE(filled, empty);
    auto mark = [](plat::COLORREF c) {
        plat::HWND h = gProgressWindow->GetHwnd();
        plat::HDC dc = plat::GetDC(h);
        (void)plat::SetPixel(dc, 20, 55, c);
        plat::ReleaseDC(h, dc);
    };
    // A step within the same pixel: the mark inside the fill stays.
    mark(empty);
    SetProgressPosition(501);
    ASSERT_EQ(StepProgress(0), 0);
    EXPECT_EQ(PaneColour(20, 55), empty);
    EXPECT_EQ(FillEnd(), 20);
    // A step to the next pixel paints the fill again, the mark with it.
    SetProgressPosition(506);
    ASSERT_EQ(StepProgress(0), 0);
    EXPECT_EQ(PaneColour(20, 55), filled);
    EXPECT_EQ(FillEnd(), 112);
    // A full repaint shows the bar empty; the next step fills it again without moving.
    gProgressWindow->Draw(kUpdateFull);
    EXPECT_EQ(PaneColour(14, 55), empty);
    ASSERT_EQ(StepProgress(0), 0);
    EXPECT_EQ(FillEnd(), 112);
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
    ClickControl(kControlIdCancel);
    // The press is seen in the next step's drain: the click stores 3, its end signal then
    // makes the result 1, and that is the step's answer.
    EXPECT_EQ(StepProgress(1), 1);
    EXPECT_EQ(gProgressWindow->result, 1);
    EXPECT_EQ(LongTask(1000, &done), kLoadCancelled);
    EXPECT_EQ(done, 5);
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

TEST_F(ProgressTest, AStepWhileFinishedLoadingWaitsLeavesOkItsEndSignal)
{
    OpenShown(4);
    auto* text = NewObject<V_Array>();
    ASSERT_EQ(text->Init(0, 1, 16), 0);
    for (const char* ch = "By Ann"; *ch != '\0'; ++ch)
        ASSERT_GE(text->Append(ch), 0);
    SetProgressCredits(nullptr, text);
    bool okPressedTwice = false;
    Then([&] {
        // "OK" is clicked, and a step's drain takes the click before the wait's loop does.
        ClickControl(kControlIdOk);
        (void)StepProgress(0);
        Then([&] {
            if (FrontDialogWindow() != nullptr) {
                okPressedTwice = true;
                ClickControl(kControlIdOk);
            }
        });
    });
    CloseProgressWindow();
    EXPECT_EQ(gProgressWindow, nullptr);
    Run();
    EXPECT_FALSE(okPressedTwice) << "the wait missed the end signal of the first press";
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

// A long load under a garden: each drain paints the progress window itself at once and
// leaves the paints of the windows behind it for the loop after the load, so the work
// behind the bar is drawn once, when the load is done, not at every step.
TEST_F(ProgressTest, DrainsPaintTheirOwnWindowAndLeaveOthersForLater)
{
    // As while a document opens.
    ++gProgressPaintsOnlyItself;
    struct Restore {
        ~Restore() { --gProgressPaintsOnlyItself; }
    } restore;
    pane_testing::RecPane* behind = NewPane();
    ASSERT_TRUE(plat::IsWindowVisible(behind->GetHwnd()));
    OpenShown(10);
    plat::HWND progress = gProgressWindow->DialogWindow()->GetHwnd();
    auto paints = [&] {
        return std::count_if(behind->events.begin(), behind->events.end(),
                             [](const pane_testing::Event& e) { return e.kind == 'P'; });
    };
    auto pending = [](plat::HWND h) {
        plat::Rect r{};
        return plat::GetUpdateRect(h, &r, false);
    };
    const auto before = paints();
    for (int32_t step = 1; step <= 5; ++step) {
        SCOPED_TRACE(step);
        // The pane behind is asked to paint, and so is the progress window (as when a window
        // that covered both went away): the bar must come back at once, filled.
        behind->Invalidate();
        plat::InvalidateRect(progress, nullptr, true);
        SetProgressPosition(step);
        const uint32_t presents = plat::test::PresentCount();
        ASSERT_EQ(StepProgress(0), 0);
        EXPECT_EQ(paints(), before) << "the pane behind was drawn during the load";
        EXPECT_TRUE(pending(behind->GetHwnd()));
        EXPECT_FALSE(pending(progress));
        // The queue never runs dry while the pane behind waits, so the drain itself must
        // bring the display up to date, or the user never sees the window.
        EXPECT_GT(plat::test::PresentCount(), presents) << "the progress window never reached the display";
        EXPECT_EQ(FillEnd(), (2 * step * 197 + 10) / 20 + 12);  // step x 19.7 pixels, half up
    }
    CloseProgressWindow();
    Run();
    EXPECT_EQ(paints(), before + 1) << "the pane behind is drawn once, after the load";
    EXPECT_FALSE(pending(behind->GetHwnd()));
}

// Before an opening's read, what a closed box (the question whether to save) uncovered is
// painted at once: during the read only the progress window paints, and the box's picture
// would stay on the screen until the read is done. A quit request met on the way is kept
// for the loop.
TEST_F(ProgressTest, WaitingPaintsAreDoneBeforeAnOpeningReads)
{
    pane_testing::RecPane* behind = NewPane();
    Run();
    auto paints = [&] {
        return std::count_if(behind->events.begin(), behind->events.end(),
                             [](const pane_testing::Event& e) { return e.kind == 'P'; });
    };
    plat::Rect r{};
    for (const bool quitWaiting : {false, true}) {
        SCOPED_TRACE(quitWaiting ? "a quit request waiting" : "no quit request");
        const auto before = paints();
        behind->Invalidate();
        if (quitWaiting)
            plat::PostQuitMessage(3);
        PaintWaitingWindows();
        // The quit request comes first, and ends the painting.
        EXPECT_EQ(plat::GetUpdateRect(behind->GetHwnd(), &r, false), quitWaiting);
        EXPECT_EQ(paints(), before + (quitWaiting ? 0 : 1));
        plat::MSG m;
        const bool quit = plat::PeekMessage(&m, nullptr, 0, 0, plat::PM_REMOVE) && m.message == plat::WM_QUIT;
        EXPECT_EQ(quit, quitWaiting) << "the quit request was lost or made up";
        if (quitWaiting) {
            EXPECT_EQ(m.wParam, 3u);
            PaintWaitingWindows();  // the paint the quit request came before
            EXPECT_FALSE(plat::GetUpdateRect(behind->GetHwnd(), &r, false));
            EXPECT_EQ(paints(), before + 1);
        }
    }
}

TEST_F(ProgressTest, OutsideAnOpeningDrainsPaintEveryWindow)
{
    // A save's or an export's progress window leaves no window behind it unpainted: what
    // the pointer drew over them (the rulers' marks) must not be left stale.
    pane_testing::RecPane* behind = NewPane();
    OpenShown(10);
    plat::HWND progress = gProgressWindow->DialogWindow()->GetHwnd();
    auto paints = [&] {
        return std::count_if(behind->events.begin(), behind->events.end(),
                             [](const pane_testing::Event& e) { return e.kind == 'P'; });
    };
    for (int32_t step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        const auto before = paints();
        behind->Invalidate();
        plat::InvalidateRect(progress, nullptr, true);
        SetProgressPosition(step);
        ASSERT_EQ(StepProgress(0), 0);
        EXPECT_EQ(paints(), before + 1);
        plat::Rect r{};
        EXPECT_FALSE(plat::GetUpdateRect(behind->GetHwnd(), &r, false));
        EXPECT_FALSE(plat::GetUpdateRect(progress, &r, false));
    }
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

TEST_F(ProgressTest, EndSignalsOfOtherWindowsOutliveTheDrains)
{
    // A step's drain ends on its own window's end signal only; the frame's and another
    // window's belong to loops further out and are there again after the drain.
    struct Case {
        const char* name;
        bool byStep;  // else the drain of ShowProgressWindow
    };
    const Case cases[] = {{"step", true}, {"show", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(OpenProgressWindow(), 0);
        SetProgressRange(10);
        if (c.byStep)
            ShowProgressWindow();
        ASSERT_EQ(PostAppNotification(kNotifyEndLoop), 1);
        plat::PostMessage(g_driver, kAppNotification, 0, kNotifyEndLoop);
        if (c.byStep)
            EXPECT_EQ(StepProgress(1), 0) << "another window's end signal is no cancel";
        else
            ShowProgressWindow();
        EXPECT_EQ(gProgressWindow->result, 0);
        EXPECT_EQ(StepProgress(1), 0);
        plat::MSG m;
        std::vector<plat::HWND> targets;
        while (plat::PeekMessage(&m, nullptr, kAppNotification, kAppNotification, plat::PM_REMOVE))
            if (m.lParam == kNotifyEndLoop)
                targets.push_back(m.hwnd);
        EXPECT_EQ(targets, (std::vector<plat::HWND>{frame->FrameWindow(), g_driver}));
        CloseProgressWindow();
        Run();
    }
}

TEST_F(ProgressTest, ALoadUnderADialogLeavesTheDialogsAnswerForIt)
{
    // "&No" is pressed, and before the prompt's loop sees its end signal a load runs: the
    // load is not cancelled, and the prompt still ends with "&No".
    int32_t answers = 0;
    Then([&] {
        auto* no = dynamic_cast<V_PushButton*>(FrontDialog()->GetItems()->Item(2));
        ASSERT_NE(no, nullptr);
        ASSERT_STREQ(no->Title(), "&No");
        no->Clicked();
        ASSERT_EQ(OpenProgressWindow(), 0);
        SetProgressRange(3);
        ShowProgressWindow();
        for (int32_t i = 0; i < 3; ++i)
            answers += StepProgress(1);
        CloseProgressWindow();
        // Should the end signal have been lost, this ends the prompt another way.
        Then([] {
            if (FrontDialogWindow() != nullptr)
                ClickControl(plat::IDCANCEL);
        });
    });
    EXPECT_EQ(AskSavePrompt("Garden"), kPromptNo);
    EXPECT_EQ(answers, 0);
    Run();
}

TEST_F(ProgressTest, WindowPlaceBarButtonAndLinesByTheLinesShown)
{
    // Centred on the 1024 x 768 display by its fixed corner: 512 - 148, 384 - 49.
    struct Case {
        const char* name;
        bool line1, line2, button;
        int32_t height;
        plat::Rect bar;
    };
    const Case cases[] = {
        {"no lines", false, false, true, 66, {13, 33, 210, 46}},
        {"first line", true, false, true, 82, {13, 49, 210, 62}},
        {"second line alone", false, true, true, 82, {13, 49, 210, 62}},
        {"both lines", true, true, true, 98, {13, 65, 210, 78}},
        {"both lines, no button", true, true, false, 98, {13, 65, 284, 78}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.button ? OpenProgressWindow() : OpenProgressWindowNoButton(), 0);
        if (c.line1)
            SetProgressText("Garden 1");
        if (c.line2)
            SetProgressSubText("Objects");
        SetProgressRange(10);
        ShowProgressWindow();
        V_ProgressPane* p = gProgressWindow;
        EXPECT_EQ(ClientOnScreen(p->DialogWindow()->GetHwnd()), (plat::Rect{364, 335, 661, 335 + c.height}));
        EXPECT_EQ(p->localBounds, (plat::Rect{0, 0, 297, c.height}));
        EXPECT_EQ(p->barRect, c.bar);
        EXPECT_DOUBLE_EQ(p->pixelsPerStep, (c.bar.right - c.bar.left) / 10.0);
        plat::HWND cancel = plat::GetDlgItem(p->GetHwnd(), kControlIdCancel);
        EXPECT_EQ(cancel != nullptr, c.button);
        if (cancel != nullptr) {
            plat::Rect r{};
            plat::GetWindowRect(cancel, &r);
            plat::Point origin{0, 0};
            plat::ClientToScreen(p->GetHwnd(), &origin);
            EXPECT_EQ((plat::Rect{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y}),
                      (plat::Rect{223, c.height - 41, 284, c.height - 13}));
        }
        const plat::Rect first{13, 13, 263, 31}, second{13, 33, 201, 51};
        if (c.line1) {
            EXPECT_EQ(p->textLine1->bounds, first);
        }
        if (c.line2) {
            EXPECT_EQ(p->textLine2->bounds, c.line1 ? second : first);
        }
        CloseProgressWindow();
    }
}

TEST_F(ProgressTest, TitleReachesTheCaptionBeforeAndAfterShowing)
{
    ASSERT_EQ(OpenProgressWindow(), 0);
    plat::HWND h = gProgressWindow->DialogWindow()->GetHwnd();
    EXPECT_EQ(WindowText(h), "Progress");
    SetProgressTitle("Opening");
    EXPECT_EQ(WindowText(h), "Opening");
    SetProgressText("Garden 1");
    ShowProgressWindow();
    EXPECT_EQ(WindowText(h), "Opening") << "the layout sets the caption from the kept title";
    SetProgressTitle("Saving");
    EXPECT_EQ(WindowText(h), "Saving");
    const std::string longTitle(400, 't');
    SetProgressTitle(longTitle.c_str());
    EXPECT_EQ(std::strlen(gProgressWindow->progressTitle), 255u);
    ShowProgressWindow();
    EXPECT_EQ(WindowText(h), longTitle.substr(0, 255));
}

TEST_F(ProgressTest, SubTextRedrawsAtOnce)
{
    ASSERT_EQ(OpenProgressWindow(), 0);
    SetProgressText("Garden 1");
    SetProgressSubText("Objects");
    ShowProgressWindow();
    plat::HWND h = gProgressWindow->GetHwnd();
    // Scribble over the line and the 5 rows below it, then set the line: no message runs
    // in between, so only the call itself can have repainted it.
    const plat::Rect area{13, 33, 201, 56};
    plat::HDC dc = plat::GetDC(h);
    plat::HBRUSH black = plat::CreateSolidBrush(0);
    plat::FillRect(dc, &area, black);
    plat::DeleteObject(black);
    plat::ReleaseDC(h, dc);
    SetProgressSubText("");
    EXPECT_EQ(InkPixels(h, area), 0) << "the line and the rows below it are the button face";
    EXPECT_EQ(PaneColour(13, 55), plat::GetSysColor(plat::COLOR_BTNFACE));
    SetProgressSubText("Textures");
    EXPECT_GT(InkPixels(h, plat::Rect{13, 33, 201, 51}), 20);
    EXPECT_EQ(InkPixels(h, plat::Rect{13, 51, 201, 56}), 0);
}

TEST_F(ProgressTest, CreditsLayOutTheWindowAroundPictureAndText)
{
    struct Case {
        const char* name;
        int32_t pictureW, pictureH;  // 0: no picture
        const char* text;            // null: no text
        bool button;
        int32_t width, height;
        int32_t pictureLeft;
        plat::Rect creditsText;
    };
    const Case cases[] = {
        // 62 + (40 + 13) + (14 + 13); a narrow picture is centred.
        {"narrow picture and text", 100, 40, "By Ann", true, 297, 142, 98, {13, 66, 284, 80}},
        // As wide as the pane less 26: at 13, the box stays 297.
        {"picture of the full width", 271, 20, nullptr, true, 297, 95, 13, {}},
        {"wide picture, no button", 400, 50, nullptr, false, 426, 125, 13, {}},
        {"text only", 0, 0, "By Ann", true, 297, 89, 0, {13, 13, 284, 27}},
        // 62 high is below the window's minimum: the box is 66.
        {"nothing", 0, 0, nullptr, true, 297, 66, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.button ? OpenProgressWindow() : OpenProgressWindowNoButton(), 0);
        SetProgressText("Garden 1");
        SetProgressRange(10);
        ShowProgressWindow();
        SetProgressPosition(5);
        V_Offscreen* picture = nullptr;
        if (c.pictureW > 0) {
            picture = NewObject<V_Offscreen>();
            const RGB48 red{0xFFFF, 0, 0};
            ASSERT_EQ(picture->Create(plat::Rect{0, 0, c.pictureW, c.pictureH}, -1, &red), 0);
        }
        V_Array* text = nullptr;
        if (c.text != nullptr) {
            text = NewObject<V_Array>();
            ASSERT_EQ(text->Init(0, 1, 16), 0);
            for (const char* ch = c.text; *ch != '\0'; ++ch)
                ASSERT_GE(text->Append(ch), 0);
        }
        SetProgressCredits(picture, text);

        V_ProgressPane* p = gProgressWindow;
        const int32_t w = c.width, h = c.height;
        EXPECT_EQ(ClientOnScreen(p->DialogWindow()->GetHwnd()),
                  (plat::Rect{(1024 - w) / 2, (768 - h) / 2, (1024 - w) / 2 + w, (768 - h) / 2 + h}));
        EXPECT_EQ(p->localBounds, (plat::Rect{0, 0, w, h}));
        const plat::Rect bar{13, h - 26, c.button ? w - 87 : w - 13, h - 13};
        EXPECT_EQ(p->barRect, bar);
        EXPECT_DOUBLE_EQ(p->pixelsPerStep, (bar.right - bar.left) / 10.0);
        if (c.button) {
            EXPECT_EQ(p->button->bounds, (plat::Rect{w - 74, h - 41, w - 13, h - 13}));
        }
        EXPECT_EQ(p->textLine1->bounds, (plat::Rect{13, h - 47, bar.right, h - 29}));
        if (c.text != nullptr) {
            ASSERT_NE(p->creditsText, nullptr);
            EXPECT_EQ(p->creditsText->bounds, c.creditsText);
            EXPECT_STREQ(p->creditsText->Text(), c.text);
        }
        // The bar is drawn again at the unchanged position: half of it filled.
        EXPECT_EQ(PaneColour(bar.left + 2, bar.top + 5), plat::RGB(0x45, 0x45, 0x45));
        EXPECT_EQ(PaneColour(bar.right - 3, bar.top + 5), plat::RGB(0xCC, 0xCC, 0xFF));
        if (picture != nullptr) {
            const plat::COLORREF red = plat::RGB(0xFF, 0, 0);
            const int32_t x = c.pictureLeft, y = 13;
            EXPECT_EQ(PaneColour(x, y), red);
            EXPECT_EQ(PaneColour(x + c.pictureW - 1, y + c.pictureH - 1), red);
            EXPECT_NE(PaneColour(x - 1, y), red);
            EXPECT_NE(PaneColour(x + c.pictureW, y), red);
            EXPECT_NE(PaneColour(x, y + c.pictureH), red);
        }
        // With something shown and a button, the close waits for "OK".
        if (c.button && (picture != nullptr || text != nullptr))
            Then([] { ClickControl(kControlIdOk); });
        CloseProgressWindow();
        EXPECT_EQ(gProgressWindow, nullptr);
        if (picture != nullptr)
            picture->Destroy();
        if (text != nullptr)
            text->Destroy();
    }
}

TEST_F(ProgressTest, CreditsWithoutAButtonCloseAtOnce)
{
    ASSERT_EQ(OpenProgressWindowNoButton(), 0);
    SetProgressText("Garden 1");
    ShowProgressWindow();
    auto* text = NewObject<V_Array>();
    ASSERT_EQ(text->Init(0, 1, 16), 0);
    for (const char* ch = "By Ann"; *ch != '\0'; ++ch)
        ASSERT_GE(text->Append(ch), 0);
    SetProgressCredits(nullptr, text);
    // Were the close to wait, this would run inside it (and end it).
    bool ranInsideClose = false;
    Then([&] {
        ranInsideClose = gProgressWindow != nullptr;
        if (FrontDialogWindow() != nullptr)
            ClickControl(kControlIdOk);
    });
    CloseProgressWindow();
    EXPECT_EQ(gProgressWindow, nullptr);
    EXPECT_EQ(FrontDialogWindow(), nullptr);
    Run();
    EXPECT_FALSE(ranInsideClose);
    text->Destroy();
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

// Work that is often quick shows its window only once it has run a while (on the fake
// clock here): until then its steps keep the window hidden and take nothing from the queue,
// so a key typed meanwhile waits; the first step after the delay shows the window once,
// with the bar where the work is, and Cancel then works as ever.
TEST_F(ProgressTest, AWindowThatWaitsToShowAppearsOnceTheWorkRanItsDelay)
{
    static int32_t shown = 0;
    shown = 0;
    gProgressShownHook = [](V_ProgressPane*) { ++shown; };
    ASSERT_EQ(OpenProgressWindow(), 0);
    SetProgressText("Garden 1");
    SetProgressRange(10);
    ShowProgressWindowAfter(500);
    plat::HWND h = gProgressWindow->GetHwnd();
    EXPECT_FALSE(plat::IsWindowVisible(h));
    plat::test::KeyDown('A');
    plat::test::KeyUp('A');
    int32_t done = 0;
    EXPECT_EQ(LongTask(3, &done), 0);
    plat::test::AdvanceClock(499);
    EXPECT_EQ(LongTask(2, &done), 0);
    EXPECT_FALSE(plat::IsWindowVisible(h)) << "shown before the delay";
    EXPECT_EQ(shown, 0);
    plat::MSG m;
    EXPECT_TRUE(plat::PeekMessage(&m, nullptr, plat::WM_KEYDOWN, plat::WM_KEYUP, plat::PM_NOREMOVE))
        << "a hidden window's step took the key";
    plat::test::AdvanceClock(1);
    EXPECT_EQ(LongTask(1, &done), 0);
    EXPECT_TRUE(plat::IsWindowVisible(h));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(FillEnd(), 130);  // 6 of 10 steps: 118.2 pixels from column 13
    EXPECT_EQ(LongTask(2, &done), 0);
    EXPECT_EQ(shown, 1);
    ClickControl(kControlIdCancel);
    EXPECT_EQ(LongTask(100, &done), kLoadCancelled);
    EXPECT_EQ(done, 8);
}

}  // namespace
