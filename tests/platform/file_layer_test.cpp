// The file layer: injected faults at the Nth call, and replacing a file so that a failed,
// abandoned or killed replacement leaves the old file as it was, a successful one keeps
// links, permissions, group and owner, and what a killed one left goes with the next.
#include "plat/file_layer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "tests/framework/write_rights.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

class FileLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("yd_file_layer_test_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        FileClearFault();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    static void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    static std::string Read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Names in the folder other than the ones the test made: stray temporary files.
    size_t Entries() const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}));
    }
    fs::path dir;
};

TEST_F(FileLayer, FaultHitsTheNthCallOfTheChosenOperationsOnceOrForGood)
{
    const std::string path = (dir / "f.dat").string();
    Write(path, "abcdef");
    std::FILE* f = std::fopen(path.c_str(), "rb+");
    ASSERT_NE(f, nullptr);
    char b[2] = {};
    struct Case {
        int64_t n;
        FileFault kind;
        uint32_t ops;
        bool expect[4];  // read, write, read, read
    };
    const Case cases[] = {
        {1, FileFault::Once, kFileOpRead, {false, true, true, true}},
        {2, FileFault::Once, kFileOpRead | kFileOpWrite, {true, false, true, true}},
        {2, FileFault::Persistent, kFileOpRead | kFileOpWrite, {true, false, false, false}},
        {1, FileFault::Persistent, kFileOpWrite, {true, false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ops);
        FileFaultScope fault(c.n, c.kind, c.ops);
        std::rewind(f);
        EXPECT_EQ(FileRead(b, 1, 2, f) == 2, c.expect[0]);
        std::fseek(f, 2, SEEK_SET);
        EXPECT_EQ(FileWrite("xy", 1, 2, f) == 2, c.expect[1]);
        std::fseek(f, 0, SEEK_CUR);
        EXPECT_EQ(FileRead(b, 1, 1, f) == 1, c.expect[2]);
        EXPECT_EQ(FileRead(b, 1, 1, f) == 1, c.expect[3]);
        EXPECT_TRUE(FileFaultHit());
    }
    {
        // Each remaining operation fails at its first call and says why.
        FileFaultScope fault(1, FileFault::Persistent);
        errno = 0;
        EXPECT_EQ(FileOpen(path, "rb"), nullptr);
        EXPECT_EQ(errno, EIO);
        EXPECT_EQ(FileFlush(f), EOF);
        EXPECT_EQ(FileSync(f), -1);
        EXPECT_EQ(FileRename(path, path + ".2"), -1);
        EXPECT_EQ(FileRemove(path), -1);
        EXPECT_EQ(FileOpCount(), 5);
    }
    std::fclose(f);
    EXPECT_EQ(Read(path), "abxyef") << "only the write that was let through happened";
    EXPECT_FALSE(FileFaultHit()) << "cleared at scope end";
}

TEST_F(FileLayer, DescriptorCallsWorkInPlaceAndFailAtTheNthChance)
{
    const std::string path = (dir / "db").string();
    Write(path, "0123456789");
    const int fd = FileOpenDescriptor(path, O_RDWR);
    ASSERT_GE(fd, 0);
    char b[4] = {};
    ASSERT_EQ(FileReadAt(fd, b, 3, 4), 3);
    EXPECT_EQ(std::string(b, 3), "456");
    ASSERT_EQ(FileWriteAt(fd, "ab", 2, 8), 2);
    ASSERT_EQ(FileWriteAt(fd, "Z", 1, 12), 1) << "past the end leaves a hole";
    EXPECT_EQ(FileSize(fd), 13);
    ASSERT_EQ(FileTruncate(fd, 9), 0);
    EXPECT_EQ(FileSyncDescriptor(fd), 0);
    EXPECT_EQ(Read(path), "01234567a");
    EXPECT_EQ(FileReadAt(fd, b, 4, 9), 0) << "at the end a read answers 0, not an error";

    // Each counted call fails in turn; the file is untouched by the failed ones.
    struct Case {
        uint32_t op;
        int error;
    };
    const Case cases[] = {{kFileOpRead, EIO}, {kFileOpWrite, ENOSPC}, {kFileOpTruncate, EIO},
                          {kFileOpSync, EIO}, {kFileOpLock, EIO},     {kFileOpOpen, EIO}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        FileFaultScope fault(2, FileFault::Once, c.op);
        auto call = [&] {
            switch (c.op) {
            case kFileOpRead: return FileReadAt(fd, b, 1, 0) == 1;
            case kFileOpWrite: return FileWriteAt(fd, "0", 1, 0) == 1;
            case kFileOpTruncate: return FileTruncate(fd, 9) == 0;
            case kFileOpSync: return FileSyncDescriptor(fd) == 0;
            case kFileOpLock: return FileLock(fd, FileLockKind::Shared) == 0;
            default: {
                const int other = FileOpenDescriptor(path, O_RDONLY);
                if (other >= 0)
                    (void)FileCloseDescriptor(other);
                return other >= 0;
            }
            }
        };
        EXPECT_TRUE(call());
        errno = 0;
        EXPECT_FALSE(call());
        EXPECT_EQ(errno, c.error);
        EXPECT_TRUE(call()) << "once: the third call works again";
        EXPECT_EQ(FileOpCount(), 3);
    }
    EXPECT_EQ(Read(path), "01234567a");
    EXPECT_EQ(FileCloseDescriptor(fd), 0);
}

TEST_F(FileLayer, LocksShareForReadingAndExcludeForWriting)
{
    const std::string path = (dir / "db").string();
    Write(path, "x");
    const int a = FileOpenDescriptor(path, O_RDONLY);
    const int b = FileOpenDescriptor(path, O_RDWR);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(FileLock(a, FileLockKind::Shared), 0);
    EXPECT_EQ(FileLock(b, FileLockKind::Shared), 0) << "readers share";
    EXPECT_EQ(FileLock(b, FileLockKind::Exclusive), -1) << "a writer waits for no reader";
    EXPECT_EQ(errno, EWOULDBLOCK);
    (void)FileCloseDescriptor(a);
    EXPECT_EQ(FileLock(b, FileLockKind::Exclusive), 0) << "the reader's close let it go";
    const int c = FileOpenDescriptor(path, O_RDONLY);
    ASSERT_GE(c, 0);
    EXPECT_EQ(FileLock(c, FileLockKind::Shared), -1);
    (void)FileCloseDescriptor(c);
    (void)FileCloseDescriptor(b);
    EXPECT_TRUE(FileExists(path));
    EXPECT_FALSE(FileExists(dir.string())) << "a folder is no file";
    EXPECT_FALSE(FileExists((dir / "none").string()));
}

TEST_F(FileLayer, ReplacementKeepsPermissionsAndLinksAndLeavesNoTemporaryFile)
{
    const fs::path real = dir / "real.ini";
    const fs::path link = dir / "link.ini";
    Write(real, "old");
    ::chmod(real.c_str(), 0640);
    fs::create_symlink(real, link);
    ASSERT_EQ(ReplaceFileContents(link.string(), "new contents"), 0);
    EXPECT_TRUE(fs::is_symlink(link)) << "the link is kept, its file replaced";
    EXPECT_EQ(Read(real), "new contents");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(), 2u);

    // A new file is made; an empty one is a valid version too.
    ASSERT_EQ(ReplaceFileContents((dir / "fresh").string(), ""), 0);
    EXPECT_TRUE(fs::exists(dir / "fresh"));
    EXPECT_EQ(Entries(), 3u);

    // A folder or a missing folder cannot be replaced.
    fs::create_directory(dir / "sub");
    EXPECT_EQ(ReplaceFileContents((dir / "sub").string(), "x"), -1);
    EXPECT_EQ(ReplaceFileContents((dir / "none" / "x").string(), "x"), -1);
    EXPECT_EQ(Entries(), 4u);
}

