// The span rasteriser on hand-made destinations of all six formats: tuned span loops
// against the one-pixel reference bit for bit, the fill rule's edge cases, lines, and
// coverage of random polygons checked in doubles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "raster/span_raster.h"
#include "tests/raster/raster_canvas.h"

using namespace raster_test;

namespace {

using Pixels = std::set<std::pair<int32_t, int32_t>>;  // (column, row)

// Gathers WrittenMask() into an ordered set, so a test can compare against a literal list of
// pixels in any order. A pixel counts only when its bits differ from the preset background, so
// drawing in the background's own value goes unseen.
Pixels WrittenPixels(const Canvas& c)
{
    Pixels out;
    const auto mask = c.WrittenMask();
    for (int32_t r = 0; r < c.Height(); ++r)
        for (int32_t x = 0; x < c.Width(); ++x)
            if (mask[static_cast<size_t>(r * c.Width() + x)] != 0)
                out.insert({x, r});
    return out;
}

// Parity offset of the stipple: column c of row y is written when (c + y + phase) is even. Row 0
// therefore takes columns 0, 2, 4 at 8 bits and above, but 1, 3, 5 in the two 4-bit formats.
int32_t StipplePhase(RasterFormat f)
{
    return f == RasterFormat::Packed4 || f == RasterFormat::Planar4 ? 1 : 0;
}

// Uses the word whose complement a default Canvas is preset with, so a correctly placed fill pixel
// flips every bit of its background. Canvas::Consistent() depends on this pairing; a canvas built
// with another fill word needs its own words.
RasterFillWords Fill(RasterFormat f) { return MakeRasterFillWords(f, kFillWord); }
// Line pixels differ from the default background but do not flip all its bits: at 8 bits the line
// byte is 0x77, and over a background byte of 0x3C the difference is 0x4B, not 0xFF. Tests that
// draw outlines therefore check the guards instead of calling Consistent().
RasterLineWords Line(RasterFormat f) { return MakeRasterLineWords(f, kLineWord); }

}  // namespace

// ---- Spans -----------------------------------------------------------------------------------

// Every head position of every format (up to 33 for the planes' 32-pixel words), lengths
// 1 to 70, even and odd rows, solid and stippled: the tuned writers produce the reference's
// bytes, which hold exactly the span's pixels (every other pixel on stippled rows).
TEST(SpanWriters, MatchTheReferenceAtEveryHeadTailAndLength)
{
    for (RasterFormat format : kAllFormats) {
        SCOPED_TRACE(FormatName(format));
        // The longest span ends at column 33 + 70 = 103, so 128 columns leave room on the right
        // for an overrun to land in. Rows 0 and 3 are never drawn on purpose and do the same above
        // and below.
        Canvas tuned(format, 128, 4), reference(format, 128, 4);
        const Canvas pristine(format, 128, 4);
        for (int32_t y = 1; y <= 2; ++y)
            for (int32_t stipple = 0; stipple < 2; ++stipple)
                for (int32_t x = 0; x <= 33; ++x)
                    for (int32_t n = 1; n <= 70; ++n) {
                        // Both canvases go back to the background before each span; pixels left
                        // from the previous length would otherwise hide ones the current span
                        // fails to write.
                        tuned.Reset();
                        reference.Reset();
                        RasterSpan(tuned.Target(), x, y, n, Fill(format), stipple != 0,
                                   SpanLoop::Tuned);
                        RasterSpan(reference.Target(), x, y, n, Fill(format), stipple != 0,
                                   SpanLoop::Reference);
                        // The comparison takes in the whole storage, guard bands and neighbouring
                        // rows included, so a stray tuned write shows even outside row y. The test
                        // returns at the first mismatch because the loops run 57,120 combinations
                        // and a broken writer would flood the log.
                        if (!tuned.SameBytes(reference)) {
                            ADD_FAILURE() << "row " << y << " x " << x << " n " << n
                                          << " stipple " << stipple;
                            return;
                        }
                        for (int32_t c = 0; c < 128; ++c) {
                            const bool inside = c >= x && c < x + n;
                            // Worked on row 1: at 8 bits column 3 gives 3 + 1 + 0 = 4, even, so it
                            // is written; at packed 4 bits it gives 3 + 1 + 1 = 5, odd, so it is
                            // skipped and column 2 is written instead.
                            const bool written =
                                inside && (stipple == 0 || ((c + y + StipplePhase(format)) & 1) == 0);
                            // Only the reference is read pixel by pixel, since the tuned canvas
                            // has just been shown to hold the same bytes. This step keeps the two
                            // loops from agreeing on a wrong result.
                            if ((reference.Pixel(c, y) != pristine.Pixel(c, y)) != written) {
                                ADD_FAILURE() << "pixel " << c << " row " << y << " x " << x
                                              << " n " << n << " stipple " << stipple;
                                return;
                            }
                        }
                    }
        EXPECT_TRUE(tuned.GuardsIntact());
    }
}

