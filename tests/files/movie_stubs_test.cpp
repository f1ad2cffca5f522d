// PICS renders every frame and writes nothing; QuickTime says "Application Error" once.
#include "files/movie_stubs.h"

#include <gtest/gtest.h>

#include "framework/offscreen.h"
#include "tests/files/flc_test_support.h"

using namespace movie_testing;

namespace {

class MovieStubsTest : public MovieTest {};

// Each frame is drawn into the picture port's own offscreen: with or without a pane
// offscreen beforehand, every frame counts as a picture, and the pane offscreen the panes
// share is the same one, of the same size, afterwards.
TEST_F(MovieStubsTest, PicsRendersEveryFrameAndWritesNothing)
{
    // One an earlier test of this process left stays its own.
    V_Offscreen* const left = gPaneOffscreen;
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared);
        V_Offscreen* before = nullptr;
        if (shared) {
            before = NewObject<V_Offscreen>();
            ASSERT_EQ(before->Create(plat::Rect{0, 0, 64, 48}, -1, nullptr), 0);
        }
        gPaneOffscreen = before;
        g_draws = 0;
        std::vector<Picture> pictures(5, Flat(40, 30, 3));
        V_Stream out(kStreamWriting);
        EXPECT_EQ(Write(MakePicsWriter(), pictures, out), 0);
        EXPECT_EQ(g_draws, 5);
        EXPECT_TRUE(g_alerts.empty());
        EXPECT_EQ(StreamBytes(out).size(), 0u);
        EXPECT_EQ(gPaneOffscreen, before);
        if (before != nullptr) {
            plat::Rect b;
            before->GetBounds(b);
            EXPECT_EQ(b, (plat::Rect{0, 0, 64, 48}));
            EXPECT_EQ(before->DrawingLevel(), 0);
            before->Dispose();
        }
        gPaneOffscreen = nullptr;
    }
    gPaneOffscreen = left;
}

TEST_F(MovieStubsTest, QuickTimeFailsOnceAtItsStart)
{
    std::vector<Picture> pictures(3, Flat(40, 30, 3));
    V_Stream out(kStreamWriting);
    EXPECT_EQ(Write(MakeQuickTimeWriter(), pictures, out), -1);
    EXPECT_EQ(g_alerts, std::vector<std::string>{"Application Error"});
    EXPECT_EQ(g_draws, 0) << "nothing rendered";
    EXPECT_EQ(StreamBytes(out).size(), 0u);
}

}  // namespace
