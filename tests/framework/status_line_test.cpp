// The status line: the gauge's colours and widths over the memory figures that matter,
// redrawing only what changed, cut help texts, the help over its own boxes, embedding,
// and the line following its frame and passing to the next one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>
#include <string>

#include "framework/app_init.h"
#include "framework/app_palette.h"
#include "framework/drawing_layer.h"
#include "framework/progress.h"
#include "framework/status_line.h"
#include "dialog_goldens.h"
#include "dialog_test_support.h"
#include "pane_test_support.h"
#include "plat/gdi.h"

using namespace pane_testing;

namespace {

class StatusLineTest : public PaneTest {
protected:
    void SetUp() override
    {
        frame_testing::g_withStatusLine = true;
        SetAvailableMemoryForTests(512 * 1024);
        gTotalMemory = 1024 * 1024;
        PaneTest::SetUp();
        LoadSystemColors();
        ASSERT_NE(frame->StatusLine(), nullptr);
        line = frame->StatusLine();
        pane = line->GetPane();
        ASSERT_NE(pane, nullptr);
        Run();
    }
    void TearDown() override
    {
        SetAvailableMemoryForTests(-1);
        gTotalMemory = 0;
        PaneTest::TearDown();
    }

    plat::COLORREF Pixel(int32_t x, int32_t y) const
    {
        plat::HDC dc = plat::GetDC(pane->GetHwnd());
        const plat::COLORREF c = plat::GetPixel(dc, x, y) & 0xFFFFFF;
        plat::ReleaseDC(pane->GetHwnd(), dc);
        return c;
    }
    void Poke(int32_t x, int32_t y, plat::COLORREF c) const
    {
        plat::HDC dc = plat::GetDC(pane->GetHwnd());
        plat::SetPixel(dc, x, y, c);
        plat::ReleaseDC(pane->GetHwnd(), dc);
    }
    // Columns of the bar's row that show the colour.
    int32_t CountOnBar(plat::COLORREF c) const
    {
        const plat::Rect bar = pane->BarRect();
        int32_t n = 0;
        for (int32_t x = bar.left - 1; x <= bar.right; ++x)
            n += Pixel(x, bar.top + 1) == c ? 1 : 0;
        return n;
    }
    static plat::COLORREF Face() { return GdiColor(gButtonUpColors.colors[0]) & 0xFFFFFF; }

