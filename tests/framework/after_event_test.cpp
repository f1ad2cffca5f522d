// Work run after the asking event: it waits for the loop to take the frame's message, runs
// once however often it was asked, in the order asked, and not at all once cancelled; with
// no window to post to nothing is queued.
#include <gtest/gtest.h>

#include <string>

#include "framework/after_event.h"
#include "frame_testing.h"

namespace {

using frame_testing::FrameTest;
using frame_testing::TestFrame;

std::string g_ran;

void Note(void* context) { g_ran += *static_cast<const char*>(context); }

class AfterEventTest : public FrameTest {};

TEST_F(AfterEventTest, WorkWaitsForTheLoopRunsOnceInOrderAndCanBeCancelled)
{
    g_ran.clear();
    TestFrame* frame = NewFrame();
    ASSERT_NE(frame->FrameWindow(), nullptr);
    static const char a = 'a', b = 'b', c = 'c';
    void* ctxA = const_cast<char*>(&a);
    void* ctxB = const_cast<char*>(&b);
    void* ctxC = const_cast<char*>(&c);
    EXPECT_EQ(PostAfterEvent(Note, ctxB, frame->FrameWindow()), 1);
    EXPECT_EQ(PostAfterEvent(Note, ctxA, frame->FrameWindow()), 1);
    EXPECT_EQ(PostAfterEvent(Note, ctxB, frame->FrameWindow()), 1) << "still waiting: kept in its place";
    EXPECT_EQ(PostAfterEvent(Note, ctxC, frame->FrameWindow()), 1);
    CancelAfterEvent(ctxC);
    EXPECT_EQ(IsAfterEventWaiting(ctxC), 0);
    EXPECT_EQ(g_ran, "") << "nothing runs inside the asking call";
    plat::test::RunUntilIdle();
    EXPECT_EQ(g_ran, "ba");
    EXPECT_EQ(IsAfterEventWaiting(ctxA), 0);

    // No live window: nothing waits, and the caller is told.
    EXPECT_EQ(PostAfterEvent(Note, ctxA, nullptr), 0);
    EXPECT_EQ(IsAfterEventWaiting(ctxA), 0);
    plat::test::RunUntilIdle();
    EXPECT_EQ(g_ran, "ba");
}

}  // namespace
