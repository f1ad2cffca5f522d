// The AVI file layer's own rules: what each call refuses, the order of references, and a
// file that finishes whole whichever reference goes last.
#include "plat/avi.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "plat/bitmap.h"
#include "plat/file_layer.h"
#include "plat/video_compressors.h"
#include "tests/avi_riff.h"

namespace {

namespace fs = std::filesystem;

class AviFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = fs::temp_directory_path() / ("yd_plat_avi_" + std::to_string(::getpid()) + ".avi");
        std::memset(&info, 0, sizeof info);
        info.fccType = plat::streamtypeVIDEO;
        info.dwScale = 1;
        info.dwRate = 25;
        info.rcFrame = {0, 0, 4, 2};
        std::memset(&format, 0, sizeof format);
        format.biSize = sizeof format;
        format.biWidth = 4;
        format.biHeight = 2;
        format.biPlanes = 1;
        format.biBitCount = 24;
    }
    void TearDown() override
    {
        plat::FileClearFault();
        std::error_code ec;
        fs::remove(path, ec);
    }
    fs::path path;
    plat::AVISTREAMINFOA info;
    plat::BITMAPINFOHEADER format;
    std::vector<uint8_t> frame = std::vector<uint8_t>(24, 0x55);  // 4 x 2 at 24 bits, rows of 12
};

