// Block transfers: raster operations against their truth tables, overlapping copies,
// the masked-copy sequence, the pixels stretched copies pick, and conversions between
// depths (monochrome rules, nearest colours).
#include "gdi_test_support.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

using namespace testing_gdi;

// Reads the stored word itself, including the top byte that GetPixel does not report. The factor
// of 4 makes it valid for 32-bit sections only.
uint32_t Word(const Section& s, int x, int y)
{
    uint32_t v;
    std::memcpy(&v, s.bits + y * s.pitch + x * 4, 4);
    return v;
}

TEST(Blit, RasterOperationsFollowTheirTruthTables)
{
    struct Case {
        // Raster operations work bit by bit, so each expected result can be calculated on whole
        // words at once. p is the brush, s the source and d the old destination.
        uint32_t rop;
        uint32_t (*f)(uint32_t p, uint32_t s, uint32_t d);
    };
    // Bits 16 to 23 of a code are its truth table, indexed by p, s and d with p as the high bit.
    // In the last case 0xB8 has bits 3, 4, 5 and 7 set, which gives (p & ~s) | (d & s).
    const Case cases[] = {
        {SRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return s; }},
        {SRCAND, [](uint32_t, uint32_t s, uint32_t d) { return s & d; }},
        {SRCPAINT, [](uint32_t, uint32_t s, uint32_t d) { return s | d; }},
        {SRCINVERT, [](uint32_t, uint32_t s, uint32_t d) { return s ^ d; }},
        {SRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return s & ~d; }},
        {NOTSRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return ~s; }},
        {NOTSRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return ~(s | d); }},
        {MERGECOPY, [](uint32_t p, uint32_t s, uint32_t) { return p & s; }},
        {MERGEPAINT, [](uint32_t, uint32_t s, uint32_t d) { return ~s | d; }},
        {PATCOPY, [](uint32_t p, uint32_t, uint32_t) { return p; }},
        {PATPAINT, [](uint32_t p, uint32_t s, uint32_t d) { return p | ~s | d; }},
        {PATINVERT, [](uint32_t p, uint32_t, uint32_t d) { return p ^ d; }},
        {DSTINVERT, [](uint32_t, uint32_t, uint32_t d) { return ~d; }},
        {BLACKNESS, [](uint32_t, uint32_t, uint32_t) { return 0u; }},
        {WHITENESS, [](uint32_t, uint32_t, uint32_t) { return ~0u; }},
        {ROP_DSTANDNOTSRC, [](uint32_t, uint32_t s, uint32_t d) { return d & ~s; }},
        {0xB8074A, [](uint32_t p, uint32_t s, uint32_t d) { return (p & ~s) | (d & s); }},
    };
    Section src(32, 16, 8), dst(32, 16, 8), before(32, 16, 8);
    src.Randomize(1);
    HBRUSH brush = CreateSolidBrush(RGB(0x5A, 0xC3, 0x0F));
    SelectObject(dst.dc, brush);
    // This is the brush colour as a section stores it, with red in bits 16 to 23, unlike the
    // COLORREF order passed to CreateSolidBrush.
    const uint32_t p = 0x005AC30F;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.rop);
        // The same seed gives dst and before the same content. Both are refilled for each case,
        // because the previous operation has changed dst and the expected value needs the old
        // destination.
        dst.Randomize(2);
        before.Randomize(2);
        ASSERT_TRUE(BitBlt(dst.dc, 2, 1, 12, 6, src.dc, 3, 2, c.rop));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                // The rectangle covers x from 2 to 13 and y from 1 to 6; pixels around it must
                // keep their old words. The source starts at (3, 2), so each source pixel lies one
                // right and one below its destination.
                const bool in = x >= 2 && x < 14 && y >= 1 && y < 7;
                const uint32_t want = in ? c.f(p, Word(src, x + 1, y + 1), Word(before, x, y)) : Word(before, x, y);
                ASSERT_EQ(Word(dst, x, y), want) << x << "," << y;
            }
    }
    // The brush is replaced in the context before it is deleted, since a selected object must not
    // be destroyed.
    SelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

