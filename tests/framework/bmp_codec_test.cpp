// The BMP reader and writer against an independent decoder (ImageMagick's convert, which
// scripts/setup.sh installs): the fixtures of tests/data/bmp/ (made by
// tools/make_bmp_fixtures.py) and the writer's files must decode to the same pixels. Also
// the refusals with their messages, hostile bytes, memory failures and the row codecs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "framework/bmp_codec.h"
#include "framework/cursor_kinds.h"
#include "framework/fourcc.h"
#include "framework/global_memory.h"
#include "framework/offscreen.h"
#include "framework/v_file_stream.h"
#include "framework/v_stream.h"
#include "plat/clock.h"
#include "plat/msgbox.h"
#include "tests/framework/offscreen_test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Pixels as 8-bit R, G, B, top row first.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    // Three bytes a pixel without row padding: pixel (x, y) starts at (y * width + x) * 3, so a 5
    // x 3 picture holds 45 bytes.
    Bytes rgb;
    // Compares the size as well as the samples, so a 2 x 3 and a 3 x 2 picture with equal bytes
    // still differ.
    friend bool operator==(const Picture&, const Picture&) = default;
};

// Texts of the message boxes shown since the last clear. ReadThrough clears it before each read
// and copies it into its outcome, so a second read does not disturb the first one's result.
std::vector<std::string> gMessages;

// Takes the place of the message box: keeps the text, drops the other two arguments and answers OK
// at once, so a refused file does not wait for a user.
int32_t RecordMessage(const char* text, const char*, uint32_t)
{
    gMessages.emplace_back(text);
    return plat::IDOK;
}

fs::path FixtureDir() { return fs::path(YD_TEST_DATA_DIR) / "bmp"; }

// A file that cannot be opened gives an empty vector and no error here; it shows up later, when
// the reader refuses the empty data.
Bytes LoadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void SaveFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The independent decoder's pixels; false when it gives no picture.
bool DecodeWithTool(const fs::path& file, Picture& out)
{
    // The tool writes a binary PPM to its standard output. Eight bits a sample are asked for
    // because the parser below accepts no maxval but 255.
    const std::string command = "convert '" + file.string() + "' -depth 8 ppm:- 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    Bytes data;
    uint8_t chunk[4096];
    // Reads until fread gives 0; a short chunk is normal on a pipe and does not mean the end.
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        data.insert(data.end(), chunk, chunk + n);
    ::pclose(pipe);  // it may complain of data ending right after the end of bitmap
    // P6, width, height, maxval, one white-space byte, then the samples.
    size_t at = 0;
    // Skips white space, reads one decimal number and leaves `at` on the byte after it; false when
    // no digit follows. For "5 3\n255\n" three calls give 5, 3 and 255.
    const auto number = [&](int32_t& v) {
        while (at < data.size() && std::isspace(data[at]))
            ++at;
        if (at >= data.size() || !std::isdigit(data[at]))
            return false;
        v = 0;
        while (at < data.size() && std::isdigit(data[at]))
            v = v * 10 + (data[at++] - '0');
        return true;
    };
    int32_t maxval = 0;
    if (data.size() < 2 || data[0] != 'P' || data[1] != '6')
        return false;
    at = 2;
    if (!number(out.width) || !number(out.height) || !number(maxval) || maxval != 255)
        return false;
    // Steps over exactly one byte. Skipping white space in a loop would also eat samples, since
    // values such as 10 and 32 count as white space.
    ++at;
    const size_t bytes = static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 3;
    if (data.size() - at < bytes)
        return false;
    out.rgb.assign(data.begin() + static_cast<ptrdiff_t>(at),
                   data.begin() + static_cast<ptrdiff_t>(at + bytes));
    return true;
}

// The pixels of a 32-bit offscreen (the screen depth of these tests).
Picture PixelsOf(V_Offscreen* offscreen)
{
    // Reads the rows through the row table, where each pixel takes four bytes in the order blue,
    // green, red, unused; the copy reverses the three to match Picture. The depth check guards
    // that layout, because at another depth the offset 4 * x would be wrong.
    Picture p;
    plat::Rect bounds;
    offscreen->GetBounds(bounds);
    p.width = bounds.Width();
    p.height = bounds.Height();
    EXPECT_EQ(offscreen->BitsPerPixel(), 32);
    uint8_t** rows = offscreen->GetRowTable();
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            if (rows == nullptr) {  // no row table (memory ran out making it)
                // GetPixel gives 16 bits a channel; the high byte is the 8-bit value, so 0x8000
                // becomes 0x80.
                const RGB48 c = offscreen->GetPixel(x, y);
                p.rgb.insert(p.rgb.end(), {static_cast<uint8_t>(c.red >> 8), static_cast<uint8_t>(c.green >> 8),
                                           static_cast<uint8_t>(c.blue >> 8)});
                continue;
            }
            const uint8_t* px = rows[y] + 4 * x;
            p.rgb.insert(p.rgb.end(), {px[2], px[1], px[0]});
        }
    return p;
}

// What one read left behind: the reader's code, the pixels if an offscreen came out (otherwise a 0
// x 0 picture) and the messages shown on the way.
struct ReadOutcome {
    int32_t code = 0;
    Picture picture;
    std::vector<std::string> messages;
};

// Fills a stream in writing mode, then turns it round to read from its start. The caller must
// Destroy it. Empty input skips the write, so the result is a stream of length 0.
V_Stream* NewReadStream(const Bytes& bytes)
{
    V_Stream* in = NewObject<V_Stream>(kStreamWriting);
    if (!bytes.empty()) {
        EXPECT_EQ(in->ReadWrite(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size())), 0);
    }
    (void)in->SetMode(kStreamReading);
    (void)in->SetPosition(0);
    return in;
}

// Reads one BMP from wherever the stream stands, neither rewinding nor destroying it, so tests can
// start it in the middle of a larger stream.
ReadOutcome ReadThrough(V_Stream* in)
{
    ReadOutcome o;
    gMessages.clear();
    V_BmpReader* reader = NewObject<V_BmpReader>();
    // Reached when an injected memory failure hits the making of the reader itself; it counts as a
    // failed read with no message.
    if (reader == nullptr) {
        o.code = -1;
        return o;
    }
    reader->Init(in);
    o.code = reader->Read();
    // The offscreen is fetched before the reader is freed and goes on living after it; it is ours
    // to dispose of once its pixels are copied.
    V_Offscreen* offscreen = reader->GetOffscreen();
    reader->Free();
    EXPECT_EQ(o.code == 0, offscreen != nullptr) << "a picture exactly when the read succeeds";
    if (offscreen != nullptr) {
        o.picture = PixelsOf(offscreen);
        offscreen->Dispose();
    }
    o.messages = gMessages;
    return o;
}

