// The JPEG writer against an independent decoder (ffmpeg, which scripts/setup.sh
// installs): size, colour order and row order survive; the ignored arguments change no
// byte; streams that refuse bytes and memory that runs out end with one message and -1,
// clean under the sanitizers.
#include "files/jpeg_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/document_hooks.h"
#include "document/preferences.h"
#include "document/walk_window.h"
#include "framework/global_memory.h"
#include "framework/offscreen.h"
#include "framework/v_stream.h"
#include "plat/msgbox.h"
#include "tests/framework/offscreen_test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using offscreen_test::Exact;
using offscreen_test::OffscreenOwner;

// Texts of the message boxes shown since the last clear, oldest first. RecordMessage fills it;
// SetUp empties it before each test, and tests with several cases clear it again before each one
// so that the count belongs to that case alone.
std::vector<std::string> gMessages;

// Answers OK at once, so a test never waits for a user. The caption and the flags are dropped;
// only the text is checked.
int32_t RecordMessage(const char* text, const char*, uint32_t)
{
    gMessages.emplace_back(text);
    return plat::IDOK;
}

struct Picture {
    int32_t width = 0, height = 0;
    Bytes rgb;  // top row first
    [[nodiscard]] const uint8_t* At(int32_t x, int32_t y) const
    {
        // Three bytes a pixel, with no padding between rows. In a picture 32 wide, At(3, 2) is
        // byte 3 * (2 * 32 + 3) = 201. The caller keeps x and y in range, since nothing is checked
        // here.
        return rgb.data() + 3 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x));
    }
};

