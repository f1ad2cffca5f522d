// The shipped skies seen as the Walk View shows them: the sky card stretched over a 1280 x 800
// pane. A texel of the picture covers no more than about 4 pixels each way, and the soft
// gradient from the zenith to the horizon, put into the 216-colour cube, shows no stripes:
// the mean colour of each pixel row moves only as the gradient and the clouds do, where the
// ordered dither made a 4-row pattern that the stretch turned into bands 20 pixels high.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "scene/box_factory.h"
#include "scene/scene_services.h"
#include "tests/views/walk_scene_fixture.h"
#include "tools/content/texture_art.h"
#include "tools/content/texture_library_file.h"

namespace {

using namespace walk_test;

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 800;

// The most common length of the runs of equal pixels that have another colour at both
// ends, along rows (across) or along columns (down): the size of one texel on the screen
// wherever the picture changes from texel to texel.
int32_t CommonRun(const Picture& p, bool across)
{
    const int32_t lines = across ? p.height : p.width;
    const int32_t length = across ? p.width : p.height;
    std::map<int32_t, int64_t> counts;
    for (int32_t l = 0; l < lines; ++l) {
        int32_t start = 0;
        for (int32_t i = 1; i <= length; ++i) {
            const auto at = [&](int32_t k) { return across ? p.At(k, l) : p.At(l, k); };
            if (i < length && at(i) == at(i - 1))
                continue;
            if (start > 0 && i < length)
                ++counts[i - start];
            start = i;
        }
    }
    int32_t best = 0;
    int64_t most = -1;
    for (const auto& [run, n] : counts)
        if (n > most)
            best = run, most = n;
    return best;
}

// Stripes: the mean colour of bands of 8 pixel rows, each against the mean of the bands
// either side of it; the largest difference in any channel (0..255). A smooth gradient
// gives next to nothing, however steep; a 4-row dither pattern stretched to texels 5 or 6
// pixels high makes every other band stand out. (Single pixel rows of a diffused picture
// differ more, but a few pixels apart the eye sees their mean.)
double LargestStripe(const Picture& p)
{
    constexpr int32_t kBand = 8;
    std::vector<double> mean[3];
    for (int32_t y = 0; y + kBand <= p.height; y += kBand) {
        int64_t sum[3] = {};
        for (int32_t r = y; r < y + kBand; ++r)
            for (int32_t x = 0; x < p.width; ++x) {
                const uint32_t c = p.At(x, r);
                sum[0] += (c >> 16) & 0xFF, sum[1] += (c >> 8) & 0xFF, sum[2] += c & 0xFF;
            }
        for (int ch = 0; ch < 3; ++ch)
            mean[ch].push_back(static_cast<double>(sum[ch]) / (p.width * kBand));
    }
    double largest = 0;
    for (int ch = 0; ch < 3; ++ch)
        for (size_t y = 1; y + 1 < mean[ch].size(); ++y)
            largest = std::max(largest, std::abs(mean[ch][y] - (mean[ch][y - 1] + mean[ch][y + 1]) / 2));
    return largest;
}

class SkyPictureTest : public WalkSceneTest {
protected:
    void SetUp() override
    {
        StartAt(32, kWidth, kHeight);
        ASSERT_EQ(MakeTextures(SkyTextures(), *textures), 0);
        gSkyObject = CreateDefaultPrimitive(V_BoxRecord{root, nullptr, scene, nullptr});
        ASSERT_NE(gSkyObject, nullptr);
        V_PlantListServices services;
        services.getSkyObject = [] { return gSkyObject; };
        services.skyAppliedFlag = [] { return int32_t{1}; };
        InstallPlantListServices(services);
        root->PieceAt(0)->documentFlag = 1;
    }
};

TEST_F(SkyPictureTest, EverySkyFillsALargeWalkViewWithoutBlocksOrStripes)
{
    for (const char* name : {"Overcast", "Partly cloudy", "Sunny", "Sunset"}) {
        SCOPED_TRACE(name);
        V_Texture* sky = textures->FindByName(name);
        ASSERT_NE(sky, nullptr);
        gSkyObject->GetSurface(4)->SetSideTexture(sky, kSideOutside);
        NextStamp(scene->frameStamp);
        const Picture frame = Frame(kWalkOptions, 0, 0, 50);
        ASSERT_EQ(frame.width, kWidth);
        // The card covers the pane: no pixel of the plain background shows.
        int32_t background = 0;
        for (int32_t y = 0; y < kHeight; y += 7)
            for (int32_t x = 0; x < kWidth; x += 7)
                background += frame.At(x, y) == kSkyBlue ? 1 : 0;
        EXPECT_EQ(background, 0);
        const int32_t across = CommonRun(frame, true), down = CommonRun(frame, false);
        EXPECT_GE(across, 1);
        EXPECT_LE(across, 4) << "texels shown as blocks this wide";
        EXPECT_GE(down, 1);
        EXPECT_LE(down, 4) << "texels shown as blocks this high";
        EXPECT_LE(LargestStripe(frame), 4.0) << "stripes";
        // YD_SKY_MEASURES=1 prints the figures.
        if (std::getenv("YD_SKY_MEASURES") != nullptr)
            std::printf("%s: run across %d, down %d, stripe %.2f\n", name, across, down, LargestStripe(frame));
    }
}

}  // namespace