TEST_F(AviFileTest, CallsRefuseWhatTheFileCannotHold)
{
    plat::PAVIFILE file = nullptr;
    ASSERT_EQ(plat::AVIFileOpen(&file, path.c_str(), plat::OF_WRITE | plat::OF_CREATE, nullptr), plat::AVIERR_OK);
    plat::PAVISTREAM stream = nullptr;
    plat::AVISTREAMINFOA audio = info;
    audio.fccType = plat::MakeFourCC('a', 'u', 'd', 's');
    EXPECT_EQ(plat::AVIFileCreateStream(file, &stream, &audio), plat::AVIERR_UNSUPPORTED);
    EXPECT_EQ(stream, nullptr);
    ASSERT_EQ(plat::AVIFileCreateStream(file, &stream, &info), plat::AVIERR_OK);
    plat::PAVISTREAM second = nullptr;
    EXPECT_EQ(plat::AVIFileCreateStream(file, &second, &info), plat::AVIERR_UNSUPPORTED);

    // No frame before the format; the format is a whole header.
    EXPECT_EQ(plat::AVIStreamWrite(stream, 0, 1, frame.data(), 24, 0, nullptr, nullptr), plat::AVIERR_BADFORMAT);
    EXPECT_EQ(plat::AVIStreamSetFormat(stream, 0, &format, 20), plat::AVIERR_BADFORMAT);
    plat::BITMAPINFOHEADER huge = format;
    huge.biWidth = 60000;
    huge.biHeight = 60000;
    EXPECT_EQ(plat::AVIStreamSetFormat(stream, 0, &huge, sizeof huge), plat::AVIERR_BADSIZE);
    ASSERT_EQ(plat::AVIStreamSetFormat(stream, 0, &format, sizeof format), plat::AVIERR_OK);

    struct Case {
        const char* name;
        int32_t start, samples, bytes;
        int32_t answer;
    } const cases[] = {
        {"a sample past the next", 1, 1, 24, plat::AVIERR_BADPARAM},
        {"two samples in one call", 0, 2, 24, plat::AVIERR_BADPARAM},
        {"short of the image", 0, 1, 23, plat::AVIERR_BADSIZE},
        {"longer than the image", 0, 1, 25, plat::AVIERR_BADSIZE},
        {"negative size", 0, 1, -1, plat::AVIERR_BADPARAM},
        {"the next sample", 0, 1, 24, plat::AVIERR_OK},
        {"the next, as -1", -1, 1, 24, plat::AVIERR_OK},
        {"one already written", 1, 1, 24, plat::AVIERR_BADPARAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t samples = -5, bytes = -5;
        EXPECT_EQ(plat::AVIStreamWrite(stream, c.start, c.samples, frame.data(), c.bytes, 0, &samples, &bytes), c.answer);
        EXPECT_EQ(samples, c.answer == plat::AVIERR_OK ? 1 : 0);
        EXPECT_EQ(bytes, c.answer == plat::AVIERR_OK ? 24 : 0);
    }
    // Once frames are out the format and the compression are fixed.
    EXPECT_EQ(plat::AVIStreamSetFormat(stream, 0, &format, sizeof format), plat::AVIERR_UNSUPPORTED);
    plat::AVICOMPRESSOPTIONS options{};
    options.fccType = plat::streamtypeVIDEO;
    options.fccHandler = plat::kHandlerMotionJpeg;
    plat::PAVISTREAM packed = nullptr;
    EXPECT_EQ(plat::AVIMakeCompressedStream(&packed, stream, &options, nullptr), plat::AVIERR_UNSUPPORTED);

    EXPECT_EQ(plat::AVIStreamRelease(stream), 0u);
    EXPECT_EQ(plat::AVIFileRelease(file), 0);
    const avi_riff::File avi = avi_riff::File::Load(path.string());
    ASSERT_TRUE(avi.ok);
    EXPECT_EQ(avi.Frames().size(), 2u);
}

TEST_F(AviFileTest, AnUnknownCompressorIsRefusedAndAReadOnlyFileMakesNoStream)
{
    plat::PAVIFILE file = nullptr;
    ASSERT_EQ(plat::AVIFileOpen(&file, path.c_str(), plat::OF_WRITE | plat::OF_CREATE, nullptr), plat::AVIERR_OK);
    plat::PAVISTREAM stream = nullptr;
    ASSERT_EQ(plat::AVIFileCreateStream(file, &stream, &info), plat::AVIERR_OK);
    plat::AVICOMPRESSOPTIONS options{};
    options.fccHandler = plat::MakeFourCC('N', 'O', 'N', 'E');
    plat::PAVISTREAM packed = reinterpret_cast<plat::PAVISTREAM>(&options);
    EXPECT_EQ(plat::AVIMakeCompressedStream(&packed, stream, &options, nullptr), plat::AVIERR_NOCOMPRESSOR);
    EXPECT_EQ(packed, nullptr);
    // The caller lets go of the file first; the stream keeps it until it goes too.
    EXPECT_EQ(plat::AVIFileRelease(file), 1);
    EXPECT_EQ(plat::AVIStreamRelease(stream), 0u);
    ASSERT_TRUE(avi_riff::File::Load(path.string()).ok);

    // Opened for reading, the same file takes no stream and stays as it is.
    const auto before = fs::file_size(path);
    ASSERT_EQ(plat::AVIFileOpen(&file, path.c_str(), plat::OF_READ, nullptr), plat::AVIERR_OK);
    EXPECT_EQ(plat::AVIFileCreateStream(file, &stream, &info), plat::AVIERR_READONLY);
    EXPECT_EQ(plat::AVIFileRelease(file), 0);
    EXPECT_EQ(fs::file_size(path), before);
    // A missing file does not open for reading, nor one in a missing folder for writing.
    EXPECT_EQ(plat::AVIFileOpen(&file, (path.string() + ".none").c_str(), plat::OF_READ, nullptr),
              plat::AVIERR_FILEOPEN);
    EXPECT_EQ(plat::AVIFileOpen(&file, (path.string() + ".d/x.avi").c_str(), plat::OF_WRITE | plat::OF_CREATE, nullptr),
              plat::AVIERR_FILEOPEN);
    EXPECT_EQ(file, nullptr);
}

// A write refused anywhere, from the first frame to the final headers: the call that met
// it, or the release, answers AVIERR_FILEWRITE; the handles still all go.
TEST_F(AviFileTest, AFailedWriteIsAnsweredWhereverItFalls)
{
    bool finished = false;
    for (int64_t n = 1; n < 60 && !finished; ++n) {
        SCOPED_TRACE(n);
        plat::PAVIFILE file = nullptr;
        ASSERT_EQ(plat::AVIFileOpen(&file, path.c_str(), plat::OF_WRITE | plat::OF_CREATE, nullptr), plat::AVIERR_OK);
        plat::PAVISTREAM stream = nullptr;
        ASSERT_EQ(plat::AVIFileCreateStream(file, &stream, &info), plat::AVIERR_OK);
        ASSERT_EQ(plat::AVIStreamSetFormat(stream, 0, &format, sizeof format), plat::AVIERR_OK);
        plat::FileFailAt(n, plat::FileFault::Once, plat::kFileOpWrite);
        int32_t failures = 0;
        for (int32_t i = 0; i < 3; ++i)
            if (plat::AVIStreamWrite(stream, -1, 1, frame.data(), 24, plat::AVIIF_KEYFRAME, nullptr, nullptr) != 0)
                ++failures;
        (void)plat::AVIStreamRelease(stream);
        const int32_t released = plat::AVIFileRelease(file);
        const bool hit = plat::FileFaultHit();
        plat::FileClearFault();
        if (!hit) {
            finished = true;
            EXPECT_EQ(failures, 0);
            EXPECT_EQ(released, 0);
            ASSERT_TRUE(avi_riff::File::Load(path.string()).ok);
            continue;
        }
        EXPECT_EQ(released, plat::AVIERR_FILEWRITE);
    }
    EXPECT_TRUE(finished);
}

// The movie is written beside the target and takes its place only when finished whole:
// nothing shows under a new name before, an old movie stays until then, a discarded or
// failed one leaves the old movie as it was (the failure's reason in errno), and what a
// killed export left beside the target goes with the next export to it.
TEST_F(AviFileTest, TheTargetChangesOnlyWhenTheMovieIsWhole)
{
    const fs::path folder = path.parent_path();
    auto leftovers = [&] {
        int32_t n = 0;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().rfind(path.filename().string() + ".~", 0) == 0)
                ++n;
        return n;
    };
    auto write = [&](plat::PAVIFILE file, int32_t frames) {
        plat::PAVISTREAM stream = nullptr;
        ASSERT_EQ(plat::AVIFileCreateStream(file, &stream, &info), plat::AVIERR_OK);
        ASSERT_EQ(plat::AVIStreamSetFormat(stream, 0, &format, sizeof format), plat::AVIERR_OK);
        for (int32_t i = 0; i < frames; ++i)
            (void)plat::AVIStreamWrite(stream, -1, 1, frame.data(), 24, plat::AVIIF_KEYFRAME, nullptr, nullptr);
        (void)plat::AVIStreamRelease(stream);
    };
    // A new name: nothing there until the release.
    plat::PAVIFILE file = nullptr;
    ASSERT_EQ(plat::AVIFileOpen(&file, path.c_str(), plat::OF_WRITE | plat::OF_CREATE, nullptr), plat::AVIERR_OK);
    write(file, 2);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(leftovers(), 1);
    ASSERT_EQ(plat::AVIFileRelease(file), plat::AVIERR_OK);
    EXPECT_EQ(leftovers(), 0);
    avi_riff::File first = avi_riff::File::Load(path.string());
    ASSERT_TRUE(first.ok);
    const auto firstSize = fs::file_size(path);

    // Discarded: the old movie stays, nothing beside it.
    ASSERT_EQ(plat::AVIFileOpen(&file, path.c_str(), plat::OF_WRITE | plat::OF_CREATE, nullptr), plat::AVIERR_OK);
    write(file, 5);
    plat::AVIFileDiscard(file);
    EXPECT_EQ(plat::AVIFileRelease(file), plat::AVIERR_OK);
    EXPECT_EQ(fs::file_size(path), firstSize);
    EXPECT_EQ(leftovers(), 0);

    // A full disk: the old movie stays and the system's reason comes back.
    ASSERT_EQ(plat::AVIFileOpen(&file, path.c_str(), plat::OF_WRITE | plat::OF_CREATE, nullptr), plat::AVIERR_OK);
    {
        plat::FileFaultScope full(3, plat::FileFault::Persistent, plat::kFileOpWrite);
        write(file, 5);
        EXPECT_EQ(plat::AVIFileError(file), ENOSPC);
        errno = 0;
        EXPECT_EQ(plat::AVIFileRelease(file), plat::AVIERR_FILEWRITE);
        EXPECT_EQ(errno, ENOSPC);
    }
    EXPECT_EQ(fs::file_size(path), firstSize);
    EXPECT_EQ(leftovers(), 0);

    // Killed while writing: the old movie stays beside the leftover, which the next export
    // to that name removes.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        plat::PAVIFILE doomed = nullptr;
        if (plat::AVIFileOpen(&doomed, path.c_str(), plat::OF_WRITE | plat::OF_CREATE, nullptr) == plat::AVIERR_OK)
            write(doomed, 3);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(fs::file_size(path), firstSize);
    EXPECT_EQ(leftovers(), 1);
    ASSERT_EQ(plat::AVIFileOpen(&file, path.c_str(), plat::OF_WRITE | plat::OF_CREATE, nullptr), plat::AVIERR_OK);
    write(file, 1);
    ASSERT_EQ(plat::AVIFileRelease(file), plat::AVIERR_OK);
    EXPECT_EQ(leftovers(), 0);
    EXPECT_TRUE(avi_riff::File::Load(path.string()).ok);
}

