// The help engine over a stand-in xdg-open that records what it is given: which page each
// help command opens, the page named exactly as it is (no shell), quitting that starts
// nothing, and one alert, naming the page, when the manual or the opener is missing.
#include "plat/help.h"

#include "plat/msgbox.h"
#include "tests/scoped_env.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace plat {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::vector<std::string> g_alerts;

class HelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder name a shell would take apart: the opener must get it whole.
        root = fs::temp_directory_path() / ("yd_help_test_" + std::to_string(::getpid()));
        fs::remove_all(root);
        manual = root / "my manual; $(touch gotcha)" / "DE.RAV";
        fs::create_directories(manual);
        fs::create_directories(root / "bin");
        for (const char* page : {kHelpFirstPage, kHelpKeywordPage, kHelpOnHelpPage})
            Write(manual / page, "<!DOCTYPE html><title>page</title>");
        path.Set("PATH", (root / "bin").c_str());
        SetHelpOnHelpFile(manual.string());
        g_alerts.clear();
        test::SetMessageBoxObserver([](const char* text, const char*, uint32_t) {
            g_alerts.emplace_back(text);
            return static_cast<int32_t>(IDOK);
        });
    }
    void TearDown() override
    {
        test::WaitForHelpOpeners();
        test::SetMessageBoxObserver(nullptr);
        SetHelpOnHelpFile({});
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void InstallOpener()
    {
        const fs::path cmd = root / "bin" / "xdg-open";
        Write(cmd, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + (root / "record.txt").string() +
                       "'\n");
        fs::permissions(cmd, fs::perms::owner_all);
    }
    std::vector<std::string> Recorded()
    {
        test::WaitForHelpOpeners();
        std::ifstream in(root / "record.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Any live window will do as the owner: the engine only needs one to answer to.
    HWND Window() { return reinterpret_cast<HWND>(&ownerStandIn); }

    fs::path root;
    fs::path manual;
    ScopedEnv path;
    int ownerStandIn = 0;
};

TEST_F(HelpTest, EachCommandOpensItsPageInTheBrowser)
{
    InstallOpener();
    const std::string file = manual.string();
    struct Case {
        const char* name;
        const char* helpFile;
        uint32_t command;
        uintptr_t data;
        const char* page;
    };
    const Case cases[] = {
        {"contents", file.c_str(), HELP_CONTENTS, 0, "index.html"},
        {"index (F1)", file.c_str(), HELP_INDEX, 0, "index.html"},
        {"search, empty key", file.c_str(), HELP_PARTIALKEY, reinterpret_cast<uintptr_t>(""), "keywords.html"},
        {"help on help, no file", nullptr, HELP_HELPONHELP, 0, "using-help.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(root / "record.txt");
        const std::string expected = (manual / c.page).string();
        EXPECT_EQ(HelpPageFor(c.helpFile, c.command, c.data), expected);
        EXPECT_TRUE(WinHelp(Window(), c.helpFile, c.command, c.data));
        EXPECT_EQ(Recorded(), std::vector<std::string>{expected});
    }
    EXPECT_TRUE(g_alerts.empty());
    EXPECT_FALSE(fs::exists(fs::current_path() / "gotcha"));
}

TEST_F(HelpTest, QuittingAndRequestsWithoutAWindowStartNothing)
{
    InstallOpener();
    const std::string file = manual.string();
    EXPECT_TRUE(WinHelp(Window(), file.c_str(), HELP_QUIT, 0));
    EXPECT_EQ(HelpPageFor(file.c_str(), HELP_QUIT, 0), "");
    EXPECT_FALSE(WinHelp(nullptr, file.c_str(), HELP_CONTENTS, 0));
    EXPECT_FALSE(WinHelp(Window(), file.c_str(), 0x0001, 0)) << "a context number the engine does not know";
    EXPECT_TRUE(Recorded().empty());
    EXPECT_TRUE(g_alerts.empty());
}

TEST_F(HelpTest, AMissingManualOrOpenerIsOneAlertNamingThePage)
{
    const std::string file = manual.string();
    // No xdg-open on PATH: the alert says where the page is.
    EXPECT_FALSE(WinHelp(Window(), file.c_str(), HELP_CONTENTS, 0));
    ASSERT_EQ(g_alerts.size(), 1u);
    EXPECT_NE(g_alerts[0].find((manual / "index.html").string()), std::string::npos) << g_alerts[0];
    EXPECT_NE(g_alerts[0].find("xdg-open"), std::string::npos) << g_alerts[0];

    // The opener is there but the manual is not: the alert says it is missing.
    InstallOpener();
    g_alerts.clear();
    fs::remove(manual / "keywords.html");
    EXPECT_FALSE(WinHelp(Window(), file.c_str(), HELP_PARTIALKEY, reinterpret_cast<uintptr_t>("")));
    ASSERT_EQ(g_alerts.size(), 1u);
    EXPECT_NE(g_alerts[0].find("missing"), std::string::npos) << g_alerts[0];
    EXPECT_NE(g_alerts[0].find((manual / "keywords.html").string()), std::string::npos) << g_alerts[0];

    // A folder where a page should be is no page either.
    g_alerts.clear();
    fs::remove_all(manual);
    fs::create_directories(manual / "index.html");
    EXPECT_FALSE(WinHelp(Window(), file.c_str(), HELP_CONTENTS, 0));
    EXPECT_EQ(g_alerts.size(), 1u);

    // Help on help with no manual registered for it.
    g_alerts.clear();
    SetHelpOnHelpFile({});
    EXPECT_FALSE(WinHelp(Window(), nullptr, HELP_HELPONHELP, 0));
    EXPECT_EQ(g_alerts.size(), 1u);
    EXPECT_TRUE(Recorded().empty());
}

}  // namespace
}  // namespace plat