// The usual way in: a fresh stream for the bytes, one read from its start, and the stream
// destroyed again.
ReadOutcome ReadBytes(const Bytes& bytes)
{
    V_Stream* in = NewReadStream(bytes);
    ReadOutcome o = ReadThrough(in);
    in->Destroy();
    return o;
}

// Builds the text the user would see from a message format by putting the name in place of the
// first %s; a format without one comes back unchanged.
std::string Message(const char* format, const std::string& name = "")
{
    std::string text = format;
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, name);
    return text;
}

// Overwrites four bytes in place, low byte first; the vector must already reach at + 4. A value of
// 54 at offset 10 gives 54, 0, 0, 0 there.
void PutLe32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
// Stores the low 16 bits and drops the rest: 40000, which is 0x9C40, becomes 0x40, 0x9C.
void PutLe16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// The bytes are widened to unsigned before the shift; a plain byte of 128 or more would be
// promoted to int and shifted into its sign bit by 24.
uint32_t Le32(const Bytes& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint32_t Le16(const Bytes& b, size_t at) { return static_cast<uint32_t>(b[at] | b[at + 1] << 8); }

// A file with a 40-byte header around the given table and data. Sized once and filled
// in place: GCC 12 at -O3 reports growing a vector by insert as an overflow.
Bytes InfoFile(int32_t width, int32_t height, int32_t bits, int32_t compression,
               const Bytes& table, const Bytes& data, uint32_t used = 0)
{
    // The vector starts as zeros, so header fields not set below, such as the reserved words and
    // the resolution, stay 0.
    Bytes b(54 + table.size() + data.size());
    b[0] = 'B';
    b[1] = 'M';
    PutLe32(b, 2, static_cast<uint32_t>(54 + table.size() + data.size()));
    // The pixels follow the table directly: with four table entries of four bytes they start at 54
    // + 16 = 70.
    PutLe32(b, 10, static_cast<uint32_t>(54 + table.size()));
    PutLe32(b, 14, 40);
    // A negative width or height passes through the cast as two's complement, the form in which
    // the header holds it.
    PutLe32(b, 18, static_cast<uint32_t>(width));
    PutLe32(b, 22, static_cast<uint32_t>(height));
    PutLe16(b, 26, 1);
    PutLe16(b, 28, static_cast<uint32_t>(bits));
    PutLe32(b, 30, static_cast<uint32_t>(compression));
    PutLe32(b, 34, static_cast<uint32_t>(data.size()));
    // Number of colours used. In a BMP, 0 means the full count for the depth, so a shorter table
    // needs its length given here.
    PutLe32(b, 46, used);
    std::copy(table.begin(), table.end(), b.begin() + 54);
    std::copy(data.begin(), data.end(), b.begin() + 54 + static_cast<std::ptrdiff_t>(table.size()));
    return b;
}

// Four bytes an entry, blue, green, red and a zero. The three channels run differently, so entry 1
// is blue 1, green 254, red 3; entries differ from each other and a swapped channel changes the
// colour.
Bytes GreyTable(int32_t count)
{
    Bytes t(static_cast<size_t>(count) * 4);
    for (size_t i = 0; i < t.size() / 4; ++i) {
        t[i * 4] = static_cast<uint8_t>(i);
        t[i * 4 + 1] = static_cast<uint8_t>(255 - i);
        t[i * 4 + 2] = static_cast<uint8_t>(i * 3);
    }
    return t;
}

// Sets up what reading and writing touch besides the screen: a clock that stands still, the arrow
// cursor, a recorder in place of message boxes and a scratch directory.
class BmpTest : public offscreen_test::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // Long reads ask for the busy cursor; armed afresh on a clock that stands still it
        // never shows a frame, so its state stays as the tests after these expect it.
        plat::test::UseFakeClock(160000);
        SetCursorKind(kCursorArrow);
        plat::test::SetMessageBoxObserver(RecordMessage);
        // The process id in the name keeps test processes that run side by side out of each
        // other's files.
        scratch_ = fs::temp_directory_path() / ("yd_bmp_" + std::to_string(::getpid()));
        fs::create_directories(scratch_);
    }
    void TearDown() override
    {
        // Everything SetUp replaced is put back before the base class takes the screen down, so
        // later tests meet real message boxes and the real clock.
        plat::test::SetMessageBoxObserver(nullptr);
        SetCursorKind(kCursorArrow);
        plat::test::UseRealClock();
        std::error_code ec;
        // The overload with an error code does not throw when the removal fails, so the base
        // TearDown below is still reached.
        fs::remove_all(scratch_, ec);
        ScreenTest::TearDown();
    }
    fs::path scratch_;
};

// Fixtures compared with the tool's pixels. The delta file and the IC and PT type words are left
// to tests of their own, which work out the expected picture without the tool.
const char* const kToolFixtures[] = {
    "d1_info.bmp", "d1_core.bmp", "d4_info.bmp", "d4_core.bmp", "d8_info.bmp",
    "d8_core.bmp", "d8_used20.bmp", "d8_topdown.bmp", "d16.bmp", "d24.bmp",
    "d24_topdown.bmp", "d32.bmp", "rle8.bmp", "rle4.bmp",
};

TEST_F(BmpTest, FixturesDecodeToTheIndependentDecodersPixels)
{
    for (const char* name : kToolFixtures) {
        SCOPED_TRACE(name);
        Picture expected;
        // A missing tool fails the test and does not skip it, so a machine without it cannot pass
        // by comparing nothing.
        ASSERT_TRUE(DecodeWithTool(FixtureDir() / name, expected))
            << "ImageMagick's convert is needed (scripts/setup.sh installs it)";
        const ReadOutcome got = ReadBytes(LoadFile(FixtureDir() / name));
        ASSERT_EQ(got.code, 0);
        EXPECT_TRUE(got.messages.empty());
        EXPECT_EQ(got.picture.width, expected.width);
        EXPECT_EQ(got.picture.height, expected.height);
        // The comparison is wrapped in EXPECT_TRUE, so a mismatch reports one line and not a dump
        // of both pixel arrays.
        EXPECT_TRUE(got.picture.rgb == expected.rgb);
    }
}