// ffmpeg's decoding of the bytes; false when it gives no picture.
bool Decode(const Bytes& jpeg, Picture& out)
{
    // The process id keeps test processes that run at the same time from overwriting each other's
    // file. Calls within one process reuse the name, which works because each call removes the
    // file before it returns.
    const fs::path file = fs::temp_directory_path() / ("yd_jpeg_" + std::to_string(::getpid()) + ".jpg");
    {
        // The inner block closes the file, and so flushes it, before ffprobe opens it.
        std::ofstream f(file, std::ios::binary);
        f.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    }
    const std::string probe = "ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + file.string() + "'";
    FILE* pipe = ::popen(probe.c_str(), "r");
    // With this output format ffprobe prints just the two numbers, such as "40,16". Fewer than two
    // conversions means that it found no picture.
    bool ok = pipe != nullptr && std::fscanf(pipe, "%d,%d", &out.width, &out.height) == 2;
    if (pipe != nullptr)
        ::pclose(pipe);
    if (ok) {
        pipe = ::popen(("ffmpeg -v error -i '" + file.string() + "' -f rawvideo -pix_fmt rgb24 -").c_str(), "r");
        uint8_t chunk[4096];
        // The pipe is tested before each read, so a failed popen leaves rgb empty and the size
        // check below turns that into false.
        for (size_t n; pipe != nullptr && (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
            out.rgb.insert(out.rgb.end(), chunk, chunk + n);
        if (pipe != nullptr)
            ::pclose(pipe);
        // Raw rgb24 has no header, so a 40 by 16 picture must give exactly 1920 bytes. The bytes
        // are appended to out, which means the caller has to pass a fresh Picture: leftovers from
        // an earlier decoding would break this equality.
        ok = out.rgb.size() == 3 * static_cast<size_t>(out.width) * static_cast<size_t>(out.height) && !out.rgb.empty();
    }
    fs::remove(file);
    return ok;
}

// Reads the whole stream back from its start. The stream is left in reading mode, so nothing more
// should be written to it without setting the mode again.
Bytes Contents(V_Stream& stream)
{
    int32_t length = 0;
    (void)stream.GetLength(&length);
    Bytes out(static_cast<size_t>(length));
    (void)stream.SetMode(kStreamReading);
    (void)stream.SetPosition(0);
    EXPECT_EQ(stream.ReadWrite(out.data(), length), 0);
    return out;
}

// A memory stream that takes `room` bytes and then refuses (answering `refusal`) or takes
// nothing without saying so (refusal 0).
class RefusingStream : public V_Stream {
public:
    RefusingStream(int32_t roomBytes, int32_t refusalCode) : V_Stream(kStreamWriting), room(roomBytes), refusal(refusalCode) {}
    int32_t ReadWrite(void* bytes, int32_t n) override
    {
        // A request that doesn't fit is turned down whole: with 2 bytes of room, a write of 5
        // stores nothing and leaves the room at 2. A later, smaller write could still succeed.
        if (n > room)
            return refusal;
        room -= n;
        return V_Stream::ReadWrite(bytes, n);
    }
    int32_t room;
    int32_t refusal;
};

class JpegWriterTest : public offscreen_test::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        gMessages.clear();
        plat::test::SetMessageBoxObserver(RecordMessage);
        // A missing decoder does not fail the tests. They still check messages, results and raw
        // bytes, and skip only the part that needs decoded pixels.
        if (std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") != 0)
            haveDecoder = false;
    }
    void TearDown() override
    {
        // These are process-wide settings, cleared here rather than in the tests because a failed
        // ASSERT or a skip leaves a test early and would pass them on to the next one.
        GlobalMemoryClearFault();
        gMakeJpegWriterHook = nullptr;
        plat::test::SetMessageBoxObserver(nullptr);
        ScreenTest::TearDown();
    }
    // Writes the offscreen with the arguments given; the writer's answer.
    static int32_t Write(V_Offscreen* picture, V_Stream& stream, int32_t depth = 24, int32_t grey = 0,
                         int32_t compress = 0)
    {
        auto* writer = NewObject<V_JpegWriter>();
        writer->Init(&stream, picture);
        // The answer is kept in a local because the writer is freed before returning, on success
        // and on failure alike.
        const int32_t result = writer->Write(depth, grey, compress);
        writer->Free();
        return result;
    }
    Bytes Jpeg(V_Offscreen* picture, int32_t depth = 24, int32_t grey = 0, int32_t compress = 0)
    {
        V_Stream stream(kStreamWriting);
        // EXPECT rather than ASSERT, as googletest's fatal assertions work only in functions that
        // return void.
        EXPECT_EQ(Write(picture, stream, depth, grey, compress), 0);
        return Contents(stream);
    }
    static OffscreenOwner Painted(int32_t w, int32_t h, const std::function<RGB48(int32_t, int32_t)>& colour,
                                  int32_t depth = -1)
    {
        OffscreenOwner o;
        EXPECT_EQ(o->Create(plat::Rect{0, 0, w, h}, depth, nullptr), 0);
        offscreen_test::Paint(*o.get(), w, h, colour);
        return o;
    }
    bool haveDecoder = true;
};

TEST_F(JpegWriterTest, SizeColourAndRowOrderSurviveTheDecoder)
{
    OffscreenOwner one = Painted(1, 1, [](int32_t, int32_t) { return Exact(40, 160, 220); });
    OffscreenOwner red = Painted(16, 16, [](int32_t, int32_t) { return Exact(255, 0, 0); });
    // Red above, blue below, wider than tall: a flipped or transposed picture shows.
    OffscreenOwner halves =
        Painted(40, 16, [](int32_t, int32_t y) { return y < 8 ? Exact(255, 0, 0) : Exact(0, 0, 255); });
    // All three are written before the skip, so that the message and marker checks run on machines
    // without ffmpeg too.
    const Bytes oneJpeg = Jpeg(one.get()), redJpeg = Jpeg(red.get()), halvesJpeg = Jpeg(halves.get());
    EXPECT_TRUE(gMessages.empty());
    ASSERT_GE(oneJpeg.size(), 4u);
    EXPECT_EQ(oneJpeg[0], 0xFF);  // SOI
    EXPECT_EQ(oneJpeg[1], 0xD8);
    EXPECT_EQ(oneJpeg[oneJpeg.size() - 2], 0xFF);  // EOI
    EXPECT_EQ(oneJpeg.back(), 0xD9);
    if (!haveDecoder)
        GTEST_SKIP() << "ffmpeg and ffprobe are needed (scripts/setup.sh installs them)";

    Picture p;
    ASSERT_TRUE(Decode(oneJpeg, p));
    EXPECT_EQ(p.width, 1);
    EXPECT_EQ(p.height, 1);
    // JPEG is lossy, so even a single flat colour is compared with a tolerance.
    EXPECT_NEAR(p.At(0, 0)[0], 40, 8);
    EXPECT_NEAR(p.At(0, 0)[1], 160, 8);
    EXPECT_NEAR(p.At(0, 0)[2], 220, 8);

    Picture r;
    ASSERT_TRUE(Decode(redJpeg, r));
    ASSERT_EQ(r.width, 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            EXPECT_GT(r.At(x, y)[0], 240);
            EXPECT_LT(r.At(x, y)[1], 16);
            EXPECT_LT(r.At(x, y)[2], 16);
        }

    Picture h;
    ASSERT_TRUE(Decode(halvesJpeg, h));
    ASSERT_EQ(h.width, 40);
    ASSERT_EQ(h.height, 16);
    // Rows 1 and 14 lie well away from the colour change at row 8, where lossy coding may blend
    // red and blue.
    EXPECT_GT(h.At(20, 1)[0], 200);
    EXPECT_LT(h.At(20, 1)[2], 50);
    EXPECT_GT(h.At(20, 14)[2], 200);
    EXPECT_LT(h.At(20, 14)[0], 50);
}

TEST_F(JpegWriterTest, DepthGreyAndCompressionChangeNoByte)
{
    OffscreenOwner picture = Painted(24, 10, [](int32_t x, int32_t y) {
        // The largest values are 23 * 10 = 230 and 9 * 20 = 180, so both ramps fit a byte without
        // wrapping.
        return Exact(static_cast<uint8_t>(x * 10), static_cast<uint8_t>(y * 20), 90);
    });
    const Bytes reference = Jpeg(picture.get());
    const int32_t arguments[][3] = {{1, 0, 0}, {4, 1, 1}, {8, 1, 0}, {8, 0, 1}, {32, 1, 1}};
    for (const auto& a : arguments) {
        SCOPED_TRACE(testing::Message() << a[0] << " " << a[1] << " " << a[2]);
        // Comparing the encoded bytes is stricter than comparing pixels and needs no decoder.
        EXPECT_EQ(Jpeg(picture.get(), a[0], a[1], a[2]), reference);
    }
}

// The still exports' path: the hook makes the writer for an 8-bit offscreen, as a plan
// pane's export makes, and the picture comes out in colour.
TEST_F(JpegWriterTest, AnEightBitOffscreenExportsThroughTheHook)
{
    gMakeJpegWriterHook = MakeJpegWriter;
    auto* offscreen = NewObject<V_Offscreen>();
    ASSERT_EQ(offscreen->Create(plat::Rect{0, 0, 32, 16}, 8, nullptr), 0);
    auto* options = NewObject<V_PrefTransfer>();
    options->Reset();
    RGB48 drawn[2] = {};
    V_Stream stream(kStreamWriting);
    const int32_t result =
        WriteStillPicture(&stream, offscreen, kExportJpeg, *options, [&drawn](V_Offscreen* target) {
            offscreen_test::Paint(*target, 32, 16,
                                  [](int32_t, int32_t y) { return y < 8 ? Exact(0, 255, 0) : Exact(255, 255, 0); });
            // The colours are read back from the target instead of assumed, because an 8-bit
            // offscreen may hold only a near match. One sample comes from each half: row 2 is
            // green, row 13 yellow.
            drawn[0] = target->GetPixel(3, 2);
            drawn[1] = target->GetPixel(3, 13);
            return 0;
        });
    options->Destroy();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(gMessages.empty());
    if (!haveDecoder)
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    Picture p;
    ASSERT_TRUE(Decode(Contents(stream), p));
    ASSERT_EQ(p.width, 32);
    ASSERT_EQ(p.height, 16);
    for (int i = 0; i < 2; ++i) {
        const uint8_t* got = p.At(3, i == 0 ? 2 : 13);
        // RGB48 channels have 16 bits, and the high byte is what compares with the decoded 8-bit
        // value: 0xFFFF becomes 255.
        EXPECT_NEAR(got[0], drawn[i].red >> 8, 12) << i;
        EXPECT_NEAR(got[1], drawn[i].green >> 8, 12) << i;
        EXPECT_NEAR(got[2], drawn[i].blue >> 8, 12) << i;
    }
}

// A stream that refuses at the start, halfway, or takes nothing without an error: the
// library's write error once, -1, and nothing left held.
TEST_F(JpegWriterTest, AStreamThatStopsTakingBytesGivesOneMessage)
{
    OffscreenOwner picture = Painted(200, 120, [](int32_t x, int32_t y) {
        // The products wrap quickly (37 * 7 = 259 becomes 3), which gives a busy picture that
        // compresses poorly. The cases with 5000 bytes of room need a file larger than that, or
        // the stream would never refuse.
        return Exact(static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 13), static_cast<uint8_t>(x ^ y));
    });
    struct Case {
        const char* name;
        int32_t room;
        int32_t refusal;
    } const cases[] = {
        {"refused at once", 0, kArrayOutOfMemory},
        {"refused halfway", 5000, kArrayOutOfMemory},
        {"no progress", 5000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gMessages.clear();
        RefusingStream stream(c.room, c.refusal);
        EXPECT_EQ(Write(picture.get(), stream), -1);
        ASSERT_EQ(gMessages.size(), 1u);
        EXPECT_NE(gMessages[0].find("write"), std::string::npos) << gMessages[0];
    }
    // The offscreen's context was given back: it still draws and exports.
    gMessages.clear();
    EXPECT_FALSE(Jpeg(picture.get()).empty());
    EXPECT_TRUE(gMessages.empty());
}

// Memory that runs out at each allocation in turn (the writer's and the memory stream's):
// the library's blocks fail silently, the row with its message, the stream's growth as the
// library's write error; never a second message for the rows left unwritten.
TEST_F(JpegWriterTest, MemoryRunningOutAnywhereEndsWithAtMostOneMessage)
{
    OffscreenOwner picture = Painted(30, 20, [](int32_t x, int32_t) { return Exact(static_cast<uint8_t>(x * 8), 0, 0); });
    bool finished = false;
    bool sawRowMessage = false;
    // Each round fails the nth allocation once. The first n that is never reached shows that every
    // earlier allocation has had its turn, and ends the loop.
    for (int64_t n = 1; n < 50 && !finished; ++n) {
        SCOPED_TRACE(n);
        gMessages.clear();
        V_Stream stream(kStreamWriting);
        auto* writer = NewObject<V_JpegWriter>();
        writer->Init(&stream, picture.get());
        // Armed after Init, so that the fault falls within Write and not in the setup.
        GlobalMemoryFailAt(n, GlobalMemoryFault::Once);
        const int32_t result = writer->Write(24, 0, 0);
        // Asked before the fault is cleared and the writer freed, so the answer concerns Write
        // alone.
        const bool hit = GlobalMemoryFaultHit();
        GlobalMemoryClearFault();
        writer->Free();
        if (!hit) {
            finished = true;
            EXPECT_EQ(result, 0);
            continue;
        }
        if (result == 0) {  // a growth the stream made smaller instead
            EXPECT_TRUE(gMessages.empty());
            continue;
        }
        EXPECT_EQ(result, -1);
        EXPECT_LE(gMessages.size(), 1u);
        // The exact text tells the row's own message from the library's write error, so the test
        // can prove that the row allocation was among those that failed.
        if (!gMessages.empty() && gMessages[0] == "There is not enough memory allocated to complete this operation.")
            sawRowMessage = true;
    }
    // Without this, a writer needing 49 or more allocations would run out the loop and pass with
    // some of them untried.
    EXPECT_TRUE(finished);
    EXPECT_TRUE(sawRowMessage);
}

TEST_F(JpegWriterTest, TheLibraryBlocksRefuseNullAndTheStreamWriteCountsProgress)
{
    EXPECT_EQ(JpegNewCompressStruct(nullptr), nullptr);
    EXPECT_EQ(JpegCreateCompress(nullptr, 1, 1), 0);
    JpegFreeErrorManager(nullptr);
    JpegFreeCompressStruct(nullptr);

    V_Stream stream(kStreamWriting);
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(JpegStreamWrite(nullptr, bytes, 5), -1);
    EXPECT_EQ(JpegStreamWrite(&stream, nullptr, 5), -1);
    EXPECT_EQ(JpegStreamWrite(&stream, bytes, 5), 5);
    RefusingStream refusing(2, kArrayOutOfMemory);
    EXPECT_EQ(JpegStreamWrite(&refusing, bytes, 5), kArrayOutOfMemory);
    RefusingStream silent(2, 0);
    // ReadWrite also answers 0 when it succeeds, so its answer alone cannot tell this case from a
    // full write. The result has to reflect the bytes the stream really took: 5 above, 0 here.
    EXPECT_EQ(JpegStreamWrite(&silent, bytes, 5), 0);
}

}  // namespace
