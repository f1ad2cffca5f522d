// PICS renders every frame and writes nothing; QuickTime says "Application Error" once.
#include "files/movie_stubs.h"

#include <gtest/gtest.h>

#include "tests/files/flc_test_support.h"

using namespace movie_testing;

namespace {

class MovieStubsTest : public MovieTest {};

TEST_F(MovieStubsTest, PicsRendersEveryFrameAndWritesNothing)
{
    std::vector<Picture> pictures(5, Flat(40, 30, 3));
    V_Stream out(kStreamWriting);
    EXPECT_EQ(Write(MakePicsWriter(), pictures, out), 0);
    EXPECT_EQ(g_draws, 5);
    EXPECT_TRUE(g_alerts.empty());
    EXPECT_EQ(StreamBytes(out).size(), 0u);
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