TEST_F(BmpTest, TypeWordsIcAndPtReadLikeBm)
{
    // The same picture under its ordinary type word serves as the reference; its own pixels are
    // checked against the tool in the test above.
    const ReadOutcome bm = ReadBytes(LoadFile(FixtureDir() / "d4_info.bmp"));
    ASSERT_EQ(bm.code, 0);
    for (const char* name : {"type_ic.bmp", "type_pt.bmp"}) {
        SCOPED_TRACE(name);
        const ReadOutcome got = ReadBytes(LoadFile(FixtureDir() / name));
        EXPECT_EQ(got.code, 0);
        EXPECT_TRUE(got.messages.empty());
        EXPECT_TRUE(got.picture == bm.picture);
    }
}

TEST_F(BmpTest, DeltaEndsItsRowWithoutAMessage)
{
    // 4 x 3 RLE8: row 0 "2 x index 1", then a delta (5, 1) that is not followed; row 1
    // "4 x index 2" and end of line; end of bitmap (row 2 stays index 0). The reader takes
    // the data 4 bytes (one row) at a time, so the delta's offsets come after a refill.
    const Bytes file = LoadFile(FixtureDir() / "rle8_delta.bmp");
    const ReadOutcome got = ReadBytes(file);
    ASSERT_EQ(got.code, 0);
    EXPECT_TRUE(got.messages.empty());
    // Looks up a table entry in the file and returns it as red, green, blue. The table starts at
    // 54 with four bytes an entry, so index 2 is read from offset 62 on.
    const auto colour = [&](int index) {
        const size_t at = 54 + 4 * static_cast<size_t>(index);
        return Bytes{file[at + 2], file[at + 1], file[at]};
    };
    Bytes expected;
    // The file's row 0 is the bottom one, so it comes last here: two pixels of index 1, then zeros
    // where the delta cut the row off.
    const int rowsTopFirst[3][4] = {{0, 0, 0, 0}, {2, 2, 2, 2}, {1, 1, 0, 0}};
    for (const auto& row : rowsTopFirst)
        for (const int index : row) {
            const Bytes c = colour(index);
            expected.insert(expected.end(), c.begin(), c.end());
        }
    EXPECT_TRUE(got.picture.rgb == expected);
}

// Bands: rows of more than the band size in all, and one row wider than a band. (The
// independent decoder refuses pictures this wide; 24-bit rows are plain enough to check.)
TEST_F(BmpTest, PicturesLargerThanABandReadWhole)
{
    struct Case {
        int32_t width, height;
    } const cases[] = {{200, 150}, {22000, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Rows are rounded up to 32 bits: 200 pixels take 4800 bits, which is 600 bytes, and 22000
        // pixels take 66000 bytes. Both are already multiples of four, so these rows carry no pad.
        const int32_t pitch = (24 * c.width + 31) / 32 * 4;
        Bytes data(static_cast<size_t>(pitch) * static_cast<size_t>(c.height));
        Picture expected{c.width, c.height, Bytes(static_cast<size_t>(c.width) * static_cast<size_t>(c.height) * 3)};
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t i = 0; i < 3 * c.width; ++i) {
                // The value moves by 7 along a row and by 31 from row to row, so a band put a byte
                // or a row too far shows up as a mismatch.
                const auto v = static_cast<uint8_t>(i * 7 + y * 31);
                data[static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(i)] = v;
                // File rows bottom-up, B G R; the picture's top-down, R G B.
                const size_t x = static_cast<size_t>(i / 3);
                const size_t top = static_cast<size_t>(c.height - 1 - y);
                // 2 - i % 3 turns blue, green, red into red, green, blue: byte 3 of a row is the
                // blue of pixel 1 and lands at offset 5 of the picture's row.
                expected.rgb[(top * static_cast<size_t>(c.width) + x) * 3 + static_cast<size_t>(2 - i % 3)] = v;
            }
        const ReadOutcome got = ReadBytes(InfoFile(c.width, c.height, 24, 0, {}, data));
        ASSERT_EQ(got.code, 0);
        EXPECT_TRUE(got.picture == expected);
    }
}

