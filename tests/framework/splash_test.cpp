// The title screen on a fake clock: how each form ends (time, keys, clicks, not mouse
// moves) and that the ending input goes no further, the picture by screen depth, the
// About box's wait, one turn of the card, the memory refusal, and failed loads.
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <vector>

#include "dialog_test_support.h"
#include "framework/app_init.h"
#include "framework/file_dialog.h"
#include "framework/framework_hooks.h"
#include "framework/raster_hooks.h"
#include "framework/progress.h"
#include "framework/splash.h"
#include "plat/bitmap.h"
#include "plat/clock.h"
#include "plat/keys.h"

using namespace dialog_testing;
using namespace pane_testing;

namespace {

std::function<void(plat::HWND)> g_onShown;
std::vector<plat::Rect> g_shownRects;  // client rectangles on the screen, in order

void OnShown(plat::HWND window)
{
    g_shownRects.push_back(ClientOnScreen(window));
    if (g_onShown)
        g_onShown(window);
}

// A whole key press: a key still held would not go down again for the next screen.
void Press(int32_t vk)
{
    plat::test::KeyDown(vk);
    plat::test::KeyUp(vk);
}

plat::Point Middle(const plat::Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// A 24-bit BMP of one colour.
std::vector<uint8_t> SolidBmp(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b)
{
    const int32_t row = (w * 3 + 3) & ~3;
    std::vector<uint8_t> v(54 + static_cast<size_t>(row * h), 0);
    auto put = [&](size_t at, uint32_t x, int bytes) {
        for (int i = 0; i < bytes; ++i)
            v[at + static_cast<size_t>(i)] = static_cast<uint8_t>(x >> (8 * i));
    };
    v[0] = 'B', v[1] = 'M';
    put(2, static_cast<uint32_t>(v.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4), put(18, static_cast<uint32_t>(w), 4), put(22, static_cast<uint32_t>(h), 4);
    put(26, 1, 2), put(28, 24, 2);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const size_t at = 54 + static_cast<size_t>(y * row + x * 3);
            v[at] = b, v[at + 1] = g, v[at + 2] = r;
        }
    return v;
}

class SplashTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        RegisterSplashPictures();
        gSplashShownHook = OnShown;
        g_onShown = nullptr;
        g_shownRects.clear();
        keptPlatform = gPlatformId;
        gPlatformId = 2;
        view = NewPane(plat::Rect{0, 0, 200, 150});
    }
    void TearDown() override
    {
        gSplashShownHook = nullptr;
        g_onShown = nullptr;
        gDrawTexturedPolygon2Hook = nullptr;
        SetAvailableMemoryForTests(-1);
        gPlatformId = keptPlatform;
        RegisterSplashPictures();
        DialogTest::TearDown();
    }
    // Runs the screen and answers the ticks it took.
    static uint32_t Timed(const std::function<void()>& show)
    {
        const uint32_t start = plat::GetAppTicks();
        show();
        return plat::GetAppTicks() - start;
    }
    // The view got none of the ending input.
    void ExpectViewUntouched()
    {
        Run();
        for (const Event& e : view->events)
            EXPECT_TRUE(e.kind != 'D' && e.kind != 'K' && e.kind != 'T') << "the view got " << e.kind;
    }

    int32_t keptPlatform = 0;
    RecPane* view = nullptr;
    std::vector<uint8_t> keepRed, keepBlue, broken;
};

struct EndingCase {
    const char* name;
    std::function<void(plat::HWND)> input;
    bool byTime;  // the screen ended after its 360 ticks
};