TEST(Blit, SameFormatCopiesAreExactOnEveryDepthAndClipAtEdges)
{
    for (int depth : kDepths) {
        SCOPED_TRACE(depth);
        Section src(depth, 37, 21), dst(depth, 37, 21, {}, 7);
        src.Randomize(3);
        dst.Randomize(4);
        const auto dstBefore = dst.Bytes();
        // Partly outside the destination on the left and top, and the source on the right.
        BitBlt(dst.dc, -3, -2, 40, 30, src.dc, 5, 4, SRCCOPY);
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 37; ++x) {
                // Destination (-3, -2) pairs with source (5, 4), so x pairs with x + 8 and y with
                // y + 6. Clipping at the left and top must move the source start along with it:
                // the first visible pixel comes from (8, 6).
                const int sx = x + 3 + 5, sy = y + 2 + 4;
                // Only destination pixels with x below 29 and y below 15 have a source pixel. The
                // others must keep what they held before the copy.
                if (sx < 37 && sy < 21) {
                    ASSERT_EQ(GetPixel(dst.dc, x, y), GetPixel(src.dc, sx, sy)) << x << "," << y;
                } else {
                    // The saved bytes go into a section built like dst, so the old pixel can be
                    // read with GetPixel whatever the depth.
                    Section ref(depth, 37, 21, {}, 7);
                    std::memcpy(ref.bits, dstBefore.data(), dstBefore.size());
                    ASSERT_EQ(GetPixel(dst.dc, x, y), GetPixel(ref.dc, x, y)) << "outside the source " << x << "," << y;
                }
            }
    }
}

TEST(Blit, OverlappingCopiesWithinOneBitmapMoveTheOriginal)
{
    // The moves go up, down, left, right and diagonally. A copy that always ran in one direction
    // would, for some of them, read pixels it had already overwritten.
    const Point moves[] = {{0, 3}, {0, -3}, {4, 0}, {-4, 0}, {2, 2}, {-2, -5}, {3, -1}};
    for (int depth : {4, 8, 24, 32}) {
        for (const Point m : moves) {
            SCOPED_TRACE(::testing::Message() << depth << " bpp, by " << m.x << "," << m.y);
            // The shared seed makes copy a picture of sec before the move, and the comparison
            // needs it because sec is both source and destination.
            Section sec(depth, 30, 20), copy(depth, 30, 20);
            sec.Randomize(5);
            copy.Randomize(5);
            // The 20 by 10 block starts at (5, 5) in a 30 by 20 section, and each listed move
            // keeps it inside, so clipping plays no part here.
            BitBlt(sec.dc, 5 + m.x, 5 + m.y, 20, 10, sec.dc, 5, 5, SRCCOPY);
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 20; ++x)
                    ASSERT_EQ(GetPixel(sec.dc, 5 + m.x + x, 5 + m.y + y), GetPixel(copy.dc, 5 + x, 5 + y));
        }
    }
}

TEST(Blit, WholeRowCopiesMoveTheBlockAtOnce)
{
    // Full-width copies take one block move: between sections and scrolling within one.
    for (int depth : {8, 24, 32}) {
        SCOPED_TRACE(depth);
        Section a(depth, 30, 20), b(depth, 30, 20), copy(depth, 30, 20);
        a.Randomize(8);
        copy.Randomize(8);
        BitBlt(b.dc, 0, 3, 30, 12, a.dc, 0, 5, SRCCOPY);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 30; ++x) ASSERT_EQ(GetPixel(b.dc, x, 3 + y), GetPixel(a.dc, x, 5 + y));
        // A shift of 4 rows with a block of 10 leaves 6 rows of overlap in either direction. Rows
        // 6 to 15 land on 2 to 11 or on 10 to 19, just within the section.
        for (int dy : {-4, 4}) {
            Section s(depth, 30, 20);
            s.Randomize(8);
            BitBlt(s.dc, 0, 6 + dy, 30, 10, s.dc, 0, 6, SRCCOPY);
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 30; ++x) ASSERT_EQ(GetPixel(s.dc, x, 6 + dy + y), GetPixel(copy.dc, x, 6 + y));
        }
    }
}

TEST(Blit, MaskedCopySequenceKeepsTheDestinationWhereTheMaskIsWhite)
{
    // source AND NOT mask, OR background AND mask: white mask keeps, black mask copies.
    Section src(32, 12, 12), dst(32, 12, 12), mask(32, 12, 12), orig(32, 12, 12);
    src.Randomize(6);
    dst.Randomize(7);
    // orig repeats the seed of dst, because the last step overwrites dst and the kept pixels must
    // still be compared with something.
    orig.Randomize(7);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) SetPixel(mask.dc, x, y, (x + y) % 3 ? RGB(255, 255, 255) : RGB(0, 0, 0));
    // The result is put together in two work sections, a for the source and b for the background,
    // so dst is written only once, with the finished picture.
    Section a(32, 12, 12), b(32, 12, 12);
    BitBlt(a.dc, 0, 0, 12, 12, src.dc, 0, 0, SRCCOPY);
    BitBlt(b.dc, 0, 0, 12, 12, dst.dc, 0, 0, SRCCOPY);
    // In b the background survives under white, since AND with ones changes nothing, and turns
    // black under the black mask.
    BitBlt(b.dc, 0, 0, 12, 12, mask.dc, 0, 0, SRCAND);
    // In a the opposite happens: the source is cleared under white and kept under black. Each
    // pixel is now zero in one of the two sections, so the OR that follows joins them without
    // mixing colours. Both mask steps must come before it.
    BitBlt(a.dc, 0, 0, 12, 12, mask.dc, 0, 0, ROP_DSTANDNOTSRC);
    BitBlt(b.dc, 0, 0, 12, 12, a.dc, 0, 0, SRCPAINT);
    BitBlt(dst.dc, 0, 0, 12, 12, b.dc, 0, 0, SRCCOPY);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool keep = (x + y) % 3 != 0;
            ASSERT_EQ(GetPixel(dst.dc, x, y), keep ? GetPixel(orig.dc, x, y) : GetPixel(src.dc, x, y));
        }
}

