// The title screen's card drawn through the hooks the pipeline installs: a face shows its
// picture's quadrants where the face's bounding box puts them (swapped when mirrored),
// whatever the outline's winding and whether the picture is a pixel map or an offscreen;
// the rim fills its outline; nothing outside either is touched, and a face the
// rasteriser cannot draw answers 0 so the title screen draws it itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "framework/app_palette.h"
#include "framework/framework_hooks.h"
#include "framework/offscreen.h"
#include "framework/pixmap.h"
#include "framework/raster_hooks.h"
#include "raster/polygon_pipeline.h"
#include "raster/span_raster.h"
#include "tests/framework/offscreen_test_support.h"

namespace {

constexpr int32_t kWidth = 96;
constexpr int32_t kHeight = 64;

// Quadrants of the picture: top left, top right, bottom left, bottom right.
const std::array<RGB48, 4> kQuadrants = {RGB48{0xFFFF, 0, 0}, RGB48{0, 0, 0xFFFF}, RGB48{0, 0xFFFF, 0},
                                         RGB48{0xFFFF, 0xFFFF, 0x6666}};

// An octagon (a card with cut corners) over x 10 .. 86, y 8 .. 56, clockwise on the
// screen.
std::vector<plat::Point> Octagon()
{
    return {{20, 8}, {76, 8}, {86, 18}, {86, 46}, {76, 56}, {20, 56}, {10, 46}, {10, 18}};
}

class CardDrawingTest : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override
    {
        offscreen_test::StartScreen(GetParam());
        InitPolygonPipeline();
        BuildColorCube();
        NewTarget();
    }
    // A black drawing area at the screen's depth, the pane offscreen the colours come from.
    void NewTarget()
    {
        if (target_ != nullptr)
            target_->Dispose();
        target_ = NewObject<V_Offscreen>();
        ASSERT_EQ(target_->Create(plat::Rect{0, 0, kWidth, kHeight}, -1, &kColorBlack), 0);
        target_->SetScreenRect(plat::Rect{0, 0, kWidth, kHeight});
        gPaneOffscreen = target_;
    }
    void TearDown() override
    {
        for (V_Offscreen* p : pictures_)
            p->Dispose();
        ExitPolygonPipeline();
        gFillPolygon = nullptr;
        gFillPolygonInRegion = nullptr;
        offscreen_test::StopScreen();
    }

    // A 2 x 2 texel picture of the quadrants: a pixel map, or an offscreen painted with them.
    V_Offscreen* Picture(bool pixmap)
    {
        V_Offscreen* picture = nullptr;
        if (pixmap) {
            auto* p = NewObject<V_Pixmap>();
            EXPECT_EQ(p->Create(plat::Rect{0, 0, 2, 2}, 8), 0);
            picture = p;
        } else {
            picture = NewObject<V_Offscreen>();
            EXPECT_EQ(picture->Create(plat::Rect{0, 0, 2, 2}, 8, nullptr), 0);
        }
        pictures_.push_back(picture);
        for (int32_t i = 0; i < 4; ++i)
            picture->SetPixel(i % 2, i / 2, kQuadrants[static_cast<size_t>(i)]);
        return picture;
    }

    // The 8-bit channels of a pixel of the target.
    [[nodiscard]] std::array<int32_t, 3> At(int32_t x, int32_t y) const
    {
        const RGB48 c = target_->GetPixel(x, y);
        return {c.red >> 8, c.green >> 8, c.blue >> 8};
    }
    static std::array<int32_t, 3> Channels(const RGB48& c) { return {c.red >> 8, c.green >> 8, c.blue >> 8}; }
    // The palette of an 8-bit screen may hold a colour a step off.
    [[nodiscard]] bool Shows(int32_t x, int32_t y, const RGB48& c) const
    {
        const auto a = At(x, y), b = Channels(c);
        for (size_t k = 0; k < 3; ++k)
            if (std::abs(a[k] - b[k]) > 2)
                return false;
        return true;
    }

    V_Offscreen* target_ = nullptr;
    std::vector<V_Offscreen*> pictures_;
};