// Earlier builds wrote a movie first to "~<name>-export<n>.<extension>" beside the target,
// with nothing in the name to tell whose it is. The next export to the target removes a
// killed run's, as it removes a dead run's leftover of today's form. What another run may
// be writing stays: a file changed lately, one a live process holds open; and so do other
// names, other targets' files, links and folders.
TEST_F(AviFileTest, AnExportRemovesEarlierBuildsLeftoversThatNoRunWrites)
{
    const fs::path folder = fs::temp_directory_path() / ("yd_plat_avi_old_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path target = folder / "walk.AVI";
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    auto make = [&](const std::string& name, bool quiet = true) {
        std::ofstream(folder / name) << "RIFF of a killed run";
        if (quiet)
            fs::last_write_time(folder / name, old);
    };
    const char* const removed[] = {"~walk-export1.AVI", "~walk-export12.AVI", "~walk-export999.AVI"};
    for (const char* name : removed)
        make(name);
    make("~walk-export2.AVI", false);  // still being written
    make("~walk-export3.AVI");         // held open below
    make("elsewhere.AVI");
    fs::create_symlink(folder / "elsewhere.AVI", folder / "~walk-export4.AVI");
    fs::create_directory(folder / "~walk-export5.AVI");
    for (const char* name : {"~walk-export0.AVI", "~walk-export1000.AVI", "~walk-exportx.AVI", "~walk-export.AVI",
                             "~walk-export1.AVI.part", "~other-export1.AVI", "walk-export1.AVI", "~walk-export1.FLC"})
        make(name);
    // Today's form, of a run that has ended.
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    make("walk.AVI.~" + std::to_string(ended) + "-1");

    // A live run that has the third open: it holds it until the pipe closes.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open((folder / "~walk-export3.AVI").c_str(), O_RDONLY);
        char byte = fd >= 0 ? 'y' : 'n';
        ::close(release[1]);
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(release[0], &byte, 1);
        ::_exit(0);
    }
    ::close(release[0]);
    char opened = 0;
    ASSERT_EQ(::read(ready[0], &opened, 1), 1);
    EXPECT_EQ(opened, 'y');

    std::set<std::string> before;
    for (const auto& e : fs::directory_iterator(folder))
        before.insert(e.path().filename().string());
    plat::PAVIFILE file = nullptr;
    ASSERT_EQ(plat::AVIFileOpen(&file, target.c_str(), plat::OF_WRITE | plat::OF_CREATE, nullptr), plat::AVIERR_OK);
    plat::PAVISTREAM stream = nullptr;
    ASSERT_EQ(plat::AVIFileCreateStream(file, &stream, &info), plat::AVIERR_OK);
    ASSERT_EQ(plat::AVIStreamSetFormat(stream, 0, &format, sizeof format), plat::AVIERR_OK);
    ASSERT_EQ(plat::AVIStreamWrite(stream, -1, 1, frame.data(), 24, plat::AVIIF_KEYFRAME, nullptr, nullptr),
              plat::AVIERR_OK);
    (void)plat::AVIStreamRelease(stream);
    ASSERT_EQ(plat::AVIFileRelease(file), plat::AVIERR_OK);
    ::close(release[1]);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);

    std::set<std::string> after;
    for (const auto& e : fs::directory_iterator(folder))
        after.insert(e.path().filename().string());
    std::set<std::string> expected = before;
    for (const char* name : removed)
        expected.erase(name);
    expected.erase("walk.AVI.~" + std::to_string(ended) + "-1");
    expected.insert("walk.AVI");
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(fs::exists(folder / "elsewhere.AVI")) << "a link's file went";
    fs::remove_all(folder);
}

}  // namespace