TEST(Blit, StretchedCopiesPickTheSourcePixelUnderEachCentre)
{
    struct Case {
        int sw, sh, dw, dh;
    };
    const Case cases[] = {{5, 3, 13, 7}, {13, 7, 5, 3}, {7, 7, 7, 7}, {10, 4, 9, 4}, {9, 4, 10, 5},
                          {1, 1, 6, 6}, {16, 9, 3, 2}};
    Section src(32, 16, 9);
    // Red encodes the column and green the row, so each source pixel has its own colour and the
    // check shows exactly which one was picked.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 16; ++x) SetPixel(src.dc, x, y, RGB(x * 10, y * 20, 7));
    for (const Case& c : cases) {
        for (bool mirror : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << (mirror ? " mirrored" : ""));
            Section dst(32, 20, 12);
            // The fill colour cannot occur in the source, whose blue is 7 throughout, so anything
            // written outside the target area would be noticed.
            dst.Fill(RGB(1, 2, 3));
            // COLORONCOLOR takes single source pixels without blending them, which is what makes
            // an exact comparison possible when shrinking.
            SetStretchBltMode(dst.dc, COLORONCOLOR);
            // A negative width runs leftwards from its start, so it begins at the right edge and
            // covers the same columns as the plain call.
            if (mirror) StretchBlt(dst.dc, 2 + c.dw, 1, -c.dw, c.dh, src.dc, 0, 0, c.sw, c.sh, SRCCOPY);
            else StretchBlt(dst.dc, 2, 1, c.dw, c.dh, src.dc, 0, 0, c.sw, c.sh, SRCCOPY);
            for (int j = 0; j < c.dh; ++j)
                for (int i = 0; i < c.dw; ++i) {
                    // This is (i + 0.5) * sw / dw rounded down, kept in integers. From 13 to 5
                    // columns, i = 0 gives 13 / 10 = 1 and i = 4 gives 117 / 10 = 11, so the picks
                    // are centred and do not start at column 0.
                    int si = (2 * i + 1) * c.sw / (2 * c.dw);
                    const int sj = (2 * j + 1) * c.sh / (2 * c.dh);
                    // Mirroring counts the picked column from the other end: with 5 source
                    // columns, pick 0 becomes 4.
                    if (mirror) si = c.sw - 1 - si;
                    ASSERT_EQ(GetPixel(dst.dc, 2 + i, 1 + j), GetPixel(src.dc, si, sj)) << i << "," << j;
                }
            EXPECT_EQ(GetPixel(dst.dc, 1, 1), RGB(1, 2, 3));
            EXPECT_EQ(GetPixel(dst.dc, 2 + c.dw, 1), RGB(1, 2, 3));
        }
    }
}