// The stipple phases and byte placements the formats define, pixel by pixel.
TEST(SpanWriters, StippleColumnsAndBytePlacementPerFormat)
{
    struct Case {
        RasterFormat format;
        int32_t x, y, n;
        bool stipple;
        std::vector<int32_t> columns;
    };
    // The parity follows the absolute column and row, not the start of the span. At 24 bits a span
    // of 2 from column 5 covers columns 5 and 6, and on row 0 only the even one, 6, is set; at 32
    // bits moving from row 0 to row 1 turns 6, 8 into 5, 7.
    const Case cases[] = {
        {RasterFormat::Bits8, 3, 0, 6, true, {4, 6, 8}},
        {RasterFormat::Bits8, 3, 1, 6, true, {3, 5, 7}},
        {RasterFormat::Bits16, 1, 0, 3, true, {2}},
        {RasterFormat::Bits16, 1, 1, 3, true, {1, 3}},
        {RasterFormat::Packed4, 0, 0, 4, true, {1, 3}},
        {RasterFormat::Packed4, 0, 1, 4, true, {0, 2}},
        {RasterFormat::Planar4, 0, 0, 6, true, {1, 3, 5}},
        {RasterFormat::Planar4, 0, 1, 6, true, {0, 2, 4}},
        {RasterFormat::Bits24, 5, 0, 2, true, {6}},
        {RasterFormat::Bits24, 5, 1, 3, true, {5, 7}},
        {RasterFormat::Bits32, 5, 0, 4, true, {6, 8}},
        {RasterFormat::Bits32, 5, 1, 4, true, {5, 7}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << FormatName(k.format) << " x " << k.x << " y " << k.y);
        Canvas c(k.format, 64, 2);
        RasterSpan(c.Target(), k.x, k.y, k.n, Fill(k.format), k.stipple);
        Pixels expected;
        for (int32_t col : k.columns) expected.insert({col, k.y});
        EXPECT_EQ(WrittenPixels(c), expected);
        // Catches a pixel with only some of its bits set, such as one missing a plane, and a byte
        // taken from the wrong place in the word: on row 0 column 0 has background 0x3C, and
        // writing 0x96 there instead of 0xC3 differs by 0xAA, not 0xFF.
        EXPECT_TRUE(c.Consistent());
    }
}

