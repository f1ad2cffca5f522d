// The printed plan's scale: the first round one at or above what the garden needs, in feet
// per inch or metres per centimetre.
#include "editors/plan_print.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(PlanPrintScaleTest, TheFirstRoundScaleThatFits)
{
    struct Case {
        double needed;  // world inches per inch of paper
        bool metric;
        const char* text;
        double worldPerPageInch;
    } cases[] = {
        {13.5, false, "Scale: 1 in = 1.5 ft", 18},
        {12, false, "Scale: 1 in = 1 ft", 12},
        {12.000000001, false, "Scale: 1 in = 1 ft", 12},  // a rounding's hair over
        {12.1, false, "Scale: 1 in = 1.5 ft", 18},
        {49, false, "Scale: 1 in = 5 ft", 60},
        {61, false, "Scale: 1 in = 6 ft", 72},
        {73, false, "Scale: 1 in = 8 ft", 96},
        {97, false, "Scale: 1 in = 10 ft", 120},
        {3150, false, "Scale: 1 in = 300 ft", 3600},
        {0.5, false, "Scale: 1 in = 1 ft", 12},  // never larger than life-size's twelfth
        {0, false, "Scale: 1 in = 1 ft", 12},
        {-3, false, "Scale: 1 in = 1 ft", 12},
        {std::numeric_limits<double>::quiet_NaN(), false, "Scale: 1 in = 1 ft", 12},
        {100, true, "Scale: 1 cm = 1 m", 100},
        {201, true, "Scale: 1 cm = 2.5 m", 250},
        {260, true, "Scale: 1 cm = 3 m", 300},
        {15, true, "Scale: 1 cm = 0.15 m", 15},
        {1, true, "Scale: 1 cm = 0.1 m", 10},
        {std::numeric_limits<double>::infinity(), true, "Scale: 1 cm = 0.1 m", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.needed) + (c.metric ? " metric" : ""));
        const V_PlanPrintScale scale = ChoosePlanPrintScale(c.needed, c.metric);
        EXPECT_EQ(scale.text, c.text);
        EXPECT_NEAR(scale.worldPerPageInch, c.worldPerPageInch, 1e-9);
    }
}

}  // namespace
