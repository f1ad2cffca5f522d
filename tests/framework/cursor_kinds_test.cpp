// The busy cursor's pacing on a fake clock.
#include "framework/cursor_kinds.h"

#include <gtest/gtest.h>

#include <vector>

#include "plat/clock.h"
#include "framework/v_stream.h"
#include "plat/cursor.h"

namespace {

class BusyCursorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::test::UseFakeClock(160000);
        DestroyAppCursors();
        SetCursorKind(kCursorArrow);
    }
    void TearDown() override { plat::test::UseRealClock(); }

    // Calls SetCursorKind(busy) once per tick for `ticks` ticks; answers the ticks (counted
    // from the first call, which is tick 0) at which a new frame showed, with the frames.
    void RunBusy(int ticks, std::vector<int>& at, std::vector<int>& frames)
    {
        for (int t = 0; t < ticks; ++t) {
            const int before = GetBusyFrameShown();
            SetCursorKind(kCursorBusy);
            // Frames advance on every show, so a show always changes the frame shown.
            if (GetBusyFrameShown() != before) {
                at.push_back(t);
                frames.push_back(GetBusyFrameShown());
            }
            plat::test::AdvanceClock(plat::kTickMs);
        }
    }
};

TEST_F(BusyCursorTest, WaitsThirtyTicksThenStepsEverySeven)
{
    std::vector<int> at, frames;
    RunBusy(60, at, frames);
    ASSERT_EQ(at.size(), 5u);
    // Nothing for the first 30 ticks: the first frame at tick 31, then every 7 ticks.
    EXPECT_EQ(at[0], 31);
    EXPECT_EQ(at[1], 38);
    EXPECT_EQ(at[2], 45);
    EXPECT_EQ(at[3], 52);
    EXPECT_EQ(at[4], 59);
    // Frames advance one by one and wrap after the seventh. Where they start is where the
    // last animation left them (kept across animations, whatever ran before this test).
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i], static_cast<int>((static_cast<size_t>(frames[0]) + i) % kBusyFrameCount));
    EXPECT_EQ(GetCursorKind(), kCursorBusy);
}

TEST_F(BusyCursorTest, AnotherKindReArmsTheDelay)
{
    std::vector<int> at, frames;
    RunBusy(20, at, frames);
    EXPECT_TRUE(at.empty());
    SetCursorKind(kCursorArrow);
    EXPECT_EQ(GetCursorKind(), kCursorArrow);
    at.clear();
    RunBusy(40, at, frames);
    ASSERT_FALSE(at.empty());
    EXPECT_EQ(at[0], 31);  // counted again from the busy call after the arrow
}

TEST_F(BusyCursorTest, FramesKeepTheirPlaceAcrossAnimations)
{
    std::vector<int> at, frames;
    RunBusy(40, at, frames);
    ASSERT_EQ(frames.size(), 2u);
    SetCursorKind(kCursorIBeam);
    std::vector<int> at2, frames2;
    RunBusy(32, at2, frames2);
    ASSERT_EQ(frames2.size(), 1u);
    EXPECT_EQ(frames2[0], (frames.back() + 1) % kBusyFrameCount);
}

TEST_F(BusyCursorTest, NoteBusyPassesOnEveryStrideCallAndStartsAtOnce)
{
    // One tick per call: frames could show from tick 31, but only the calls passed on
    // to the cursor look at the clock.
    auto run = [](int calls, std::vector<int>& at) {
        for (int t = 0; t < calls; ++t) {
            const int before = GetBusyFrameShown();
            NoteBusy();
            if (GetBusyFrameShown() != before)
                at.push_back(t);
            plat::test::AdvanceClock(plat::kTickMs);
        }
    };
    std::vector<int> at;
    NoteBusy();
    EXPECT_EQ(GetCursorKind(), kCursorBusy);  // the first call from the arrow turns it on
    run(3 * kBusyCallStride + 1, at);
    EXPECT_EQ(at, std::vector<int>({kBusyCallStride - 1, 2 * kBusyCallStride - 1,
                                    3 * kBusyCallStride - 1}));
    // Another kind in between: the next call arms the busy cursor again straight away.
    SetCursorKind(kCursorArrow);
    NoteBusy();
    EXPECT_EQ(GetCursorKind(), kCursorBusy);
}

TEST_F(BusyCursorTest, KindsShowTheirCursors)
{
    LoadAppCursors(nullptr);
    struct Case {
        int32_t kind;
        plat::HCURSOR cursor;
    };
    const Case cases[] = {
        {kCursorIBeam, plat::LoadCursor(nullptr, plat::IDC_IBEAM)},
        {kCursorCross, plat::LoadCursor(nullptr, plat::IDC_CROSS)},
        {kToolCursorFirst, plat::LoadCursor(nullptr, kToolCursorFirst)},
        {kCursorNoDrop, plat::LoadCursor(nullptr, kCursorNoDrop)},
        {kToolCursorLast, plat::LoadCursor(nullptr, kToolCursorLast)},
        {kCursorArrow, plat::LoadCursor(nullptr, plat::IDC_ARROW)},
        {77, plat::LoadCursor(nullptr, plat::IDC_ARROW)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_NE(c.cursor, nullptr);
        SetCursorKind(c.kind);
        EXPECT_EQ(GetCursorKind(), c.kind);
        EXPECT_EQ(plat::GetCursor(), c.cursor);
    }
    // Busy frames are the program's cursors 128 to 134.
    std::vector<int> at, frames;
    RunBusy(60, at, frames);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(plat::GetCursor(), plat::LoadCursor(nullptr, kCursorBusy + frames.back()));
    DestroyAppCursors();
}

}  // namespace

// Reading a garden moves millions of small transfers: the clock is read once per 4 KB
// moved, the busy cursor still comes on with the first transfer and still animates.
TEST_F(BusyCursorTest, StreamTransfersReadTheClockOncePerFourKilobytes)
{
    ArmTransferBusyCursor(true);
    struct Case {
        const char* name;
        int32_t transfer;  // bytes per transfer
        int32_t transfers;
    } cases[] = {{"values of 4 bytes", 4, 16384}, {"runs of 100 bytes", 100, 655}, {"single bytes", 1, 65536}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetCursorKind(kCursorArrow);
        V_Stream stream(kStreamWriting);
        std::vector<uint8_t> bytes(static_cast<size_t>(c.transfer), 7);
        const uint64_t before = plat::test::ClockReads();
        int frameShows = 0;
        for (int i = 0; i < c.transfers; ++i) {
            const int frame = GetBusyFrameShown();
            ASSERT_EQ(stream.ReadWriteValues(bytes.data(), kValueByte, c.transfer, 0), 0);
            if (i == 0) {
                EXPECT_EQ(GetCursorKind(), kCursorBusy);
            }
            frameShows += GetBusyFrameShown() != frame ? 1 : 0;
            plat::test::AdvanceClock(1);
        }
        const uint64_t moved = static_cast<uint64_t>(c.transfer) * static_cast<uint64_t>(c.transfers);
        EXPECT_LE(plat::test::ClockReads() - before, moved / kBusyTransferBytes + 1);
        EXPECT_GT(frameShows, 0);  // 64 KB over a second of fake time animates
    }
    ArmTransferBusyCursor(false);
}
