// The FLI/FLC writer on the headless 8-bit screen: headers and chunks byte for byte, every
// movie played back to its pictures (by our reader and by ffmpeg), the limits and their
// messages, a cancel, and failing pixel reads.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/flc_writer.h"
#include "framework/progress.h"
#include "tests/files/flc_test_support.h"

using namespace movie_testing;

namespace {

// A picture with something in every line and column, different for each seed.
Picture Pattern(int32_t w, int32_t h, int32_t seed)
{
    Picture p = Flat(w, h, 0);
    // The generator is a xorshift, which would stay at 0 forever if it started at 0. The constant
    // keeps the start nonzero for the small seeds used here. The sequence depends on nothing but
    // the arguments, so a test can call Pattern again and get the same picture to compare with.
    uint32_t s = 2463534242u + static_cast<uint32_t>(seed) * 7919u;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            // Mostly runs, some noise: every packet kind appears.
            p.At(x, y) = (s % 5 == 0) ? static_cast<uint8_t>(s >> 8) : static_cast<uint8_t>((x / 7 + y / 5 + seed) % 256);
        }
    return p;
}

// The moving block: pattern 0, with a block that moves by the frame number.
Picture Moved(const Picture& base, int32_t frame)
{
    Picture p = base;
    for (int32_t y = 0; y < std::min(p.height, 9); ++y)
        for (int32_t x = 0; x < std::min(p.width, 11); ++x)
            p.At((x + 13 * frame) % p.width, (y + 3 * frame) % p.height) = static_cast<uint8_t>(200 + frame);
    return p;
}

// The data of the frame's first chunk of `type`, or empty.
std::vector<uint8_t> ChunkData(const Frame& f, uint16_t type)
{
    for (const Chunk& c : f.chunks)
        if (c.type == type)
            return c.data;
    // A missing chunk and a chunk without data look the same to the caller, which has to check the
    // size before it reads bytes.
    return {};
}

class FlcWriterTest : public MovieTest {};