TEST(SpanWriters, WordAndByteLayout)
{
    // A span of 6 pixels from column 3 at 8 bits touches three words: byte 3 of the
    // first, all of the second, byte 0 of the third.
    {
        // The background bytes are 0xEE, the complement of 0x11, which none of the four fill bytes
        // 0x11 to 0x44 equals.
        Canvas c(RasterFormat::Bits8, 32, 1, 0x11111111u);
        std::vector<uint8_t> before(c.Row(0), c.Row(0) + 12);
        RasterSpan(c.Target(), 3, 0, 6, MakeRasterFillWords(RasterFormat::Bits8, 0x44332211u), false);
        const uint8_t* row = c.Row(0);
        for (int32_t i = 0; i < 12; ++i) {
            const bool in = i >= 3 && i <= 8;
            // The fill word is anchored to the row's columns, not to the span: column 3 takes byte
            // 3 of the word, 0x44, although it is the first pixel drawn, and column 4 starts over
            // with 0x11.
            EXPECT_EQ(row[i], in ? static_cast<uint8_t>(0x11 * ((i % 4) + 1)) : before[i]) << i;
        }
    }
    // 24 bits: two pixels from column 5 are bytes 15..20, least significant byte first.
    {
        Canvas c(RasterFormat::Bits24, 32, 1, 0x00AABBCCu);
        std::vector<uint8_t> before(c.Row(0), c.Row(0) + 30);
        RasterSpan(c.Target(), 5, 0, 2, MakeRasterFillWords(RasterFormat::Bits24, 0x99112233u), false);
        // The top byte of the fill word, 0x99, must not reach the row, because a 24-bit pixel
        // holds only the lower three bytes.
        const uint8_t expected[6] = {0x33, 0x22, 0x11, 0x33, 0x22, 0x11};
        for (int32_t i = 0; i < 30; ++i) {
            if (i >= 15 && i <= 20)
                EXPECT_EQ(c.Row(0)[i], expected[i - 15]) << i;
            else
                EXPECT_EQ(c.Row(0)[i], before[i]) << i;
        }
    }
    // The planes: palette index v puts bit k of v into plane k.
    for (uint32_t v = 0; v < 16; ++v) {
        Canvas c(RasterFormat::Planar4, 32, 1, ~(v * 0x11111111u));
        // Multiplying by 0x11111111 repeats v in all eight nibbles, so every column gets the same
        // index. For v = 5 planes 0 and 2 read 0xFF and planes 1 and 3 read 0x00. At 32 pixels a
        // plane's row is 4 bytes, hence plane k starts at byte k * 4.
        RasterSpan(c.Target(), 0, 0, 32, MakeRasterFillWords(RasterFormat::Planar4, v * 0x11111111u), false);
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_EQ(c.Row(0)[k * 4], ((v >> k) & 1) != 0 ? 0xFF : 0x00) << "v " << v << " plane " << k;
        // Column 17 lies in byte 2 of each plane, at bit 6, so this looks past the first byte of
        // each plane that the loop above reads.
        EXPECT_EQ(c.Pixel(17, 0), v);
    }
}

TEST(ColourWords, FillAndLineWordsPerFormat)
{
    // 8 bits: odd rows take the word with its halves exchanged; the line takes byte 2.
    const RasterFillWords f8 = MakeRasterFillWords(RasterFormat::Bits8, 0x11223344u);
    EXPECT_EQ(f8.fill[0], 0x11223344u);
    // Exchanging the halves moves the pattern by two columns on odd rows: columns 0 to 3 read 44
    // 33 22 11 on an even row and 22 11 44 33 on an odd one.
    EXPECT_EQ(f8.fill[1], 0x33441122u);
    EXPECT_EQ(MakeRasterLineWords(RasterFormat::Bits8, 0x11223344u).word[0], 0x22222222u);
    // Packed 4 bits: upper and lower halves doubled; La the low, Lb the high nibbles of
    // bytes 2 and 3.
    const RasterFillWords f4 = MakeRasterFillWords(RasterFormat::Packed4, 0x12345678u);
    EXPECT_EQ(f4.fill[0], 0x12341234u);
    EXPECT_EQ(f4.fill[1], 0x56785678u);
    const RasterLineWords l4 = MakeRasterLineWords(RasterFormat::Packed4, 0x12345678u);
    // Byte 3 is 0x12 and byte 2 is 0x34: the low nibbles 2 and 4 make 0x2244 and the high nibbles
    // 1 and 3 make 0x1133, each repeated in both halves of its word.
    EXPECT_EQ(l4.word[0], 0x22442244u);
    EXPECT_EQ(l4.word[1], 0x11331133u);
    // 16, 24 and 32 bits: one word for both parities.
    for (RasterFormat f : {RasterFormat::Bits16, RasterFormat::Bits24, RasterFormat::Bits32}) {
        const RasterFillWords w = MakeRasterFillWords(f, 0x12345678u);
        EXPECT_EQ(w.fill[0], 0x12345678u);
        EXPECT_EQ(w.fill[1], 0x12345678u);
        EXPECT_FALSE(RasterFormatDithers(f));
    }
    // Plane words: positions 0..3 of each group take the nibbles at 12..15, 8..11, 4..7, 0..3.
    EXPECT_EQ(PlaneWord(0x1000u, 0), 0x88888888u);
    EXPECT_EQ(PlaneWord(0x0001u, 0), 0x11111111u);
    // The nibble at bits 8..11 is 8, so only bit 3 is set and only plane 3 sees it. It belongs to
    // position 1, and as the leftmost position is the highest bit of each group, the group reads
    // 0100, or 4.
    EXPECT_EQ(PlaneWord(0x0800u, 3), 0x44444444u);
    EXPECT_EQ(PlaneWord(0xFFFFu, 2), 0xFFFFFFFFu);
}

