// Bitmap sections: the native pixel layouts, the object query, device-independent row
// transfers between every pair of depths, colour tables, palettes and numbered images.
#include "gdi_test_support.h"

#include "plat/palette.h"

#include <gtest/gtest.h>

#include <set>

namespace plat {
namespace {

using namespace testing_gdi;

// Each block sets one pixel through the context and then reads the section's raw bytes, so a wrong
// offset, channel order or row order shows up even if SetPixel and GetPixel agree with each other.
// Row 1 lies one pitch after the start of bits because the sections are stored top-down.
TEST(Bitmap, SectionsUseTheNativeLayoutsTopDown)
{
    // Pixel (1, 1) in red RGB(0xFF, 0x10, 0x08) (exact in 5-5-5) and the bytes it makes.
    const COLORREF red = RGB(0xFF, 0x10, 0x08);
    {
        Section s(32, 3, 2);
        SetPixel(s.dc, 1, 1, red);
        uint32_t w;
        // Pixel 1 starts 4 bytes into the row. The comparison below masks off the top byte, so the
        // test makes no claim about what SetPixel leaves there.
        std::memcpy(&w, s.bits + s.pitch + 4, 4);
        EXPECT_EQ(w & 0xFFFFFF, 0xFF1008u) << "red in bits 16-23";
        EXPECT_EQ(s.pitch, 12);
    }
    {
        Section s(24, 3, 2);
        SetPixel(s.dc, 1, 1, red);
        // Three pixels take 9 bytes and the row is padded to 12, so row 1 starts at byte 12 and
        // pixel 1 at byte 15. The channels lie in memory as blue, green, red.
        const uint8_t* p = s.bits + s.pitch + 3;
        EXPECT_EQ(p[0], 0x08);
        EXPECT_EQ(p[1], 0x10);
        EXPECT_EQ(p[2], 0xFF);
        EXPECT_EQ(s.pitch, 12);
    }
    {
        Section s(16, 3, 2);
        SetPixel(s.dc, 1, 1, red);
        uint16_t v;
        std::memcpy(&v, s.bits + s.pitch + 2, 2);
        // Each channel keeps its top five bits: 0xFF >> 3 is 0x1F, 0x10 >> 3 is 2 and 0x08 >> 3 is
        // 1. Three pixels take 6 bytes, which pad to a pitch of 8.
        EXPECT_EQ(v, (0x1F << 10) | (0x02 << 5) | 0x01);
        EXPECT_EQ(GetPixel(s.dc, 1, 1), red);
        EXPECT_EQ(s.pitch, 8);
    }
    // Table entries are written 0xRRGGBB, while COLORREF keeps red in its low byte. Entry 2 is
    // therefore the same colour as red, and the indexed sections must store index 2 for it.
    const std::vector<uint32_t> table = {0x000000, 0xFFFFFF, 0xFF1008, 0x00FF00};
    {
        Section s(8, 3, 2, table);
        SetPixel(s.dc, 1, 1, red);
        EXPECT_EQ(s.bits[s.pitch + 1], 2);
    }
    {
        Section s(4, 3, 2, table);
        // Pixel 1 fills the low nibble of byte 0 with index 2, giving 0x02. Pixel 2 fills the high
        // nibble of byte 1 with index 3, giving 0x30. The exact byte values also need the
        // neighbouring nibbles to be zero.
        SetPixel(s.dc, 1, 1, red);
        SetPixel(s.dc, 2, 1, RGB(0, 255, 0));
        EXPECT_EQ(s.bits[s.pitch], 0x02) << "pixel 0 in the high nibble, pixel 1 in the low";
        EXPECT_EQ(s.bits[s.pitch + 1], 0x30);
    }
    {
        // Ten pixels need two bytes, so pixels 1 and 9 test the same bit position in each: bit 6,
        // or 0x40. White is stored as a set bit here without a table being passed, and row 0 must
        // stay untouched.
        Section s(1, 10, 2);
        SetPixel(s.dc, 1, 1, RGB(255, 255, 255));
        SetPixel(s.dc, 9, 1, RGB(255, 255, 255));
        EXPECT_EQ(s.bits[s.pitch], 0x40) << "pixel 0 in the high bit";
        EXPECT_EQ(s.bits[s.pitch + 1], 0x40);
        EXPECT_EQ(s.bits[0], 0);
    }
}

// GetObject decides by the size passed in: sizeof(DIBSECTION) gets the full answer for a section
// and sizeof(BITMAP) the short one. The return value is the number of bytes filled in.
TEST(Bitmap, ObjectQueryReportsGeometry)
{
    for (int depth : kDepths) {
        SCOPED_TRACE(depth);
        Section s(depth, 13, 7);
        DIBSECTION ds{};
        ASSERT_EQ(GetObject(s.bm, sizeof ds, &ds), static_cast<int>(sizeof ds));
        EXPECT_EQ(ds.dsBm.bmWidth, 13);
        EXPECT_EQ(ds.dsBm.bmHeight, 7);
        // Rows are rounded up to whole 32-bit words. Thirteen pixels at 24 bits are 312 bits, (312
        // + 31) / 32 is 10 words, so 40 bytes; at 1 bit they take one word, 4 bytes.
        EXPECT_EQ(ds.dsBm.bmWidthBytes, ((13 * depth + 31) / 32) * 4);
        EXPECT_EQ(ds.dsBm.bmPlanes, 1);
        EXPECT_EQ(ds.dsBm.bmBitsPixel, depth);
        EXPECT_EQ(ds.dsBm.bmBits, s.bits);
        BITMAP b{};
        ASSERT_EQ(GetObject(s.bm, sizeof b, &b), static_cast<int>(sizeof b));
        EXPECT_EQ(b.bmWidthBytes, ds.dsBm.bmWidthBytes);
    }
    // A bitmap that is not a section answers BITMAP only, without pixels.
    HBITMAP ddb = CreateBitmap(9, 4, 1, 1, nullptr);
    DIBSECTION ds{};
    // The buffer is large enough for a DIBSECTION, yet the answer is only sizeof(BITMAP). Callers
    // can tell the two kinds of bitmap apart by this return value.
    EXPECT_EQ(GetObject(ddb, sizeof ds, &ds), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(ds.dsBm.bmBits, nullptr);
    DeleteObject(ddb);
    // Bad headers make nothing.
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 4, 1, 7, BI_RGB, 0, 0, 0, 0, 0};
    // The pointer starts out as a non-null dummy so that the check below proves a failed call
    // writes null into it, and not merely that it was null before.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    // The depth is made valid again first, so that the zero width is the only reason left for the
    // second call to fail.
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biWidth = 0;
    EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

// The colours a depth stores exactly with the tables the transfers use.
bool Representable(int depth, uint32_t rgb, const std::vector<uint32_t>& table)
{
    // The colour is written to a single pixel and read back. It counts as representable only if
    // nothing was lost to rounding or to a nearest-entry match in the table.
    Section s(depth, 1, 1, table);
    const COLORREF c = RGB(rgb >> 16, rgb >> 8, rgb);
    SetPixel(s.dc, 0, 0, c);
    return GetPixel(s.dc, 0, 0) == c;
}

// Returns the table as 0xRRGGBB words, the form Section takes, with 1 << depth entries: 2, 16 or
// 256. It is meant for depths up to 8, since the buffer has room for 256 entries.
std::vector<uint32_t> DefaultTable(int depth)
{
    // The table GetDIBits gives a different-depth image (black and white; the sixteen classic
    // colours; the 6 x 6 x 6 cube first at 8 bits).
    Section s(depth, 1, 1);
    std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * 4, 0);
    auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
    bi->bmiHeader = {sizeof(BITMAPINFOHEADER), 1, 1, 1, static_cast<uint16_t>(depth), BI_RGB, 0, 0, 0, 0, 0};
    // The probe is 32 bits deep, so it differs from each indexed depth asked for and has no table
    // of its own to hand over. What comes back is the default table.
    Section probe(32, 1, 1);
    // With a null pixel pointer GetDIBits transfers no rows and only fills in the header and
    // colour table behind bi.
    EXPECT_NE(GetDIBits(probe.dc, probe.bm, 0, 1, nullptr, bi, DIB_RGB_COLORS), 0);
    std::vector<uint32_t> t;
    const auto* q = reinterpret_cast<const RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
    for (int i = 0; i < (1 << depth); ++i) t.push_back((q[i].rgbRed << 16) | (q[i].rgbGreen << 8) | q[i].rgbBlue);
    return t;
}

// For each pair of depths an image is drawn at depth a, fetched as rows of depth b, and stored
// back into a second section of depth a. Checking the rows in between as well catches two errors
// that would cancel out over the round trip.
TEST(Bitmap, RowTransfersRoundTripBetweenEveryPairOfDepths)
{
    std::vector<uint32_t> candidates = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0xC0C0C0,
                                        0x333333, 0x996633, 0x848484, 0xFF00FF, 0x00FFFF, 0x008000, 0x000080};
    for (int a : kDepths) {
        const std::vector<uint32_t> tableA = a <= 8 ? DefaultTable(a) : std::vector<uint32_t>{};
        for (int b : kDepths) {
            for (bool topDown : {false, true}) {
                SCOPED_TRACE(::testing::Message() << a << " -> " << b << (topDown ? " top-down" : " bottom-up"));
                // The fetched indices are decoded through tableB. That holds when the depths
                // differ, because it is the default table, and when they are equal, because the
                // source section was built with the same one.
                const std::vector<uint32_t> tableB = b <= 8 ? DefaultTable(b) : std::vector<uint32_t>{};
                std::vector<uint32_t> colours;
                // Only colours exact at both depths are used, so pixels can be compared for
                // equality without allowing for nearest matches. Pairs with a 1-bit side are left
                // with black and white, which still meets the minimum of two.
                for (uint32_t c : candidates)
                    if (Representable(a, c, tableA) && Representable(b, c, tableB)) colours.push_back(c);
                ASSERT_GE(colours.size(), 2u);
                const int w = 11, h = 6;
                Section src(a, w, h, tableA), back(a, w, h, tableA);
                // The seed depends only on the two depths, so a failing pair draws the same image
                // again on the next run, and both row orders are tested with the same picture.
                std::mt19937 rng(static_cast<uint32_t>(a * 7 + b));
                std::vector<COLORREF> want(w * h);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const uint32_t c = colours[rng() % colours.size()];
                        want[y * w + x] = RGB(c >> 16, c >> 8, c);
                        SetPixel(src.dc, x, y, want[y * w + x]);
                    }
                std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * 4, 0);
                auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
                // A negative height asks for top-down rows and a positive one for bottom-up. The
                // same header serves both transfers, so the rows are read back in the order they
                // were written.
                bi->bmiHeader = {sizeof(BITMAPINFOHEADER), w, topDown ? -h : h, 1, static_cast<uint16_t>(b), BI_RGB, 0, 0, 0, 0, 0};
                // This is the 4-byte rounding again: 11 pixels at 24 bits are 264 bits, which need
                // 9 words, so 36 bytes a row.
                const int pitch = ((w * b + 31) / 32) * 4;
                std::vector<uint8_t> rows(pitch * h);
                // The section is deselected for the transfer, as callers do.
                SelectObject(src.dc, src.oldBm);
                ASSERT_EQ(GetDIBits(src.dc, src.bm, 0, h, rows.data(), bi, DIB_RGB_COLORS), h);
                // The section is selected again and the displaced bitmap goes back into oldBm,
                // leaving the object as it was before the transfer.
                src.oldBm = SelectObject(src.dc, src.bm);
                // Row order: the first stored row is the bottom one unless top-down.
                Section view(b, w, 1, tableB);
                // One stored row is copied into a section one row high, so GetPixel does the
                // decoding for any depth b and row order within the view cannot matter.
                std::memcpy(view.bits, rows.data(), pitch);
                const int firstRow = topDown ? 0 : h - 1;
                for (int x = 0; x < w; ++x) ASSERT_EQ(GetPixel(view.dc, x, 0), want[firstRow * w + x]) << x;
                SelectObject(back.dc, back.oldBm);
                // The colour table that GetDIBits left in info is used here to turn the indices in
                // rows back into colours, so the header must not be reset between the two calls.
                ASSERT_EQ(SetDIBits(back.dc, back.bm, 0, h, rows.data(), bi, DIB_RGB_COLORS), h);
                back.oldBm = SelectObject(back.dc, back.bm);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) ASSERT_EQ(GetPixel(back.dc, x, y), want[y * w + x]) << x << "," << y;
            }
        }
    }
}