std::vector<EndingCase> Endings()
{
    auto over = [](plat::HWND w) { return Middle(ClientOnScreen(w)); };
    return {
        {"nothing", nullptr, true},
        {"a key", [](plat::HWND) { Press('A'); }, false},
        {"a click", [over](plat::HWND w) {
             plat::test::MouseDown(over(w));
             plat::test::MouseUp(over(w));
         }, false},
        {"a right click", [over](plat::HWND w) {
             plat::test::MouseDown(over(w), 2);
             plat::test::MouseUp(over(w), 2);
         }, false},
        {"mouse moves", [](plat::HWND) {
             plat::test::MouseMoveTo({20, 60});
             plat::test::MouseMoveTo({60, 80});
         }, true},
        // The releases of a key and a click pressed before the screen showed.
        {"releases alone", [over](plat::HWND w) {
             plat::test::KeyUp('A');
             plat::test::MouseUp(over(w));
             plat::test::MouseUp(over(w), 2);
         }, true},
    };
}

TEST_F(SplashTest, TheStillStartUpScreenEndsAfter360TicksOrOnAKeyOrClickThatGoesNoFurther)
{
    for (const EndingCase& c : Endings()) {
        SCOPED_TRACE(c.name);
        view->events.clear();
        g_onShown = c.input;
        const uint32_t ticks = Timed([] { ShowSplashBitmap(kSplashStartup); });
        if (c.byTime) {
            EXPECT_GE(ticks, kSplashTicks);
            EXPECT_LE(ticks, kSplashTicks + 1);
        } else {
            EXPECT_LT(ticks, 2u);
        }
        EXPECT_EQ(FrontDialogWindow(), nullptr) << "the screen stayed";
        ExpectViewUntouched();
    }
    // Centred, one pixel of border around the 400 by 240 picture.
    plat::Rect screen{0, 0, 1024, 768};
    for (const plat::Rect& r : g_shownRects) {
        EXPECT_EQ(r.right - r.left, 402);
        EXPECT_EQ(r.bottom - r.top, 242);
        EXPECT_EQ(Middle(r).x, Middle(screen).x);
        EXPECT_EQ(Middle(r).y, Middle(screen).y);
    }
}

// Start-up reads its garden under the still screen: a progress window opened meanwhile
// stays hidden, and the reading's steps take only the key or click that ends the screen
// (it goes no further) or see its time run out; the window then shows at once.
TEST_F(SplashTest, WorkUnderTheStartUpScreenEndsItOnAKeyOrClickAndThenShowsItsProgress)
{
    for (const EndingCase& c : Endings()) {
        SCOPED_TRACE(c.name);
        view->events.clear();
        gSplashDeferredWait = 1;
        ShowSplashBitmap(kSplashStartup);
        ASSERT_TRUE(StartupSplashPending());
        plat::HWND screen = plat::GetCapture();
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(OpenProgressWindow(), 0);
        SetProgressRange(1000);
        ShowProgressWindow();
        plat::HWND progress = gProgressWindow->GetHwnd();
        EXPECT_FALSE(plat::IsWindowVisible(progress)) << "shown over the title screen";
        if (c.input)
            c.input(screen);
        const uint32_t start = plat::GetAppTicks();
        for (int32_t i = 0; i < 1000 && StartupSplashPending(); ++i) {
            SetProgressPosition(GetProgressPosition() + 1);
            EXPECT_EQ(StepProgress(0), 0);
            EXPECT_EQ(plat::IsWindowVisible(progress), !StartupSplashPending());
            plat::test::AdvanceClock(10);
        }
        const uint32_t ticks = plat::GetAppTicks() - start;
        EXPECT_FALSE(StartupSplashPending());
        EXPECT_FALSE(plat::IsWindow(screen));
        if (c.byTime) {
            EXPECT_GE(ticks, kSplashTicks - 1);
            EXPECT_LE(ticks, kSplashTicks + 2);
        } else {
            EXPECT_LE(ticks, 2u);  // at the next look for input, 20 ms apart
        }
        EXPECT_TRUE(plat::IsWindowVisible(progress));
        CloseProgressWindow();
        EndStartupSplash(false);
        gSplashDeferredWait = 0;
        ExpectViewUntouched();
    }
}

