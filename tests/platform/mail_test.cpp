// The mail library over a stand-in xdg-email that records what it is given: when the
// library loads, the copies it hands over (under their names, in a private folder, readable
// after the original is gone), arguments that never meet a shell, names that cannot leave
// the copies' folder, failures that leave nothing; temporary file names made exclusively;
// and the clearing of old copies.
#include "plat/mail.h"

#include "plat/file_layer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace plat {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, because the iterator over a failed stream
// is at its end at once. A caller that must tell a missing file from an empty one has to check for
// existence itself.
std::string Read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so it is flushed and closed by the end of the statement and the bytes
// are there for whatever runs next. An existing file is replaced.
void Write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Each test gets its own tree under root: bin is the whole of PATH, so an installed xdg-email of
// the host is not found, tmp is TMPDIR, and docs holds the originals to be sent.
class MailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process number keeps test programs running at the same time apart. Tests within one
        // process share the name, so whatever is left of an earlier tree is removed first.
        root = fs::temp_directory_path() / ("yd_mail_test_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "bin");
        fs::create_directories(root / "tmp");
        fs::create_directories(root / "docs");
        // Both values must be saved before the setenv calls below, or TearDown would put back the
        // test's own folders.
        Keep("PATH");
        Keep("TMPDIR");
        ::setenv("PATH", (root / "bin").c_str(), 1);
        ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
    }
    void TearDown() override
    {
        test::WaitForMailPrograms();
        for (const auto& [name, value] : kept)
            if (value.first)
                ::setenv(name.c_str(), value.second.c_str(), 1);
            else
                ::unsetenv(name.c_str());
        // With an error code the removal does not throw, so a failed cleanup does not fail the
        // test.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void Keep(const char* name)
    {
        // The value is copied into a string because a later setenv may invalidate the pointer from
        // getenv. The flag keeps an unset variable apart from one set to nothing.
        const char* v = std::getenv(name);
        kept.push_back({name, {v != nullptr, v != nullptr ? v : ""}});
    }
    // The stand-in: each argument on a line of its own in record.txt.
    void InstallCommand()
    {
        const fs::path cmd = root / "bin" / "xdg-email";
        // The quoted "$@" keeps an argument with spaces whole. The redirection covers the loop, so
        // record.txt is created even when there are no arguments, and each run replaces the record
        // of the one before.
        Write(cmd, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + (root / "record.txt").string() + "'\n");
        // A newly written file has no execute permission, and without it the command does not
        // count as installed.
        fs::permissions(cmd, fs::perms::owner_all);
    }
    // The record is written by another process, so it is read only after the wait. If no command
    // ran the list is empty, which is why callers assert the size before they index.
    std::vector<std::string> Recorded()
    {
        test::WaitForMailPrograms();
        std::vector<std::string> lines;
        std::istringstream in(Read(root / "record.txt"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Looks only at the top level of tmp, where the copies' folders are made. A set makes the
    // comparison independent of directory order.
    std::set<std::string> TempEntries() const
    {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(root / "tmp"))
            out.insert(e.path().filename().string());
        return out;
    }

    fs::path root;
    // Variable name, then whether it was set, then its value.
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> kept;
};

TEST_F(MailTest, TheLibraryLoadsOnlyWhileTheMailCommandIsInstalled)
{
    EXPECT_EQ(LoadLibrary("MAPI32.DLL"), nullptr);
    EXPECT_FALSE(MailCommandPresent());
    // Not executable, or a folder of that name: still no mail.
    Write(root / "bin" / "xdg-email", "#!/bin/sh\n");
    EXPECT_EQ(LoadLibrary("MAPI32.DLL"), nullptr);
    fs::remove(root / "bin" / "xdg-email");
    // A folder normally carries execute permission too, so a check of that permission alone would
    // accept it.
    fs::create_directories(root / "bin" / "xdg-email");
    EXPECT_EQ(LoadLibrary("MAPI32.DLL"), nullptr);
    fs::remove(root / "bin" / "xdg-email");
    // A relative PATH entry is not searched.
    InstallCommand();
    const fs::path working = fs::current_path();
    // From root the entry "bin" would lead to the installed command, so the null result shows that
    // the entry was skipped and not that nothing was there.
    fs::current_path(root);
    ::setenv("PATH", "bin", 1);
    EXPECT_EQ(LoadLibrary("MAPI32.DLL"), nullptr);
    // The working folder belongs to the whole process and must be put back before TearDown removes
    // root.
    fs::current_path(working);
    ::setenv("PATH", ("/nonexistent::" + (root / "bin").string()).c_str(), 1);

    // The search has to pass a folder that does not exist and an empty entry before it reaches
    // bin. The lower-case name also shows that case does not matter.
    HMODULE module = LoadLibrary("mapi32.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(LoadLibrary("OTHER.DLL"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "MAPISendMail"), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "MAPISendDocuments"), nullptr);
    const auto send = reinterpret_cast<MapiSendDocumentsProc>(GetProcAddress(module, "MAPISendDocuments"));
    ASSERT_NE(send, nullptr);
    Write(root / "docs" / "MVR1234.TMP", "garden bytes");
    EXPECT_EQ(send(0, ";", (root / "docs" / "MVR1234.TMP").c_str(), "GARDEN.RUR", 0), SUCCESS_SUCCESS);
    EXPECT_TRUE(FreeLibrary(module));
    const std::vector<std::string> args = Recorded();
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0], "--attach");
    EXPECT_EQ(fs::path(args[1]).filename(), "GARDEN.RUR");
}

TEST_F(MailTest, TheCopyOutlivesTheOriginalInAFolderOfTheUsersOwn)
{
    InstallCommand();
    const fs::path original = root / "docs" / "MVR0001.TMP";
    // The length is given because the literal holds zero bytes: without it the string would end
    // after the 4 bytes of "FORM" instead of holding all 12.
    Write(original, std::string("FORM\0\0\0\4VMDL", 12));
    ASSERT_EQ(MAPISendDocuments(0, ";", original.c_str(), "Untitled.WSB", 0), SUCCESS_SUCCESS);
    // Removed before the record is read, so everything checked below must come from the copy
    // alone.
    fs::remove(original);
    const std::vector<std::string> args = Recorded();
    ASSERT_EQ(args.size(), 2u);
    const fs::path copy = args[1];
    EXPECT_EQ(copy.filename(), "Untitled.WSB");
    EXPECT_EQ(copy.parent_path().parent_path(), root / "tmp");
    // A search backwards from position 0 can match only at the start, so the result is 0 for the
    // prefix and npos for anything else.
    EXPECT_EQ(copy.parent_path().filename().string().rfind("yardowri-mail-", 0), 0u);
    EXPECT_EQ(Read(copy), std::string("FORM\0\0\0\4VMDL", 12));
    struct stat st {};
    ASSERT_EQ(::stat(copy.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(MailTest, NamesReachTheCommandAsTheyAreAndStayInTheCopiesFolder)
{
    InstallCommand();
    Write(root / "docs" / "a.TMP", "a");
    Write(root / "docs" / "b.TMP", "b");
    struct Case {
        const char* names;
        std::vector<std::string> expected;  // the copies' names
    } cases[] = {
        // No shell: quotes, semicolons in the text and command substitution stay text.
        {"it's $(touch pwned) `x`.RUR", {"it's $(touch pwned) `x`.RUR"}},
        // Only the last component, either separator.
        {"../../escape.RUR", {"escape.RUR"}},
        {"C:\\WORK\\PLAN.RUR", {"PLAN.RUR"}},
        // Nothing usable: the file's own name.
        {"..", {"a.TMP"}},
        {"", {"a.TMP"}},
        // Program text becomes the host's.
        {"jard\xEDn.RUR", {"jard\xC3\xADn.RUR"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        ASSERT_EQ(MAPISendDocuments(0, ";", (root / "docs" / "a.TMP").c_str(), c.names, 0), SUCCESS_SUCCESS);
        const std::vector<std::string> args = Recorded();
        ASSERT_EQ(args.size(), 2u);
        const fs::path copy = args[1];
        // In the last case the single byte ED, an accented i in Latin-1, must arrive as the two
        // bytes C3 AD, its UTF-8 form.
        EXPECT_EQ(copy.filename().string(), c.expected[0]);
        EXPECT_EQ(copy.parent_path().parent_path(), root / "tmp");
        EXPECT_EQ(Read(copy), "a");
    }
    EXPECT_FALSE(fs::exists(root / "pwned"));
    // From a folder inside tmp, "../../escape.RUR" would land in root; the next check covers one
    // level less, tmp itself.
    EXPECT_FALSE(fs::exists(root / "escape.RUR"));
    EXPECT_FALSE(fs::exists(root / "tmp" / "escape.RUR"));

    // Two files, one name each; the same name twice does not overwrite the first copy.
    const std::string paths = (root / "docs" / "a.TMP").string() + ";" + (root / "docs" / "b.TMP").string();
    ASSERT_EQ(MAPISendDocuments(0, ";", paths.c_str(), "same.RUR;same.RUR", 0), SUCCESS_SUCCESS);
    const std::vector<std::string> args = Recorded();
    // Two pairs of "--attach" and a path, in the order the files were given.
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], "--attach");
    EXPECT_EQ(args[2], "--attach");
    EXPECT_NE(args[1], args[3]);
    EXPECT_EQ(Read(args[1]), "a");
    EXPECT_EQ(Read(args[3]), "b");
}

TEST_F(MailTest, AFailureStartsNothingAndLeavesNoCopy)
{
    InstallCommand();
    Write(root / "docs" / "a.TMP", std::string(40000, 'x'));
    const std::string a = (root / "docs" / "a.TMP").string();
    struct Case {
        const char* what;
        uint32_t ops;
        uint32_t result;
    } cases[] = {
        {"the original cannot be opened", kFileOpOpen, MAPI_E_ATTACHMENT_NOT_FOUND},
        {"the copy cannot be written", kFileOpWrite, MAPI_E_ATTACHMENT_WRITE_FAILURE},
        {"the copy does not reach the disk", kFileOpFlush, MAPI_E_ATTACHMENT_WRITE_FAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The inner block ends the fault before the folder is examined and before the next
            // case sets its own.
            FileFaultScope fault(1, FileFault::Persistent, c.ops);
            EXPECT_EQ(MAPISendDocuments(0, ";", a.c_str(), "GARDEN.RUR", 0), c.result);
        }
        EXPECT_TRUE(TempEntries().empty());
    }
    EXPECT_EQ(MAPISendDocuments(0, ";", (root / "docs" / "missing.TMP").c_str(), "GARDEN.RUR", 0),
              MAPI_E_ATTACHMENT_NOT_FOUND);
    EXPECT_EQ(MAPISendDocuments(0, ";", "", "GARDEN.RUR", 0), MAPI_E_ATTACHMENT_NOT_FOUND);
    EXPECT_TRUE(TempEntries().empty());
    // Without the wait a command started by mistake might write its record only after the check
    // had passed.
    test::WaitForMailPrograms();
    EXPECT_FALSE(fs::exists(root / "record.txt")) << "the command ran";
    // Without the command nothing is copied either.
    fs::remove(root / "bin" / "xdg-email");
    // The original still exists here, so the missing command is the only reason left to fail.
    EXPECT_EQ(MAPISendDocuments(0, ";", a.c_str(), "GARDEN.RUR", 0), MAPI_E_FAILURE);
    EXPECT_TRUE(TempEntries().empty());
}

TEST_F(MailTest, TemporaryNamesAreNewFilesMadeExclusively)
{
    char path[kMaxTempPath];
    // Success returns the length without the terminator, the 1 being the added slash. For a
    // 20-character folder that is 21, while the too small buffer below gets 22, which counts the
    // terminator as well.
    ASSERT_EQ(GetTempPath(sizeof path, path), (root / "tmp").string().size() + 1);
    EXPECT_EQ(std::string(path), (root / "tmp").string() + "/");
    // Too small a buffer: the size needed, nothing written.
    char small[4] = "abc";
    EXPECT_EQ(GetTempPath(sizeof small, small), (root / "tmp").string().size() + 2);
    EXPECT_STREQ(small, "abc");

    char first[kMaxTempPath];
    char second[kMaxTempPath];
    // Only the first three characters of the prefix are used, so "MVRX" has to give the same form
    // of name as "MVR".
    const uint32_t n1 = GetTempFileName(path, "MVRX", 0, first);
    const uint32_t n2 = GetTempFileName(path, "MVR", 0, second);
    ASSERT_NE(n1, 0u);
    ASSERT_NE(n2, 0u);
    EXPECT_NE(std::string(first), std::string(second));
    for (const char* name : {first, second}) {
        SCOPED_TRACE(name);
        const fs::path p = name;
        EXPECT_EQ(p.parent_path(), root / "tmp");
        const std::string leaf = p.filename().string();
        // Three characters of prefix, four hexadecimal digits and the four of ".TMP" make 11.
        ASSERT_EQ(leaf.size(), 11u);
        EXPECT_EQ(leaf.substr(0, 3), "MVR");
        // Positions 3 to 6 must be upper-case hexadecimal digits, so the first other character is
        // the dot at 7.
        EXPECT_EQ(leaf.find_first_not_of("0123456789ABCDEF", 3), 7u);
        EXPECT_EQ(leaf.substr(7), ".TMP");
        EXPECT_TRUE(fs::is_regular_file(p));
        EXPECT_EQ(fs::file_size(p), 0u);
    }
    // A given number only forms the name; an existing file of that name is left as it is.
    char formed[kMaxTempPath];
    Write(root / "tmp" / "MVR00AB.TMP", "kept");
    // 0xAB is padded to four digits, 00AB, and returned as the result. The folder has no closing
    // slash here, unlike path above, and both forms must work.
    EXPECT_EQ(GetTempFileName((root / "tmp").c_str(), "MVR", 0xAB, formed), 0xABu);
    EXPECT_EQ(std::string(formed), (root / "tmp" / "MVR00AB.TMP").string());
    EXPECT_EQ(Read(root / "tmp" / "MVR00AB.TMP"), "kept");

    // No file can be made: 0 and an empty name.
    struct Case {
        std::string folder;
    } cases[] = {{(root / "missing").string()}, {std::string(300, 'a')}, {""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.substr(0, 40));
        // The buffer starts as "x" so that an empty string afterwards can only have been written
        // by the call.
        char out[kMaxTempPath] = "x";
        EXPECT_EQ(GetTempFileName(c.folder.c_str(), "MVR", 0, out), 0u);
        EXPECT_STREQ(out, "");
    }
    {
        // The folder itself is good, so the failure comes from the refused open alone, and the
        // call must return instead of trying new names for ever.
        FileFaultScope fault(1, FileFault::Persistent, kFileOpOpen, EACCES);
        char out[kMaxTempPath];
        EXPECT_EQ(GetTempFileName(path, "MVR", 0, out), 0u);
    }
}

TEST_F(MailTest, OnlyTheUsersOldCopiesAreCleared)
{
    const fs::path tmp = root / "tmp";
    auto age = [](const fs::path& p, std::chrono::hours hours) {
        fs::last_write_time(p, fs::file_time_type::clock::now() - hours);
    };
    fs::create_directories(tmp / "yardowri-mail-old1" / "1");
    Write(tmp / "yardowri-mail-old1" / "GARDEN.RUR", "g");
    // The age is set after the contents are made, since adding an entry to a folder renews its
    // time. The 25 hours here and the 23 below put the limit between them.
    age(tmp / "yardowri-mail-old1", std::chrono::hours(25));
    fs::create_directories(tmp / "yardowri-mail-new1");
    age(tmp / "yardowri-mail-new1", std::chrono::hours(23));
    fs::create_directories(tmp / "other-old");
    age(tmp / "other-old", std::chrono::hours(48));
    // An old link of the copies' name that points at a folder of the user's: the link may go
    // but never what it points at.
    fs::create_directories(root / "docs" / "precious");
    Write(root / "docs" / "precious" / "keep.RUR", "k");
    fs::create_directory_symlink(root / "docs" / "precious", tmp / "yardowri-mail-link");
    Write(tmp / "yardowri-mail-file", "a file");
    age(tmp / "yardowri-mail-file", std::chrono::hours(48));

    ClearOldMailCopies();
    // Only the 25-hour folder goes. The 48-hour file stays although its name has the prefix, and
    // other-old stays because its name does not.
    EXPECT_EQ(TempEntries(), (std::set<std::string>{"yardowri-mail-new1", "other-old", "yardowri-mail-link",
                                                     "yardowri-mail-file"}));
    EXPECT_EQ(Read(root / "docs" / "precious" / "keep.RUR"), "k");
}

}  // namespace
}  // namespace plat