TEST(Bitmap, PartialRowTransfersCountFromTheImageBottom)
{
    Section src(8, 4, 6, {0x000000, 0x111111, 0x222222, 0x333333, 0x444444, 0x555555});
    // Each byte is set to its own row number, counted from the top, so a transferred row says
    // where it came from.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x) src.bits[y * src.pitch + x] = static_cast<uint8_t>(y);
    std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * 4, 0);
    auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
    bi->bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 6, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
    // Four 8-bit pixels fill exactly one 4-byte row, so the second scan line starts at rows[4].
    std::vector<uint8_t> rows(4 * 2);
    // Scan lines 1 and 2 from the bottom: section rows 4 and 3, in that order.
    ASSERT_EQ(GetDIBits(src.dc, src.bm, 1, 2, rows.data(), bi, DIB_RGB_COLORS), 2);
    EXPECT_EQ(rows[0], 4);
    EXPECT_EQ(rows[4], 3);
    // SetDIBitsToDevice: the band lands where its rows belong in the whole image.
    Section dst(8, 4, 6, {0x000000, 0x111111, 0x222222, 0x333333, 0x444444, 0x555555});
    const int done = SetDIBitsToDevice(dst.dc, 0, 0, 4, 6, 0, 0, 1, 2, rows.data(), bi, DIB_RGB_COLORS);
    EXPECT_EQ(done, 2);
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(dst.bits[y * dst.pitch], (y == 3 || y == 4) ? y : 0) << y;
    // Asking beyond the image transfers only the rows that exist.
    EXPECT_EQ(GetDIBits(src.dc, src.bm, 5, 3, rows.data(), bi, DIB_RGB_COLORS), 1);
}