    V_StatusLine* line = nullptr;
    V_StatusPane* pane = nullptr;
};

constexpr plat::COLORREF kBlue = plat::RGB(0, 0, 255);
constexpr plat::COLORREF kRed = plat::RGB(255, 0, 0);

struct GaugeCase {
    int64_t available;
    int64_t total;
    int32_t percent;
    plat::COLORREF used;  // colour of the used part
    int32_t usedWidth;
    // Face-coloured columns of the bar's row: the free part and the bar's first column,
    // which only the full bar (p + 1 wide, over the frame's left line) covers.
    int32_t faceWidth;
};

// Totals above 4 GB divide in 64 bits; available above total or a total of 0 clamp at 100.
constexpr int64_t kBig = 9'999'999'900;  // divisor exactly 100'000'000
const GaugeCase kGaugeCases[] = {
    {0, kBig, 0, kRed, 99, 1},
    {0, 0, 0, kRed, 99, 1},
    {1'000'000'000, kBig, 10, kRed, 89, 11},
    {1'100'000'000, kBig, 11, kBlue, 88, 12},
    {kBig, kBig, 99, kBlue, 0, 100},  // the divisor's + 1 keeps a full share at 99
    {20'000'000'000, kBig, 100, kBlue, 0, 101},
    {5000, 0, 100, kBlue, 0, 101},  // from here on the frame's left line stays covered
};

class StatusGaugeTest : public StatusLineTest, public ::testing::WithParamInterface<int32_t> {
protected:
    void SetUp() override
    {
        screenDepth = GetParam();
        StatusLineTest::SetUp();
    }
};

TEST_P(StatusGaugeTest, BarColoursAndWidthsFollowTheFreeShare)
{
    for (const GaugeCase& c : kGaugeCases) {
        SCOPED_TRACE(testing::Message() << "available " << c.available << " total " << c.total);
        // Start from another figure (45 per cent) so every case redraws.
        gTotalMemory = 1000;
        SetAvailableMemoryForTests(500);
        UpdateStatusMemory();
        ASSERT_EQ(pane->freePercent, 45);
        gTotalMemory = c.total;
        SetAvailableMemoryForTests(c.available);
        UpdateStatusMemory();
        EXPECT_EQ(pane->freePercent, c.percent);
        EXPECT_EQ(StatusFreePercent(c.available, c.total), c.percent);
        EXPECT_EQ(CountOnBar(kBlue) + CountOnBar(kRed), c.usedWidth);
        EXPECT_EQ(CountOnBar(c.used), c.usedWidth);
        EXPECT_EQ(CountOnBar(Face()), c.faceWidth);
        // The bar stays in its box: the gauge box's own edges keep their frame.
        const plat::Rect gauge = pane->GaugeBox();
        EXPECT_NE(Pixel(gauge.left - 1, pane->BarRect().top + 1), kBlue);
        EXPECT_NE(Pixel(gauge.right, pane->BarRect().top + 1), kBlue);
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, StatusGaugeTest, ::testing::Values(32, 8));

TEST_F(StatusLineTest, TheSameTextOrFigureTwiceRedrawsNothing)
{
    const plat::Rect box = pane->TextBox();
    const int32_t x = box.right - 5, y = box.top + 2;
    ShowStatusText("Hello");
    const plat::COLORREF background = Pixel(x, y);
    Poke(x, y, plat::RGB(0, 200, 0));
    ShowStatusText("Hello");
    EXPECT_EQ(Pixel(x, y), plat::RGB(0, 200, 0)) << "the same text drew again";
    EXPECT_EQ(pane->textChanged, 0);
    ShowStatusText("World");
    EXPECT_EQ(Pixel(x, y), background) << "a new text left the old box";

    const plat::Rect bar = pane->BarRect();
    Poke(bar.left + 1, bar.top, plat::RGB(0, 200, 0));
    UpdateStatusMemory();  // the same figure
    EXPECT_EQ(Pixel(bar.left + 1, bar.top), plat::RGB(0, 200, 0));
    // Long work steps the gauge: a changed figure reaches the bar through the progress window.
    SetAvailableMemoryForTests(0);
    EXPECT_EQ(StepProgress(0), 0);
    EXPECT_EQ(pane->freePercent, 0);
    EXPECT_EQ(Pixel(bar.left + 1, bar.top), kRed);
}

TEST_F(StatusLineTest, TextIsDrawnInTheTextBoxAndCutAtTheField)
{
    const plat::Rect box = pane->TextBox();
    auto inkIn = [&](int32_t left, int32_t right) {
        int32_t n = 0;
        for (int32_t y = box.top; y < box.bottom; ++y)
            for (int32_t x = left; x < right; ++x)
                n += Pixel(x, y) == 0 ? 1 : 0;
        return n;
    };
    const int32_t before = inkIn(box.left + 1, box.right - 1);
    ShowStatusText("Status");
    EXPECT_GT(inkIn(box.left + 1, box.right - 1), before + 10);

    std::string longText(400, 'W');
    longText[300] = 'x';
    ShowStatusText(longText.c_str());
    EXPECT_EQ(std::strlen(pane->text), static_cast<size_t>(kStatusTextCapacity - 1));
    EXPECT_EQ(std::string(pane->text), longText.substr(0, kStatusTextCapacity - 1));
    // Clipped to the text box: nothing of it reaches the gauge.
    const plat::Rect gauge = pane->GaugeBox();
    for (int32_t x = box.right + 1; x < gauge.left - 1; ++x)
        EXPECT_NE(Pixel(x, box.top + 5), 0u) << x;

    ShowStatusText(nullptr);  // nothing, not a crash
    EXPECT_EQ(pane->text[0], 'W');
}

// An update of the line that comes in the middle of a view's paint (long work stepping the
// gauge, help text) draws the line and leaves the paint as it was: the view still focused on
// its paint's context with its colour, pattern and mix, so what it paints after the update
// lands too.
TEST_F(StatusLineTest, AnUpdateInTheMiddleOfAViewsPaintLeavesThatPaintAsItWas)
{
    RecPane* view = NewPane(plat::Rect{0, 0, 60, 40});
    constexpr RGB48 kGreen{0, 0x8080, 0};
    const plat::COLORREF green = GdiColor(kGreen) & 0xFFFFFF;
    struct Case {
        const char* name;
        std::function<void()> update;
        std::function<bool()> shown;  // the line shows the update
    };
    const Case cases[] = {
        {"the memory gauge through a progress step",
         [] {
             SetAvailableMemoryForTests(0);
             (void)StepProgress(0);
         },
         [this] { return pane->freePercent == 0 && Pixel(pane->BarRect().left + 1, pane->BarRect().top) == kRed; }},
        {"help text",
         [] { ShowStatusText("In the middle"); },
         [this] {
             const plat::Rect box = pane->TextBox();
             int32_t ink = 0;
             for (int32_t x = box.left + 5; x < box.left + 60; ++x)
                 for (int32_t y = box.top; y < box.bottom; ++y)
                     ink += Pixel(x, y) == 0 ? 1 : 0;
             return ink > 10;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetAvailableMemoryForTests(512 * 1024);
        gTotalMemory = 1024 * 1024;
        UpdateStatusMemory();
        ShowStatusText("");
        bool updated = false;
        view->onUpdate = [&](int32_t) {
            SetForeColor(kGreen);
            SelectPattern(kPatternSolid);
            SetPenMode(kPenModeCopy);
            FillRectangle(plat::Rect{0, 0, 30, 40});
            const plat::HDC dc = GetCurrentDC();
            ASSERT_NE(dc, nullptr);
            c.update();
            updated = true;
            EXPECT_EQ(GetCurrentPane(), view);
            EXPECT_EQ(GetCurrentDC(), dc);
            EXPECT_EQ(GetPattern(), kPatternSolid);
            // The rest of the paint, in the colour chosen before the update.
            FillRectangle(plat::Rect{30, 0, 60, 40});
        };
        plat::InvalidateRect(view->GetHwnd(), nullptr, false);
        Run();
        view->onUpdate = nullptr;
        ASSERT_TRUE(updated);
        EXPECT_TRUE(c.shown());
        const std::vector<uint32_t> pixels = GrabPane(view);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), green), 60 * 40) << "the paint after the update was lost";
        EXPECT_EQ(GetCurrentPane(), nullptr);
        EXPECT_EQ(GetCurrentDC(), nullptr);
        // The paint ended: nothing is left to paint, and a later draw of the view lands.
        plat::Rect left{};
        EXPECT_FALSE(plat::GetUpdateRect(view->GetHwnd(), &left, false));
    }
}

TEST_F(StatusLineTest, HelpOverItsOwnBoxes)
{
    SetAvailableMemoryForTests(5 * 1024 * 1024 + 1023);
    const plat::Rect box = pane->TextBox(), gauge = pane->GaugeBox();
    plat::test::MouseMoveTo(At(pane, box.left + 20, 10));
    Run();
    EXPECT_STREQ(pane->text, "This displays information about an item or area pointed to by the cursor.");
    plat::test::MouseMoveTo(At(pane, gauge.left + 20, 10));
    Run();
    EXPECT_STREQ(pane->text, "Free memory space is 5120 Kbytes.");

    // Another pane's help reaches the line of the active frame; a held button clears it.
    RecPane* other = NewPane(plat::Rect{0, 0, 100, 80});
    ShowStatusText(10, 10, nullptr, "From a view");
    EXPECT_STREQ(pane->text, "From a view");
    other->DispatchMouseTrack(10, 10, kMouseHeld);
    EXPECT_STREQ(pane->text, "");
}

// Pointed at, the text box shows the line's own help; the program on a real X server
// must show the same pixels there (tests/app/xvfb/run_app_xvfb.sh, mode splash), which
// finds the pane at the bottom of the frame's client area.
TEST_F(StatusLineTest, GoldenTextBoxUnderThePointer)
{
    const dialog_goldens::Area area = dialog_goldens::StatusTextArea();
    const plat::Rect box = pane->TextBox();
    ASSERT_GE(box.right, area.rect.right);
    plat::test::MouseMoveTo(At(pane, box.left + 60, 8));
    Run();
    ASSERT_STREQ(pane->text, "This displays information about an item or area pointed to by the cursor.");
    plat::Rect client{};
    frame->GetClientScreenRect(client);
    plat::Point origin{0, 0};
    plat::ClientToScreen(pane->GetHwnd(), &origin);
    EXPECT_EQ(origin.x, client.left);
    EXPECT_EQ(origin.y, client.bottom - kStatusLineHeight);
    dialog_testing::ExpectGolden(pane->GetHwnd(), area.rect, area.file);
}

TEST_F(StatusLineTest, FollowsTheFrameAndPassesToTheNextDocument)
{
    auto expectAtBottom = [&](V_DocFrame* f) {
        plat::Rect client{}, placed{};
        f->GetClientScreenRect(client);
        plat::GetWindowRect(line->GetWindow()->GetHwnd(), &placed);
        EXPECT_EQ(placed, (plat::Rect{client.left, client.bottom - kStatusLineHeight, client.right, client.bottom}));
    };
    expectAtBottom(frame);
    EXPECT_NE(plat::IsWindowVisible(line->GetWindow()->GetHwnd()), 0);
    plat::Rect r{};
    plat::GetWindowRect(frame->FrameWindow(), &r);
    plat::MoveWindow(frame->FrameWindow(), r.left + 30, r.top + 10, 500, 400, true);
    Run();
    expectAtBottom(frame);
    // The mdi client leaves the line's strip free.
    plat::Rect mdi{}, client{};
    plat::GetClientRect(frame->MdiClientWindow(), &mdi);
    plat::GetClientRect(frame->FrameWindow(), &client);
    EXPECT_EQ(mdi.bottom, client.bottom - kStatusLineHeight);

    // The frame window passes to another frame: the line goes with it and serves it.
    window->Destroy();
    window = nullptr;
    auto* next = NewObject<frame_testing::TestFrame>();
    frame->HandOverWindow(next);
    EXPECT_EQ(frame->StatusLine(), nullptr);
    EXPECT_EQ(next->StatusLine(), line);
    EXPECT_EQ(line->GetWindow()->GetOwner(), next);
    ShowStatusText("Next");
    EXPECT_STREQ(pane->text, "Next");
    frame->Destroy();  // must not take the line along
    frame->Free();
    frame = nullptr;
    EXPECT_STREQ(next->StatusLine()->GetPane()->text, "Next");
    next->Destroy();  // disposes of the line (ASan: nothing left)
    next->Free();
    ShowStatusText("Nobody");  // no active frame: nothing
}

TEST_F(StatusLineTest, EmbeddedLinesExistUnshownAndStatusLinesOffMakeNone)
{
    gEmbedded = 1;
    auto* embedded = NewObject<frame_testing::TestFrame>();
    ASSERT_EQ(embedded->Init(kStartUntitled, nullptr, kFrameWithWindow), 1);
    ASSERT_NE(embedded->StatusLine(), nullptr);
    EXPECT_NE(embedded->StatusLine()->GetWindow()->GetHwnd(), nullptr);
    EXPECT_EQ(plat::IsWindowVisible(embedded->StatusLine()->GetWindow()->GetHwnd()), 0);
    ShowStatusText("Hidden");  // stored, drawn nowhere
    EXPECT_STREQ(embedded->StatusLine()->GetPane()->text, "Hidden");
    embedded->Destroy();
    embedded->Free();
    gEmbedded = 0;

    gStatusLines = 0;
    EXPECT_EQ(HasStatusLines(), 0);
    EXPECT_EQ(NewStatusLine(plat::Rect{0, 0, 300, 200}), nullptr);
    gStatusLines = 1;
    EXPECT_EQ(HasStatusLines(), 1);
}

}  // namespace
