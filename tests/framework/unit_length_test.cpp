// Lengths of the measurement units.
#include "framework/unit_length.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// Checks the factor UnitToMetres answers for each unit code in a table; the codes tried outside 1
// to 12 (0, 13 and -1) must answer 1.0.
TEST(Units, LengthsInMetres)
{
    const std::pair<int32_t, double> table[] = {{1, 0.0254}, {2, 0.3048}, {3, 0.9144}, {4, 1609.344},
                                                {5, 0.001}, {6, 0.01}, {7, 1.0}, {8, 1000.0},
                                                {9, 0.002116667}, {10, 0.000352778}, {11, 1e-10},
                                                {12, 3.084e16}, {0, 1.0}, {13, 1.0}, {-1, 1.0}};
    for (const auto& [unit, metres] : table) {
        SCOPED_TRACE(unit);
        // Tolerates only 4 ULPs, so a more precise factor than the rounded 0.000352778 would fail.
        EXPECT_DOUBLE_EQ(UnitToMetres(unit), metres);
    }
}

}  // namespace