// Each case is a file with a defect that should be met by one particular check, so the message
// tells which check refused it. The defects sit close to their limits where there is one: 257
// colours, width 32768, a table one byte too long.
TEST_F(BmpTest, RefusalsShowTheirMessageAndLeaveNoPicture)
{
    const Bytes d8 = LoadFile(FixtureDir() / "d8_used20.bmp");  // 5 x 3, 20 colours
    const Bytes d24 = LoadFile(FixtureDir() / "d24.bmp");       // 5 x 3
    const Bytes rle8 = LoadFile(FixtureDir() / "rle8.bmp");     // 7 x 7, 16 colours
    const Bytes core = LoadFile(FixtureDir() / "d4_core.bmp");
    // Takes the file by value, applies the change to that copy and returns it, so the loaded
    // fixtures stay whole for the next case.
    const auto with = [](Bytes b, auto change) {
        change(b);
        return b;
    };
    // An 8-bit RLE file with four table entries, which leaves the packets as the part that varies.
    // In a row of 3, the packet 4, 1 asks for four pixels of index 1 and so overflows.
    const auto rleFile = [](int32_t width, int32_t height, const Bytes& data) {
        return InfoFile(width, height, 8, kBmpRle8, GreyTable(4), data, 4);
    };
    // The offsets are worked out from the table: 20 entries of 4 bytes after 54 end at 134, so
    // pixels at 133 overlap by one byte. For the core header, 16 entries of 3 bytes after 26 end
    // at 74. The 32767 x 32767 case is about the product, 1073676289 pixels, as each side alone is
    // below the refused 32768.
    struct Case {
        const char* what;
        Bytes file;
        const char* message;
    } const cases[] = {
        {"an empty file", {}, kBmpTypeMessage},
        {"type BA", with(d24, [](Bytes& b) { b[1] = 'A'; }), kBmpTypeMessage},
        {"a file header cut short", Bytes(d24.begin(), d24.begin() + 9), kBmpFormatMessage},
        {"header size 64", with(d24, [](Bytes& b) { PutLe32(b, 14, 64); }), kBmpFormatMessage},
        {"an info header cut short", Bytes(d24.begin(), d24.begin() + 40), kBmpFormatMessage},
        {"2 bits per pixel", InfoFile(4, 1, 2, 0, GreyTable(4), Bytes(4)), kBmpDepthMessage},
        {"0 bits per pixel", InfoFile(4, 1, 0, 0, GreyTable(1), Bytes(4)), kBmpDepthMessage},
        {"12 bits per pixel", with(d24, [](Bytes& b) { PutLe16(b, 28, 12); }), kBmpDepthMessage},
        {"RLE4 on 8 bits", with(d8, [](Bytes& b) { PutLe32(b, 30, kBmpRle4); }), kBmpCompressionMessage},
        {"RLE8 on 24 bits", with(d24, [](Bytes& b) { PutLe32(b, 30, kBmpRle8); }), kBmpCompressionMessage},
        {"bit fields", with(d24, [](Bytes& b) { PutLe32(b, 30, 3); }), kBmpCompressionMessage},
        {"257 colours used on 8 bits", with(d8, [](Bytes& b) { PutLe32(b, 46, 257); }), kBmpColorMapMessage},
        {"the table overlapping the pixels", with(d8, [](Bytes& b) { PutLe32(b, 10, 54 + 4 * 20 - 1); }), kBmpColorMapMessage},
        {"a core table overlapping the pixels", with(core, [](Bytes& b) { PutLe32(b, 10, 26 + 3 * 16 - 1); }), kBmpColorMapMessage},
        {"the table cut short", Bytes(d8.begin(), d8.begin() + 60), kBmpColorMapMessage},
        {"width 0", with(d24, [](Bytes& b) { PutLe32(b, 18, 0); }), kBmpFormatMessage},
        {"width -5", with(d24, [](Bytes& b) { PutLe32(b, 18, static_cast<uint32_t>(-5)); }), kBmpFormatMessage},
        {"width 32768", with(d24, [](Bytes& b) { PutLe32(b, 18, 32768); }), kBmpFormatMessage},
        {"height 0", with(d24, [](Bytes& b) { PutLe32(b, 22, 0); }), kBmpFormatMessage},
        {"height -32768", with(d24, [](Bytes& b) { PutLe32(b, 22, static_cast<uint32_t>(-32768)); }), kBmpFormatMessage},
        {"height of the most negative value", with(d24, [](Bytes& b) { PutLe32(b, 22, 0x80000000u); }), kBmpFormatMessage},
        {"more pixels than the cap", with(d24, [](Bytes& b) { PutLe32(b, 18, 32767); PutLe32(b, 22, 32767); }), kBmpFormatMessage},
        {"core width 40000", with(core, [](Bytes& b) { PutLe16(b, 18, 40000); }), kBmpFormatMessage},
        {"compressed rows top-down", with(rle8, [](Bytes& b) { PutLe32(b, 22, static_cast<uint32_t>(-7)); }), kBmpFormatMessage},
        {"pixel data starting beyond the data", with(d24, [](Bytes& b) { PutLe32(b, 10, 0x7FFFFFF0u); }), kBmpFormatMessage},
        {"pixel data offset past 2 GB", with(d24, [](Bytes& b) { PutLe32(b, 10, 0xFFFFFFF0u); }), kBmpFormatMessage},
        {"uncompressed rows ending one byte early", Bytes(d24.begin(), d24.end() - 1), kBmpFormatMessage},
        {"an encoded run overflowing the row", rleFile(3, 1, {4, 1, 0, 1}), kBmpFormatMessage},
        {"an absolute run overflowing the row", rleFile(3, 2, {1, 1, 0, 3, 1, 2, 3, 0, 0, 1}), kBmpFormatMessage},
        {"a full row not ended by an escape", rleFile(3, 2, {3, 1, 1, 2, 0, 1}), kBmpFormatMessage},
        {"data ending after an escape byte", rleFile(3, 1, {2, 1, 0}), kBmpUncompressMessage},
        {"data ending inside an absolute run", rleFile(4, 1, {0, 4, 1, 2}), kBmpUncompressMessage},
        {"data ending before its pad byte", rleFile(3, 1, {0, 3, 1, 2, 3}), kBmpUncompressMessage},
        {"data ending inside a delta", rleFile(3, 2, {0, 2, 1}), kBmpUncompressMessage},
        {"rows missing without an end of bitmap", rleFile(3, 3, {3, 1, 0, 0, 3, 2, 0, 0}), kBmpUncompressMessage},
        {"no compressed data at all", rleFile(3, 3, {}), kBmpUncompressMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadOutcome got = ReadBytes(c.file);
        EXPECT_EQ(got.code, -1);
        // Compares the whole list, so a second message for the same defect fails as much as a
        // wrong or missing one.
        EXPECT_EQ(got.messages, std::vector<std::string>{Message(c.message)});
    }
}

TEST_F(BmpTest, MessagesNameTheFile)
{
    const fs::path path = scratch_ / "Lawn.bmp";
    Bytes file = LoadFile(FixtureDir() / "d24.bmp");
    // Spoils the first byte of the type word, so the read stops at the first check and the message
    // is known in advance.
    file[0] = 'X';
    SaveFile(path, file);
    V_FileStream* in = NewObject<V_FileStream>();
    ASSERT_EQ(in->InitFromPath(path.string()), 0);
    ASSERT_EQ(in->Open(), 0);
    const ReadOutcome got = ReadThrough(in);
    in->Destroy();
    EXPECT_EQ(got.code, -1);
    // The message carries the last part of the path alone, without the scratch directory.
    EXPECT_EQ(got.messages, std::vector<std::string>{Message(kBmpTypeMessage, "Lawn.bmp")});
}

TEST_F(BmpTest, ReadsFromWhereTheStreamStands)
{
    // A file inside a larger stream: its offsets count from its own start.
    Bytes stream = {'x', 'y', 'z'};
    const Bytes file = LoadFile(FixtureDir() / "d8_info.bmp");
    stream.insert(stream.end(), file.begin(), file.end());
    V_Stream* in = NewReadStream(stream);
    (void)in->SetPosition(3);
    const ReadOutcome got = ReadThrough(in);
    in->Destroy();
    ASSERT_EQ(got.code, 0);
    // The reference read starts a new outcome and clears the recorded messages, but the pixels in
    // `got` are a copy and stay as they were.
    EXPECT_TRUE(got.picture == ReadBytes(file).picture);
}

TEST_F(BmpTest, ReadsCompressedDataToTheEndOfAnEnclosingChunk)
{
    // A file stored in a chunk with more data after it: the last input refill meets the
    // chunk's end and must still hand over the bytes it got.
    const Bytes file = LoadFile(FixtureDir() / "rle4.bmp");
    V_Stream* in = NewObject<V_Stream>(kStreamWriting);
    // Bytes of the next chunk, which must not be taken for compressed data even though they follow
    // the file directly in the stream.
    Bytes after(64, 0xAB);
    ASSERT_EQ(in->BeginChunk(FourCC("TXPD")), 0);
    ASSERT_EQ(in->ReadWrite(const_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size())), 0);
    ASSERT_EQ(in->EndChunk(), 0);
    ASSERT_EQ(in->BeginChunk(FourCC("MORE")), 0);
    ASSERT_EQ(in->ReadWrite(after.data(), static_cast<int32_t>(after.size())), 0);
    ASSERT_EQ(in->EndChunk(), 0);
    (void)in->SetMode(kStreamReading);
    (void)in->SetPosition(0);
    // Enters the chunk and leaves the stream on the first byte of the file, where ReadThrough then
    // begins.
    ASSERT_EQ(in->ReadChunkHeader(), FourCC("TXPD"));
    const ReadOutcome got = ReadThrough(in);
    // The chunk must still close cleanly after the read, wherever in it the reader stopped taking
    // input.
    EXPECT_EQ(in->EndChunk(), 0);
    in->Destroy();
    ASSERT_EQ(got.code, 0);
    EXPECT_TRUE(got.messages.empty());
    EXPECT_TRUE(got.picture == ReadBytes(file).picture);
}