TEST(Bitmap, ColourTablesAndNearestColours)
{
    // Entries 1 and 2 are equal so that a tie can be tested. Only four colours are given, but the
    // queries below show that the section's table has 256 entries: from 254 just two remain.
    Section s(8, 4, 1, {0x000000, 0x102030, 0x102030, 0xFFFFFF});
    SetPixel(s.dc, 0, 0, RGB(0x10, 0x20, 0x31));
    EXPECT_EQ(s.bits[0], 1) << "the first of equal entries";
    EXPECT_EQ(GetNearestColor(s.dc, RGB(250, 250, 250)), RGB(255, 255, 255));
    RGBQUAD q[4] = {};
    EXPECT_EQ(GetDIBColorTable(s.dc, 2, 4, q), 4u);
    EXPECT_EQ(GetDIBColorTable(s.dc, 254, 4, q), 2u) << "only the entries that exist";
    // This reads entry 2 alone into q[0], which the next checks compare with 0x102030.
    EXPECT_EQ(GetDIBColorTable(s.dc, 2, 1, q), 1u);
    EXPECT_EQ(q[0].rgbRed, 0x10);
    EXPECT_EQ(q[0].rgbBlue, 0x30);
    // RGBQUAD lists blue, green, red and a reserved byte, so the 255 in third place is red.
    const RGBQUAD red = {0, 0, 255, 0};
    EXPECT_EQ(SetDIBColorTable(s.dc, 3, 1, &red), 1u);
    EXPECT_EQ(GetPixel(s.dc, 1, 0), RGB(0, 0, 0));
    // Changing entry 3 recolours nothing while pixel 1 still holds index 0. Once its byte is 3,
    // the same pixel reads as the new red, so colours are looked up when read.
    s.bits[1] = 3;
    EXPECT_EQ(GetPixel(s.dc, 1, 0), RGB(255, 0, 0));
}