// ---- Polygons --------------------------------------------------------------------------------

namespace {

struct PolygonCase {
    const char* name;
    std::vector<Point2> points;
};

// The fill rule's cases and random clockwise polygons reaching past a clip rectangle that
// leaves spare columns and rows of the section untouched.
std::vector<PolygonCase> PolygonTable()
{
    // The points must run clockwise on the screen, because the fill leaves a counter-clockwise
    // polygon empty and such an entry would test nothing but equal blanks.
    std::vector<PolygonCase> table = {
        {"coverage triangle", {{5, 0}, {10, 10}, {0, 10}}},
        {"square", {{2, 2}, {30, 2}, {30, 20}, {2, 20}}},
        {"flat top", {{3, 4}, {40, 4}, {20, 30}}},
        {"flat bottom", {{20, 1}, {44, 33}, {1, 33}}},
        {"horizontal edge on the left", {{10, 0}, {30, 25}, {8, 25}, {0, 12}, {4, 12}}},
        {"horizontal edge on the right", {{10, 0}, {20, 10}, {30, 10}, {26, 30}, {2, 20}}},
        {"thin sliver", {{0, 0}, {60, 1}, {0, 2}}},
        {"past every border", {{-20, -10}, {120, -5}, {110, 60}, {-15, 70}}},
        {"tall", {{31, -50}, {33, 90}, {30, 90}}},
    };
    // A fixed seed repeats the same polygons on each run with a given standard library, so the
    // index in a failure trace can be looked up again. Each is the hull of 3 to 8 points and may
    // have fewer vertices than points.
    std::mt19937 rng(22);
    for (int32_t i = 0; i < 40; ++i)
        table.push_back({"random", RandomClockwisePolygon(rng, -20, -20, 110, 60, 3 + i % 6)});
    return table;
}

// Right and bottom are exclusive, so column 0, columns 83 to 95 and rows 0, 1, 38 and 39 must stay
// untouched. The odd left and right borders fall inside a byte at 4 bits, where clipping has to
// preserve the neighbouring pixel.
constexpr RasterClipRect kSpareClip = {1, 2, 83, 38};  // inside a 96 x 40 section

}  // namespace

// With the outline too: the lines (which alternate two words at 4 bits) over the fill.
TEST(FillPolygon, OutlinedPolygonsMatchTheReferenceInEveryFormat)
{
    const auto table = PolygonTable();
    for (size_t i = 0; i < table.size(); ++i)
        for (RasterFormat format : kAllFormats) {
            SCOPED_TRACE(::testing::Message() << table[i].name << " #" << i << " " << FormatName(format));
            Canvas tuned(format, 96, 40), reference(format, 96, 40);
            tuned.Target().clip = reference.Target().clip = kSpareClip;
            const int32_t flags = kRasterFill | kRasterOutline;
            // The pattern alternates with the table index, so odd entries are drawn stippled and
            // even ones solid. Both calls must get the same value, or the byte comparison below
            // would fail for correct loops.
            EXPECT_EQ(RasterFillPolygon(tuned.Target(), table[i].points, Fill(format), Line(format),
                                        flags, static_cast<int32_t>(i % 2), SpanLoop::Tuned),
                      RasterFillPolygon(reference.Target(), table[i].points, Fill(format), Line(format),
                                        flags, static_cast<int32_t>(i % 2), SpanLoop::Reference));
            ASSERT_TRUE(tuned.SameBytes(reference));
            ASSERT_TRUE(tuned.GuardsIntact());
            // The tuned canvas stands for both here, being byte-equal to the reference. The
            // outline has to keep to the clip rectangle just as the fill does.
            for (const auto& [x, y] : WrittenPixels(tuned))
                ASSERT_TRUE(x >= kSpareClip.left && x < kSpareClip.right && y >= kSpareClip.top &&
                            y < kSpareClip.bottom) << x << ", " << y;
        }
}

