// Program paths (drive letters, both separators, any case, trailing dots) reaching the
// right files, and the system folders.
#include "plat/path.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/scoped_env.h"

namespace {

namespace fs = std::filesystem;

void Touch(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fclose(f);
}

std::string WithBackslashes(std::string s)
{
    for (char& c : s) {
        if (c == '/')
            c = '\\';
    }
    return s;
}

// A scratch folder holding:  Sub/File.txt  Sub/PLAN  Twin/Plan.rur  Twin/PLAN.RUR  Twin/plan.RUR
class PathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string templ = (fs::temp_directory_path() / "yd_path_XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        root_ = fs::canonical(templ).string();
        fs::create_directory(root_ + "/Sub");
        fs::create_directory(root_ + "/Twin");
        Touch(root_ + "/Sub/File.txt");
        Touch(root_ + "/Sub/PLAN");
        Touch(root_ + "/Twin/Plan.rur");
        Touch(root_ + "/Twin/PLAN.RUR");
        Touch(root_ + "/Twin/plan.RUR");
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string root_;
};

TEST_F(PathTest, ProgramPathsReachTheFilesTheyName)
{
    const std::string& r = root_;
    const std::string back = WithBackslashes(r);
    struct Case {
        std::string given;
        std::string expected;
    } cases[] = {
        {r + "/Sub/File.txt", r + "/Sub/File.txt"},
        // Either separator, mixed, doubled.
        {back + "\\Sub\\File.txt", r + "/Sub/File.txt"},
        {r + "\\Sub/File.txt", r + "/Sub/File.txt"},
        {r + "//Sub\\\\File.txt", r + "/Sub/File.txt"},
        // A drive letter, of either case and any letter, stands for the root.
        {"C:" + back + "\\Sub\\File.txt", r + "/Sub/File.txt"},
        {"d:" + r + "/Sub/File.txt", r + "/Sub/File.txt"},
        {"C:\\", "/"},
        {"C:", "/"},
        // Names in any case find the one file.
        {r + "/SUB/FILE.TXT", r + "/Sub/File.txt"},
        {"C:" + back + "\\sub\\file.Txt", r + "/Sub/File.txt"},
        // The exact spelling wins over other case variants; without it the first in byte order.
        {r + "/Twin/plan.RUR", r + "/Twin/plan.RUR"},
        {r + "/Twin/Plan.rur", r + "/Twin/Plan.rur"},
        {r + "/Twin/plan.rur", r + "/Twin/PLAN.RUR"},
        // A trailing dot is dropped, on files and folders alike.
        {r + "/Sub/File.txt.", r + "/Sub/File.txt"},
        {r + "/Sub./plan.", r + "/Sub/PLAN"},
        {r + "/Sub/./../Sub/File.txt", r + "/Sub/./../Sub/File.txt"},
        // Missing names keep their spelling, also below a missing folder; the folders
        // that exist are still matched.
        {r + "/sub/New.TXT", r + "/Sub/New.TXT"},
        {r + "/sub/NewDir/FILE.TXT", r + "/Sub/NewDir/FILE.TXT"},
        // A folder keeps its trailing separator.
        {back + "\\SUB\\", r + "/Sub/"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(plat::ResolvePath(c.given), c.expected);
    }
}

TEST_F(PathTest, RelativePathsStayRelativeToTheWorkingFolder)
{
    std::string old = plat::WorkingFolder();
    ASSERT_FALSE(old.empty());
    ASSERT_EQ(::chdir(root_.c_str()), 0);
    EXPECT_EQ(plat::ResolvePath("sub\\file.txt"), "Sub/File.txt");
    EXPECT_EQ(plat::ResolvePath("TWIN"), "Twin");
    EXPECT_EQ(plat::ResolvePath("missing\\x."), "missing/x");
    EXPECT_EQ(plat::WorkingFolder(), root_ + "/");
    ASSERT_EQ(::chdir(old.c_str()), 0);
}

TEST(PathDrive, DrivePrefixNeedsALetterAndAColon)
{
    EXPECT_EQ(plat::DrivePrefixLength("C:\\A"), 2u);
    EXPECT_EQ(plat::DrivePrefixLength("z:"), 2u);
    EXPECT_EQ(plat::DrivePrefixLength("1:\\A"), 0u);
    EXPECT_EQ(plat::DrivePrefixLength(":"), 0u);
    EXPECT_EQ(plat::DrivePrefixLength("C"), 0u);
    EXPECT_EQ(plat::DrivePrefixLength("/C:"), 0u);
}

TEST_F(PathTest, MakeFolderPathCreatesEveryMissingLevel)
{
    EXPECT_EQ(plat::MakeFolderPath(WithBackslashes(root_) + "\\SUB\\A\\B\\"), 0);
    EXPECT_TRUE(fs::is_directory(root_ + "/Sub/A/B"));
    EXPECT_FALSE(fs::exists(root_ + "/SUB"));  // the existing folder was used, not a twin made
    EXPECT_EQ(plat::IsFolder(root_ + "/sub/a/b"), 1);
    EXPECT_EQ(plat::MakeFolderPath(root_ + "/Sub/A/B"), 0);  // already there
    // A file in the way cannot become a folder.
    EXPECT_EQ(plat::MakeFolderPath(root_ + "/Sub/File.txt/Deeper"), -1);
    EXPECT_EQ(plat::IsFolder(root_ + "/Sub/File.txt"), 0);
    EXPECT_EQ(plat::IsFolder(""), 0);
}

TEST_F(PathTest, WindowsFolderIsTheConfigFolderAndIsMade)
{
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", (root_ + "/cfg").c_str());
        EXPECT_EQ(plat::WindowsFolder(), root_ + "/cfg/yardowri/");
        EXPECT_TRUE(fs::is_directory(root_ + "/cfg/yardowri"));
    }
    {
        // Without the variable (or with a relative one) the home folder's .config is used.
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/cfg");
        ScopedEnv home("HOME", root_.c_str());
        EXPECT_EQ(plat::WindowsFolder(), root_ + "/.config/yardowri/");
        EXPECT_TRUE(fs::is_directory(root_ + "/.config/yardowri"));
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        EXPECT_EQ(plat::WindowsFolder(), "");
    }
}

TEST_F(PathTest, TempFolderFollowsTmpdir)
{
    {
        ScopedEnv tmp("TMPDIR", root_.c_str());
        EXPECT_EQ(plat::TempFolder(), root_ + "/");
    }
    {
        ScopedEnv tmp("TMPDIR", "");
        EXPECT_EQ(plat::TempFolder(), "/tmp/");
    }
}

TEST(PathProgram, ProgramFolderHoldsTheRunningProgram)
{
    std::string folder = plat::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(folder.front(), '/');
    // The test program itself lies there.
    std::error_code ec;
    EXPECT_TRUE(fs::equivalent(folder + fs::read_symlink("/proc/self/exe").filename().string(),
                               "/proc/self/exe", ec));
}

TEST(PathWildcard, StarsQuestionMarksAndCaseFollowTheFilterRules)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*.rur", "PLAN.RUR", true},   {"*.RUR", "plan.rur", true},
        {"*.rur", "plan.rurx", false}, {"*.rur", "rur", false},
        {"p?an.*", "Plan.amb", true},  {"p?an.*", "pan.amb", false},
        {"*", "", true},               {"", "", true},
        {"", "x", false},              {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},    {"*.*", "noext", false},
        {"**x", "x", true},            {"x?", "x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
        EXPECT_EQ(plat::WildcardMatch(c.pattern, c.name), c.matches);
    }
}

}  // namespace