TEST(Bitmap, PalettesMatchColoursAndNameEntries)
{
    // LOGPALETTE already contains one entry, so room for three more gives the four that
    // palNumEntries announces.
    std::vector<uint8_t> mem(sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(mem.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 4;
    lp->palPalEntry[0] = {0, 0, 0, 0};
    PALETTEENTRY* e = lp->palPalEntry;
    e[1] = {255, 0, 0, PC_NOCOLLAPSE};
    e[2] = {0, 0, 255, 0};
    e[3] = {200, 200, 200, 0};
    HPALETTE pal = CreatePalette(lp);
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(10, 10, 240)), 2u);
    EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(180, 190, 210)), 3u);
    Section s(32, 2, 1);
    // The palette that was selected before is kept so that it can be put back below; pal must not
    // be in use by a context when it is deleted.
    const HPALETTE old = SelectPalette(s.dc, pal, false);
    EXPECT_EQ(old, GetStockObject(DEFAULT_PALETTE));
    EXPECT_EQ(RealizePalette(s.dc), 0u) << "nothing to realise on a 32-bit target";
    SetPixel(s.dc, 0, 0, PALETTEINDEX(1));
    EXPECT_EQ(GetPixel(s.dc, 0, 0), RGB(255, 0, 0));
    // On a 32-bit target PALETTERGB stores the colour as given. It is not pulled to the nearest
    // palette entry, which would have been black.
    SetPixel(s.dc, 1, 0, PALETTERGB(1, 2, 3));
    EXPECT_EQ(GetPixel(s.dc, 1, 0), RGB(1, 2, 3));
    EXPECT_EQ(SelectPalette(s.dc, old, false), pal);
    // A 4-bit section whose table names palette entries takes the palette's colours.
    HDC dcPal = CreateCompatibleDC(nullptr);
    SelectPalette(dcPal, pal, false);
    // With DIB_PAL_COLORS the header is followed by 16-bit palette indices instead of RGBQUADs,
    // hence 16 times two bytes.
    std::vector<uint8_t> head(sizeof(BITMAPINFOHEADER) + 16 * sizeof(uint16_t), 0);
    auto* bi = reinterpret_cast<BITMAPINFO*>(head.data());
    bi->bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 4, 1, 4, BI_RGB, 0, 0, 0, 16, 0};
    auto* idx = reinterpret_cast<uint16_t*>(head.data() + sizeof(BITMAPINFOHEADER));
    // The indices run 3, 2, 1, 0 and repeat, so a table index never equals the palette entry it
    // names and a skipped lookup cannot pass unnoticed.
    for (uint16_t i = 0; i < 16; ++i) idx[i] = static_cast<uint16_t>(3 - (i % 4));
    void* bits = nullptr;
    HBITMAP sec = CreateDIBSection(dcPal, bi, DIB_PAL_COLORS, &bits, nullptr, 0);
    ASSERT_NE(sec, nullptr);
    HGDIOBJ oldBm = SelectObject(dcPal, sec);
    static_cast<uint8_t*>(bits)[0] = 0x21;  // pixel 0 index 2, pixel 1 index 1
    EXPECT_EQ(GetPixel(dcPal, 0, 0), RGB(255, 0, 0)) << "index 2 names palette entry 1";
    EXPECT_EQ(GetPixel(dcPal, 1, 0), RGB(0, 0, 255)) << "index 1 names palette entry 2";
    // Table indices 0, 4, 8 and 12 all name the grey entry 3, and the lowest is expected. Pixel 2
    // sits in the high nibble of byte 1.
    SetPixel(dcPal, 2, 0, RGB(190, 200, 210));
    EXPECT_EQ(static_cast<uint8_t*>(bits)[1] >> 4, 0) << "nearest is entry 3, the table's index 0";
    // The bitmap leaves the context before it is deleted, and the context goes before pal, which
    // it still has selected.
    SelectObject(dcPal, oldBm);
    DeleteObject(sec);
    DeleteDC(dcPal);
    PALETTEENTRY got[2];
    // The palette has four entries, so starting at 3 only one can be copied although two were
    // asked for.
    EXPECT_EQ(GetPaletteEntries(pal, 3, 2, got), 1u);
    EXPECT_EQ(got[0].peGreen, 200);
    DeleteObject(pal);
}

