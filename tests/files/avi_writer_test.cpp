// AVI export end to end: frames drawn by a pane along the observer's viewpoints, written
// stored or compressed, and read back by an independent decoder (ffmpeg and ffprobe, which
// scripts/setup.sh installs) and by a bounds-checked RIFF reader. Also the refusals with
// their messages, injected write failures, and the compressor list routines over fakes.
#include "files/avi_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "document/preferences.h"
#include "framework/fourcc.h"
#include "framework/offscreen.h"
#include "framework/v_array.h"
#include "framework/v_pane.h"
#include "plat/avi.h"
#include "plat/file_layer.h"
#include "plat/msgbox.h"
#include "plat/video_compressors.h"
#include "scene/scene.h"
#include "tests/avi_riff.h"
#include "tests/framework/offscreen_test_support.h"
#include "views/scene_observer.h"

namespace {

namespace fs = std::filesystem;
using avi_riff::Bytes;

// Message box texts in the order they came. Tests compare the whole vector, so one check covers
// both the wording and the number of boxes. It is cleared in SetUp and again by tests that run
// several exports.
std::vector<std::string> gMessages;

// Observer for message boxes, installed by SetUp. It keeps the text and answers IDOK, the result
// of a box closed with OK, so an export needs no user.
int32_t RecordMessage(const char* text, const char*, uint32_t)
{
    gMessages.emplace_back(text);
    return plat::IDOK;
}

// The shell's "command -v" exits with 0 when it finds the name, and std::system then returns 0.
// Both output streams are thrown away to keep the test log readable.
bool HaveTool(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command and collects its standard output until fread gives 0 bytes. The exit status
// is not part of the answer: a tool that fails shows as empty or short output, which the callers'
// text and size checks catch. If the pipe does not open, `binary` is left as it was.
std::string RunTool(const std::string& command, Bytes* binary = nullptr)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    Bytes data;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        data.insert(data.end(), chunk, chunk + n);
    ::pclose(pipe);
    if (binary != nullptr)
        *binary = data;
    return std::string(data.begin(), data.end());
}

// ffprobe's view of the file's video streams: "codec,rate,width,height,frames" per line.
std::string Probe(const fs::path& file)
{
    // -count_frames makes ffprobe decode the stream, so the last field counts real frames and does
    // not come from a header. ffprobe prints fields in its own order, not in the order asked for:
    // codec name, type, width, height, rate, frames, as in "rawvideo,video,64,48,15/1,15".
    return RunTool("ffprobe -v error -count_frames -show_entries "
                   "stream=codec_type,codec_name,r_frame_rate,width,height,nb_read_frames -of csv=p=0 '" +
                   file.string() + "'");
}

// Every frame ffmpeg decodes, as 8-bit R, G, B, top row first.
Bytes Decode(const fs::path& file)
{
    // The frames follow each other without padding or headers, so frame f starts at f * width *
    // height * 3. The result stays empty if the command gives nothing.
    Bytes out;
    (void)RunTool("ffmpeg -v error -i '" + file.string() + "' -f rawvideo -pix_fmt rgb24 -", &out);
    return out;
}

// Frame f's picture: smooth ramps that differ from frame to frame (smooth, so a JPEG of it
// stays close).
RGB48 PatternAt(int32_t f, int32_t x, int32_t y)
{
    // Blue is the same over a whole frame and moves by 37 from one frame to the next, so a lost or
    // swapped frame cannot pass a comparison. Pixel (0, 0) is 0, 0, 0 in frame 0 and 5, 0, 37 in
    // frame 1. The masks wrap values above 255: blue in frame 7 is 259 & 0xFF = 3.
    return offscreen_test::Exact(static_cast<uint8_t>((x * 2 + f * 5) & 0xFF), static_cast<uint8_t>((y * 3) & 0xFF),
                                 static_cast<uint8_t>((f * 37) & 0xFF));
}

// Paints the picture of the frame the observer stands on (its x position) and keeps what
// the offscreen then holds.
class FramePane : public V_Pane {
public:
    // Needs both a draw target and an observer; without either it draws nothing and adds nothing
    // to `drawn`.
    void Update(int32_t, int32_t, int32_t) override
    {
        auto* target = static_cast<V_Offscreen*>(drawTarget);
        if (target == nullptr || observer == nullptr)
            return;
        // Positions are 16.16 fixed point. Viewpoint 3 stands at 3 << 16 = 196608, and the shift
        // brings back 3.
        const int32_t f = observer->position.x >> 16;
        plat::Rect r;
        target->GetBounds(r);
        offscreen_test::Paint(*target, r.Width(), r.Height(), [f](int32_t x, int32_t y) { return PatternAt(f, x, y); });
        Bytes pixels;
        // The pixels are read back from the offscreen, not taken from PatternAt, so the expected
        // picture includes whatever the offscreen's format did to the colours. Top row first in R,
        // G, B order is the layout Decode gives, which allows a byte by byte comparison.
        for (int32_t y = 0; y < r.Height(); ++y)
            for (int32_t x = 0; x < r.Width(); ++x) {
                const RGB48 c = target->GetPixel(x, y);
                pixels.insert(pixels.end(), {static_cast<uint8_t>(c.red >> 8), static_cast<uint8_t>(c.green >> 8),
                                             static_cast<uint8_t>(c.blue >> 8)});
            }
        // One entry per completed draw, whether or not the writer then stores the frame. Tests use
        // the size to see how far the export loop got.
        drawn.push_back(std::move(pixels));
    }
    // Borrowed from the fixture, which creates and destroys it.
    V_SceneObserver* observer = nullptr;
    std::vector<Bytes> drawn;
};

// The writer, with its n-th read of the offscreen's pixels failing (0: none fails).
class FailingReadWriter : public V_AviWriter {
public:
    // Static because Export creates and destroys the writer itself, so a test has no instance to
    // set up beforehand. A test that sets `failAt` must put it back to 0, or later exports fail
    // too; Export resets `reads`.
    inline static int32_t failAt = 0;
    inline static int32_t reads = 0;

protected:
    ~FailingReadWriter() override = default;
    // The count goes up before the comparison, so the first read is number 1 and a `failAt` of 0
    // matches none. On the failing read the base class is not called at all.
    bool FetchFrame() override { return ++reads != failAt && V_AviWriter::FetchFrame(); }
};

// The fake compressors' record of what reached them.
uint32_t gFakeQuality = 0;
int32_t gFakeFrames = 0;

// Gives the same ten bytes for any picture. They are no real video, so tests using this compressor
// check the file with the RIFF reader and do not decode it.
intptr_t FakeCompress(const plat::BITMAPINFOHEADER&, const void*, uint32_t quality, std::vector<uint8_t>& out,
                      bool& key)
{
    gFakeQuality = quality;
    ++gFakeFrames;
    out.assign(10, 0xAB);
    key = false;  // the writer's own key flags must still mark 0, 7, 14
    return plat::ICERR_OK;
}
intptr_t TakesAll(const plat::BITMAPINFOHEADER&) { return plat::ICERR_OK; }
// Takes a width of 64 and refuses 60, as 60 % 8 is 4. The size checks use it to switch one entry's
// usable flag on and off.
intptr_t WidthsOf8(const plat::BITMAPINFOHEADER& in)
{
    return in.biWidth % 8 == 0 ? plat::ICERR_OK : plat::ICERR_BADFORMAT;
}

// `code` is an array of five so that a literal of four characters and its closing 0 fits exactly;
// another length does not compile. The default quality is filled in even when `flags` lacks
// VIDCF_QUALITY, which lets a test show that the flag decides. The description has one character
// the code page holds and one it lacks.
plat::VideoCompressor Fake(const char (&code)[5], uint32_t flags, intptr_t (*query)(const plat::BITMAPINFOHEADER&))
{
    plat::VideoCompressor c;
    c.fccHandler = plat::MakeFourCC(code[0], code[1], code[2], code[3]);
    c.flags = flags;
    c.name = u"fake";
    c.description = u"Fake \u00e9\u4e00";
    c.query = query;
    c.defaultQuality = 6000;
    c.compress = FakeCompress;
    return c;
}

// Owns the scene, observer, options and pane, and gives tests Export, which runs a complete export
// on them. Message boxes go to gMessages and files to a scratch folder.
class AviWriterTest : public offscreen_test::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        gMessages.clear();
        plat::test::SetMessageBoxObserver(RecordMessage);
        // The process id keeps test processes that run side by side out of each other's folders.
        scratch = fs::temp_directory_path() / ("yd_avi_" + std::to_string(::getpid()));
        fs::create_directories(scratch);
        scene = NewObject<V_Scene>();
        scene->Attach(nullptr);
        observer = NewObject<V_SceneObserver>();
        ASSERT_EQ(observer->Init(scene), 0);
        options = NewObject<V_PrefTransfer>();
        options->Reset();
        pane = NewObject<FramePane>();
        pane->observer = observer;
    }
    void TearDown() override
    {
        pane->Destroy();
        options->Destroy();
        observer->Destroy();
        scene->Destroy();
        // Compressors, segment limit, write fault and message observer are global to the process.
        // Each is put back here, otherwise the next test would start with this one's settings.
        plat::test::RemoveVideoCompressors();
        plat::test::SetAviSegmentLimit(0);
        plat::FileClearFault();
        plat::test::SetMessageBoxObserver(nullptr);
        std::error_code ec;
        // The refusal test leaves this file read-only, so its permissions are restored before
        // removal. The overloads with an error code do not throw, so tests that never made the
        // file pass through here as well.
        fs::permissions(scratch / "locked.avi", fs::perms::owner_all, ec);
        fs::remove_all(scratch, ec);
        ScreenTest::TearDown();
    }
    // Viewpoints 0..n-1, viewpoint i standing at x = i.
    void Viewpoints(int32_t n)
    {
        // Clearing first lets one test export several times: each export then has exactly n
        // viewpoints and not the sum of all runs so far.
        observer->ClearViewpoints();
        for (int32_t i = 0; i < n; ++i) {
            auto* v = NewObject<V_Viewpoint>();
            v->Set(i << 16, 0, 0, 0, 0, 0);
            ASSERT_GE(observer->viewpoints->Append(&v), 0);
        }
    }
    // The caller owns the file and must call Destroy. The checks are EXPECT because gtest's ASSERT
    // macros return without a value, which a function returning a pointer cannot do.
    V_AviFile* NewFile(const fs::path& path)
    {
        auto* file = NewObject<V_AviFile>();
        (void)file->Init(2, FourCC("AVI "), FourCC("AVI "), "Video for Windows (*.AVI)|*.AVI|", "Save AVI As");
        V_PathRecord record;
        EXPECT_EQ(record.SetPath(path.string()), 0);
        EXPECT_EQ(file->SetPathRecord(record), 0);
        return file;
    }
    // The two answers are kept apart because a failed write may show in End or only when the file
    // is closed.
    struct Outcome {
        int32_t ended = 0;   // End's answer
        int32_t closed = 0;  // the file's Close
    };
    // The export command's and the driver's calls: open, Init, Begin, WriteFrames, End,
    // Destroy, close.
    Outcome Export(const fs::path& path, int32_t frames, int32_t width, int32_t height)
    {
        // The answers of Open, Init, Begin and WriteFrames are dropped on purpose. The calls go on
        // after a refusal, and the tests then check that End still reports it. The writer is
        // destroyed before the file it writes to is closed.
        Viewpoints(frames);
        V_AviFile* file = NewFile(path);
        (void)file->Open(1);
        // Counting starts afresh for each export, so `failAt` is a read number within a single
        // export.
        FailingReadWriter::reads = 0;
        V_MovieWriter* writer = NewObject<FailingReadWriter>();
        (void)writer->Init(options, file);
        (void)writer->Begin(plat::Rect{0, 0, width, height}, 32, frames);
        (void)writer->WriteFrames(pane, observer);
        Outcome out;
        out.ended = writer->End();
        writer->Destroy();
        out.closed = file->Close();
        file->Destroy();
        return out;
    }
    fs::path scratch;
    V_Scene* scene = nullptr;
    V_SceneObserver* observer = nullptr;
    V_PrefTransfer* options = nullptr;
    FramePane* pane = nullptr;
};

