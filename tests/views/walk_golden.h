// Golden pictures of drawn panes and walk frames: a picture is compared with the binary PPM
// of that name under tests/data, or, with YD_UPDATE_GOLDEN=1 in the environment, written
// over it. Rewrite goldens only when the look changed on purpose, and look at the new
// pictures before committing them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tools/walk_harness/walk_harness.h"

namespace walk_golden {

inline void ExpectGolden(const walk_harness::Picture& now, const std::string& name)
{
    const std::string path = std::string(YD_TEST_DATA_DIR) + "/" + name;
    if (const char* e = std::getenv("YD_UPDATE_GOLDEN"); e != nullptr && std::string(e) == "1") {
        ASSERT_TRUE(walk_harness::WritePpm(path, now)) << path;
        return;
    }
    walk_harness::Picture golden;
    ASSERT_TRUE(walk_harness::ReadPpm(path, golden)) << "missing golden " << path << " (YD_UPDATE_GOLDEN=1 makes it)";
    ASSERT_EQ(golden.width, now.width);
    ASSERT_EQ(golden.height, now.height);
    ASSERT_EQ(golden.rgb.size(), now.rgb.size());
    size_t differing = 0;
    for (size_t i = 0; i < now.rgb.size(); i += 3)
        differing += golden.rgb[i] != now.rgb[i] || golden.rgb[i + 1] != now.rgb[i + 1] ||
                             golden.rgb[i + 2] != now.rgb[i + 2]
                         ? 1
                         : 0;
    EXPECT_EQ(differing, 0u) << "pixels of " << name << " differ from its golden";
}

}  // namespace walk_golden
