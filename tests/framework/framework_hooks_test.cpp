// The start-up check of the framework's upward hooks: every hook left null is named with
// its installer, in the header's order, and an installed one is not.
#include "framework/framework_hooks.h"
#include "framework/raster_hooks.h"

#include "tests/framework/hook_report.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using namespace hook_report;

// Clears every hook for the test and puts the previous ones back after it.
class FrameworkHooks : public ::testing::Test {
protected:
    // The fixture's constructor has already copied every hook into saved_ by the time this runs,
    // so clearing them here loses nothing. Each test then starts with all the hooks null, whatever
    // the program or an earlier test had installed.
    void SetUp() override
    {
        gInitPolygonPipelineHook = gExitPolygonPipelineHook = nullptr;
        gDrawTexturedPolygon2Hook = nullptr;
        gClipRegionDrawPolygonHook = nullptr;
        gShadeTablePairHook = nullptr;
        gOpenDocumentFileHook = nullptr;
        gWriteRecoveryCopyHook = nullptr;
        gFirstShiftedWindowHook = gSecondShiftedWindowHook = nullptr;
        gSecondLibraryShownHook = nullptr;
        gStartDragDropHook = nullptr;
        gControllerDoButtonHook = nullptr;
        gControllerNotifyHook = nullptr;
        gControllerLayoutChildHook = nullptr;
        // The list of reported names is one global that Record only appends to, so names left by
        // an earlier test would otherwise sit in front of this one's.
        g_reported.clear();
    }
    // GoogleTest runs this even after a fatal assertion in the test body, so a stub installed by a
    // failing case cannot stay behind for later suites in the same process.
    void TearDown() override
    {
        gInitPolygonPipelineHook = saved_.init;
        gExitPolygonPipelineHook = saved_.exit;
        gDrawTexturedPolygon2Hook = saved_.face;
        gClipRegionDrawPolygonHook = saved_.rim;
        gShadeTablePairHook = saved_.shade;
        gOpenDocumentFileHook = saved_.open;
        gWriteRecoveryCopyHook = saved_.recovery;
        gFirstShiftedWindowHook = saved_.first;
        gSecondShiftedWindowHook = saved_.second;
        gSecondLibraryShownHook = saved_.library;
        gStartDragDropHook = saved_.drag;
        gControllerDoButtonHook = saved_.button;
        gControllerNotifyHook = saved_.notify;
        gControllerLayoutChildHook = saved_.layout;
    }
    // The default member initialisers take the copy: building the fixture builds saved_, which
    // reads each global at that moment. decltype gives each field its hook's own type, so a
    // changed signature needs no edit here. A new hook needs a field here, a line in SetUp and
    // TearDown, and its name in kAll.
    struct Saved {
        decltype(gInitPolygonPipelineHook) init = gInitPolygonPipelineHook;
        decltype(gExitPolygonPipelineHook) exit = gExitPolygonPipelineHook;
        decltype(gDrawTexturedPolygon2Hook) face = gDrawTexturedPolygon2Hook;
        decltype(gClipRegionDrawPolygonHook) rim = gClipRegionDrawPolygonHook;
        decltype(gShadeTablePairHook) shade = gShadeTablePairHook;
        decltype(gOpenDocumentFileHook) open = gOpenDocumentFileHook;
        decltype(gWriteRecoveryCopyHook) recovery = gWriteRecoveryCopyHook;
        decltype(gFirstShiftedWindowHook) first = gFirstShiftedWindowHook;
        decltype(gSecondShiftedWindowHook) second = gSecondShiftedWindowHook;
        decltype(gSecondLibraryShownHook) library = gSecondLibraryShownHook;
        decltype(gStartDragDropHook) drag = gStartDragDropHook;
        decltype(gControllerDoButtonHook) button = gControllerDoButtonHook;
        decltype(gControllerNotifyHook) notify = gControllerNotifyHook;
        decltype(gControllerLayoutChildHook) layout = gControllerLayoutChildHook;
    } saved_;
};

// The order counts as well as the names, because the tests compare this list element by element
// with what was reported.
const std::vector<std::string> kAll = {
    "gInitPolygonPipelineHook", "gExitPolygonPipelineHook", "gDrawTexturedPolygon2Hook",
    "gClipRegionDrawPolygonHook", "gShadeTablePairHook",
    "gOpenDocumentFileHook",    "gWriteRecoveryCopyHook",   "gFirstShiftedWindowHook",  "gSecondShiftedWindowHook",
    "gSecondLibraryShownHook",  "gStartDragDropHook",       "gControllerDoButtonHook",
    "gControllerNotifyHook",    "gControllerLayoutChildHook",
};