TEST(FillPolygon, EveryFormatMatchesTheReferenceAndCoversOneMask)
{
    const auto table = PolygonTable();
    for (size_t i = 0; i < table.size(); ++i) {
        const PolygonCase& k = table[i];
        SCOPED_TRACE(::testing::Message() << k.name << " #" << i);
        for (int32_t pattern = 0; pattern < 2; ++pattern) {
            // Holds the mask of the first format drawn, which the later formats must repeat
            // exactly. Empty means not set yet: a polygon that covers nothing still gives a mask
            // of 96 * 40 zeros.
            std::vector<uint8_t> solidMask;
            for (RasterFormat format : kAllFormats) {
                SCOPED_TRACE(::testing::Message() << FormatName(format) << " pattern " << pattern);
                Canvas tuned(format, 96, 40), reference(format, 96, 40);
                tuned.Target().clip = reference.Target().clip = kSpareClip;
                const int32_t a = RasterFillPolygon(tuned.Target(), k.points, Fill(format),
                                                    Line(format), kRasterFill, pattern,
                                                    SpanLoop::Tuned);
                const int32_t b = RasterFillPolygon(reference.Target(), k.points, Fill(format),
                                                    Line(format), kRasterFill, pattern,
                                                    SpanLoop::Reference);
                EXPECT_EQ(a, b);
                ASSERT_TRUE(tuned.SameBytes(reference));
                ASSERT_TRUE(tuned.Consistent());
                const auto mask = tuned.WrittenMask();
                for (int32_t y = 0; y < 40; ++y)
                    for (int32_t x = 0; x < 96; ++x)
                        if (mask[static_cast<size_t>(y * 96 + x)] != 0) {
                            ASSERT_TRUE(x >= kSpareClip.left && x < kSpareClip.right &&
                                        y >= kSpareClip.top && y < kSpareClip.bottom)
                                << "written outside the clip at " << x << ", " << y;
                            if (pattern != 0) {
                                ASSERT_EQ((x + y + StipplePhase(format)) & 1, 0);
                            }
                        }
                // Stippled masks are not compared between formats, because the 4-bit formats write
                // the opposite columns from the others; for those the parity check above applies
                // instead.
                if (pattern == 0) {
                    if (solidMask.empty())
                        solidMask = mask;
                    else
                        ASSERT_EQ(mask, solidMask) << "the solid fill covers another mask";
                }
            }
        }
    }
}

