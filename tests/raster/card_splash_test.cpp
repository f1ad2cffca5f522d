// The turning card of the title screen with the rasteriser's routines installed by the
// pipeline: both routines draw (neither leaves the face to the stand-in), the faces come
// as pixel maps made once, and the first frame shows the picture inside the card's outline
// and the drawing area's black beyond its rounded corner.
#include <gtest/gtest.h>

#include <vector>

#include "framework/app_init.h"
#include "framework/framework_hooks.h"
#include "framework/raster_hooks.h"
#include "framework/screens.h"
#include "framework/splash.h"
#include "raster/card_drawing.h"
#include "raster/polygon_pipeline.h"
#include "tests/framework/dialog_test_support.h"

using namespace dialog_testing;

namespace {

struct Calls {
    std::vector<int32_t> faces;  // what each face drawing answered
    std::vector<int32_t> rims;
    int32_t pixelMaps = 0;       // faces read from colour-cube bytes
    plat::COLORREF middle = 1, corner = 1;
};
Calls* g_calls = nullptr;

int32_t RecordFace(V_Offscreen* target, const plat::Point* outline, int32_t count, V_Offscreen* picture,
                   int32_t mirrored)
{
    g_calls->pixelMaps += picture->PixelLayout() == V_PixelLayout::CubeBytes ? 1 : 0;
    const int32_t drawn = DrawCardFace(target, outline, count, picture, mirrored);
    g_calls->faces.push_back(drawn);
    return drawn;
}

int32_t RecordRim(V_Offscreen* target, const plat::Point* outline, int32_t count, const RGB48& colour)
{
    const int32_t drawn = DrawCardRim(target, outline, count, colour);
    g_calls->rims.push_back(drawn);
    return drawn;
}

class CardSplashTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // The screen objects whose colour tables the drawing areas borrow, as at start-up.
        BuildScreenList();
        InitPolygonPipeline();
        RegisterSplashPictures();
        SetAvailableMemoryForTests(64 * 1024 * 1024);
    }
    void TearDown() override
    {
        gSplashShownHook = nullptr;
        SetAvailableMemoryForTests(-1);
        ExitPolygonPipeline();
        gFillPolygon = nullptr;
        gFillPolygonInRegion = nullptr;
        g_calls = nullptr;
        DisposeScreenList();
        DialogTest::TearDown();
    }
};

TEST_F(CardSplashTest, TheInstalledRoutinesDrawTheCard)
{
    ASSERT_EQ(gDrawTexturedPolygon2Hook, &DrawCardFace);
    ASSERT_EQ(gClipRegionDrawPolygonHook, &DrawCardRim);
    Calls calls;
    g_calls = &calls;
    gDrawTexturedPolygon2Hook = RecordFace;
    gClipRegionDrawPolygonHook = RecordRim;
    gSplashShownHook = [](plat::HWND window) {
        const plat::Rect r = ClientOnScreen(window);
        // Once the first frame is on the window, look at it and end the screen.
        Then([r] {
            plat::HDC dc = plat::GetDC(nullptr);
            g_calls->middle = plat::GetPixel(dc, r.left + 235, r.top + 200) & 0xFFFFFF;
            g_calls->corner = plat::GetPixel(dc, r.left + 36, r.top + 21) & 0xFFFFFF;
            plat::ReleaseDC(nullptr, dc);
            plat::test::KeyDown(plat::VK_ESCAPE);
            plat::test::KeyUp(plat::VK_ESCAPE);
        });
    };
    ShowAnimatedSplash(kSplashAbout);
    ASSERT_FALSE(calls.faces.empty());
    for (const int32_t drawn : calls.faces)
        EXPECT_EQ(drawn, 1);
    for (const int32_t drawn : calls.rims)
        EXPECT_EQ(drawn, 1);
    EXPECT_EQ(calls.rims.size(), calls.faces.size());
    EXPECT_EQ(calls.pixelMaps, static_cast<int32_t>(calls.faces.size()));
    // The garden's path runs down the middle of the face; the rounded corner leaves black.
    EXPECT_NE(calls.middle, 0u);
    EXPECT_EQ(calls.corner, 0u);
}

}  // namespace