TEST_F(FileLayer, WriteProtectedFileIsNotReplaced)
{
    const fs::path locked = dir / "locked";
    Write(locked, "keep");
    ::chmod(locked.c_str(), 0444);
    ::chmod(dir.c_str(), 0755);
    // The superuser may write anything: as the superuser the replacement is tried by a
    // child that has given the right up.
    const std::optional<int> replaced = write_rights::RunWithoutWriteRights(
        [&]() { return ReplaceFileContents(locked.string(), "lost") == -1 ? 0 : 1; });
    if (!replaced)
        GTEST_SKIP() << "cannot give up write rights here";
    EXPECT_EQ(*replaced, 0);
    EXPECT_EQ(Read(locked), "keep");
}

TEST_F(FileLayer, FailedOrAbandonedReplacementLeavesTheOldFile)
{
    const fs::path target = dir / "plan.rur";
    Write(target, "the old version");
    const uint32_t steps[] = {kFileOpOpen, kFileOpWrite, kFileOpSync, kFileOpRename};
    for (const uint32_t op : steps) {
        SCOPED_TRACE(op);
        {
            FileFaultScope fault(1, FileFault::Once, op);
            EXPECT_EQ(ReplaceFileContents(target.string(), "the new version"), -1);
            EXPECT_TRUE(FileFaultHit());
        }
        EXPECT_EQ(Read(target), "the old version");
        EXPECT_EQ(Entries(), 1u) << "the temporary file is gone";
    }
    {
        // Dropped without Commit, as a save that stops halfway.
        FileReplacement r;
        ASSERT_EQ(r.Begin(target.string()), 0);
        ASSERT_EQ(FileWrite("half", 1, 4, r.File()), 4u);
        EXPECT_EQ(Entries(), 2u);
    }
    EXPECT_EQ(Read(target), "the old version");
    EXPECT_EQ(Entries(), 1u);
}

