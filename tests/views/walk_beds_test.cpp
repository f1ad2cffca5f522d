// Plants standing on beds, as a designer plants them: settling leaves them beside their
// bed under the root, and the walker sees them above the beds.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "scene/garden_object.h"
#include "scene/object3d.h"
#include "tests/views/walk_scene_fixture.h"
#include "tools/reference_garden/reference_garden.h"

namespace {

using namespace walk_test;

bool Named(V_Object3D* o, const char* prefix)
{
    const V_TypedArray<uint8_t>* name = o->GetName();
    const size_t n = std::strlen(prefix);
    return name != nullptr && static_cast<size_t>(name->Count()) >= n && std::memcmp(name->Data(), prefix, n) == 0;
}

// The pixels of rows [top, bottom) that differ from the background at the top left.
int32_t Drawn(const Picture& p, int32_t top, int32_t bottom)
{
    const uint32_t background = p.At(0, 0);
    int32_t n = 0;
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = 0; x < p.width; ++x)
            n += p.At(x, y) != background ? 1 : 0;
    return n;
}

class WalkBedsTest : public WalkGardenFixture {
protected:
    void SetUp() override { Open(160, 120, 20); }
    // The first bed (its middle at x -9,750, y 250, its top at height 10) seen from 400
    // units south of it, the eye at height 40, looking north: everything taller than the
    // eye shows above the view's middle row, the ground and the beds below it.
    Picture FrameBeforeFirstBed()
    {
        observer->SetPosition(-9750, -150, 40);
        observer->SetAngles(0, 0, 0);
        harness.Draw(*observer);
        return harness.Read();
    }
};

TEST_F(WalkBedsTest, PlantsOnABedStayBesideItWhenSettledAndShowAboveIt)
{
    V_Object3D* root = garden.Scene()->root;
    std::vector<V_GardenObject*> plants;
    for (int32_t i = 0; i < root->ChildCount(); ++i)
        if (auto* o = dynamic_cast<V_GardenObject*>(root->Child(i)); o != nullptr && Named(o, "Plant"))
            plants.push_back(o);
    ASSERT_EQ(plants.size(), 20u);
    const Picture built = FrameBeforeFirstBed();
    // The plants rise 60 units from the beds' tops, past the eye: their upper parts are
    // all that is drawn above the middle row.
    EXPECT_GT(Drawn(built, 0, built.height / 2), 200);
    // Settled as an edit settles them, they stay where they stand, under the root (the bed
    // under a plant holds none of it), and the walker sees the same frame.
    for (V_GardenObject* plant : plants) {
        plant->UpdateContainer();
        plant->RecheckFaceLinks();
        plant->LinkTouchingFaces();
        EXPECT_EQ(plant->parent, root);
    }
    EXPECT_EQ(root->ChildCount(), 1 + 2 + 20);
    NextStamp(garden.Scene()->frameStamp);
    EXPECT_EQ(FrameBeforeFirstBed(), built);
}

}  // namespace
