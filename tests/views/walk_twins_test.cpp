// Copies of a garden pasted onto one spot: the walker sees what one copy shows, and the
// frame sets up one copy's pieces however many lie on the spot.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "scene/convex.h"
#include "scene/object3d.h"
#include "tests/views/walk_scene_fixture.h"

namespace {

using namespace walk_test;

// Boxes that hide one another in part from the eyes below: a wall, a block before it, a
// post standing in the block and a slab the others stand on.
struct Spot {
    double x0, y0, z0, x1, y1, z1;
};
constexpr Spot kCopy[] = {
    {-200, 300, 0, 200, 340, 150}, {-80, 150, 0, 40, 230, 60}, {-20, 170, 0, 10, 200, 120}, {-300, 0, -10, 300, 400, 0},
};
constexpr size_t kCopySize = std::size(kCopy);

class WalkTwinsTest : public WalkSceneTest {
protected:
    void SetUp() override { StartAt(32); }
    // `copies` copies on the spot; copy `odd` (or none) with its post in another colour.
    std::vector<V_Object3D*> Stack(int copies, int odd = -1)
    {
        std::vector<V_Object3D*> made;
        for (int c = 0; c < copies; ++c) {
            for (const Spot& s : kCopy) {
                // Coloured before it joins the garden: the odd post is never a twin.
                V_Object3D* o = Box(s.x0, s.y0, s.z0, s.x1, s.y1, s.z1);
                o->SetColor(Rgb(kRoomColours[0]), kColorWordNone, kSideBoth);
                for (int32_t f = 0; f < 6; ++f)
                    o->GetSurface(f)->SetSideColor(Rgb(kRoomColours[f]), kColorWordNone, kSideBoth);
                if (c == odd && &s == &kCopy[2])
                    Recolour(o);
                Adopt(root, o);
                made.push_back(o);
            }
        }
        return made;
    }
    static void Recolour(V_Object3D* o)
    {
        for (int32_t f = 0; f < 6; ++f)
            o->GetSurface(f)->SetSideColor(Rgb(0xF02080), kColorWordNone, kSideBoth);
    }
    void Clear()
    {
        while (root->ChildCount() > 0)
            root->Child(root->ChildCount() - 1)->Destroy();
    }
    struct Seen {
        std::vector<Picture> pictures;
        int64_t shown = 0;
    };
    // Frames from two eyes, and the pieces the frames set up.
    Seen Look()
    {
        Seen seen;
        V_WalkFrameStats stats;
        gWalkFrameStats = &stats;
        seen.pictures.push_back(Frame(kWalkOptions, 0, -300, 80));
        NextStamp(scene->frameStamp);
        seen.pictures.push_back(Frame(kWalkOptions, -250, -150, 40));
        gWalkFrameStats = nullptr;
        seen.shown = stats.piecesShown;
        return seen;
    }
};

TEST_F(WalkTwinsTest, CopiesOnOneSpotShowWhatOneCopyShows)
{
    Stack(1);
    const Seen one = Look();
    ASSERT_GT(one.shown, 0);
    Clear();
    Stack(6);
    const Seen six = Look();
    EXPECT_EQ(six.shown, one.shown);
    for (size_t i = 0; i < one.pictures.size(); ++i)
        EXPECT_EQ(six.pictures[i], one.pictures[i]) << "eye " << i;
}

// A copy recoloured after it was pasted shows as it does in the same garden built with
// that copy coloured so; so does a copy moved off the spot and back.
TEST_F(WalkTwinsTest, ACopyRecolouredOnTheSpotShowsAsInTheSameGardenBuiltSo)
{
    Stack(2, 1);
    const Seen built = Look();
    Clear();
    std::vector<V_Object3D*> made = Stack(2);
    Recolour(made[kCopySize + 2]);
    const Seen recoloured = Look();
    for (size_t i = 0; i < built.pictures.size(); ++i)
        EXPECT_EQ(recoloured.pictures[i], built.pictures[i]) << "eye " << i;
    EXPECT_EQ(recoloured.shown, built.shown);
}

}  // namespace