TEST_F(AviWriterTest, StoredFramesAt15PerSecondDecodeToTheDrawnPictures)
{
    options->frameRate = 15;
    const fs::path path = scratch / "walk.avi";
    const Outcome out = Export(path, 15, 64, 48);
    EXPECT_EQ(out.ended, 0);
    EXPECT_EQ(out.closed, 0);
    EXPECT_TRUE(gMessages.empty());
    ASSERT_EQ(pane->drawn.size(), 15u);

    const avi_riff::File avi = avi_riff::File::Load(path.string());
    ASSERT_TRUE(avi.ok);
    ASSERT_EQ(avi.top.size(), 1u);
    EXPECT_EQ(avi.top[0].listType, "AVI ");
    // The arguments are byte offsets into the stream header. Rate divided by scale gives the
    // frames per second, here 15 / 1.
    EXPECT_EQ(avi.StreamHeader(20), 1u);                        // scale
    EXPECT_EQ(avi.StreamHeader(24), 15u);                       // rate
    EXPECT_EQ(avi.StreamHeader(32), 15u);                       // length
    // The buffer must hold one frame: 24 * 64 * 48 = 73728 bits, rounded up to whole bytes, is
    // 9216. That equals the 64 * 3 * 48 bytes expected of each frame chunk below.
    EXPECT_EQ(avi.StreamHeader(36), (24u * 64 * 48 + 7) / 8);  // buffer size
    const auto frames = avi.Frames();
    ASSERT_EQ(frames.size(), 15u);
    const auto index = avi.Index();
    ASSERT_EQ(index.size(), 15u);
    for (size_t i = 0; i < index.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i]->id, "00db");
        EXPECT_EQ(frames[i]->size, 64u * 3 * 48);  // rows of 192 bytes need no padding
        EXPECT_EQ(index[i].id, "00db");
        EXPECT_EQ(index[i].size, frames[i]->size);
        // Every seventh frame is marked as a key frame: 0, 7 and 14 out of these fifteen.
        EXPECT_EQ(index[i].flags, i % 7 == 0 ? plat::AVIIF_KEYFRAME : 0u);
    }

    // The skip comes after the RIFF checks, so those still count on a machine without the tools.
    if (!HaveTool("ffprobe") || !HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg and ffprobe are needed (scripts/setup.sh installs them)";
    EXPECT_EQ(Probe(path), "rawvideo,video,64,48,15/1,15\n");
    const Bytes decoded = Decode(path);
    const size_t frameBytes = 64 * 48 * 3;
    ASSERT_EQ(decoded.size(), 15 * frameBytes);
    for (size_t f = 0; f < 15; ++f) {
        SCOPED_TRACE(f);
        // Stored frames are compared exactly, since 8 bits per colour pass through the file
        // without loss.
        EXPECT_TRUE(std::equal(pane->drawn[f].begin(), pane->drawn[f].end(),
                               decoded.begin() + static_cast<std::ptrdiff_t>(f * frameBytes)));
    }
}

