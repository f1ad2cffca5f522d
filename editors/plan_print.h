// The printed plan's scale: a round one, so that the page can be measured with a ruler.
#pragma once

#include <string>

struct V_PlanPrintScale {
    double worldPerPageInch = 0;  // world units (inches) on one inch of paper
    std::string text;             // "Scale: 1 in = 20 ft" or "Scale: 1 cm = 2.5 m"
};

// The smallest round scale that puts at least `needed` world inches on an inch of paper:
// feet per inch (1 at the least), or in metric units metres per centimetre (0.1 at the
// least), of 1, 1.5, 2, 2.5, 3, 4, 5, 6 or 8 times a power of ten.
// `needed` not finite or not above 0 counts as the least.
[[nodiscard]] V_PlanPrintScale ChoosePlanPrintScale(double needed, bool metric);