// A process id that no process has: a child's, once it has ended and been waited for.
pid_t DeadProcessId()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    (void)::waitpid(child, &status, 0);
    return child;
}

std::set<std::string> NamesIn(const fs::path& folder)
{
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.insert(e.path().filename().string());
    return out;
}

// Any name the folder takes can be replaced: the temporary name beside it is cut to the
// folder's limit, at a whole character, and what a killed save of such a file left is still
// found and removed by the next one.
TEST_F(FileLayer, NamesAsLongAsTheSystemAllowsCanBeReplaced)
{
    const long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 40);
    const std::string accents = "\xC3\xA9\xC3\xA9\xC3\xA9";  // three two-byte characters
    struct Case {
        const char* what;
        std::string name;
    };
    const size_t full = static_cast<size_t>(limit);
    const Case cases[] = {
        {"the longest name", std::string(full - 4, 'g') + ".rur"},
        {"one short of it", std::string(full - 5, 'g') + ".rur"},
        {"characters across the cut", std::string(full - 4 - 200 - accents.size(), 'a') + accents +
                                          std::string(200, 'b') + ".rur"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.name.size(), full);
        const fs::path target = dir / c.name;
        Write(target, "old");
        ASSERT_EQ(Read(target), "old");
        {
            FileReplacement r;
            ASSERT_EQ(r.Begin(target.string()), 0) << std::strerror(errno);
            std::set<std::string> names = NamesIn(dir);
            names.erase(c.name);
            ASSERT_EQ(names.size(), 1u);
            const std::string temp = *names.begin();
            EXPECT_LE(temp.size(), full);
            EXPECT_NE(temp.find(".~" + std::to_string(::getpid()) + "-"), std::string::npos) << temp;
            // Cut at a whole character: the part before the mark is the name's own start.
            const std::string kept = temp.substr(0, temp.find(".~"));
            EXPECT_EQ(c.name.compare(0, kept.size(), kept), 0);
            EXPECT_NE(static_cast<unsigned char>(c.name[kept.size()]) & 0xC0, 0x80u);
        }
        ASSERT_EQ(ReplaceFileContents(target.string(), "new"), 0) << std::strerror(errno);
        EXPECT_EQ(Read(target), "new");
        EXPECT_EQ(Entries(), 1u);
        fs::remove(target);
    }
}

