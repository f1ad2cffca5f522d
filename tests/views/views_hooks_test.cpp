// The start-up check of the views' upward hooks: every hook left null is named with its
// installer, in the header's order, and an installed one is not.
#include "views/views_hooks.h"

#include "tests/framework/hook_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace hook_report;

// Runs the hook check first with no hook set, then with one set at a time, comparing both the
// returned count and the reported names. The hooks are globals shared by the whole process, so the
// test needs them all null on entry and puts each back to null. This list is the expected report;
// vectors compare element by element, so its order matters.
const std::vector<std::string> kAll = {
    "gGetHomePositionHook", "gSetHomePositionHook", "gPrintBlackAndWhiteHook", "gPlayFrameRateHook",
    "gSurfaceEditScaleHook", "gFindOrOpenViewHook", "gShowLibraryPaneHook",
};

TEST(ViewsHooks, EveryHookLeftNullIsNamedAndAnInstalledOneIsNot)
{
    g_reported.clear();
    ASSERT_EQ(CheckViewsHooks(Record), static_cast<int32_t>(kAll.size()));
    EXPECT_EQ(g_reported, kAll);
    // With no reporter to call, the count must still come back in full.
    EXPECT_EQ(CheckViewsHooks(nullptr), static_cast<int32_t>(kAll.size()));

    struct Case {
        const char* name;
        // Plain function pointers suffice, since the lambdas capture nothing and touch only
        // globals.
        void (*install)();
        void (*remove)();
    };
    const Case cases[] = {
        {"gGetHomePositionHook", [] { gGetHomePositionHook = [](V_Controller*, V_Vector3&) { return 0; }; },
         [] { gGetHomePositionHook = nullptr; }},
        {"gPrintBlackAndWhiteHook", [] { gPrintBlackAndWhiteHook = [](V_Controller*) { return 0; }; },
         [] { gPrintBlackAndWhiteHook = nullptr; }},
        {"gPlayFrameRateHook", [] { gPlayFrameRateHook = [](V_Controller*) { return 0; }; },
         [] { gPlayFrameRateHook = nullptr; }},
        {"gFindOrOpenViewHook",
         [] {
             gFindOrOpenViewHook = [](V_Controller*, V_Object3D*, Fixed, V_Surface*, const V_Vector3&, int32_t,
                                      int32_t) {};
         },
         [] { gFindOrOpenViewHook = nullptr; }},
        {"gShowLibraryPaneHook", [] { gShowLibraryPaneHook = [] {}; }, [] { gShowLibraryPaneHook = nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.install();
        g_reported.clear();
        EXPECT_EQ(CheckViewsHooks(Record), static_cast<int32_t>(kAll.size()) - 1);
        std::vector<std::string> expected = kAll;
        // Erases by value and keeps the others in order: seven names become six, matching the
        // count above.
        std::erase(expected, c.name);
        EXPECT_EQ(g_reported, expected);
        // Without this the next case would find two hooks set and count five, not six.
        c.remove();
    }
}

}  // namespace