TEST_F(SplashTest, TheAnimatedStartUpScreenTurnsOnceAndEndsLikeTheStillOne)
{
    std::vector<int32_t> faces;  // 0 front, 1 back, one per frame
    static std::vector<int32_t>* seen = nullptr;
    seen = &faces;
    gDrawTexturedPolygon2Hook = [](V_Offscreen*, const plat::Point*, int32_t count, V_Offscreen* picture,
                                   int32_t mirrored) {
        EXPECT_EQ(count, 28);
        EXPECT_NE(picture, nullptr);
        seen->push_back(mirrored);
        return 0;
    };
    for (const EndingCase& c : Endings()) {
        SCOPED_TRACE(c.name);
        faces.clear();
        view->events.clear();
        g_onShown = c.input;
        const uint32_t ticks = Timed([] { ShowAnimatedSplash(kSplashStartup); });
        if (c.byTime) {
            EXPECT_GE(ticks, kSplashTicks);
            EXPECT_LE(ticks, kSplashTicks + 1);
            // One turn in steps of 6 of 256: 43 frames, the back seen in the middle ones.
            ASSERT_EQ(faces.size(), 43u);
            EXPECT_EQ(faces.front(), 0);
            EXPECT_EQ(faces.back(), 0);
            EXPECT_EQ(faces[21], 1);
        } else {
            EXPECT_LE(faces.size(), 2u);  // the frame under way when the input came
        }
        EXPECT_EQ(FrontDialogWindow(), nullptr);
        ExpectViewUntouched();
    }
    ASSERT_FALSE(g_shownRects.empty());
    EXPECT_EQ(g_shownRects[0].right - g_shownRects[0].left, kSplashWidth);
    EXPECT_EQ(g_shownRects[0].left % 4, 0);
    seen = nullptr;
}

TEST_F(SplashTest, WithoutTheRasteriserTheCardShowsItsPictureInsideItsOutline)
{
    static plat::COLORREF middle = 0, corner = 0;
    middle = corner = 1;
    g_onShown = [](plat::HWND) {
        // Once the first frame is on the window, look at it and end the screen.
        Then([] {
            const plat::Rect r = g_shownRects.back();
            plat::HDC dc = plat::GetDC(nullptr);
            middle = plat::GetPixel(dc, r.left + 235, r.top + 200) & 0xFFFFFF;
            corner = plat::GetPixel(dc, r.left + 36, r.top + 21) & 0xFFFFFF;
            plat::ReleaseDC(nullptr, dc);
            Press(plat::VK_ESCAPE);
        });
    };
    ShowAnimatedSplash(kSplashStartup);
    // The path of the garden runs down the middle of the card's face; the rounded corner
    // leaves the drawing area's black.
    EXPECT_NE(middle, 0u);
    EXPECT_EQ(corner, 0u);
}

TEST_F(SplashTest, TheAboutBoxWaitsForInputHoweverLongAndScrollLockShowsTheCardFirst)
{
    g_onShown = [](plat::HWND) {
        Then([] {
            plat::test::AdvanceClock(100000 * plat::kTickMs);
            plat::test::MouseMoveTo({500, 500});
            Then([] {
                EXPECT_NE(FrontDialogWindow(), nullptr) << "the About box ended without input";
                Press(plat::VK_RETURN);
            });
        });
    };
    EXPECT_GE(Timed([] { ShowAboutBox(); }), 100000u);
    ASSERT_EQ(g_shownRects.size(), 1u);
    EXPECT_EQ(g_shownRects[0].right - g_shownRects[0].left, 402);

    // Scroll Lock on: the turning card first (until a key), then the still picture.
    plat::test::KeyDown(plat::VK_SCROLL);
    plat::test::KeyUp(plat::VK_SCROLL);
    Run();
    ASSERT_NE(plat::GetKeyState(plat::VK_SCROLL) & 1, 0);
    g_shownRects.clear();
    g_onShown = [](plat::HWND) {
        plat::test::KeyDown(plat::VK_SPACE);
        plat::test::KeyUp(plat::VK_SPACE);
    };
    ShowAboutBox();
    ASSERT_EQ(g_shownRects.size(), 2u);
    EXPECT_EQ(g_shownRects[0].right - g_shownRects[0].left, kSplashWidth);
    EXPECT_EQ(g_shownRects[1].right - g_shownRects[1].left, 402);
    plat::test::KeyDown(plat::VK_SCROLL);
    plat::test::KeyUp(plat::VK_SCROLL);
    Run();
}