TEST_F(FileLayer, KilledReplacementLeavesTheOldFile)
{
    const fs::path target = dir / "plan.rur";
    Write(target, "the old version");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileReplacement r;
        if (r.Begin(target.string()) == 0 && FileWrite("the new", 1, 7, r.File()) == 7)
            (void)FileSync(r.File());
        ::raise(SIGKILL);  // killed midway: no destructor runs, the temporary file stays
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Read(target), "the old version");
    std::set<std::string> names = NamesIn(dir);
    EXPECT_EQ(names.size(), 2u) << "a stray temporary file, beside the intact old one";
    names.erase("plan.rur");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names.begin()->rfind("plan.rur.~" + std::to_string(child) + "-", 0), 0u) << *names.begin();

    // The next replacement of that file removes what the dead process left, and only that:
    // not a live process's file (the test's parent runs), not names of another pattern or
    // of another file, not what is no regular file.
    const std::string dead = std::to_string(DeadProcessId());
    const std::string live = std::to_string(::getppid());
    const std::set<std::string> kept = {"plan.rur.~" + live + "-1", "plan.rur.~" + dead,  "plan.rur.~" + dead + "-",
                                        "plan.rur.~" + dead + "-1x", "plan.rur.~0" + dead + "-1", "plan.rurx.~" + dead + "-1",
                                        "other.rur.~" + dead + "-1", "plan.rur.~" + dead + "-2.bak"};
    for (const std::string& name : kept)
        Write(dir / name, "someone's");
    fs::create_directory(dir / ("plan.rur.~" + dead + "-3"));
    Write(dir / ("plan.rur.~" + dead + "-4"), "dead too");
    ASSERT_EQ(ReplaceFileContents(target.string(), "the next version"), 0);
    EXPECT_EQ(Read(target), "the next version");
    std::set<std::string> expected = kept;
    expected.insert("plan.rur");
    expected.insert("plan.rur.~" + dead + "-3");
    EXPECT_EQ(NamesIn(dir), expected);
}

