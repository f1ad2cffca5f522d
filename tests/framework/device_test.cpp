// Rectangle placement, modifiers and metrics.
#include "framework/device.h"

#include <gtest/gtest.h>

#include "plat/input.h"
#include "plat/keys.h"
#include "plat/metrics.h"
#include "plat/window.h"

namespace {

// Each case checks that the rectangle is shifted, never clipped: {600, 450, 700, 500} overshoots
// 640 x 480 by 60 and 20, so both pairs of edges move back by those amounts. For an oversized
// rectangle the right and bottom edges win: 750 x 550 ends at 640, 480 and so starts at -110, -70.
TEST(KeepRectOnScreen, MovesWithoutResizing)
{
    struct Case {
        plat::Rect rect;
        plat::Rect expected;
    };
    const plat::Rect bounds{0, 0, 640, 480};
    const Case cases[] = {
        {{-10, 5, 90, 55}, {0, 5, 100, 55}},
        {{600, 450, 700, 500}, {540, 430, 640, 480}},
        {{10, -30, 50, 10}, {10, 0, 50, 40}},
        {{100, 100, 200, 200}, {100, 100, 200, 200}},
        // Larger than the bounds: ends on their bottom and right edges.
        {{-50, -50, 700, 500}, {-110, -70, 640, 480}},
    };
    for (const Case& c : cases) {
        plat::Rect r = c.rect;
        KeepRectOnScreen(r, bounds);
        EXPECT_EQ(r, c.expected) << c.rect.left << "," << c.rect.top;
    }
}

// The sides are tried in the order right, left, below, above, with a one pixel gap: an anchor
// ending at 140 puts the pop-up at 141, and one starting at 560 puts its right edge at 559. The
// third case also has room above, so it fixes below as the earlier choice.
TEST(PlaceRectBeside, TakesTheFirstSideWithRoom)
{
    const plat::Rect screen{0, 0, 640, 480};
    struct Case {
        const char* name;
        plat::Rect anchor;
        plat::Rect expected;
    };
    // A 100 x 50 pop-up that starts on the anchor's top-left corner.
    const Case cases[] = {
        {"right", {100, 100, 140, 120}, {141, 100, 241, 150}},
        {"left when the anchor touches the right edge", {560, 100, 640, 120}, {459, 100, 559, 150}},
        {"below when neither side has room", {0, 100, 600, 120}, {0, 121, 100, 171}},
        {"above when only the top has room", {0, 400, 600, 470}, {0, 349, 100, 399}},
    };
    for (const Case& c : cases) {
        plat::Rect r{c.anchor.left, c.anchor.top, c.anchor.left + 100, c.anchor.top + 50};
        PlaceRectBeside(r, screen, c.anchor);
        EXPECT_EQ(r, c.expected) << c.name;
        EXPECT_EQ(r.Width(), 100);
        EXPECT_EQ(r.Height(), 50);
    }
    // No room anywhere: just inside the screen.
    plat::Rect r{600, 470, 700, 520};
    // The anchor fills the screen, so all four sides fail and the pop-up is pushed back by 60 and
    // 40 from where it stood, covering the anchor.
    PlaceRectBeside(r, screen, plat::Rect{0, 0, 640, 480});
    EXPECT_EQ(r, (plat::Rect{540, 430, 640, 480}));
}

TEST(DeviceMetrics, ScrollBarAndCaption)
{
    EXPECT_EQ(GetScrollBarSize(), plat::GetSystemMetrics(plat::SM_CYVTHUMB) + 1);
    EXPECT_EQ(GetCaptionHeight(), plat::GetSystemMetrics(plat::SM_CYCAPTION));
    // The left and top edges belong to the rectangle, the right and bottom do not, so a 1 x 1
    // rectangle holds just the point 0, 0.
    EXPECT_TRUE(PointInRect(0, 0, {0, 0, 1, 1}));
    EXPECT_FALSE(PointInRect(1, 0, {0, 0, 1, 1}));
    EXPECT_FALSE(PointInRect(0, 1, {0, 0, 1, 1}));
}

class ModifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::StartupOptions options;
        options.backend = plat::BackendChoice::Headless;
        options.screenSize = {320, 200};
        ASSERT_TRUE(plat::Startup(options));
        // Keys and the pointer wait while no window shows: one covers the screen.
        window = plat::CreateWindowEx(0, "STATIC", "", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 320, 200, nullptr,
                                      nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        // The window goes before the platform that Startup brought up is shut down.
        plat::DestroyWindow(window);
        plat::Shutdown();
    }
    plat::HWND window = nullptr;
};

TEST_F(ModifierTest, KeysAndButtons)
{
    EXPECT_EQ(GetModifierState(), 0);
    plat::test::KeyDown(plat::VK_MENU);
    plat::test::KeyDown(plat::VK_SHIFT);
    // Posted input has to be processed before the state is read.
    plat::test::RunUntilIdle();
    // Exact equality: 0x16 is 0x10 + 0x04 + 0x02, and an extra bit would fail too.
    EXPECT_EQ(GetModifierState(), 0x16);
    plat::test::KeyUp(plat::VK_MENU);
    plat::test::KeyUp(plat::VK_SHIFT);
    plat::test::KeyDown(plat::VK_CONTROL);
    plat::test::RunUntilIdle();
    EXPECT_EQ(GetModifierState(), kModCtrlOrRight);
    plat::test::KeyUp(plat::VK_CONTROL);
    plat::test::RunUntilIdle();
    EXPECT_EQ(GetModifierState(), 0);
    plat::test::MouseDown({10, 10}, 1);
    plat::test::RunUntilIdle();
    EXPECT_EQ(GetModifierState(), kModLeftButton);
    plat::test::MouseUp({10, 10}, 1);
    plat::test::MouseDown({10, 10}, 2);
    plat::test::RunUntilIdle();
    // The second button reports the same value as Ctrl above, so callers cannot tell the two
    // apart; equality also shows that the left button's bit has cleared.
    EXPECT_EQ(GetModifierState(), kModCtrlOrRight);
    plat::test::MouseUp({10, 10}, 2);
    plat::test::RunUntilIdle();
    EXPECT_EQ(GetModifierState(), 0);
}

}  // namespace