TEST(Blit, MonochromeBitmapsUseTheTextAndBackgroundColours)
{
    // 4 x 4, rows of 2 bytes, high bit first.
    static const uint8_t rows[4][2] = {{0xA0, 0}, {0x50, 0}, {0xF0, 0}, {0x00, 0}};
    HBITMAP mono = CreateBitmap(4, 4, 1, 1, rows);
    HDC monoDc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(monoDc, mono);
    Section dst(32, 4, 4);
    // A 0 bit in the monochrome source takes the destination's text colour and a 1 bit its
    // background colour. Row 0 is 0xA0, or 1010, so it must read blue, red, blue, red.
    SetTextColor(dst.dc, RGB(200, 0, 0));
    SetBkColor(dst.dc, RGB(0, 0, 200));
    BitBlt(dst.dc, 0, 0, 4, 4, monoDc, 0, 0, SRCCOPY);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool one = (rows[y][0] >> (7 - x)) & 1;
            ASSERT_EQ(GetPixel(dst.dc, x, y), one ? RGB(0, 0, 200) : RGB(200, 0, 0));
        }
    // Back to monochrome: the source context's background colour becomes 1, all else 0.
    SetBkColor(dst.dc, RGB(0, 0, 200));
    // The inverted copy comes first because mono still holds the wanted pattern. Without it the
    // next copy could do nothing and the test would still pass.
    BitBlt(monoDc, 0, 0, 4, 4, dst.dc, 0, 0, NOTSRCCOPY);
    BitBlt(monoDc, 0, 0, 4, 4, dst.dc, 0, 0, SRCCOPY);
    BITMAP info{};
    ASSERT_EQ(GetObject(mono, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmBitsPixel, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // The original bits must be back, but read from the monochrome context itself they
            // appear as white and black instead of the two colours set on dst.
            const bool one = (rows[y][0] >> (7 - x)) & 1;
            ASSERT_EQ(GetPixel(monoDc, x, y), one ? RGB(255, 255, 255) : RGB(0, 0, 0));
        }
    SelectObject(monoDc, old);
    DeleteDC(monoDc);
    DeleteObject(mono);
}

TEST(Blit, CopiesBetweenDepthsMatchNearestColours)
{
    const std::vector<uint32_t> table = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080};
    Section deep(32, 8, 2), pal(8, 8, 2, table);
    const COLORREF colours[8] = {RGB(250, 10, 0), RGB(0, 240, 20), RGB(10, 0, 200), RGB(130, 120, 140),
                                 RGB(255, 255, 255), RGB(1, 1, 1), RGB(200, 200, 210), RGB(90, 80, 70)};
    // Entries chosen by squared channel distance. RGB(200, 200, 210) is 8075 from white and 17092
    // from the grey, so it takes 4; RGB(90, 80, 70) is 7112 from the grey and 19400 from black, so
    // it takes 5.
    const uint8_t nearest[8] = {1, 2, 3, 5, 4, 0, 4, 5};
    for (int x = 0; x < 8; ++x) SetPixel(deep.dc, x, 0, colours[x]);
    BitBlt(pal.dc, 0, 0, 8, 1, deep.dc, 0, 0, SRCCOPY);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(pal.bits[x], nearest[x]) << x;
    // And back: the table's colours exactly.
    BitBlt(deep.dc, 0, 1, 8, 1, pal.dc, 0, 0, SRCCOPY);
    for (int x = 0; x < 8; ++x) {
        const uint32_t c = table[nearest[x]];
        EXPECT_EQ(Word(deep, x, 1) & 0xFFFFFF, c) << x;
    }
}

TEST(Blit, PatBltUsesTheBrushAlignedToTheOrigin)
{
    // Each row is a 16-bit word whose low byte comes first in memory and holds the eight pixels,
    // high bit on the left. Row y therefore has its single 1 bit at x = y.
    static const uint16_t rows[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
    HBITMAP bm = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH diag = CreatePatternBrush(bm);
    Section sec(8, 20, 20, {0xFFFFFF, 0x000000});
    SelectObject(sec.dc, diag);
    // 0 bits of the pattern are drawn in the text colour, white, which is index 0, and 1 bits in
    // the background colour, black, which is index 1. That is why the check finds 1 on the
    // diagonal.
    SetTextColor(sec.dc, RGB(255, 255, 255));
    SetBkColor(sec.dc, RGB(0, 0, 0));
    PatBlt(sec.dc, 3, 2, 15, 16, PATCOPY);
    // The pattern repeats every 8 pixels from (0, 0) and not from the rectangle's corner at (3,
    // 2). Pixel (10, 2) is on the diagonal because 10 & 7 is 2.
    for (int y = 2; y < 18; ++y)
        for (int x = 3; x < 18; ++x) ASSERT_EQ(sec.bits[y * sec.pitch + x], (x & 7) == (y & 7) ? 1 : 0);
    PatBlt(sec.dc, 0, 0, 20, 20, DSTINVERT);
    // The inversion works on the stored index and not on the colour: 1 becomes 0xFE. Pixel (0, 0)
    // was outside the pattern fill, so its 0 becomes 0xFF.
    EXPECT_EQ(sec.bits[2 * sec.pitch + 10], 1 ^ 0xFF);
    EXPECT_EQ(sec.bits[0], 0xFF);
    EXPECT_FALSE(PatBlt(sec.dc, 0, 0, 1, 1, SRCCOPY)) << "a source operation has no source here";
    SelectObject(sec.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(diag);
    DeleteObject(bm);
}

}  // namespace
}  // namespace plat