TEST_F(FrameworkHooks, EveryHookLeftNullIsNamedAndAnInstalledOneIsNot)
{
    // The check returns how many hooks are null and hands each one's name to the reporter; with
    // nothing installed that is all 14.
    EXPECT_EQ(CheckFrameworkHooks(Record), static_cast<int32_t>(kAll.size()));
    EXPECT_EQ(g_reported, kAll);
    // The reporter may be null: the count must come back the same with nobody to tell.
    EXPECT_EQ(CheckFrameworkHooks(nullptr), static_cast<int32_t>(kAll.size()));

    // Each installed in turn drops out of the report.
    struct Case {
        // Must be spelled exactly as in kAll, since the expected list is made by erasing this
        // string from it. A misspelt name would erase nothing and leave 14 names expected against
        // 13 reported.
        const char* name;
        // Lambdas that capture nothing convert to plain function pointers, and they can still set
        // the hooks because those are globals.
        void (*install)();
        void (*remove)();
    };
    // Seven of the fourteen hooks take a turn. Each stub has its hook's own signature, so it also
    // fails to compile if that signature changes.
    const Case cases[] = {
        {"gInitPolygonPipelineHook", [] { gInitPolygonPipelineHook = [] {}; }, [] { gInitPolygonPipelineHook = nullptr; }},
        {"gClipRegionDrawPolygonHook",
         [] { gClipRegionDrawPolygonHook = [](V_Offscreen*, const plat::Point*, int32_t, const RGB48&) { return 0; }; },
         [] { gClipRegionDrawPolygonHook = nullptr; }},
        {"gShadeTablePairHook",
         [] { gShadeTablePairHook = [](int32_t, int32_t, const uint8_t**, uint8_t**) { return false; }; },
         [] { gShadeTablePairHook = nullptr; }},
        {"gOpenDocumentFileHook", [] { gOpenDocumentFileHook = [](V_FileStream*, int32_t) {}; },
         [] { gOpenDocumentFileHook = nullptr; }},
        {"gWriteRecoveryCopyHook", [] { gWriteRecoveryCopyHook = [](V_DocFrame*) { return 0; }; },
         [] { gWriteRecoveryCopyHook = nullptr; }},
        {"gStartDragDropHook", [] { gStartDragDropHook = [](V_Pane*) {}; }, [] { gStartDragDropHook = nullptr; }},
        {"gControllerLayoutChildHook",
         [] { gControllerLayoutChildHook = [](V_Controller*, plat::Rect&, int32_t, int32_t) {}; },
         [] { gControllerLayoutChildHook = nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.install();
        // Emptied before each check, or the names from the previous round would be compared as
        // well.
        g_reported.clear();
        EXPECT_EQ(CheckFrameworkHooks(Record), static_cast<int32_t>(kAll.size()) - 1);
        // Starts from the full list each round: one name erased leaves 13, in their original
        // order.
        std::vector<std::string> expected = kAll;
        std::erase(expected, c.name);
        EXPECT_EQ(g_reported, expected);
        // Back to null before the next case, so that just one hook is installed at a time;
        // otherwise the second round would report 12 names where 13 are expected.
        c.remove();
    }
}

// Stands in for the first routine of a pair, and FakeFill for the second, which takes no clip
// region. The table check needs them only as non-null addresses of the right type.
int32_t FakeFillInRegion(V_Offscreen*, V_Array*, const RGB48*, const RGB48*, V_ClipRegion*, int32_t, int32_t)
{
    return 0;
}
int32_t FakeFill(V_Offscreen*, V_Array*, const RGB48*, const RGB48*, int32_t, int32_t) { return 0; }

// The rasteriser's table: a format whose pair is missing either routine is named; a full
// table is silent.
TEST(RasterRoutines, EveryFormatWithoutItsPairIsNamed)
{
    // This test has no fixture, so it saves the table itself and puts it back in its last loop.
    // The checks in between are all EXPECT, which carries on after a failure; an ASSERT would
    // return early and leave the fake routines registered.
    std::array<RasterRoutinePair, kRasterFormatCount> saved;
    for (int32_t i = 0; i < kRasterFormatCount; ++i)
        saved[i] = RasterRoutinesFor(static_cast<RasterFormat>(i));
    // Each name stands at the index of its RasterFormat value, which the cases below rely on when
    // they look a name up by format.
    const std::vector<std::string> all = {"RasterRoutines(Planar4)", "RasterRoutines(Packed4)",
                                          "RasterRoutines(Bits8)",   "RasterRoutines(Bits16)",
                                          "RasterRoutines(Bits24)",  "RasterRoutines(Bits32)"};
    // An empty pair has neither routine, so every format counts as missing.
    for (int32_t i = 0; i < kRasterFormatCount; ++i)
        RegisterRasterRoutines(static_cast<RasterFormat>(i), {});
    g_reported.clear();
    EXPECT_EQ(CheckRasterRoutines(Record), kRasterFormatCount);
    EXPECT_EQ(g_reported, all);

    const RasterRoutinePair full{&FakeFillInRegion, &FakeFill};
    // From here on a full table is the resting state, and each case below spoils a single entry of
    // it.
    for (int32_t i = 0; i < kRasterFormatCount; ++i)
        RegisterRasterRoutines(static_cast<RasterFormat>(i), full);
    g_reported.clear();
    EXPECT_EQ(CheckRasterRoutines(Record), 0);
    EXPECT_TRUE(g_reported.empty());

    struct Case {
        RasterFormat format;
        RasterRoutinePair pair;
    };
    // The three ways a pair can be incomplete: both routines missing, only the second, only the
    // first. A check that looked at one routine alone would miss one of the last two.
    const Case cases[] = {
        {RasterFormat::Planar4, {}},
        {RasterFormat::Bits8, {&FakeFillInRegion, nullptr}},
        {RasterFormat::Bits32, {nullptr, &FakeFill}},
    };
    for (const Case& c : cases) {
        const std::string name = all[static_cast<size_t>(c.format)];
        SCOPED_TRACE(name);
        RegisterRasterRoutines(c.format, c.pair);
        g_reported.clear();
        EXPECT_EQ(CheckRasterRoutines(Record), 1);
        EXPECT_EQ(g_reported, std::vector<std::string>{name});
        EXPECT_EQ(CheckRasterRoutines(nullptr), 1);
        // Makes the table full again, so the next case also finds exactly one format missing.
        RegisterRasterRoutines(c.format, full);
    }
    for (int32_t i = 0; i < kRasterFormatCount; ++i)
        RegisterRasterRoutines(static_cast<RasterFormat>(i), saved[i]);
}

}  // namespace