// Every truncation and a fixed set of random corruptions of every fixture: -1 or a picture,
// never a crash, hang or leak (the sanitisers watch). Uncompressed rows cut short and
// compressed data cut before its end of bitmap never give a half-filled picture.
TEST_F(BmpTest, TruncatedAndCorruptedFilesGiveAnErrorOrAPicture)
{
    // A constant seed: the generator gives the same sequence on each run, so a failure does not
    // vanish on the next try.
    std::mt19937 random(19);
    for (const fs::directory_entry& e : fs::directory_iterator(FixtureDir())) {
        const Bytes file = LoadFile(e.path());
        SCOPED_TRACE(e.path().filename().string());
        const ReadOutcome whole = ReadBytes(file);
        ASSERT_EQ(whole.code, 0);
        const bool compressed = Le32(file, 30) != 0;
        // Cuts from 0 to one byte short of the whole file, so each proper beginning of the fixture
        // is tried once.
        for (size_t cut = 0; cut < file.size(); ++cut) {
            const ReadOutcome got = ReadBytes(Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(cut)));
            ASSERT_LE(got.code, 0);
            // A cut file may still read if what was lost lies after the end of bitmap; the picture
            // must then equal the whole one, since nothing that belongs to it is missing.
            if (got.code == 0) {
                EXPECT_TRUE(compressed) << "cut at " << cut;
                EXPECT_TRUE(got.picture == whole.picture) << "cut at " << cut;
            }
        }
        for (int round = 0; round < 200; ++round) {
            Bytes bad = file;
            // Overwrites one to four bytes at random places. A change may hit a pixel or a table
            // colour and leave a valid file, so no particular result is asked for, just that the
            // code is not positive.
            for (int k = 1 + static_cast<int>(random() % 4); k > 0; --k)
                bad[random() % bad.size()] = static_cast<uint8_t>(random());
            ASSERT_LE(ReadBytes(bad).code, 0);
        }
    }
}

// Lets the n-th memory request fail, for n = 1, 2, 3 and so on, until a read gets through without
// meeting the fault. In this way each request made during a read gets its turn to fail.
TEST_F(BmpTest, MemoryFailuresGiveMinusOneWithoutLeaks)
{
    for (const char* name : {"d8_info.bmp", "rle4.bmp", "d24.bmp"}) {
        SCOPED_TRACE(name);
        const Bytes file = LoadFile(FixtureDir() / name);
        V_Stream* in = NewReadStream(file);
        bool reachedEnd = false;
        // The limit of 200 ends the loop if the fault is hit every time; the check after the loop
        // then reports it.
        for (int64_t n = 1; !reachedEnd && n < 200; ++n) {
            (void)in->SetPosition(0);
            ReadOutcome got;
            {
                // Covers the making of the reader, the read and the copying of the pixels. The
                // stream is made outside, so its own requests are not counted.
                GlobalMemoryFaultScope fault(n, GlobalMemoryFault::Once);
                got = ReadThrough(in);
                // Asked while the fault scope is still alive. No hit means that n has passed the
                // number of requests, so this read was an undisturbed one and must succeed.
                reachedEnd = !GlobalMemoryFaultHit();
            }
            if (reachedEnd) {
                EXPECT_EQ(got.code, 0);
            } else if (got.code != 0) {
                // A read may also succeed in spite of a fault, for example when just the row table
                // is missing and PixelsOf falls back to GetPixel. That is why code 0 is let
                // through here without a check.
                EXPECT_EQ(got.code, -1);
                EXPECT_LE(got.messages.size(), 1u);
            }
        }
        EXPECT_TRUE(reachedEnd);
        in->Destroy();
    }
}

// ---- Writer ------------------------------------------------------------------------------