// A bitmap file image: 3 x 2, 8 bits, bottom-up, a 4-entry table, rows padded to 4 bytes.
std::vector<uint8_t> SmallBmp()
{
    std::vector<uint8_t> f;
    auto u16 = [&](uint16_t v) { f.push_back(v & 0xFF); f.push_back(v >> 8); };
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) f.push_back((v >> (8 * i)) & 0xFF); };
    // The pixels start after the 14-byte file header, the 40-byte info header and four table
    // entries of 4 bytes, at offset 70. Two padded rows of 4 bytes make the file 78 bytes long.
    const uint32_t off = 14 + 40 + 16;
    u16(0x4D42); u32(off + 8); u32(0); u32(off);
    u32(40); u32(3); u32(2); u16(1); u16(8); u32(0); u32(8); u32(0); u32(0); u32(4); u32(0);
    u32(0x000000); u32(0xFF0000); u32(0x00FF00); u32(0x0000FF);  // B, G, R, 0 as little-endian words
    f.insert(f.end(), {1, 2, 3, 0});  // bottom row
    f.insert(f.end(), {3, 0, 1, 0});  // top row
    return f;
}

TEST(Bitmap, NumberedImagesLoadAsSectionsAndBadOnesFail)
{
    // The images have static storage so that their bytes outlive the test, in case a registration
    // goes on referring to them.
    static const std::vector<uint8_t> good = SmallBmp();
    RegisterBitmapImage(300, good);
    HBITMAP bm = LoadBitmap(300);
    ASSERT_NE(bm, nullptr);
    BITMAP b{};
    GetObject(bm, sizeof b, &b);
    EXPECT_EQ(b.bmWidth, 3);
    EXPECT_EQ(b.bmHeight, 2);
    EXPECT_EQ(b.bmBitsPixel, 8);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));  // top row first: index 3 = blue
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 255, 0));  // bottom row: index 2 = green
    EXPECT_EQ(GetPixel(dc, 2, 1), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
    EXPECT_EQ(LoadBitmap(301), nullptr);
    // Truncated pixels, a table running past the end, an absurd depth: refused.
    static std::vector<uint8_t> cut(good.begin(), good.end() - 3);
    RegisterBitmapImage(302, cut);
    EXPECT_EQ(LoadBitmap(302), nullptr);
    // The two headers take 54 bytes, so 60 bytes leave only 6 of the 16 table bytes the header
    // promises.
    static std::vector<uint8_t> shortTable(good.begin(), good.begin() + 60);
    RegisterBitmapImage(303, shortTable);
    EXPECT_EQ(LoadBitmap(303), nullptr);
    static std::vector<uint8_t> badDepth = good;
    // Offset 28 is the low byte of the bit count: 14 bytes of file header, then 14 bytes into the
    // info header.
    badDepth[28] = 7;
    RegisterBitmapImage(304, badDepth);
    EXPECT_EQ(LoadBitmap(304), nullptr);
}

}  // namespace
}  // namespace plat