// The fill rule's edge cases, on the 8-bit format (the table above carries them to the
// others).
TEST(FillPolygon, EdgeCasesOfTheFillRule)
{
    struct Case {
        const char* name;
        std::vector<Point2> points;
        int32_t flags;
        RasterClipRect clip;
        // The return value does not say whether pixels were written: the counter-clockwise
        // triangle and the polygon starting on the right border both give 1 with nothing drawn,
        // while one ending on the left border gives 0.
        int32_t result;
        // A range with equal ends, such as {0, {0, 0}}, lists a row that must stay empty. In the
        // coverage triangle the edges at the centre of row 0 are at 4.75 and 5.25, with no pixel
        // centre between them; at row 1 they are at 4.25 and 5.75, which gives columns 4 and 5.
        std::vector<std::pair<int32_t, std::pair<int32_t, int32_t>>> rows;  // row, [from, to)
        bool exactRows;  // every written row is listed
    };
    const RasterClipRect big = {0, 0, 64, 24};
    const Case cases[] = {
        {"coverage triangle", {{5, 0}, {10, 10}, {0, 10}}, kRasterFill, big, 1,
         {{0, {0, 0}}, {1, {4, 6}}, {9, {0, 10}}, {10, {0, 0}}}, false},
        {"counter-clockwise fills nothing", {{5, 0}, {0, 10}, {10, 10}}, kRasterFill, big, 1, {}, true},
        {"counter-clockwise still outlines", {{5, 0}, {0, 10}, {10, 10}}, kRasterFill | kRasterOutline,
         big, 1, {{0, {4, 6}}, {10, {0, 10}}}, false},
        {"greatest x on the left border", {{-9, 0}, {0, 5}, {-9, 5}}, kRasterFill | kRasterOutline,
         {0, 0, 64, 24}, 0, {}, true},
        {"least x on the right border", {{64, 0}, {70, 5}, {64, 5}}, kRasterFill,
         {0, 0, 64, 24}, 1, {}, true},
        {"greatest y on the top border", {{3, -5}, {9, 0}, {3, 0}}, kRasterFill, {0, 0, 64, 24}, 0, {}, true},
        {"least y on the bottom border", {{3, 24}, {9, 28}, {3, 28}}, kRasterFill, {0, 0, 64, 24}, 1, {}, true},
        {"flat polygon", {{1, 3}, {9, 3}, {20, 3}}, kRasterFill | kRasterOutline, big, 0, {}, true},
        {"two points", {{1, 3}, {9, 7}}, kRasterFill | kRasterOutline, big, 1, {}, true},
        {"two points without outline", {{1, 3}, {9, 7}}, kRasterFill, big, 0, {}, true},
        {"nothing asked", {{1, 1}, {9, 7}, {1, 7}}, 0, big, 0, {}, true},
        {"horizontal edge keeps the other slope", {{0, 0}, {8, 8}, {16, 8}, {16, 16}, {0, 16}},
         kRasterFill, big, 1,
         {{0, {0, 1}}, {4, {0, 5}}, {7, {0, 8}}, {8, {0, 16}}, {15, {0, 16}}}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c(RasterFormat::Bits8, 64, 24);
        c.Target().clip = k.clip;
        EXPECT_EQ(RasterFillPolygon(c.Target(), k.points, Fill(RasterFormat::Bits8),
                                    Line(RasterFormat::Bits8), k.flags, 0),
                  k.result);
        const Pixels written = WrittenPixels(c);
        Pixels expected;
        std::set<int32_t> listedRows;
        for (const auto& [row, range] : k.rows) {
            listedRows.insert(row);
            for (int32_t x = range.first; x < range.second; ++x) expected.insert({x, row});
        }
        Pixels writtenOnListed;
        // Without exactRows, pixels on unlisted rows are dropped before the comparison, so a case
        // needs only its telling rows. With exactRows and no rows listed, any written pixel fails
        // the case.
        for (const auto& p : written)
            if (k.exactRows || listedRows.count(p.second) != 0)
                writtenOnListed.insert(p);
        EXPECT_EQ(writtenOnListed, expected);
    }
}

// Random clockwise polygons within +-1,000 pixels of a 640 x 480 target: every pixel whose
// centre lies more than a quarter pixel inside the polygon and the target is written, none
// more than a quarter pixel outside, and nothing outside the target rectangle.
TEST(FillPolygon, RandomPolygonsCoverTheirInsideAndNothingElse)
{
    // One generator serves both formats, so the 8-bit pass draws other polygons than the 32-bit
    // pass, and changing the count of the first changes the shapes of the second.
    std::mt19937 rng(2026);
    for (RasterFormat format : {RasterFormat::Bits32, RasterFormat::Bits8}) {
        // The section is larger than the 640 x 480 clip rectangle, leaving 3 columns on the left,
        // 29 on the right and 5 rows above and below where a clipping error shows as a written
        // pixel. The width is 21 * 32, as Canvas requires a multiple of 32.
        Canvas c(format, 672, 490);
        const RasterClipRect clip = {3, 5, 643, 485};
        c.Target().clip = clip;
        for (int32_t i = 0; i < 60; ++i) {
            SCOPED_TRACE(::testing::Message() << FormatName(format) << " polygon " << i);
            c.Reset();
            const auto poly = RandomClockwisePolygon(rng, clip.left - 1000, clip.top - 1000,
                                                     clip.right + 1000, clip.bottom + 1000,
                                                     3 + i % 7);
            (void)RasterFillPolygon(c.Target(), poly, Fill(format), Line(format), kRasterFill, 0);
            std::vector<std::pair<double, double>> d;
            for (const auto& p : poly) d.push_back({p.x, p.y});
            const auto mask = c.WrittenMask();
            for (int32_t y = 0; y < c.Height(); ++y)
                for (int32_t x = 0; x < c.Width(); ++x) {
                    const bool written = mask[static_cast<size_t>(y * c.Width() + x)] != 0;
                    const bool inTarget = x >= clip.left && x < clip.right && y >= clip.top &&
                                          y < clip.bottom;
                    // Tests the pixel's centre, hence the halves. The distance is measured to the
                    // lines through the edges, so beyond a sharp corner the tolerated band reaches
                    // further than a quarter pixel from the polygon itself.
                    const double inside = InsideDistance(d, x + 0.5, y + 0.5);
                    // Clip violations are tested first, so a pixel inside the polygon but outside
                    // the target must be unwritten. Distances from -0.25 to 0.25 accept either
                    // outcome, which leaves room for rounding of the edge positions.
                    if (!inTarget || inside < -0.25) {
                        ASSERT_FALSE(written) << x << ", " << y;
                    } else if (inside > 0.25) {
                        ASSERT_TRUE(written) << x << ", " << y;
                    }
                }
            ASSERT_TRUE(c.GuardsIntact());
        }
    }
}

// ---- Lines ------------------------------------------------------------------------------------

TEST(DrawLineFixed, PixelsOfTheLineCasesInEveryFormat)
{
    struct Case {
        const char* name;
        double x0, y0, x1, y1;
        std::vector<Point2> pixels;
    };
    // Along the longer axis the expected ends round halves up and exclude the upper one: 9.5 to
    // 2.5 covers columns 3 to 9, whichever way it is drawn. Across it the position is truncated:
    // that line falls 2/7 of a row per column, so column 6 is at 2.86, row 2, and column 5 at
    // 3.14, row 3. Equal ends leave no pixels.
    const Case cases[] = {
        {"horizontal", 0, 5, 4, 5, {{0, 5}, {1, 5}, {2, 5}, {3, 5}}},
        {"horizontal reversed", 4, 5, 0, 5, {{0, 5}, {1, 5}, {2, 5}, {3, 5}}},
        {"diagonal is shallow", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
        {"diagonal up-left", 3, 3, 0, 0, {{0, 0}, {1, 1}, {2, 2}}},
        {"a point", 7, 7, 7, 7, {}},
        {"vertical", 2, 1, 2, 4, {{2, 1}, {2, 2}, {2, 3}}},
        {"steep", 1, 0, 3, 6, {{1, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}, {2, 5}}},
        {"shallow leftwards", 9.5, 2, 2.5, 4, {{9, 2}, {8, 2}, {7, 2}, {6, 2}, {5, 3}, {4, 3}, {3, 3}}},
        {"half-pixel ends", 0.5, 0.5, 0.5, 3.5, {{0, 1}, {0, 2}, {0, 3}}},
    };
    for (const Case& k : cases)
        for (RasterFormat format : kAllFormats) {
            SCOPED_TRACE(::testing::Message() << k.name << " " << FormatName(format));
            Canvas c(format, 32, 8);
            // Scaling by 65536 converts to 16.16 fixed point; the table uses only whole and half
            // coordinates, which convert exactly.
            RasterLineFixed(c.Target(), static_cast<Fixed>(k.x0 * 65536), static_cast<Fixed>(k.y0 * 65536),
                            static_cast<Fixed>(k.x1 * 65536), static_cast<Fixed>(k.y1 * 65536),
                            Line(format));
            Pixels expected;
            for (const auto& p : k.pixels) expected.insert({p.x, p.y});
            EXPECT_EQ(WrittenPixels(c), expected);
            EXPECT_TRUE(c.GuardsIntact());
        }
}

// Packed 4 bits alternates La and Lb in the order the line sets its pixels; the planes
// carry the same values bit by bit.
TEST(DrawLineFixed, FourBitLinesAlternateTheirTwoWords)
{
    for (RasterFormat format : {RasterFormat::Packed4, RasterFormat::Planar4}) {
        SCOPED_TRACE(FormatName(format));
        // Fill word 0 gives a background of all ones, so an unwritten pixel reads 15 and cannot
        // pass for either line value.
        Canvas c(format, 32, 2, 0);
        // Both bytes being 0x12 makes the first word all 2s and the second all 1s, so a pixel's
        // value tells which word it came from regardless of its column.
        const RasterLineWords words = MakeRasterLineWords(format, 0x12120000u);  // bytes 2, 3 = 0x12
        // Column 4 is the excluded upper end, so column 3 is set first and takes the first word.
        RasterLineFixed(c.Target(), 4 << 16, 1 << 16, 0, 1 << 16, words);  // leftwards: 3, 2, 1, 0
        EXPECT_EQ(c.Pixel(3, 1), 2u);
        EXPECT_EQ(c.Pixel(2, 1), 1u);
        EXPECT_EQ(c.Pixel(1, 1), 2u);
        EXPECT_EQ(c.Pixel(0, 1), 1u);
    }
}