// Colours each depth holds exactly when the writer fetches rows from a 32-bit offscreen:
// black and white; the sixteen standard colours; the 6 x 6 x 6 cube; anything at 24 bits.
std::vector<uint32_t> ColoursFor(int32_t depth)
{
    if (depth == 1)
        return {0x000000, 0xFFFFFF};
    if (depth == 4)
        return {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    std::vector<uint32_t> c;
    if (depth == 8) {
        // Six levels a channel, 51 apart: 0, 51, 102, 153, 204, 255. That makes 216 colours, each
        // packed as red, green, blue from the high byte down.
        for (uint32_t r = 0; r < 6; ++r)
            for (uint32_t g = 0; g < 6; ++g)
                for (uint32_t b = 0; b < 6; ++b)
                    c.push_back((r * 51) << 16 | (g * 51) << 8 | b * 51);
        return c;
    }
    // Its own generator with a constant seed, so the 300 colours are the same at each call.
    std::mt19937 random(24);
    for (int i = 0; i < 300; ++i)
        c.push_back(random() & 0xFFFFFF);
    return c;
}

// A source offscreen with rows that exercise the encoders: one colour across (runs past
// 255), all different (literals past 255), two colours alternating, short runs, a pair
// repeating after a literal.
V_Offscreen* MakeSource(int32_t width, int32_t height, int32_t depth)
{
    V_Offscreen* off = NewObject<V_Offscreen>();
    EXPECT_EQ(off->Create(plat::Rect{0, 0, width, height}, -1, nullptr), 0);
    const std::vector<uint32_t> colours = ColoursFor(depth);
    // The seed depends on width and depth alone, so equal arguments give the same picture; width
    // 13 at depth 8 seeds with 411.
    std::mt19937 random(static_cast<uint32_t>(width * 31 + depth));
    uint8_t** rows = off->GetRowTable();
    for (int32_t y = 0; y < height; ++y) {
        uint32_t runColour = 0;
        int32_t runLeft = 0;
        for (int32_t x = 0; x < width; ++x) {
            size_t pick = 0;
            // The row number picks the pattern, so a height of 10 goes through the five kinds
            // twice and a height of 3 has just the first three.
            switch (y % 5) {
            case 0: pick = 3; break;
            // Steps of 7 share no factor with palettes of 2, 16, 216 or 300 colours, so
            // neighbouring picks differ and the whole palette is passed through before one
            // repeats.
            case 1: pick = static_cast<size_t>(x) * 7 + static_cast<size_t>(y); break;
            // Picks 1 and 6 in turn. With two colours these become 1 and 0, so the pixels still
            // alternate.
            case 2: pick = static_cast<size_t>(x & 1) * 5 + 1; break;
            case 3:
                if (runLeft == 0) {
                    // Starts a new run of one to six pixels; runLeft counts down what is left of
                    // it and stays at 0 when the run is used up.
                    runColour = random();
                    runLeft = 1 + static_cast<int32_t>(random() % 6);
                }
                --runLeft;
                pick = runColour;
                break;
            // Random literals in the left half, then picks 2 and 3 in turn, so the repeating pair
            // begins in the middle of a row.
            default: pick = x < width / 2 ? random() : static_cast<size_t>(x & 1) + 2; break;
            }
            // Picks are plain numbers of any size; the remainder brings them into the palette.
            const uint32_t c = colours[pick % colours.size()];
            uint8_t* px = rows[y] + 4 * x;
            px[0] = static_cast<uint8_t>(c);
            px[1] = static_cast<uint8_t>(c >> 8);
            px[2] = static_cast<uint8_t>(c >> 16);
            px[3] = 0;
        }
    }
    return off;
}

// Writes the source with a new writer and returns the whole output as bytes. The result of the
// write goes to `code`; the bytes are returned even after a failure. The source stays with the
// caller, who can write it again.
Bytes WriteWith(V_Offscreen* source, int32_t depth, int32_t grey, int32_t compress, int32_t& code)
{
    V_Stream out(kStreamWriting);
    V_BmpWriter* writer = NewObject<V_BmpWriter>();
    // As in ReadThrough, an injected memory failure can already hit the making of the writer.
    if (writer == nullptr) {
        code = -1;
        return {};
    }
    writer->Init(&out, source);
    code = writer->Write(depth, grey, compress);
    writer->Free();
    int32_t length = 0;
    (void)out.GetLength(&length);
    // The length is taken before the stream is switched to reading, then the output is copied out
    // in one piece from offset 0.
    Bytes bytes(static_cast<size_t>(length));
    (void)out.SetMode(kStreamReading);
    if (length > 0) {
        EXPECT_EQ(out.ReadWriteAt(bytes.data(), length, 0), 0);
    }
    return bytes;
}

TEST_F(BmpTest, WrittenFilesDecodeToTheSourcePixels)
{
    // `request` is the depth asked for and `bits` the depth expected in the file: 0 gives 1, 3
    // gives 4 and 32 gives 24. Compression is asked for at 1 and 24 bits too, where the file must
    // come out uncompressed.
    struct Case {
        int32_t request, bits, compress, compression;
    } const cases[] = {
        {1, 1, 0, 0}, {1, 1, 1, 0}, {0, 1, 0, 0},   {4, 4, 0, 0},   {3, 4, 1, kBmpRle4},
        {8, 8, 0, 0}, {8, 8, 1, kBmpRle8},          {24, 24, 0, 0}, {32, 24, 1, 0},
    };
    for (const Case& c : cases) {
        // 13 pixels leave rows that need padding and an odd pixel at 4 bits, 1 is the narrowest
        // row, and 300 goes past the 255 pixels one RLE packet can count.
        for (const int32_t width : {13, 1, 300}) {
            SCOPED_TRACE(testing::Message() << "request " << c.request << " compress " << c.compress
                                            << " width " << width);
            const int32_t height = width == 1 ? 3 : 10;
            V_Offscreen* source = MakeSource(width, height, c.bits);
            // Taken before the write, since the source is disposed of before the file is compared.
            const Picture expected = PixelsOf(source);
            int32_t code = -1;
            gMessages.clear();
            const Bytes file = WriteWith(source, c.request, 0, c.compress, code);
            source->Dispose();
            ASSERT_EQ(code, 0);
            EXPECT_TRUE(gMessages.empty());

            // One table entry for each value a pixel can take, none at 24 bits. At 4 bits that is
            // 16 entries, so the pixels start at 54 + 64 = 118.
            const uint32_t colours = c.bits <= 8 ? 1u << c.bits : 0;
            ASSERT_GE(file.size(), 54u);
            EXPECT_EQ(file[0], 'B');
            EXPECT_EQ(file[1], 'M');
            EXPECT_EQ(Le32(file, 2), file.size());
            EXPECT_EQ(Le32(file, 10), 54 + 4 * colours);
            EXPECT_EQ(Le32(file, 14), 40u);
            EXPECT_EQ(static_cast<int32_t>(Le32(file, 18)), width);
            EXPECT_EQ(static_cast<int32_t>(Le32(file, 22)), height);
            EXPECT_EQ(Le16(file, 26), 1u);
            EXPECT_EQ(static_cast<int32_t>(Le16(file, 28)), c.bits);
            EXPECT_EQ(static_cast<int32_t>(Le32(file, 30)), c.compression);
            EXPECT_EQ(Le32(file, 34), file.size() - Le32(file, 10));
            // An uncompressed size is known in advance: 13 pixels of 4 bits are 52 bits, rounded
            // up to 8 bytes a row, so ten rows take 80. A compressed size depends on the picture,
            // so there just the closing escape is checked.
            if (c.compression == 0)
                EXPECT_EQ(Le32(file, 34), static_cast<uint32_t>((c.bits * width + 31) / 32 * 4 * height));
            else
                EXPECT_TRUE(file[file.size() - 2] == 0 && file[file.size() - 1] == 1)
                    << "the last row ends with the end of bitmap";

            const fs::path path = scratch_ / "written.bmp";
            // Each round overwrites the same scratch file, as opening it for output empties it
            // first.
            SaveFile(path, file);
            Picture decoded;
            ASSERT_TRUE(DecodeWithTool(path, decoded));
            EXPECT_TRUE(decoded == expected);
            // Reading the file back covers the reader as well, but a mistake shared by reader and
            // writer would cancel out; the tool's decoding above rules that out.
            const ReadOutcome back = ReadBytes(file);
            ASSERT_EQ(back.code, 0);
            EXPECT_TRUE(back.picture == expected);
        }
    }
}

TEST_F(BmpTest, Written3x3TrueColourHasPaddedRowsAfterTheHeaders)
{
    V_Offscreen* source = MakeSource(3, 3, 24);
    const Picture expected = PixelsOf(source);
    int32_t code = -1;
    const Bytes file = WriteWith(source, 24, 0, 0, code);
    source->Dispose();
    ASSERT_EQ(code, 0);
    EXPECT_EQ(Le32(file, 10), 54u);
    // Three pixels take 9 bytes, padded to 12, so the file is 54 + 36 = 90 bytes long.
    EXPECT_EQ(file.size(), 54u + 3 * 12);
    // Bottom row first, B G R, then three pad bytes.
    for (int32_t y = 0; y < 3; ++y) {
        // Byte 54 is the blue sample of the bottom left pixel. With y, x and k at 0 the expected
        // index is 3 * 6 + 2 = 20, the blue of pixel 6 in the top-down picture.
        for (int32_t x = 0; x < 3; ++x)
            for (int32_t k = 0; k < 3; ++k)
                EXPECT_EQ(file[54 + 12 * static_cast<size_t>(y) + 3 * static_cast<size_t>(x) + static_cast<size_t>(k)],
                          expected.rgb[3 * static_cast<size_t>((2 - y) * 3 + x) + static_cast<size_t>(2 - k)]);
        for (int32_t k = 9; k < 12; ++k)
            EXPECT_EQ(file[54 + 12 * static_cast<size_t>(y) + static_cast<size_t>(k)], 0);
    }
}

// Writes one source in several depths, each with and without grey, and compares the files
// pairwise. An indexed file should differ in its table alone, so that the pixels keep their
// indexes.
TEST_F(BmpTest, GreyChangesOnlyTheColourTable)
{
    V_Offscreen* source = MakeSource(13, 10, 8);
    int32_t code = -1;
    const Bytes colour = WriteWith(source, 8, 0, 0, code);
    ASSERT_EQ(code, 0);
    const Bytes grey = WriteWith(source, 8, 1, 0, code);
    ASSERT_EQ(code, 0);
    const Bytes trueColour = WriteWith(source, 24, 0, 0, code);
    const Bytes trueGrey = WriteWith(source, 24, 1, 0, code);
    const Bytes mono = WriteWith(source, 1, 0, 0, code);
    const Bytes monoGrey = WriteWith(source, 1, 1, 0, code);
    source->Dispose();

    ASSERT_EQ(colour.size(), grey.size());
    for (size_t i = 0; i < 256; ++i) {
        const size_t at = 54 + 4 * i;
        // The grey level is the plain mean of the three channels, rounded down: pure blue 255, 0,
        // 0 gives 85 in each channel.
        const int g = (colour[at] + colour[at + 1] + colour[at + 2]) / 3;
        EXPECT_EQ(grey[at], g);
        EXPECT_EQ(grey[at + 1], g);
        EXPECT_EQ(grey[at + 2], g);
        EXPECT_EQ(grey[at + 3], 0);
    }
    // The 54 header bytes must agree, as must everything from 54 + 1024 = 1078 on, where the
    // pixels begin after 256 entries of four bytes.
    EXPECT_TRUE(std::equal(colour.begin(), colour.begin() + 54, grey.begin()));
    EXPECT_TRUE(std::equal(colour.begin() + 54 + 1024, colour.end(), grey.begin() + 54 + 1024))
        << "the pixel indexes stay";
    EXPECT_TRUE(trueGrey == trueColour) << "24-bit pictures stay in colour";
    // Black and white are their own means, so the table of a 1-bit file does not change either.
    EXPECT_TRUE(monoGrey == mono);
}

TEST_F(BmpTest, WriterMemoryFailuresGiveMinusOne)
{
    // Made before any fault is armed, so the requests counted below come from WriteWith alone, its
    // output stream included.
    V_Offscreen* source = MakeSource(13, 5, 8);
    bool reachedEnd = false;
    // The same scheme as for the reader: n grows until a write meets no fault, which must then
    // succeed. Compression is on, so the requests made for encoding are covered too.
    for (int64_t n = 1; !reachedEnd && n < 100; ++n) {
        int32_t code = 0;
        gMessages.clear();
        {
            GlobalMemoryFaultScope fault(n, GlobalMemoryFault::Once);
            (void)WriteWith(source, 8, 0, 1, code);
            reachedEnd = !GlobalMemoryFaultHit();
        }
        if (reachedEnd) {
            EXPECT_EQ(code, 0);
        } else if (code != 0) {
            EXPECT_EQ(code, -1);
        }
    }
    EXPECT_TRUE(reachedEnd);
    source->Dispose();
}

// ---- Row codecs --------------------------------------------------------------------------

class VectorSource : public V_BmpByteSource {
public:
    explicit VectorSource(Bytes data) : data_(std::move(data)) {}
    // Gives false at the end of the data and leaves `out` untouched; this is how a test lets the
    // decoder run out of input in the middle of a row.
    bool Next(uint8_t& out) override
    {
        if (at_ >= data_.size())
            return false;
        out = data_[at_++];
        return true;
    }

private:
    Bytes data_;
    size_t at_ = 0;
};

TEST(BmpCodecs, Rle8RowsEncodeAsGiven)
{
    // Ten bytes without two equal neighbours. The count is even, so the literal packet ends
    // without a pad byte.
    Bytes alternating;
    for (int i = 0; i < 10; ++i)
        alternating.push_back(i & 1 ? 0x22 : 0x11);
    Bytes expectedAlternating = {0, 10};
    expectedAlternating.insert(expectedAlternating.end(), alternating.begin(), alternating.end());
    Bytes longLiteral;
    // 0 to 199 and then 0 to 55: 256 bytes without two equal neighbours, one more than a literal
    // packet can count.
    for (int i = 0; i < 256; ++i)
        longLiteral.push_back(static_cast<uint8_t>(i % 200));
    Bytes longLiteralPackets = {0, 255};
    longLiteralPackets.insert(longLiteralPackets.end(), longLiteral.begin(), longLiteral.begin() + 255);
    // 255 is odd, so a zero pads the literal; the one byte left over, 55, follows as a run of one.
    longLiteralPackets.insert(longLiteralPackets.end(), {0, 1, longLiteral[255]});
    // A run is a count and a value; a literal is 0, a count, the bytes and a zero pad if the count
    // is odd. After the 0, counts 0, 1 and 2 are escapes, so a literal needs at least three
    // pixels, and two different bytes become two runs of one. 300 equal bytes split into runs of
    // 255 and 45.
    struct Case {
        const char* what;
        Bytes row;
        Bytes packets;
    } const cases[] = {
        {"300 equal bytes", Bytes(300, 0x5A), {255, 0x5A, 45, 0x5A}},
        {"alternating bytes", alternating, expectedAlternating},
        {"7 distinct bytes", {1, 2, 3, 4, 5, 6, 7}, {0, 7, 1, 2, 3, 4, 5, 6, 7, 0}},
        {"one byte", {9}, {1, 9}},
        {"two different bytes", {9, 8}, {1, 9, 1, 8}},
        {"a byte, then a run of two", {9, 8, 8}, {1, 9, 2, 8}},
        {"a literal of three, then a run", {1, 2, 3, 4, 4, 4}, {0, 3, 1, 2, 3, 0, 3, 4}},
        {"zero bytes run too", {0, 0, 0, 7}, {3, 0, 1, 7}},
        {"a run of exactly 255, then one", [] { Bytes b(255, 3); b.push_back(4); return b; }(), {255, 3, 1, 4}},
        {"a literal of 255, then one", longLiteral, longLiteralPackets},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out;
        // The return value is the number of bytes the row was encoded to. No end-of-line escape is
        // among them; that is left to the caller.
        EXPECT_EQ(EncodeBmpRle8Row(c.row, out), static_cast<int32_t>(c.packets.size()));
        EXPECT_EQ(out, c.packets);
    }
}

TEST(BmpCodecs, Rle4RunAlternatesTheNibbles)
{
    // A run of four pixels from the byte 0x12 gives 1, 2, 1, 2. The escape 0, 1 after it ends the
    // bitmap, so the decoder reports the picture as done and not just the row.
    VectorSource source({4, 0x12, 0, 1});
    // Preset to a value the run cannot give, so a byte the decoder failed to write would show.
    uint8_t row[2] = {0xFF, 0xFF};
    EXPECT_EQ(DecodeBmpRow(kBmpRle4, source, row, 4), kBmpPictureDone);
    EXPECT_EQ(row[0], 0x12);
    EXPECT_EQ(row[1], 0x12);
}

// Whatever the row, both encoders give packets the decoder turns back into the row (runs
// and literals up to and past 255 pixels, odd lengths, pad bytes).
TEST(BmpCodecs, EncodedRowsDecodeToThemselves)
{
    std::mt19937 random(4);
    for (int round = 0; round < 400; ++round) {
        const int32_t width = 1 + static_cast<int32_t>(random() % 700);
        // At most 16 colours, so that pixels fit into four bits and the same row can go through
        // both encoders. One colour makes the whole row a single run, split at 255.
        const int32_t colours = 1 + static_cast<int32_t>(random() % 16);
        Bytes pixels;
        while (static_cast<int32_t>(pixels.size()) < width) {
            // Kind 0 is a stretch of up to 300 pixels in two colours taking turns, kind 1 the same
            // but up to 8 long, and kind 2 up to 8 random pixels. When the two colours happen to
            // be equal, the stretch becomes a run.
            const int kind = static_cast<int>(random() % 3);
            const size_t length = 1 + random() % (kind == 0 ? 300 : 8);
            const uint8_t a = static_cast<uint8_t>(random() % colours);
            const uint8_t b = static_cast<uint8_t>(random() % colours);
            for (size_t i = 0; i < length; ++i)
                pixels.push_back(kind == 2 ? static_cast<uint8_t>(random() % colours) : (i & 1 ? b : a));
        }
        // The last stretch may reach past the width; the row is cut to size here.
        pixels.resize(static_cast<size_t>(width));
        SCOPED_TRACE(testing::Message() << "round " << round << " width " << width);

        Bytes packets;
        ASSERT_GT(EncodeBmpRle8Row(pixels, packets), 0);
        packets.insert(packets.end(), {0, 0});
        // 0xEE cannot be a pixel, as these are below 16, so a place the decoder skipped fails the
        // comparison.
        Bytes row8(static_cast<size_t>(width), 0xEE);
        VectorSource source8(packets);
        ASSERT_EQ(DecodeBmpRow(kBmpRle8, source8, row8.data(), width), kBmpRowDone);
        ASSERT_EQ(row8, pixels);

        packets.clear();
        ASSERT_GT(EncodeBmpRle4Row(pixels, packets), 0);
        packets.insert(packets.end(), {0, 0});
        // Two pixels share a byte and an odd width rounds up: 7 pixels need 4 bytes.
        Bytes row4(static_cast<size_t>((width + 1) / 2), 0);
        VectorSource source4(packets);
        ASSERT_EQ(DecodeBmpRow(kBmpRle4, source4, row4.data(), width), kBmpRowDone);
        // Even pixels sit in the high nibble and odd ones in the low nibble. Comparing pixel by
        // pixel leaves out the unused low nibble at the end of an odd row.
        for (int32_t x = 0; x < width; ++x)
            ASSERT_EQ((x & 1) == 0 ? row4[static_cast<size_t>(x) / 2] >> 4 : row4[static_cast<size_t>(x) / 2] & 0x0F,
                      pixels[static_cast<size_t>(x)])
                << "pixel " << x;
    }
}

}  // namespace