TEST_P(CardDrawingTest, FaceShowsItsPictureOverItsBoundingBox)
{
    ASSERT_NE(gDrawTexturedPolygon2Hook, nullptr);
    const struct {
        const char* name;
        bool pixmap;
        bool reversed;  // the outline counter-clockwise, as the card's front face comes
        int32_t mirrored;
    } cases[] = {
        {"pixel map", true, false, 0},
        {"pixel map, other winding", true, true, 0},
        {"pixel map seen from behind", true, false, 1},
        {"offscreen picture, other winding, from behind", false, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewTarget();
        std::vector<plat::Point> outline = Octagon();
        if (c.reversed)
            std::reverse(outline.begin(), outline.end());
        ASSERT_EQ(gDrawTexturedPolygon2Hook(target_, outline.data(), static_cast<int32_t>(outline.size()),
                                            Picture(c.pixmap), c.mirrored),
                  1);
        // The middle of each quadrant of the box; left and right change places from behind.
        const int32_t xs[2] = {29, 67}, ys[2] = {20, 44};
        for (int32_t q = 0; q < 4; ++q) {
            const int32_t column = c.mirrored != 0 ? 1 - q % 2 : q % 2;
            EXPECT_TRUE(Shows(xs[column], ys[q / 2], kQuadrants[static_cast<size_t>(q)])) << "quadrant " << q;
        }
        // Outside: the cut corners, beside the box, and the row below the bottom edge.
        for (const plat::Point p : {plat::Point{11, 9}, plat::Point{85, 55}, plat::Point{9, 30}, plat::Point{87, 30},
                                    plat::Point{40, 56}, plat::Point{40, 7}})
            EXPECT_TRUE(Shows(p.x, p.y, kColorBlack)) << p.x << ", " << p.y;
    }
}

TEST_P(CardDrawingTest, RimFillsItsOutlineOnly)
{
    ASSERT_NE(gClipRegionDrawPolygonHook, nullptr);
    const RGB48 rim{0x3333, 0x6666, 0x3333};
    std::vector<plat::Point> outline = Octagon();
    ASSERT_EQ(gClipRegionDrawPolygonHook(target_, outline.data(), static_cast<int32_t>(outline.size()), rim), 1);
    int32_t inside = 0, outside = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            // Octagon membership of the pixel's centre, away from its edges.
            const double cx = x + 0.5, cy = y + 0.5;
            const bool in = cx > 10.5 && cx < 85.5 && cy > 8.5 && cy < 55.5 && cx + cy > 28.5 && cx - cy < 67.5 &&
                            cy - cx < 35.5 && cx + cy < 131.5;
            const bool out = cx < 9.5 || cx > 86.5 || cy < 7.5 || cy > 56.5 || cx + cy < 27.5 || cx - cy > 68.5 ||
                             cy - cx > 36.5 || cx + cy > 132.5;
            if (in) {
                inside += Shows(x, y, rim) ? 0 : 1;
            } else if (out) {
                outside += Shows(x, y, kColorBlack) ? 0 : 1;
            }
        }
    EXPECT_EQ(inside, 0) << "pixels inside without the rim's colour";
    EXPECT_EQ(outside, 0) << "pixels outside written";
}

// The title screen draws these itself: the hooks must say they drew nothing.
TEST_P(CardDrawingTest, FacesTheRasteriserCannotDrawAnswerNothing)
{
    V_Offscreen* picture = Picture(true);
    const std::vector<plat::Point> edgeOn = {{40, 8}, {40, 56}, {40, 30}};
    const std::vector<plat::Point> two = {{10, 8}, {80, 50}};
    EXPECT_EQ(gDrawTexturedPolygon2Hook(target_, edgeOn.data(), 3, picture, 0), 0);
    EXPECT_EQ(gDrawTexturedPolygon2Hook(target_, two.data(), 2, picture, 0), 0);
    EXPECT_EQ(gClipRegionDrawPolygonHook(target_, two.data(), 2, kColorBlack), 0);
    EXPECT_EQ(gDrawTexturedPolygon2Hook(target_, Octagon().data(), 8, nullptr, 0), 0);
    // A 1-bit drawing area has no span routines.
    auto* mono = NewObject<V_Offscreen>();
    ASSERT_EQ(mono->Create(plat::Rect{0, 0, kWidth, kHeight}, 1, &kColorBlack), 0);
    pictures_.push_back(mono);
    if (mono->BitsPerPixel() == 1) {
        EXPECT_EQ(gDrawTexturedPolygon2Hook(mono, Octagon().data(), 8, picture, 0), 0);
        EXPECT_EQ(gClipRegionDrawPolygonHook(mono, Octagon().data(), 8, kColorBlack), 0);
    }
    ExitPolygonPipeline();
    EXPECT_EQ(gDrawTexturedPolygon2Hook, nullptr);
    EXPECT_EQ(gClipRegionDrawPolygonHook, nullptr);
}

INSTANTIATE_TEST_SUITE_P(ScreenDepths, CardDrawingTest, ::testing::Values(32, 8));

}  // namespace