TEST_F(FlcWriterTest, AspectRatios)
{
    struct Case {
        int32_t w, h;
        V_FlcAspect aspect;
    };
    // Both sides are divided by their greatest common divisor: 320 and 200 share 40, which gives
    // 8:5, while 320 and 201 share only 1 and stay as they are.
    const Case cases[] = {
        {320, 200, {8, 5}}, {640, 480, {4, 3}}, {100, 100, {1, 1}}, {320, 201, {320, 201}},
        {6, 4, {3, 2}},     {1, 7, {1, 7}},     {1920, 1080, {16, 9}}, {65535, 1, {65535, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        // The rectangle starts at 5, 5, so a ratio taken from its right and bottom edges instead
        // of its width and height would fail.
        EXPECT_EQ(FlcAspectRatio(plat::Rect{5, 5, 5 + c.w, 5 + c.h}), c.aspect);
    }
}

TEST_F(FlcWriterTest, HeadersByFormat)
{
    struct Case {
        const char* what;
        int32_t w, h, rate;
        uint16_t magic;
        uint32_t speed;
        V_FlcAspect aspect;
    };
    // The speed is a whole-number division in the unit of the format. FLI counts 1/70 seconds: 70
    // / 15 gives 4, and 70 / 71 gives 0. FLC counts milliseconds: 1000 / 15 gives 66, and 1000 /
    // 71 gives 14. Only the exact size 320 x 200 selects FLI, and the aspect fields then stay 0.
    const Case cases[] = {
        {"exactly 320 x 200: FLI", 320, 200, 15, kFliMagic, 4, {0, 0}},
        {"FLI at 71 frames a second", 320, 200, 71, kFliMagic, 0, {0, 0}},
        {"one line more: FLC", 320, 201, 15, kFlcMagic, 66, {320, 201}},
        {"FLC 640 x 480", 640, 480, 10, kFlcMagic, 100, {4, 3}},
        {"FLC 321 x 200", 321, 200, 71, kFlcMagic, 14, {321, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        options->frameRate = static_cast<int16_t>(c.rate);
        // The two pictures differ, so the second frame must hold a delta chunk.
        const std::vector<uint8_t> file = WriteFlc({Pattern(c.w, c.h, 1), Pattern(c.w, c.h, 2)});
        const Movie m = ParseMovie(file);
        ASSERT_EQ(m.error, "");
        ASSERT_EQ(m.frames.size(), 3u) << "two frames and the ring frame";
        const std::vector<uint8_t>& h = m.header;
        // The total size is known only after the last frame, so a match here shows that the header
        // was filled in at the end. A movie that stops early keeps 0 in this field.
        EXPECT_EQ(Le32(h, 0), file.size());
        EXPECT_EQ(Le16(h, 4), c.magic);
        // The header counts the pictures alone; the ring frame is in the file but not in this
        // number.
        EXPECT_EQ(Le16(h, 6), 2u);
        EXPECT_EQ(Le16(h, 8), static_cast<uint32_t>(c.w));
        EXPECT_EQ(Le16(h, 10), static_cast<uint32_t>(c.h));
        EXPECT_EQ(Le16(h, 12), 8u);
        EXPECT_EQ(Le32(h, 16), c.speed);
        EXPECT_EQ(Le16(h, 38), static_cast<uint32_t>(c.aspect.x));
        EXPECT_EQ(Le16(h, 40), static_cast<uint32_t>(c.aspect.y));
        std::vector<uint8_t> rest(h.begin() + 42, h.begin() + 80);
        EXPECT_EQ(rest, std::vector<uint8_t>(38, 0));
        rest.assign(h.begin() + 88, h.end());
        EXPECT_EQ(rest, std::vector<uint8_t>(40, 0));
        EXPECT_EQ(Le16(h, 20), 0u);
        EXPECT_EQ(Le32(h, 30), 0u);
        EXPECT_EQ(Le32(h, 34), 0u);
        if (c.magic == kFlcMagic) {
            EXPECT_EQ(Le16(h, 14), 3u);
            EXPECT_EQ(Le32(h, 22), 1u);
            EXPECT_EQ(std::string(h.begin() + 26, h.begin() + 30), "FLIB");
            EXPECT_EQ(Le32(h, 80), 128u);
            // The first frame starts right behind the 128-byte header. The second offset is where
            // a looping player goes on after the ring frame, which has already brought back
            // picture 0.
            EXPECT_EQ(Le32(h, 84), m.frames[1].offset);
        } else {
            for (const size_t at : {14u, 22u, 26u, 80u, 84u})
                EXPECT_EQ(Le16(h, at), 0u) << at;
        }
        // The first frame: the whole palette, then the byte run; the deltas by format.
        ASSERT_EQ(m.frames[0].chunks.size(), 2u);
        EXPECT_EQ(m.frames[0].chunks[0].type, kFlcChunkPalette);
        // 2 bytes of packet count, 1 of skip, 1 of colour count and 256 times 3 bytes of colour
        // make 772.
        EXPECT_EQ(m.frames[0].chunks[0].data.size(), 772u);
        EXPECT_EQ(m.frames[0].chunks[1].type, kFlcChunkByteRun);
        ASSERT_EQ(m.frames[1].chunks.size(), 1u);
        EXPECT_EQ(m.frames[1].chunks[0].type, c.magic == kFlcMagic ? kFlcChunkWordDelta : kFlcChunkLineDelta);
        EXPECT_EQ(m.pictures[0], Pattern(c.w, c.h, 1));
        EXPECT_EQ(m.pictures[1], Pattern(c.w, c.h, 2));
        EXPECT_EQ(m.pictures[2], Pattern(c.w, c.h, 1)) << "the ring frame returns to the first";
        EXPECT_TRUE(g_alerts.empty());
    }
}

// The pixels of the first frame come back as written, and the palette is the screen's
// 8-bit table: indexes pass through unchanged.
TEST_F(FlcWriterTest, PaletteIsTheScreenTable)
{
    const std::vector<plat::RGBQUAD> table = ScreenTable();
    // Each of the 256 pixel values appears once in a line, so a writer that remapped even one
    // index would be caught.
    Picture every = Flat(256, 2, 0);
    for (int32_t x = 0; x < 256; ++x)
        every.At(x, 0) = every.At(x, 1) = static_cast<uint8_t>(x);
    for (const int32_t colour : {1, 0}) {
        SCOPED_TRACE(colour != 0 ? "colour" : "grey");
        options->colourFlag = static_cast<uint8_t>(colour);
        // Three equal pictures leave nothing to write after the first frame, so a repeated palette
        // chunk would stand out in the count below.
        const Movie m = ParseMovie(WriteFlc({every, every, every}));
        ASSERT_EQ(m.error, "");
        EXPECT_EQ(m.pictures[0], every) << "pixel bytes are the same in colour and grey";
        const std::vector<uint8_t>& data = m.frames[0].chunks[0].data;
        ASSERT_EQ(data.size(), 772u);
        EXPECT_EQ(Le16(data, 0), 1u);
        EXPECT_EQ(data[2], 0) << "skip";
        // The count is a single byte and cannot hold 256, so the format uses 0 for it.
        EXPECT_EQ(data[3], 0) << "256 colours";
        for (int32_t i = 0; i < 256; ++i) {
            const plat::RGBQUAD& c = table[static_cast<size_t>(i)];
            // Grey is the plain mean, rounded down: 255, 0, 0 becomes 85. The sum is computed as
            // int, so three bytes cannot overflow it.
            const uint8_t g = static_cast<uint8_t>((c.rgbRed + c.rgbGreen + c.rgbBlue) / 3);
            const uint8_t want[3] = {colour != 0 ? c.rgbRed : g, colour != 0 ? c.rgbGreen : g,
                                     colour != 0 ? c.rgbBlue : g};
            // The colours start after the 4 bytes of packet count, skip and colour count, in the
            // order red, green, blue.
            ASSERT_EQ(std::memcmp(data.data() + 4 + 3 * i, want, 3), 0) << "colour " << i;
        }
        // The colours never change: one palette chunk in the whole file.
        int32_t palettes = 0;
        for (const Frame& f : m.frames)
            for (const Chunk& ch : f.chunks)
                palettes += ch.type == kFlcChunkPalette ? 1 : 0;
        EXPECT_EQ(palettes, 1);
    }
}

// Lines whose bytes the format fixes.
TEST_F(FlcWriterTest, ChunksByteForByte)
{
    using Bytes = std::vector<uint8_t>;
    struct Case {
        const char* what;
        std::vector<Picture> pictures;
        int32_t frame;    // which frame's chunk
        uint16_t type;    // which chunk
        size_t from;      // bytes of its data from here on
        Bytes want;
    };
    // The picture is one line high and as wide as the list is long.
    auto line = [](std::initializer_list<uint8_t> v) {
        Picture p{static_cast<int32_t>(v.size()), 1, v};
        return p;
    };
    // 640 alternating pairs (a a b b ...): 320 runs of 2.
    Picture pairs = Flat(640, 1, 0);
    for (int32_t x = 0; x < 640; ++x)
        pairs.At(x, 0) = static_cast<uint8_t>((x / 2) % 2 == 0 ? 20 : 21);
    // The packet count of a line is one byte, and 320 does not fit: 320 - 256 leaves 64. A reader
    // therefore has to decode until the line is full and cannot rely on this byte.
    Bytes pairBytes = {64};
    for (int32_t i = 0; i < 320; ++i) {
        pairBytes.push_back(2);
        pairBytes.push_back(static_cast<uint8_t>(i % 2 == 0 ? 20 : 21));
    }
    // The count byte and 320 packets of 2 bytes make 641, and chunk data is filled up to an even
    // length.
    pairBytes.push_back(0);  // pad
    // An FLI pair: all 0, then 9 in columns 10 to 12 of line 0.
    const Picture fliZero = Flat(320, 200, 0);
    Picture fliColumns = fliZero;
    for (int32_t x = 10; x <= 12; ++x)
        fliColumns.At(x, 0) = 9;
    Picture fliLine10 = fliZero;
    fliLine10.At(100, 10) = 4;
    Picture fliTwoLines = fliZero;
    fliTwoLines.At(0, 3) = 4;
    fliTwoLines.At(100, 6) = 5;
    // Odd width, only the last pixel of line 1 changed.
    const Picture odd = Flat(5, 3, 1);
    Picture oddLast = odd;
    oddLast.At(4, 1) = 77;
    // Beyond 255 unchanged columns in an FLI line: a skip of 254 and one copied byte.
    Picture fliFar = fliZero;
    // A skip is one byte. The first packet skips 254 columns and copies the unchanged 0 at column
    // 254. The second starts at column 255, skips 45 and reaches 300. That makes 11 bytes, so a
    // pad byte follows.
    fliFar.At(300, 0) = 6;
    // An FLC line whose change lies beyond 256 unchanged bytes.
    const Picture wide = Flat(600, 1, 3);
    Picture wideFar = wide;
    // Each filler packet skips 254 bytes and rewrites one unchanged word, so it moves on by 256.
    // Two of them reach column 512, and a skip of 8 then reaches 520.
    wideFar.At(520, 0) = 8;
    wideFar.At(521, 0) = 8;

    // The sign of a packet's count byte means opposite things in the two kinds of chunk. In a byte
    // run a positive count repeats one value and a negative one copies literal bytes; in the
    // deltas a positive count copies and a negative one repeats. Counts stop at 127, so a run of
    // 200 is split into 127 and 73.
    const Case cases[] = {
        {"5 5 5 7: a run of 3, a literal of 1", {line({5, 5, 5, 7})}, 0, kFlcChunkByteRun, 0, {2, 3, 5, 255, 7, 0}},
        {"a run above 127 of values above 127",
         {Flat(200, 1, 200)}, 0, kFlcChunkByteRun, 0, {2, 127, 200, 73, 200, 0}},
        {"a literal is cut at 127",
         {[] {
              Picture p = Flat(130, 1, 0);
              for (int32_t x = 0; x < 130; ++x)
                  p.At(x, 0) = static_cast<uint8_t>(x);
              return p;
          }()},
         0, kFlcChunkByteRun, 0, [] {
             // 130 different pixels become a literal of 127 and one of 3. With the packet count
             // and two count bytes that is 133 bytes, hence the 0 at the end.
             Bytes b = {2, static_cast<uint8_t>(-127)};
             for (int32_t x = 0; x < 127; ++x)
                 b.push_back(static_cast<uint8_t>(x));
             b.insert(b.end(), {static_cast<uint8_t>(-3), 127, 128, 129, 0});
             return b;
         }()},
        {"640 alternating pairs: 320 packets, count byte 64", {pairs}, 0, kFlcChunkByteRun, 0, pairBytes},
        {"FLI columns 10 to 12", {fliZero, fliColumns}, 1, kFlcChunkLineDelta, 0, {0, 0, 1, 0, 1, 10, 253, 9}},
        {"FLI line 10 only", {fliZero, fliLine10}, 1, kFlcChunkLineDelta, 0, {10, 0, 1, 0, 1, 100, 1, 4}},
        {"FLI unchanged lines between changed ones are empty lines",
         {fliZero, fliTwoLines},
         1,
         kFlcChunkLineDelta,
         0,
         {3, 0, 4, 0, 1, 0, 1, 4, 0, 0, 1, 100, 1, 5}},
        {"FLI skip beyond 255", {fliZero, fliFar}, 1, kFlcChunkLineDelta, 0, {0, 0, 1, 0, 2, 254, 1, 0, 45, 1, 6, 0}},
        {"FLC odd width, last pixel only",
         {odd, oddLast},
         1,
         kFlcChunkWordDelta,
         0,
         {1, 0, 0xFF, 0xFF, 77, 0x80, 0, 0}},
        {"FLC skip beyond 256 bytes",
         {wide, wideFar},
         1,
         kFlcChunkWordDelta,
         0,
         {1, 0, 3, 0, 254, 1, 3, 3, 254, 1, 3, 3, 8, 1, 8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Movie m = ParseMovie(WriteFlc(c.pictures));
        ASSERT_EQ(m.error, "");
        ASSERT_GT(m.frames.size(), static_cast<size_t>(c.frame));
        const Bytes data = ChunkData(m.frames[static_cast<size_t>(c.frame)], c.type);
        // This must stop the test before the iterators below are formed. An absent chunk gives
        // empty data and ends here.
        ASSERT_GE(data.size(), c.from + c.want.size());
        EXPECT_EQ(Bytes(data.begin() + static_cast<ptrdiff_t>(c.from), data.begin() + static_cast<ptrdiff_t>(c.from + c.want.size())), c.want);
        EXPECT_EQ(data.size(), c.from + c.want.size()) << "nothing after the expected bytes";
        // Matching bytes are not enough: the same movie must also decode to its pictures, so a
        // wrong expectation cannot pass unnoticed.
        for (size_t i = 0; i < c.pictures.size(); ++i)
            EXPECT_EQ(m.pictures[i], c.pictures[i]) << "frame " << i;
        EXPECT_EQ(m.pictures.back(), c.pictures.front()) << "ring frame";
    }
}

TEST_F(FlcWriterTest, OneFrameHasAnEmptyRingFrame)
{
    const Picture p = Pattern(33, 17, 4);
    const std::vector<uint8_t> file = WriteFlc({p});
    const Movie m = ParseMovie(file);
    ASSERT_EQ(m.error, "");
    ASSERT_EQ(m.frames.size(), 2u);
    // The ring frame leads from the last picture to the first. With one picture they are the same,
    // so just the 16-byte frame header is left.
    EXPECT_EQ(m.frames[1].size, 16u);
    EXPECT_TRUE(m.frames[1].chunks.empty());
    EXPECT_EQ(file.size(), 128u + m.frames[0].size + 16u);
    EXPECT_EQ(Le16(m.header, 6), 1u);
    // With a single picture the second frame in the file is the ring frame itself, and the offset
    // points at it.
    EXPECT_EQ(Le32(m.header, 84), 128u + m.frames[0].size);
    EXPECT_EQ(m.pictures[0], p);
}

// Every movie plays back to its pictures, through our reader and through ffmpeg.
TEST_F(FlcWriterTest, MoviesDecodeToTheirPictures)
{
    struct Case {
        const char* name;
        int32_t w, h, frames;
    };
    const Case cases[] = {
        {"fli", 320, 200, 5},
        {"flc_odd", 61, 37, 6},
        {"flc_bands", 1300, 120, 4},  // 50 rows a band: three bands
        {"flc_tall_thin", 3, 300, 4},
    };
    const std::vector<plat::RGBQUAD> table = ScreenTable();
    const bool ffmpeg = HaveFfmpeg();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Picture> pictures;
        const Picture base = Pattern(c.w, c.h, 0);
        // Picture 2 is an unrelated pattern, so the deltas into and out of it change most of the
        // picture, while the other deltas are small.
        for (int32_t i = 0; i < c.frames; ++i)
            pictures.push_back(i == 2 ? Pattern(c.w, c.h, 9) : Moved(base, i));
        pictures.push_back(pictures.back());  // a frame that changes nothing
        const std::vector<uint8_t> file = WriteFlc(pictures);
        const Movie m = ParseMovie(file);
        ASSERT_EQ(m.error, "");
        // One more than the pictures given, for the ring frame.
        ASSERT_EQ(m.pictures.size(), pictures.size() + 1);
        for (size_t i = 0; i < pictures.size(); ++i)
            EXPECT_EQ(m.pictures[i], pictures[i]) << "frame " << i;
        EXPECT_EQ(m.pictures.back(), pictures.front());
        EXPECT_TRUE(m.frames[pictures.size() - 1].chunks.empty()) << "an unchanged frame is its header alone";

        if (!ffmpeg)
            continue;
        const auto dir = ScratchDir(c.name);
        const auto movie = dir / (std::string(c.name) + (c.w == 320 && c.h == 200 ? ".fli" : ".flc"));
        // The stream is a temporary and closes at the end of this statement, so the whole file is
        // on disk before ffmpeg opens it.
        std::ofstream(movie, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                      static_cast<std::streamsize>(file.size()));
        const auto frames = FfmpegFrames(movie, dir);
        // ffmpeg may also deliver the ring frame, so more frames than pictures are accepted.
        ASSERT_GE(frames.size(), pictures.size());
        for (size_t i = 0; i < pictures.size(); ++i) {
            const auto want = dir / ("want_" + std::to_string(i) + ".ppm");
            auto got = frames[i];
            Picture p = pictures[i];
            if (c.w % 2 != 0) {
                // ffmpeg puts the pixel of a last-byte word at the end of its own padded
                // line, not at the picture's last column; our reader checked that column.
                p = Flat(c.w - 1, c.h, 0);
                for (int32_t y = 0; y < c.h; ++y)
                    for (int32_t x = 0; x < c.w - 1; ++x)
                        p.At(x, y) = pictures[i].At(x, y);
                got = dir / ("cropped_" + std::to_string(i) + ".ppm");
                // The crop drops the last column of an odd width, 61 to 60 for instance, to match
                // the picture built above. The +repage option removes the old canvas size, which
                // could otherwise stay with the cropped image.
                const std::string crop = "convert '" + frames[i].string() + "' -crop " + std::to_string(c.w - 1) +
                                         "x" + std::to_string(c.h) + "+0+0 +repage '" + got.string() + "'";
                ASSERT_EQ(std::system(crop.c_str()), 0);
            }
            WritePpm(want, p, table);
            EXPECT_EQ(ComparePixels(want, got), 0) << "frame " << i << " in " << dir;
        }
        // After a failure the folder stays, so the movie and the wanted frames can be looked at.
        if (!HasFailure())
            std::filesystem::remove_all(dir);
    }
    // The skip comes last, so the checks with our own reader have run by then and their failures
    // still count.
    if (!ffmpeg)
        GTEST_SKIP() << "ffmpeg is not installed: only our reader checked the movies";
}

TEST_F(FlcWriterTest, LimitsAndTheirMessages)
{
    struct Case {
        const char* what;
        int32_t rate;
        plat::Rect rect;
        int32_t frames;
        const char* message;  // null: accepted
    };
    // Width and height are 16-bit fields in the header, which makes 65535 the largest side. 4000
    // frames and 4001 frames test both sides of the frame limit.
    const Case cases[] = {
        {"rate 0", 0, {0, 0, 10, 10}, 2, kFlcRateMessage},
        {"rate below 0", -5, {0, 0, 10, 10}, 2, kFlcRateMessage},
        {"4000 frames", 10, {0, 0, 10, 10}, 4000, nullptr},
        {"4001 frames", 10, {0, 0, 10, 10}, 4001, kFlcTooManyFramesMessage},
        {"width 0", 10, {0, 0, 0, 10}, 2, kFlcSizeMessage},
        {"height 0", 10, {5, 5, 15, 5}, 2, kFlcSizeMessage},
        {"width 65536", 10, {0, 0, 65536, 1}, 2, kFlcSizeMessage},
        {"height 65536", 10, {0, 0, 1, 65536}, 2, kFlcSizeMessage},
        {"inverted", 10, {10, 10, 0, 0}, 2, kFlcSizeMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_alerts.clear();
        options->frameRate = static_cast<int16_t>(c.rate);
        V_Stream out(kStreamWriting);
        V_MovieWriter* writer = MakeFlcWriter();
        const int32_t init = writer->Init(options, &out);
        // Begin is called even when Init has failed, as for a rate of 0. It must then fail without
        // a second message.
        const int32_t begin = writer->Begin(c.rect, 8, c.frames);
        if (c.message == nullptr) {
            EXPECT_EQ(init, 0);
            EXPECT_EQ(begin, 0);
            EXPECT_TRUE(g_alerts.empty());
            // The accepted case needs only Init and Begin; no frames are written.
            writer->Destroy();
            continue;
        }
        // Takes the result of the step that failed first: Init if it refused, otherwise Begin.
        EXPECT_EQ(init == 0 ? begin : init, -1);
        // Once failed, every step answers the failure and does nothing.
        Viewpoints(2);
        g_draws = 0;
        EXPECT_EQ(writer->WriteFrames(pane, observer), -1);
        EXPECT_EQ(writer->WriteFrame(nullptr), -1);
        EXPECT_EQ(writer->End(), -1);
        EXPECT_EQ(writer->Begin(plat::Rect{0, 0, 10, 10}, 8, 2), -1);
        writer->Destroy();
        EXPECT_EQ(g_draws, 0);
        // Exactly one message for the whole sequence: the later calls fail silently.
        EXPECT_EQ(g_alerts, std::vector<std::string>{c.message});
        EXPECT_EQ(StreamBytes(out).size(), 0u) << "nothing written";
    }
}

// At 65535 pixels a line a band holds one row (65000 / width would be 0 rows and never
// end); long skips in the word delta take the 256-byte packets.
TEST_F(FlcWriterTest, WidestLines)
{
    Picture a = Flat(65535, 2, 7);
    Picture b = a;
    // Skips move on by 256 columns per filler packet. 234 of them cover 59904 columns, and a last
    // skip of 96 reaches 60000.
    b.At(60000, 1) = 8;
    b.At(65534, 0) = 9;  // the odd last pixel
    // A noisy picture after a flat one puts changes all along the widest line, where the frame
    // before had one changed pixel a line.
    Picture c = Pattern(65535, 2, 3);
    const Movie m = ParseMovie(WriteFlc({a, b, c}));
    ASSERT_EQ(m.error, "");
    ASSERT_EQ(m.pictures.size(), 4u);
    EXPECT_EQ(m.pictures[0], a);
    EXPECT_EQ(m.pictures[1], b);
    EXPECT_EQ(m.pictures[2], c);
    EXPECT_EQ(m.pictures[3], a);
    EXPECT_TRUE(g_alerts.empty());
}

TEST_F(FlcWriterTest, CancelAtFrameThree)
{
    // The window has to exist before the movie starts, because the draw hook below writes into it.
    ASSERT_EQ(OpenProgressWindow(), 0);
    ShowProgressWindow();
    std::vector<Picture> pictures;
    for (int32_t i = 0; i < 8; ++i)
        pictures.push_back(Moved(Pattern(40, 30, 0), i));
    std::vector<int32_t> drawn;
    // The hook holds a reference to the local list, so it may run only while this test does.
    g_onDraw = [&drawn](int32_t index) {
        drawn.push_back(index);
        if (index == 3)
            gProgressWindow->result = kProgressCancelValue;  // the button, pressed while frame 3 draws
    };
    int32_t result = 0;
    const std::vector<uint8_t> file = WriteFlc(pictures, &result);
    CloseProgressWindow();
    // A cancel is reported through the status alone; the empty alert list below shows that the
    // user gets no message for it.
    EXPECT_NE(result, 0) << "the cancel is the status";
    EXPECT_EQ(drawn, (std::vector<int32_t>{0, 1, 2, 3})) << "no frame after the cancel, no ring frame";
    EXPECT_TRUE(g_alerts.empty());
    // The frames before the cancel stay; the header is the placeholder.
    const Movie m = ParseMovie(file);
    ASSERT_EQ(m.error, "");
    // Frame 3 was being drawn when the cancel came and is still finished, so frames 0 to 3 are in
    // the file.
    EXPECT_EQ(m.frames.size(), 4u);
    EXPECT_EQ(Le32(m.header, 0), 0u);
    EXPECT_EQ(Le16(m.header, 14), 0u);
    EXPECT_EQ(Le32(m.header, 80), 0u);
}

// A writer whose n-th pixel read fails.
class FailingReads : public V_FlcWriter {
public:
    // Both counters are static because the test hands the writer over and keeps no pointer to it.
    // They outlive each writer, so every case has to set them again.
    inline static int32_t failAt = 0;
    inline static int32_t calls = 0;

protected:
    ~FailingReads() override = default;
    int32_t ReadRows(V_Offscreen* offscreen, plat::BITMAPINFO* info, uint8_t* rows, int32_t startRow,
                     int32_t rowCount) override
    {
        // Calls count from 1, so a failAt of 0 never fails. Returning 0 rows is how a read reports
        // failure.
        if (++calls == failAt)
            return 0;
        return V_FlcWriter::ReadRows(offscreen, info, rows, startRow, rowCount);
    }
};

TEST_F(FlcWriterTest, FailingPixelReads)
{
    // 1300 pixels wide: 50 rows a band, three bands of 120 lines. Reads: the first frame's
    // bands are 1 to 3; the second frame reads current and previous band by band (4 to 9).
    struct Case {
        const char* what;
        int32_t failAt;
        const char* message;
        size_t framesKept;
    };
    // The bands hold 50, 50 and 20 lines. In the second frame reads 4, 6 and 8 fetch the current
    // picture and 5, 7 and 9 the previous one; read 10 opens the third frame. The message depends
    // on which picture failed: the current one of a delta frame gives the interrogate message, the
    // previous one and the first frame give the memory message.
    const Case cases[] = {
        {"the first frame's first band", 1, kFlcMemoryMessage, 0},
        {"the first frame's last band", 3, kFlcMemoryMessage, 0},
        {"a delta frame's first band", 4, kFlcInterrogateMessage, 1},
        {"the previous frame's first band", 5, kFlcMemoryMessage, 1},
        {"a delta frame's second band", 6, kFlcInterrogateMessage, 1},
        {"the previous frame's last band", 9, kFlcMemoryMessage, 1},
        {"the third frame", 10, kFlcInterrogateMessage, 2},
    };
    std::vector<Picture> pictures;
    for (int32_t i = 0; i < 4; ++i)
        pictures.push_back(Moved(Pattern(1300, 120, 0), i));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_alerts.clear();
        FailingReads::failAt = c.failAt;
        FailingReads::calls = 0;
        V_Stream out(kStreamWriting);
        EXPECT_EQ(Write(NewObject<FailingReads>(), pictures, out), -1);
        EXPECT_EQ(g_alerts, std::vector<std::string>{c.message});
        // An equal count also proves that the failing read was reached at all.
        EXPECT_EQ(FailingReads::calls, c.failAt) << "no read after the failure";
        const Movie m = ParseMovie(StreamBytes(out));
        ASSERT_EQ(m.error, "");
        // Read 9 fails after two bands of the second frame have been compared, yet only the first
        // frame is in the file. A frame cut off in the middle must leave nothing that a reader
        // would find.
        EXPECT_EQ(m.frames.size(), c.framesKept) << "whole frames only";
        EXPECT_EQ(Le32(m.header, 0), 0u) << "the placeholder header stays";
    }
}

}  // namespace
