// The application globals' helpers: memory sizes and their percentages, string forms.
#include "framework/app_init.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Memory, SizesAreSixtyFourBitAndPercentagesClamped)
{
    EXPECT_GT(GetTotalMemory(), 0);
    EXPECT_GE(GetTotalMemory(), GetAvailableMemory());
    struct Case {
        int64_t part, whole;
        int32_t percent;
    } cases[] = {
        {0, 100, 0},
        {50, 100, 50},
        {100, 100, 100},
        {150, 100, 100},                    // more free than there is: clamped
        {-5, 100, 0},
        {10, 0, 0},                         // no total: nothing
        {int64_t{3} << 32, int64_t{6} << 32, 50},  // beyond 32 bits
        {INT64_MAX / 2, INT64_MAX, 49},     // no overflow near the top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        EXPECT_EQ(MemoryPercent(c.part, c.whole), c.percent);
    }
    EXPECT_EQ(GetMemoryState(), 0);
}

TEST(PascalStrings, ConvertBothWaysInPlace)
{
    char buffer[300] = "Garden";
    CToPascalString(buffer);
    EXPECT_EQ(buffer[0], 6);
    EXPECT_EQ(std::memcmp(buffer + 1, "Garden", 6), 0);
    PascalToCString(buffer);
    EXPECT_STREQ(buffer, "Garden");

    std::memset(buffer, 'x', 257);
    buffer[257] = '\0';  // 257 characters: the length byte keeps it modulo 256
    CToPascalString(buffer);
    EXPECT_EQ(static_cast<uint8_t>(buffer[0]), 1);
}

}  // namespace
