// What a paste in the Surface Editor means in the Walk View: a feature pasted while the
// editor shows the outside of a building's wall (the paint side of the Outside view) is
// seen from the street, not from inside the building; one pasted in the Inside view the
// other way round. The paste is the features clip read into the wall's face and laid on
// the side the view paints.
#include <gtest/gtest.h>

#include <cstdint>

#include "editors/clip_stream.h"
#include "framework/v_stream.h"
#include "scene/convex.h"
#include "scene/garden_surface.h"
#include "scene/texture.h"
#include "tests/editors/wall_features_fixture.h"
#include "tests/scene/garden_fixture.h"
#include "tools/walk_harness/walk_harness.h"
#include "views/observer.h"

using namespace scene_test;
using namespace wall_test;

namespace {

constexpr uint32_t kWalkOptions = kOptFill | kOptSeeInto | kOptSeeOut | kOptLinked | kOptTextures;

// Magenta, whatever light falls on it.
bool IsPanel(uint32_t c)
{
    const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r > 48 && b > 48 && r > 2 * g && b > 2 * g;
}

int32_t PanelPixels(const walk_harness::Picture& p)
{
    int32_t n = 0;
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x)
            n += IsPanel(p.At(x, y)) ? 1 : 0;
    return n;
}

class PastedFeatureWalkTest : public GardenFixture, public testing::WithParamInterface<int32_t> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.Start(160, 120, 32));
        GardenFixture::SetUp();
        textures = NewObject<V_TextureList>();
        ASSERT_EQ(textures->InitList(), 0);
        // A house 200 x 200 x 100 standing on the ground; its front wall faces -y.
        house = Box("house", 0, 0, 50, 200, 200, 100);
        face = FrontFace(*house);
        ASSERT_NE(face, nullptr);
    }
    void TearDown() override
    {
        if (observer != nullptr)
            observer->Destroy();
        GardenFixture::TearDown();
        textures->Destroy();
        harness.Stop();
    }
    // A magenta panel copied from a face of the house and pasted onto the front wall as the
    // Surface Editor does with `paintSide` the side its view shows.
    V_GardenFeature* PasteOnto(int32_t paintSide)
    {
        V_GardenFeature* source =
            LayFeature(*face, RectOutline(120, 60), kOutlineAxisAligned, 40, 20, kSideBoth, kColorWordNone);
        source->SetColor(RGB48{0xFFFF, 0, 0xFFFF}, kColorWordNone);
        auto* list = NewObject<V_TypedArray<V_GardenFeature*>>();
        EXPECT_EQ(list->InitItems(0, 1), 0);
        EXPECT_EQ(list->AppendItem(source), 0);
        V_Stream clip(kStreamWriting);
        EXPECT_EQ(BeginClip(clip, kClipFeatures), 0);
        EXPECT_EQ(WriteFeatureClip(clip, *list, nullptr, textures), 0);
        face->RemoveFeature(source, kSideBoth);
        source->Destroy();
        (void)list->SetCount(0);
        EXPECT_EQ(OpenClip(clip), 0);
        EXPECT_EQ(ReadFeatureClip(clip, *face, 1.0, true, textures, *list), 0);
        V_GardenFeature* pasted = list->Count() == 1 ? list->Item(0) : nullptr;
        list->Destroy();
        if (pasted != nullptr)
            face->AddFeature(pasted, paintSide);
        return pasted;
    }
    walk_harness::Picture Frame(int16_t x, int16_t y, int16_t z, int32_t yaw)
    {
        if (observer == nullptr)
            observer = harness.MakeObserver(scene, kWalkOptions);
        observer->SetPosition(x, y, z);
        observer->SetAngles(0, 0, yaw);
        harness.Draw(*observer);
        return harness.Read();
    }

    walk_harness::Harness harness;
    V_Observer* observer = nullptr;
    V_TextureList* textures = nullptr;
    V_GardenObject* house = nullptr;
    V_GardenSurface* face = nullptr;
};

TEST_P(PastedFeatureWalkTest, ThePanelShowsFromTheSideItWasPastedOn)
{
    const int32_t side = GetParam();
    ASSERT_NE(PasteOnto(side), nullptr);
    ASSERT_EQ(face->FindFeatureSide(face->FeatureAt(side, 0)), side);
    // From the street, looking at the front wall (yaw 0 looks along +y) ...
    const int32_t outside = PanelPixels(Frame(0, -400, 50, 0));
    // ... and from inside the house, looking back at it.
    const int32_t inside = PanelPixels(Frame(0, 80, 50, 128));
    if (side == kSideOutside) {
        EXPECT_GT(outside, 100);
        EXPECT_EQ(inside, 0);
    } else {
        EXPECT_EQ(outside, 0);
        EXPECT_GT(inside, 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Views, PastedFeatureWalkTest, testing::Values(kSideOutside, kSideInside),
                         [](const testing::TestParamInfo<int32_t>& info) {
                             return info.param == kSideOutside ? std::string("OutsideView") : std::string("InsideView");
                         });

}  // namespace
