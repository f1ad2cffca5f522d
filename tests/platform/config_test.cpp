// The configuration file that stands in for the registry and the system INI values.
#include "plat/config.h"
#include "plat/file_layer.h"
#include "plat/print.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include "tests/framework/write_rights.h"
#include "tests/scoped_env.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = fs::temp_directory_path() / ("yd_config_test_" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        configHome.Set("XDG_CONFIG_HOME", home.c_str());
        // The commands the defaults look for (lpstat, xdg-email) come from a folder of the
        // test's own, empty unless a test puts one there.
        bin = home / "bin";
        fs::create_directories(bin);
        searchPath.Set("PATH", bin.c_str());
    }
    void TearDown() override
    {
        searchPath.Restore();
        configHome.Restore();
        std::error_code ec;
        fs::remove_all(home, ec);
    }
    void WriteRaw(const std::string& text)
    {
        std::ofstream(ConfigFilePath()) << text;
    }
    std::string ReadRaw()
    {
        std::ifstream in(ConfigFilePath());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path home;
    fs::path bin;
    ScopedEnv configHome;
    ScopedEnv searchPath;
};

TEST_F(ConfigFile, LivesInTheProgramsConfigurationFolder)
{
    EXPECT_EQ(ConfigFilePath(), (home / "yardowri" / "yardowri.ini").string());
}

TEST_F(ConfigFile, MissingFileSectionOrKeyGiveTheDefaults)
{
    EXPECT_EQ(GetProfileInt("Mail", "MAPI", 0), 0);
    EXPECT_EQ(GetProfileString("windows", "spooler", "none"), "none");
    // The one exception: the system always named a default printer.
    EXPECT_EQ(GetProfileString("windows", "device", "none"), DefaultPrinterName());
    WriteRaw("[Mail]\nOther=1\n");
    EXPECT_EQ(GetProfileInt("Mail", "MAPI", 7), 7);
    EXPECT_EQ(GetProfileInt("Elsewhere", "MAPI", 3), 3);
    EXPECT_EQ(GetProfileString(kClassesKey, "Database", "content.db"), "content.db");
}

TEST_F(ConfigFile, MailIsOnWhenTheMailCommandIsInstalledUnlessTheFileSaysOtherwise)
{
    struct Case {
        const char* file;
        bool command;
        int32_t mapi;
    } cases[] = {
        {"", false, 0},
        {"", true, 1},
        {"[Mail]\nMAPI=0\n", true, 0},
        {"[Mail]\nMAPI=1\n", false, 1},
        {"[Mail]\nOther=1\n", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.command ? " with xdg-email" : " without"));
        WriteRaw(c.file);
        fs::remove(bin / "xdg-email");
        if (c.command) {
            std::ofstream(bin / "xdg-email") << "#!/bin/sh\nexit 0\n";
            fs::permissions(bin / "xdg-email", fs::perms::owner_all);
        }
        EXPECT_EQ(GetProfileInt("Mail", "MAPI", 0), c.mapi);
    }
    // Only that key: another key of the section keeps its default.
    EXPECT_EQ(GetProfileInt("Mail", "Else", 5), 5);
}

