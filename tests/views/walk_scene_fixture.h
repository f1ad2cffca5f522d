// The walk view's test scenes: a started harness (160 x 120) with a scene, an observer and
// a texture list, and the pieces the frame tests build from: coloured boxes, rectangle
// features, pictured textures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "scene/feature.h"
#include "scene/object3d.h"
#include "scene/scene.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "tests/scene/shape_fixture.h"
#include "tools/walk_harness/garden_walk.h"
#include "tools/walk_harness/walk_harness.h"
#include "views/observer.h"
#include "views/walk_render.h"
#include "views/walk_stats.h"

namespace walk_test {

using scene_test::F;
using walk_harness::Picture;

// What the walk window shows by default: filled, seeing into and out of glass and through
// linked faces, with textures.
inline constexpr uint32_t kWalkOptions = kOptFill | kOptSeeInto | kOptSeeOut | kOptLinked | kOptTextures;

constexpr RGB48 Rgb(uint32_t c)
{
    return RGB48{static_cast<uint16_t>(((c >> 16) & 0xFF) * 257), static_cast<uint16_t>(((c >> 8) & 0xFF) * 257),
                 static_cast<uint16_t>((c & 0xFF) * 257)};
}

// Faces of a box: 0 top, 1..4 the sides (1 at -y, 2 at -x, 3 at +y, 4 at +x), 5 bottom.
inline constexpr uint32_t kRoomColours[6] = {0xE0E0E0, 0xC04040, 0x40C040, 0x4040C0, 0xC0C040, 0x806040};
inline constexpr uint32_t kSkyBlue = 0x6090D0;

// The sky object the plant-list services hand out (null: none).
inline V_Object3D* gSkyObject = nullptr;

class WalkSceneTest : public scene_test::ShapeFixture {
protected:
    void StartAt(int32_t depth, int32_t width = 160, int32_t height = 120)
    {
        ASSERT_TRUE(harness.Start(width, height, depth));
        ShapeFixture::SetUp();
        root->outsideColor = Rgb(kSkyBlue);
        textures = NewObject<V_TextureList>();
        ASSERT_EQ(textures->InitList(), 0);
    }
    void SetUp() override {}
    void TearDown() override
    {
        if (observer != nullptr)
            observer->Destroy();
        if (gSkyObject != nullptr)
            gSkyObject->Destroy();
        gSkyObject = nullptr;
        if (scene != nullptr)
            ShapeFixture::TearDown();
        if (textures != nullptr) {
            while (textures->Count() > 0)
                textures->Item(textures->Count() - 1)->Delete();
            textures->Destroy();
        }
        harness.Stop();
    }

    // A box in the world, each face its own opaque colour.
    V_Object3D* Room(double x0, double y0, double z0, double x1, double y1, double z1)
    {
        V_Object3D* o = Box(x0, y0, z0, x1, y1, z1);
        o->SetColor(Rgb(kRoomColours[0]), kColorWordNone, kSideBoth);
        for (int32_t f = 0; f < 6; ++f)
            o->GetSurface(f)->SetSideColor(Rgb(kRoomColours[f]), kColorWordNone, kSideBoth);
        Adopt(root, o);
        return o;
    }
    // A w x h rectangle feature at (x, y) of the face's own coordinates.
    V_Feature* Rectangle(V_Object3D* o, int32_t face, double x, double y, double w, double h, uint32_t colour,
                         uint16_t word, int32_t side)
    {
        V_Surface* s = o->GetSurface(face);
        auto* f = static_cast<V_Feature*>(s->NewFeature());
        f->Init();
        auto* points = NewObject<V_TypedArray<V_Point2>>();
        EXPECT_EQ(points->InitItems(0, 4), 0);
        for (const V_Point2& p : {V_Point2{0, 0}, V_Point2{0, F(h)}, V_Point2{F(w), F(h)}, V_Point2{F(w), 0}})
            (void)points->AppendItem(p);
        f->MakePolygon(*points, F(x), F(y));
        points->Destroy();
        f->SetColor(Rgb(colour), word);
        s->AddFeature(f, side);
        return f;
    }
    V_Texture* Pictured(const char* name, int32_t size, uint32_t (*colour)(int32_t, int32_t))
    {
        V_Texture* t = walk_harness::MakePicturedTexture(textures, name, size, size, colour);
        EXPECT_NE(t, nullptr);
        if (t != nullptr)
            t->shaded = 0;  // no lights in these scenes: full light
        return t;
    }

    // One frame from (x, y, z) at this yaw; a change of options starts a full pass.
    Picture Frame(uint32_t options, int16_t x, int16_t y, int16_t z, int32_t yaw = 0)
    {
        if (observer == nullptr)
            observer = harness.MakeObserver(scene, options);
        if (observer->GetOptions(0x1FFF) != options) {
            observer->SetOptions(options);
            NextStamp(scene->frameStamp);
        }
        observer->SetPosition(x, y, z);
        observer->SetAngles(0, 0, yaw);
        harness.Draw(*observer);
        return harness.Read();
    }

    walk_harness::Harness harness;
    V_Observer* observer = nullptr;
    V_TextureList* textures = nullptr;
};

// A full frame (set up and sorted afresh) drawn with one of the walk's switches off and
// then on, with its rows and counts each way; the switch is left on, as the walk has it.
struct BothWays {
    std::vector<uint8_t> rows[2];  // [0] the switch off, [1] on
    V_WalkFrameStats stats[2];
};

template <class DrawFn, class RowsFn>
BothWays DrawBothWays(bool& walkSwitch, uint16_t& frameStamp, DrawFn&& draw, RowsFn&& rows)
{
    BothWays out;
    for (const bool on : {false, true}) {
        gWalkFrameStats = &out.stats[on ? 1 : 0];
        walkSwitch = on;
        NextStamp(frameStamp);
        draw();
        gWalkFrameStats = nullptr;
        walkSwitch = true;
        out.rows[on ? 1 : 0] = rows();
    }
    return out;
}

// A started harness with a garden (walk_harness::GardenWorld) and a walk observer on it,
// released in reverse order.
class WalkGardenFixture : public testing::Test {
protected:
    // The reference garden, or with `plants` above 0 a garden of that many plants on beds,
    // seen at width x height.
    void Open(int32_t width, int32_t height, int32_t plants = 0)
    {
        ASSERT_TRUE(harness.Start(width, height, 32));
        ASSERT_TRUE(plants > 0 ? garden.BuildBeds(plants) : garden.Build());
        observer = harness.MakeObserver(garden.Scene(), kWalkOptions);
        ASSERT_NE(observer, nullptr);
    }
    void TearDown() override
    {
        if (observer != nullptr)
            observer->Destroy();
        observer = nullptr;
        garden.Destroy();
        harness.Stop();
    }
    // Open again, whatever was open first closed: one case of a table of gardens.
    void Reopen(int32_t width, int32_t height, int32_t plants)
    {
        TearDown();
        Open(width, height, plants);
    }
    // The reference garden built afresh, with a new observer on it: what a frame shows then
    // depends on no earlier frame (cards stay turned as the last frame that saw them left them).
    void Rebuild()
    {
        observer->Destroy();
        observer = nullptr;
        garden.Destroy();
        ASSERT_TRUE(garden.Build());
        observer = harness.MakeObserver(garden.Scene(), kWalkOptions);
        ASSERT_NE(observer, nullptr);
    }

    walk_harness::Harness harness;
    walk_harness::GardenWorld garden;
    V_Observer* observer = nullptr;
};

}  // namespace walk_test