// Rows whose bytes are not a multiple of 4 are padded in the file and still decode.
TEST_F(AviWriterTest, AnOddWidthKeepsItsPaddedRows)
{
    const fs::path path = scratch / "odd.avi";
    EXPECT_EQ(Export(path, 2, 5, 3).ended, 0);
    const avi_riff::File avi = avi_riff::File::Load(path.string());
    ASSERT_TRUE(avi.ok);
    ASSERT_EQ(avi.Frames().size(), 2u);
    // A row of 5 pixels is 15 bytes and is padded to 16, so three rows take 48. The decoder drops
    // the padding: a frame is then 45 bytes, and the second one starts at byte 45.
    EXPECT_EQ(avi.Frames()[0]->size, 16u * 3);
    if (!HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is needed";
    const Bytes decoded = Decode(path);
    ASSERT_EQ(decoded.size(), 2u * 5 * 3 * 3);
    EXPECT_TRUE(std::equal(pane->drawn[1].begin(), pane->drawn[1].end(), decoded.begin() + 45));
}

TEST_F(AviWriterTest, PastTheSegmentLimitTheFileGoesOnInOpenDmlSegments)
{
    // A limit of 1048576 bytes holds four whole frames of 320 * 240 * 3 = 230400 bytes, so forty
    // frames need many segments.
    plat::test::SetAviSegmentLimit(1 << 20);
    const fs::path path = scratch / "long.avi";
    EXPECT_EQ(Export(path, 40, 320, 240).ended, 0);
    EXPECT_TRUE(gMessages.empty());

    const avi_riff::File avi = avi_riff::File::Load(path.string());
    ASSERT_TRUE(avi.ok);
    ASSERT_GT(avi.top.size(), 2u);
    for (size_t i = 1; i < avi.top.size(); ++i)
        EXPECT_EQ(avi.top[i].listType, "AVIX");
    // A segment may pass the limit by no more than one frame: 1048576 + 230400 = 1278976 bytes.
    for (const avi_riff::Chunk& segment : avi.top)
        EXPECT_LE(segment.size + 12, (1u << 20) + 320u * 240 * 3);
    EXPECT_EQ(avi.Frames().size(), 40u);
    ASSERT_NE(avi.Find("indx"), nullptr);
    EXPECT_EQ(avi_riff::Le32(avi.bytes, avi.Find("indx")->data + 4), avi.top.size());  // one entry per segment
    ASSERT_NE(avi.Find("dmlh"), nullptr);
    // The first field of "dmlh" is the frame total of the whole file. Together with the stream
    // length it must count all segments, unlike the first segment's index.
    EXPECT_EQ(avi_riff::Le32(avi.bytes, avi.Find("dmlh")->data), 40u);
    EXPECT_EQ(avi.StreamHeader(32), 40u);
    // The first segment's own index covers that segment only.
    EXPECT_LT(avi.Index().size(), 40u);

    if (!HaveTool("ffprobe") || !HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    // This test sets no frame rate; the 10/1 is what Reset left in the options.
    EXPECT_EQ(Probe(path), "rawvideo,video,320,240,10/1,40\n");
    const Bytes decoded = Decode(path);
    const size_t frameBytes = 320 * 240 * 3;
    ASSERT_EQ(decoded.size(), 40 * frameBytes);
    // The last frame is compared because it lies in the last segment, so the decoder must have
    // followed the file through every segment to reach it.
    EXPECT_TRUE(std::equal(pane->drawn[39].begin(), pane->drawn[39].end(),
                           decoded.begin() + static_cast<std::ptrdiff_t>(39 * frameBytes)));
}

TEST_F(AviWriterTest, MotionJpegFramesStayCloseToTheDrawnPictures)
{
    options->compressor = static_cast<int32_t>(plat::kHandlerMotionJpeg);
    options->quality = 7500;
    const fs::path path = scratch / "mjpg.avi";
    EXPECT_EQ(Export(path, 8, 64, 48).ended, 0);
    EXPECT_TRUE(gMessages.empty());
    const avi_riff::File avi = avi_riff::File::Load(path.string());
    ASSERT_TRUE(avi.ok);
    ASSERT_EQ(avi.Frames().size(), 8u);
    // Compressed frames carry the id "00dc", where stored ones have "00db".
    EXPECT_EQ(avi.Frames()[0]->id, "00dc");
    for (const auto& e : avi.Index())
        EXPECT_EQ(e.flags, plat::AVIIF_KEYFRAME);  // every Motion JPEG frame stands alone

    if (!HaveTool("ffprobe") || !HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    EXPECT_EQ(Probe(path), "mjpeg,video,64,48,10/1,8\n");
    const Bytes decoded = Decode(path);
    const size_t frameBytes = 64 * 48 * 3;
    ASSERT_EQ(decoded.size(), 8 * frameBytes);
    for (size_t f = 0; f < 8; ++f) {
        SCOPED_TRACE(f);
        // JPEG loses detail, so the check is on the mean difference per colour byte: the sum over
        // 9216 bytes must stay below 3 * 9216 = 27648.
        double sum = 0;
        for (size_t i = 0; i < frameBytes; ++i)
            sum += std::abs(int{decoded[f * frameBytes + i]} - int{pane->drawn[f][i]});
        EXPECT_LT(sum / static_cast<double>(frameBytes), 3.0);
    }
}

TEST_F(AviWriterTest, AStoredQualityOutsideTheRangeReachesTheCompressorAs5000)
{
    plat::test::AddVideoCompressor(Fake("FAKE", plat::VIDCF_QUALITY, TakesAll));
    options->compressor = static_cast<int32_t>(plat::MakeFourCC('F', 'A', 'K', 'E'));
    options->quality = -1;
    // Set to 0 so that the 5000 and the 9 below can only come from calls made during this export.
    gFakeQuality = 0;
    gFakeFrames = 0;
    const fs::path path = scratch / "fake.avi";
    EXPECT_EQ(Export(path, 9, 16, 8).ended, 0);
    EXPECT_EQ(gFakeQuality, 5000u);
    EXPECT_EQ(gFakeFrames, 9);
    const avi_riff::File avi = avi_riff::File::Load(path.string());
    ASSERT_TRUE(avi.ok);
    const avi_riff::Chunk* strh = avi.Find("strh");
    ASSERT_NE(strh, nullptr);
    // Bytes 4 to 7 of the stream header hold the compressor's code.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&avi.bytes[strh->data + 4]), 4), "FAKE");
    const auto index = avi.Index();
    ASSERT_EQ(index.size(), 9u);
    for (size_t i = 0; i < index.size(); ++i) {
        EXPECT_EQ(index[i].size, 10u);
        // FakeCompress reports no key frame, yet frames 0 and 7 must be flagged, so the flags come
        // from the writer's own count.
        EXPECT_EQ(index[i].flags, i % 7 == 0 ? plat::AVIIF_KEYFRAME : 0u) << i;
    }
}

// Each refusal: its message once, End -1, and no stream or frame in the file.
TEST_F(AviWriterTest, RefusalsShowTheirMessageAndWriteNoFrame)
{
    const fs::path missingFolder = scratch / "nowhere" / "x.avi";
    // One row per refusal. The huge frame would need 40000 * 20000 * 3 = 2400000000 bytes, above
    // 2^31 = 2147483648. The read-only target is the one case found out after a frame has been
    // drawn, hence its count of 1.
    struct Case {
        const char* name;
        int32_t rate;
        int32_t width, height;
        bool locked;        // the target exists and is read-only
        fs::path path;
        const char* message;
        bool fileMade;       // a file with an empty RIFF is left
        size_t drawnFrames;  // the stream is made after the first frame is drawn
    } const cases[] = {
        {"rate 0", 0, 32, 16, false, scratch / "rate.avi", kAviRateMessage, true, 0},
        {"read-only target", 10, 32, 16, true, scratch / "locked.avi", kAviReadOnlyMessage, false, 1},
        {"file that does not open", 10, 32, 16, false, missingFolder, kAviOpenMessage, false, 0},
        {"frame above 2^31 bytes", 10, 40000, 20000, false, scratch / "huge.avi", kAviMemoryMessage, true, 0},
        {"no picture", 10, 0, 16, false, scratch / "empty.avi", kAviMemoryMessage, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gMessages.clear();
        pane->drawn.clear();
        options->frameRate = static_cast<int16_t>(c.rate);
        Bytes before;
        if (c.locked) {
            // Known contents, compared after the export to prove that a refused export does not
            // touch an existing file.
            before = Bytes{'k', 'e', 'p', 't'};
            FILE* f = std::fopen(c.path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(std::fwrite(before.data(), 1, before.size(), f), before.size());
            std::fclose(f);
            fs::permissions(c.path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        }
        const Outcome out = Export(c.path, 3, c.width, c.height);
        EXPECT_EQ(out.ended, -1);
        // A file that does not open says the system's reason on a line of its own.
        const std::string message = c.message == kAviOpenMessage ? std::string(c.message) + "\nNo such file or directory."
                                                                 : std::string(c.message);
        EXPECT_EQ(gMessages, std::vector<std::string>{message});
        EXPECT_EQ(pane->drawn.size(), c.drawnFrames);
        if (c.locked) {
            const avi_riff::File kept = avi_riff::File::Load(c.path.string());
            EXPECT_EQ(kept.bytes, before);
            continue;
        }
        ASSERT_EQ(fs::exists(c.path), c.fileMade);
        if (!c.fileMade)
            continue;
        const avi_riff::File avi = avi_riff::File::Load(c.path.string());
        ASSERT_TRUE(avi.ok);
        // "strl" is the list that describes a stream; its absence shows that the refusal came
        // before a stream was made.
        EXPECT_EQ(avi.Find("strl"), nullptr);
        EXPECT_TRUE(avi.Frames().empty());
    }
}

// A frame whose pixels cannot be read is not written: the file keeps the frames before it.
TEST_F(AviWriterTest, AFrameThatCannotBeReadIsNotWritten)
{
    // Read 1 completes the format; reads 2.. fetch frames 0..: read 5 is frame 3.
    FailingReadWriter::failAt = 5;
    const fs::path path = scratch / "held.avi";
    const Outcome out = Export(path, 6, 16, 8);
    // Reset before the checks, because a failing ASSERT leaves the test at once and the static
    // value would carry over into the next one.
    FailingReadWriter::failAt = 0;
    EXPECT_EQ(out.ended, -1);
    EXPECT_EQ(out.closed, 0);
    EXPECT_EQ(gMessages, std::vector<std::string>{kAviInterrogateMessage});
    // Frame 3 is drawn before its read fails, so four pictures are drawn but frames 0 to 2 are
    // written. The index and the stream length must say 3 as well, not the 6 frames announced to
    // Begin.
    EXPECT_EQ(pane->drawn.size(), 4u);  // the loop stopped at the failed frame
    const avi_riff::File avi = avi_riff::File::Load(path.string());
    ASSERT_TRUE(avi.ok);
    ASSERT_EQ(avi.Frames().size(), 3u);
    EXPECT_EQ(avi.Index().size(), 3u);
    EXPECT_EQ(avi.StreamHeader(32), 3u);
}

TEST_F(AviWriterTest, AWriterWithoutAnAviFileRefusesAtInit)
{
    // A plain file stream is not an AVI file, so Init refuses it. The later calls must then answer
    // -1 too, without drawing a frame or showing a message.
    V_MovieWriter* writer = MakeAviWriter();
    V_FileStream plain;
    EXPECT_EQ(writer->Init(options, &plain), -1);
    EXPECT_EQ(writer->Begin(plat::Rect{0, 0, 8, 8}, 32, 1), -1);
    Viewpoints(1);
    EXPECT_EQ(writer->WriteFrames(pane, observer), -1);
    EXPECT_TRUE(pane->drawn.empty());
    EXPECT_EQ(writer->End(), -1);
    writer->Destroy();
    EXPECT_TRUE(gMessages.empty());
}

TEST_F(AviWriterTest, ErrorCodesShowTheirMessages)
{
    struct Case {
        int32_t code;
        int32_t compressor;
        const char* message;  // null: none
    } const cases[] = {
        {0, 0, nullptr},
        {plat::AVIERR_MEMORY, 0, kAviMemoryMessage},
        {plat::AVIERR_MEMORY, static_cast<int32_t>(plat::kHandlerMotionJpeg), kAviMemoryCompressingMessage},
        {plat::AVIERR_READONLY, 0, kAviReadOnlyMessage},
        {plat::AVIERR_READONLY, static_cast<int32_t>(plat::kHandlerMotionJpeg), kAviReadOnlyMessage},
        {plat::AVIERR_FILEWRITE, 0, kAviUnexpectedMessage},
        {-1, 0, kAviUnexpectedMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        gMessages.clear();
        auto* writer = static_cast<V_AviWriter*>(MakeAviWriter());
        // The writer takes the compressor from these options in Init, and it selects between the
        // two memory messages. The read-only message is the same with or without one. Init gets no
        // file here, so its answer is not checked.
        options->compressor = c.compressor;
        (void)writer->Init(options, nullptr);
        writer->ReportError(c.code);
        writer->Destroy();
        if (c.message == nullptr)
            EXPECT_TRUE(gMessages.empty());
        else
            EXPECT_EQ(gMessages, std::vector<std::string>{c.message});
    }
}

// A write refused at every point in turn: never more than one message, End or Close
// answers the failure, and the run is clean under the sanitizers.
TEST_F(AviWriterTest, AWriteFailureAnywhereEndsTheExportWithOneMessage)
{
    // Round n makes the n-th write fail. Once n exceeds the number of writes an export makes, the
    // fault is not hit: that round must succeed, and it ends the loop. The check after the loop
    // proves this happened before the bound of 200, so no write was left untried.
    bool finished = false;
    for (int64_t n = 1; n < 200 && !finished; ++n) {
        SCOPED_TRACE(n);
        gMessages.clear();
        pane->drawn.clear();
        // One write fails and later ones go through again, so the export must remember the failure
        // until End or Close reports it.
        plat::FileFailAt(n, plat::FileFault::Once, plat::kFileOpWrite);
        const Outcome out = Export(scratch / "fault.avi", 9, 16, 8);
        // Asked before the fault is cleared. Clearing comes before the checks so that the fault
        // cannot reach file writes outside the export.
        const bool hit = plat::FileFaultHit();
        plat::FileClearFault();
        if (!hit) {
            finished = true;
            EXPECT_EQ(out.ended, 0);
            EXPECT_EQ(out.closed, 0);
            continue;
        }
        EXPECT_TRUE(out.ended != 0 || out.closed != 0);
        EXPECT_LE(gMessages.size(), 1u);
        // A refused write says which file and the system's reason, not "an unexpected error".
        if (out.ended != 0) {
            EXPECT_EQ(gMessages, std::vector<std::string>{"Error in saving file \"fault.avi.\"\nNo space left on device."});
        }
        // A failed frame stops the loop.
        EXPECT_LE(pane->drawn.size(), 9u);
    }
    EXPECT_TRUE(finished);
}

// ---- The compressor list ---------------------------------------------------------------------

class CompressorListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        list = NewObject<V_Array>();
        ASSERT_EQ(list->Init(0, sizeof(V_CompressorEntry), 4), 0);
    }
    void TearDown() override
    {
        list->Destroy();
        plat::test::RemoveVideoCompressors();
    }
    // Copies the usable flags in list order, so that a test can compare the whole list in one
    // step.
    std::vector<int32_t> Usable() const
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < list->Count(); ++i)
            out.push_back(static_cast<V_CompressorEntry*>(list->Data())[i].usable);
        return out;
    }
    // Points into the array's own storage, so take it again after a new listing.
    const V_CompressorEntry* Entry(int32_t i) const { return static_cast<V_CompressorEntry*>(list->Data()) + i; }
    V_Array* list = nullptr;
};

TEST_F(CompressorListTest, OnlyCompressorsThatOpenAreListedAndAllStartUsable)
{
    plat::VideoCompressor closed = Fake("SHUT", 0, TakesAll);
    closed.opens = false;
    plat::test::AddVideoCompressor(Fake("EIGH", plat::VIDCF_QUALITY, WidthsOf8));
    plat::test::AddVideoCompressor(closed);
    plat::VideoCompressor audio = Fake("AUDI", 0, TakesAll);
    audio.fccType = plat::MakeFourCC('a', 'u', 'd', 'c');
    plat::test::AddVideoCompressor(audio);
    // Motion JPEG is listed although the test does not add it, and it comes first. "EIGH" follows;
    // "SHUT" is left out because it does not open and "AUDI" because of its type. "EIGH" starts
    // usable, as no size has been asked about yet.
    EXPECT_EQ(ListCompressors(list, plat::ICTYPE_VIDEO), 2);
    EXPECT_EQ(Entry(0)->info.fccHandler, plat::kHandlerMotionJpeg);
    EXPECT_EQ(Entry(0)->info.dwSize, sizeof(plat::ICINFO));
    EXPECT_EQ(Entry(1)->info.fccHandler, plat::MakeFourCC('E', 'I', 'G', 'H'));
    EXPECT_EQ(Usable(), (std::vector<int32_t>{1, 1}));
    // Listing again starts afresh.
    EXPECT_EQ(ListCompressors(list, plat::ICTYPE_VIDEO), 2);
}

TEST_F(CompressorListTest, SizeChecksSetTheUsableFlagsAndTellAChange)
{
    plat::test::AddVideoCompressor(Fake("EIGH", plat::VIDCF_QUALITY, WidthsOf8));
    plat::test::AddVideoCompressor(Fake("GONE", 0, TakesAll));
    ASSERT_EQ(ListCompressors(list, plat::ICTYPE_VIDEO), 3);
    // The last one is uninstalled after the listing: it no longer opens.
    plat::test::RemoveVideoCompressors();
    // Removing takes away every added compressor, so "EIGH" is put back. The list itself still has
    // three entries, and the last has nothing behind it any more.
    plat::test::AddVideoCompressor(Fake("EIGH", plat::VIDCF_QUALITY, WidthsOf8));

    // Each row checks a size against the flags left by the row before. A width of 65504 is 8 *
    // 8188, so "EIGH" takes it while Motion JPEG does not. The answer is 1 in every row because of
    // the third entry.
    struct Step {
        int32_t width, height, bits;
        int32_t answer;
        std::vector<int32_t> usable;
    } const steps[] = {
        {64, 48, 24, 1, {1, 1, 0}},     // only the one that did not open changed...
        {64, 48, 24, 1, {1, 1, 0}},     // ...and it always counts as a change
        {60, 48, 24, 1, {1, 0, 0}},
        {65504, 48, 24, 1, {0, 1, 0}},  // wider than Motion JPEG takes
        {8, 8, 8, 1, {0, 1, 0}},        // 8 bits: a colour table goes with the format
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height << " at " << s.bits);
        EXPECT_EQ(CheckCompressorsForSize(list, plat::Rect{0, 0, s.width, s.height}, s.bits), s.answer);
        EXPECT_EQ(Usable(), s.usable);
    }
    // Without the one that does not open, an unchanged size is no change.
    ASSERT_EQ(ListCompressors(list, plat::ICTYPE_VIDEO), 2);
    // After the new listing both flags are 1. Width 64 keeps them, so the answer is 0; width 60
    // turns "EIGH" off, which is a change; asking again for 60 finds the flag already 0.
    EXPECT_EQ(CheckCompressorsForSize(list, plat::Rect{0, 0, 64, 48}, 24), 0);
    EXPECT_EQ(CheckCompressorsForSize(list, plat::Rect{0, 0, 60, 48}, 24), 1);
    EXPECT_EQ(CheckCompressorsForSize(list, plat::Rect{0, 0, 60, 48}, 24), 0);
}

TEST_F(CompressorListTest, DefaultQualityAndDescription)
{
    plat::test::AddVideoCompressor(Fake("QUAL", plat::VIDCF_QUALITY, TakesAll));
    plat::test::AddVideoCompressor(Fake("NOQU", 0, TakesAll));
    ASSERT_EQ(ListCompressors(list, plat::ICTYPE_VIDEO), 3);
    EXPECT_EQ(CompressorDefaultQuality(Entry(0)), 7500);
    EXPECT_EQ(CompressorDefaultQuality(Entry(1)), 6000);
    // "NOQU" has a default quality of 6000 as well, but without VIDCF_QUALITY the answer is -1,
    // the same as for no entry.
    EXPECT_EQ(CompressorDefaultQuality(Entry(2)), -1);
    EXPECT_EQ(CompressorDefaultQuality(nullptr), -1);

    char text[32];
    EXPECT_EQ(CompressorDescription(Entry(0), text, sizeof text), 0);
    EXPECT_STREQ(text, "Motion JPEG");
    // A character of the code page becomes its byte, one it lacks a '?'.
    EXPECT_EQ(CompressorDescription(Entry(1), text, sizeof text), 0);
    EXPECT_STREQ(text, "Fake \xE9?");
    // "Motion JPEG" has 11 characters and needs 12 bytes with its closing 0, so a size of 11 is
    // refused and 12 is just enough.
    EXPECT_EQ(CompressorDescription(Entry(0), text, 11), -1);  // no room for the 0
    EXPECT_EQ(CompressorDescription(Entry(0), text, 12), 0);
    EXPECT_EQ(CompressorDescription(Entry(0), nullptr, 12), -1);
    EXPECT_EQ(CompressorDescription(nullptr, text, 12), -1);
}

}  // namespace