TEST_F(SplashTest, TheCardNeedsItsMemoryAndFailedLoadsLeaveNothingBehind)
{
    SetAvailableMemoryForTests(kSplashMemoryNeeded - 1);
    Then([] {
        std::string text;
        for (const ItemShot& s : Shoot(FrontDialog()))
            if (s.kind == 'T')
                text += s.text;
        EXPECT_EQ(text, "Not enough memory to perform this action.");
        Key(plat::VK_RETURN);
    });
    ShowAnimatedSplash(kSplashStartup);
    EXPECT_TRUE(g_shownRects.empty());
    SetAvailableMemoryForTests(kSplashMemoryNeeded);
    g_onShown = [](plat::HWND) { Press('X'); };
    ShowAnimatedSplash(kSplashStartup);
    EXPECT_EQ(g_shownRects.size(), 1u);

    // A picture that cannot be read: nothing is shown and everything made is released
    // (the sanitizer checks the leaks at exit).
    g_shownRects.clear();
    broken = {'B', 'M', 0, 0};
    for (int32_t number : {300, 301, 302, 303, 304}) {
        SCOPED_TRACE(number);
        RegisterSplashPictures();
        plat::RegisterBitmapImage(number, broken);
        ShowAnimatedSplash(kSplashStartup);
        ShowAnimatedSplash(kSplashVariant);
        ShowSplashBitmap(kSplashStartup);
        EXPECT_EQ(FrontDialogWindow(), nullptr);
        EXPECT_NE(plat::IsWindowEnabled(frame->FrameWindow()), 0) << "the frame was left disabled";
    }
    // Each broken picture stops exactly one of the three (the still form at 32 bits reads
    // 304; the card of mode 0 reads 300 and 301, that of mode -1 302 and 303).
    EXPECT_EQ(g_shownRects.size(), 5u * 2u) << "shown despite a failed load";
}

class SplashDepthTest : public SplashTest, public ::testing::WithParamInterface<int32_t> {
protected:
    void SetUp() override
    {
        screenDepth = GetParam();
        SplashTest::SetUp();
    }
};

TEST_P(SplashDepthTest, TheStillPictureFollowsTheScreenDepth)
{
    keepRed = SolidBmp(30, 20, 255, 0, 0);
    keepBlue = SolidBmp(50, 24, 0, 0, 255);
    plat::RegisterBitmapImage(300, keepRed);
    plat::RegisterBitmapImage(304, keepBlue);
    plat::COLORREF seen = 0;
    static plat::COLORREF* out = nullptr;
    out = &seen;
    g_onShown = [](plat::HWND w) {
        plat::HDC dc = plat::GetDC(nullptr);
        *out = plat::GetPixel(dc, Middle(ClientOnScreen(w)).x, Middle(ClientOnScreen(w)).y) & 0xFFFFFF;
        plat::ReleaseDC(nullptr, dc);
        Press('A');
    };
    ShowSplashBitmap(kSplashStartup);
    ASSERT_EQ(g_shownRects.size(), 1u);
    const bool deep = GetParam() > 8;
    EXPECT_EQ(g_shownRects[0].right - g_shownRects[0].left, deep ? 52 : 32);
    EXPECT_EQ(g_shownRects[0].bottom - g_shownRects[0].top, deep ? 26 : 22);
    EXPECT_EQ(seen, deep ? plat::RGB(0, 0, 255) : plat::RGB(255, 0, 0));
    out = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Depths, SplashDepthTest, ::testing::Values(8, 16, 32));

}  // namespace
