// The reporter the hook-check tests hand to the start-up checks: it keeps each name reported,
// in order, and requires each to come with the installer that should have set it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hook_report {

inline std::vector<std::string> g_reported;

inline void Record(const char* name, const char* installer)
{
    ASSERT_NE(installer, nullptr);
    EXPECT_GT(std::string(installer).size(), 0u);
    g_reported.emplace_back(name);
}

}  // namespace hook_report