// Whether a printer is installed follows the "device" value GetProfileString answers, but
// finding it starts no printer query; the name itself is asked only when the file has none.
TEST_F(ConfigFile, PrinterInstalledAgreesWithTheDeviceValueWithoutAskingTheSystem)
{
    const fs::path asked = home / "lpstat-runs";
    std::ofstream(bin / "lpstat") << "#!/bin/sh\necho run >> '" << asked.string()
                                  << "'\necho 'system default destination: Office'\n";
    fs::permissions(bin / "lpstat", fs::perms::owner_all);
    const auto runs = [&] {
        std::ifstream in(asked);
        int32_t n = 0;
        for (std::string line; std::getline(in, line);)
            ++n;
        fs::remove(asked);
        return n;
    };
    struct Case {
        const char* file;
        const char* device;  // what GetProfileString answers
        int32_t queries;     // lpstat runs for that answer
    } cases[] = {
        {"", "Office", 1},
        {"[windows]\nspooler=yes\n", "Office", 1},
        {"[windows]\ndevice=Garden,winspool,LPT1:\n", "Garden,winspool,LPT1:", 0},
        {"[windows]\ndevice=\n", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteRaw(c.file);
        EXPECT_EQ(PrinterInstalled(), c.device[0] != '\0');
        EXPECT_EQ(runs(), 0);
        EXPECT_EQ(GetProfileString("windows", "device", ""), c.device);
        EXPECT_EQ(runs(), c.queries);
    }
}

TEST_F(ConfigFile, ReadsValuesWithoutRegardToCaseOrBlanks)
{
    WriteRaw("; comment\n[mail]\n  mapi =  1  \n\n[Windows]\nDevice=PDF,pdf,FILE:\n[" +
             std::string(kCurrentUserKey) + "]\nFlash=0\n");
    EXPECT_EQ(GetProfileInt("Mail", "MAPI", 0), 1);
    EXPECT_EQ(GetProfileString("windows", "device", ""), "PDF,pdf,FILE:");
    EXPECT_EQ(GetProfileInt(kCurrentUserKey, "Flash", 1), 0);
}

TEST_F(ConfigFile, IntegersTakeTheLeadingNumberAndAreClamped)
{
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {{"12", 12}, {"-5", -5}, {"+3", 3}, {"42abc", 42}, {"abc", 0}, {"", 0},
                 {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteRaw(std::string("[S]\nK=") + c.text + "\n");
        EXPECT_EQ(GetProfileInt("S", "K", 77), c.value);
    }
}

TEST_F(ConfigFile, WritesRoundTripAndKeepTheRestOfTheFile)
{
    WriteRaw("; kept\n[Mail]\nMAPI=0\n\n[Other]\nA=1\n");
    EXPECT_TRUE(WriteProfileString("mail", "mapi", "1"));           // replaced in place
    EXPECT_TRUE(WriteProfileString("Mail", "Extra", "x y"));        // added to its section
    EXPECT_TRUE(WriteProfileString(kClassesKey, "Textures", "/srv/tex"));  // a new section
    EXPECT_EQ(GetProfileInt("Mail", "MAPI", 0), 1);
    EXPECT_EQ(GetProfileString("Mail", "Extra", ""), "x y");
    EXPECT_EQ(GetProfileString(kClassesKey, "Textures", ""), "/srv/tex");
    EXPECT_EQ(GetProfileInt("Other", "A", 0), 1);
    EXPECT_NE(ReadRaw().find("; kept"), std::string::npos);
    EXPECT_TRUE(WriteProfileString("Mail", "Extra", nullptr));     // removed
    EXPECT_EQ(GetProfileString("Mail", "Extra", "gone"), "gone");
    EXPECT_TRUE(WriteProfileString("Mail", "Never", nullptr));     // removing nothing is fine
}

TEST_F(ConfigFile, AFailedWriteLeavesTheOldFile)
{
    WriteRaw("[Mail]\nMAPI=1\n");
    // The new version is not made (a folder that refuses new files), or does not reach the
    // disk.
    for (const uint32_t op : {kFileOpOpen, kFileOpWrite, kFileOpSync}) {
        SCOPED_TRACE(op);
        FileFaultScope fault(1, FileFault::Once, op, op == kFileOpOpen ? EACCES : ENOSPC);
        EXPECT_FALSE(WriteProfileString("Mail", "MAPI", "0"));
        EXPECT_TRUE(FileFaultHit());
    }
    EXPECT_EQ(GetProfileInt("Mail", "MAPI", 0), 1);
    EXPECT_EQ(ReadRaw(), "[Mail]\nMAPI=1\n");
    const fs::path folder = fs::path(ConfigFilePath()).parent_path();
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1) << "no temporary file left";
}

TEST_F(ConfigFile, LineBreaksCannotForgeSectionsOrKeys)
{
    WriteRaw("[Mail]\nMAPI=0\n");
    const std::string before = ReadRaw();
    const std::string forged = std::string("x\n[") + kClassesKey + "]\nDatabase=/evil";
    struct Case {
        const char* what;
        std::string section, key, value;
    } cases[] = {
        {"LF in a value", "Mail", "Extra", forged},
        {"CR in a value", "Mail", "Extra", "x\r[Mail]\rMAPI=1"},
        {"CR LF in a value", "Mail", "Extra", "x\r\nMAPI=1"},
        {"LF in a key", "Mail", "K\nMAPI", "1"},
        {"'=' in a key", "Mail", "MAPI=1\nX", "2"},
        {"'=' alone in a key", "Mail", "Extra=MAPI", "1"},
        {"LF in a section", "Mail]\n[Other", "MAPI", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(WriteProfileString(c.section.c_str(), c.key.c_str(), c.value.c_str()));
        EXPECT_EQ(ReadRaw(), before) << "the file is left as it was";
    }
    EXPECT_EQ(GetProfileInt("Mail", "MAPI", 7), 0);
    EXPECT_EQ(GetProfileString(kClassesKey, "Database", "none"), "none");
    // Removing a key never writes a value, so only the names are checked.
    EXPECT_FALSE(WriteProfileString("Mail", "MAPI\n", nullptr));
}

// Start-up asks dozens of values: a large file is read once, and again only when another
// program changed it.
TEST_F(ConfigFile, TheFileIsReadOnceUntilItChanges)
{
    std::string big = "[Mail]\nMAPI=1\n";
    for (int i = 0; i < 20000; ++i)
        big += "[Filler" + std::to_string(i) + "]\nKey=value\n";
    WriteRaw(big);
    const auto settled = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(ConfigFilePath(), settled);
    EXPECT_EQ(GetProfileInt("Mail", "MAPI", 7), 1);
    // The same file at the same length and time with other contents: the answers are the
    // ones already read (a second read would see MAPI=2).
    std::string other = big;
    other.replace(other.find("MAPI=1"), 6, "MAPI=2");
    {
        std::fstream f(ConfigFilePath(), std::ios::in | std::ios::out | std::ios::binary);
        f << other;
    }
    fs::last_write_time(ConfigFilePath(), settled);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(GetProfileInt("Mail", "MAPI", 7), 1);
    // Changed by another program: read again.
    WriteRaw("[Mail]\nMAPI=3\n");
    EXPECT_EQ(GetProfileInt("Mail", "MAPI", 7), 3);
    EXPECT_TRUE(WriteProfileString("Mail", "MAPI", "4"));
    EXPECT_EQ(GetProfileInt("Mail", "MAPI", 7), 4);
    EXPECT_EQ(ReadRaw(), "[Mail]\nMAPI=4\n");
}

// Without a configuration folder the settings live in memory for the session, and the
// reason they will not be kept can be told.
TEST_F(ConfigFile, WithoutAFolderSettingsLiveInMemory)
{
    ScopedEnv homeVar;
    fs::create_directories(home / "plain");
    std::ofstream(home / "plain" / "file") << "x";
    struct Case {
        const char* what;
        const char* xdg;
        std::string homeValue;
        const char* because;
    } cases[] = {
        {"no HOME", nullptr, "", "HOME"},
        {"XDG_CONFIG_HOME names a file", "", (home / "plain" / "file").string(), "cannot be made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.xdg == nullptr) {
            configHome.Set("XDG_CONFIG_HOME", nullptr);
            homeVar.Set("HOME", "");
        } else {
            configHome.Set("XDG_CONFIG_HOME", c.homeValue.c_str());
        }
        EXPECT_EQ(ConfigFilePath(), "");
        EXPECT_NE(SettingsNotKeptReason().find(c.because), std::string::npos) << SettingsNotKeptReason();
        EXPECT_TRUE(WriteProfileString(kCurrentUserKey, "Flash", "0"));
        EXPECT_EQ(GetProfileInt(kCurrentUserKey, "Flash", 1), 0);
        EXPECT_TRUE(WriteProfileString(kCurrentUserKey, "Flash", nullptr));
        EXPECT_EQ(GetProfileInt(kCurrentUserKey, "Flash", 1), 1);
        homeVar.Restore();
    }
    configHome.Set("XDG_CONFIG_HOME", home.c_str());
    EXPECT_EQ(SettingsNotKeptReason(), "");
}

// A settings folder that exists but may not be written (or a write-protected file in it)
// is told as a missing one is, with the reason: the settings read from the file hold, and
// what the session sets lives in memory, the file untouched. A folder and file that may be
// written tell nothing. Each case runs as a user who may not write past the permissions.
TEST_F(ConfigFile, ASettingsFolderOrFileThatMayNotBeWrittenIsToldAndTheSessionKeepsItsSettings)
{
    const fs::path folder = home / "yardowri";
    const fs::path file = folder / "yardowri.ini";
    struct Case {
        const char* what;
        fs::perms homeMode, folderMode, fileMode;
        bool folderMade;
        const char* because;  // in the reason; null: none is given
    } cases[] = {
        {"read-only settings folder", fs::perms(0755), fs::perms(0555), fs::perms(0666), true, "cannot be written"},
        {"write-protected settings file", fs::perms(0755), fs::perms(0777), fs::perms(0444), true, "cannot be written"},
        {"read-only XDG_CONFIG_HOME, no folder yet", fs::perms(0555), fs::perms(0777), fs::perms(0666), false,
         "cannot be made"},
        {"folder and file that may be written", fs::perms(0755), fs::perms(0777), fs::perms(0666), true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::permissions(home, fs::perms(0755));
        fs::remove_all(folder);
        if (c.folderMade) {
            fs::create_directories(folder);
            WriteRaw("[Walk]\nSpeed=3\n");
            fs::permissions(file, c.fileMode);
            fs::permissions(folder, c.folderMode);
        }
        fs::permissions(home, c.homeMode);
        // The child's answer: 0, or the number of the first check that failed.
        const std::optional<int> failed = write_rights::RunWithoutWriteRights([&]() {
            const std::string why = SettingsNotKeptReason();
            if (c.because == nullptr ? !why.empty() : why.find(c.because) == std::string::npos)
                return 1;
            if (c.folderMade && GetProfileInt("Walk", "Speed", 0) != 3)
                return 2;
            if (!WriteProfileString("Walk", "Speed", "5"))
                return 3;
            if (GetProfileInt("Walk", "Speed", 0) != 5)
                return 4;
            return 0;
        });
        fs::permissions(home, fs::perms(0755));
        if (!failed)
            GTEST_SKIP() << "cannot give up write rights here";
        EXPECT_EQ(*failed, 0);
        if (c.folderMade && c.because != nullptr) {
            EXPECT_EQ(ReadRaw(), "[Walk]\nSpeed=3\n") << "the file was changed";
        }
    }
}

TEST_F(ConfigFile, BadArgumentsAreRefused)
{
    EXPECT_FALSE(WriteProfileString(nullptr, "K", "v"));
    EXPECT_FALSE(WriteProfileString("S", "", "v"));
    EXPECT_EQ(GetProfileString(nullptr, "K", "d"), "d");
}

}  // namespace
}  // namespace plat