// Each replacement in the table either gives the file the new bytes under the same name,
// link, permissions, group and owner with no temporary name left, or fails with the old
// bytes, attributes and link untouched. The file lies in "real/"; a link to it from
// another folder ("links/") is what the writer is given when the case says so.
TEST_F(FileLayer, ReplacingKeepsLinkPermissionsAndGroupOrLeavesTheOldFileAsItWas)
{
    const bool root = ::geteuid() == 0;
    // A group other than the one new files get that this process may give a file: any
    // as the superuser, else one of the user's other groups when there is one.
    gid_t otherGroup = root ? 1 : static_cast<gid_t>(-1);
    if (!root) {
        std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
        groups.resize(static_cast<size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
        for (const gid_t g : groups)
            if (g != ::getegid())
                otherGroup = g;
    }
    enum class Fault { None, FolderRefuses, DiskFullWriting, DiskFullSyncing, RenameFails, SizeLimit };
    struct Case {
        const char* what;
        bool link;
        bool exists;  // false: the link names a file that is not there yet
        mode_t mode;
        bool group;   // the file is in otherGroup (and, as the superuser, has another owner)
        Fault fault;
    };
    const Case cases[] = {
        {"plain file 640", false, true, 0640, false, Fault::None},
        {"link into another folder, 640", true, true, 0640, false, Fault::None},
        {"link, 600, another group", true, true, 0600, true, Fault::None},
        {"plain file 664, another group", false, true, 0664, true, Fault::None},
        {"link to a file not made yet", true, false, 0, false, Fault::None},
        {"link, folder refuses new files", true, true, 0640, true, Fault::FolderRefuses},
        {"plain file 600, disk full while writing", false, true, 0600, true, Fault::DiskFullWriting},
        {"link, 664, disk full while syncing", true, true, 0664, false, Fault::DiskFullSyncing},
        {"link, 640, the rename fails", true, true, 0640, true, Fault::RenameFails},
        {"link, 600, a file size limit stops the writes", true, true, 0600, true, Fault::SizeLimit},
    };
    const std::string old = "the old version of the plan";
    const std::string next(70000, 'n');  // more than one buffer of the C library
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path realFolder = dir / "real";
        const fs::path linkFolder = dir / "links";
        fs::remove_all(realFolder);
        fs::remove_all(linkFolder);
        fs::create_directories(realFolder);
        fs::create_directories(linkFolder);
        const fs::path real = realFolder / "plan.rur";
        const fs::path link = linkFolder / "plan.rur";
        if (c.exists) {
            Write(real, old);
            ASSERT_EQ(::chmod(real.c_str(), c.mode), 0);
            // A user in one group only keeps the rest of the case.
            if (c.group && otherGroup != static_cast<gid_t>(-1)) {
                ASSERT_EQ(::chown(real.c_str(), root ? 1 : static_cast<uid_t>(-1), otherGroup), 0);
                ASSERT_EQ(::chmod(real.c_str(), c.mode), 0);
            }
        }
        if (c.link)
            fs::create_symlink("../real/plan.rur", link);
        struct stat before {};
        const bool had = ::stat(real.c_str(), &before) == 0;

        int result = 0;
        int error = 0;
        {
            std::optional<FileFaultScope> fault;
            switch (c.fault) {
            case Fault::None: break;
            // What a folder without write rights answers, which the superuser never meets.
            case Fault::FolderRefuses: fault.emplace(1, FileFault::Once, kFileOpOpen, EACCES); break;
            case Fault::DiskFullWriting: fault.emplace(1, FileFault::Persistent, kFileOpWrite); break;
            case Fault::DiskFullSyncing: fault.emplace(1, FileFault::Once, kFileOpSync, ENOSPC); break;
            case Fault::RenameFails: fault.emplace(1, FileFault::Once, kFileOpRename); break;
            case Fault::SizeLimit: break;
            }
            // A real failing write: the system refuses bytes past the limit (EFBIG).
            struct rlimit kept {};
            ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &kept), 0);
            auto* keptSignal = ::signal(SIGXFSZ, SIG_IGN);
            if (c.fault == Fault::SizeLimit) {
                struct rlimit small = kept;
                small.rlim_cur = 2048;
                ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
            }
            errno = 0;
            result = ReplaceFileContents((c.link ? link : real).string(), next);
            error = errno;
            ::setrlimit(RLIMIT_FSIZE, &kept);
            ::signal(SIGXFSZ, keptSignal);
            if (fault) {
                EXPECT_TRUE(FileFaultHit());
            }
        }

        // Whatever happened: the link is the same link, and no temporary name is left.
        if (c.link) {
            ASSERT_TRUE(fs::is_symlink(link));
            EXPECT_EQ(fs::read_symlink(link), "../real/plan.rur");
            EXPECT_EQ(NamesIn(linkFolder), std::set<std::string>{"plan.rur"});
        }
        EXPECT_EQ(NamesIn(realFolder), std::set<std::string>{"plan.rur"});
        struct stat after {};
        ASSERT_EQ(::stat(real.c_str(), &after), 0);
        if (c.fault == Fault::None) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(Read(real), next);
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(error, c.fault == Fault::FolderRefuses ? EACCES
                             : c.fault == Fault::RenameFails ? EIO
                             : c.fault == Fault::SizeLimit   ? EFBIG
                                                             : ENOSPC);
            EXPECT_EQ(Read(real), old);
            EXPECT_EQ(after.st_ino, before.st_ino) << "the very same file";
        }
        if (had) {
            EXPECT_EQ(after.st_mode & 07777, c.mode);
            EXPECT_EQ(after.st_gid, before.st_gid);
            EXPECT_EQ(after.st_uid, before.st_uid);
        }
    }
}

// A folder that may not be written refuses the replacement before anything is touched.
// The superuser may write anywhere, so as the superuser the check runs as "nobody";
// the fault table above makes the same refusal happen for the superuser too.
TEST_F(FileLayer, AFolderWithoutWriteRightsRefusesTheReplacement)
{
    const fs::path folder = dir / "shut";
    fs::create_directories(folder);
    const fs::path target = folder / "plan.rur";
    Write(target, "kept");
    ::chmod(target.c_str(), 0666);
    ::chmod(dir.c_str(), 0755);
    ::chmod(folder.c_str(), 0555);
    const std::optional<int> bits = write_rights::RunWithoutWriteRights([&]() {
        int out = 0;
        errno = 0;
        if (ReplaceFileContents(target.string(), "lost") != -1)
            out |= 1;
        if (errno != EACCES)
            out |= 2;
        return out;
    });
    ::chmod(folder.c_str(), 0755);
    if (!bits)
        GTEST_SKIP() << "cannot give up write rights here";
    EXPECT_EQ(*bits, 0);
    EXPECT_EQ(Read(target), "kept");
    EXPECT_EQ(NamesIn(folder), std::set<std::string>{"plan.rur"});
}

}  // namespace
}  // namespace plat
