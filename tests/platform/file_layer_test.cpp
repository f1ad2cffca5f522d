// The file layer: injected faults at the Nth call, and replacing a file so that a failed,
// abandoned or killed replacement leaves the old file as it was.
#include "plat/file_layer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser may write anything";
    const fs::path locked = dir / "locked";
    Write(locked, "keep");
    ::chmod(locked.c_str(), 0444);
    EXPECT_EQ(ReplaceFileContents(locked.string(), "lost"), -1);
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
        ::_exit(0);  // no destructor runs: the temporary file stays, as after a kill
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(Read(target), "the old version");
    EXPECT_EQ(Entries(), 2u) << "a stray temporary file, beside the intact old one";
}

}  // namespace
}  // namespace plat
