// Colour tables of a screen: learning direct-colour formats, the palette colour table,
// the 2 x 2 dither with its cache, and the fill words.
#include "framework/colour_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/app_palette.h"
#include "plat/bitmap.h"
#include "plat/gdi.h"
#include "plat/window.h"

namespace {

// A memory context with a 32 x 32 section of a depth, as a screen object holds one.
class Section {
public:
    explicit Section(int32_t bpp)
    {
        dc_ = plat::CreateCompatibleDC(nullptr);
        std::vector<uint8_t> info(sizeof(plat::BITMAPINFOHEADER) + 256 * 4, 0);
        auto* bi = reinterpret_cast<plat::BITMAPINFO*>(info.data());
        bi->bmiHeader.biSize = sizeof(plat::BITMAPINFOHEADER);
        bi->bmiHeader.biWidth = 32;
        bi->bmiHeader.biHeight = -32;
        bi->bmiHeader.biPlanes = 1;
        bi->bmiHeader.biBitCount = static_cast<uint16_t>(bpp);
        if (bpp <= 8) {
            // A grey ramp; the table builder replaces it with the palette it realises.
            for (int i = 0; i < (1 << bpp); ++i) {
                const uint8_t v = static_cast<uint8_t>(i * 255 / ((1 << bpp) - 1));
                bi->bmiColors[i] = {v, v, v, 0};
            }
        }
        void* bits = nullptr;
        bitmap_ = plat::CreateDIBSection(dc_, bi, plat::DIB_RGB_COLORS, &bits);
        previous_ = plat::SelectObject(dc_, bitmap_);
        surface.dc = dc_;
        surface.bits = static_cast<uint8_t*>(bits);
        surface.rowBytes = (32 * bpp + 31) / 32 * 4;
        surface.planes = 1;
        surface.bitsPerPixel = bpp;
        surface.depth = bpp;
    }
    ~Section()
    {
        plat::SelectObject(dc_, previous_);
        plat::DeleteObject(bitmap_);
        plat::DeleteDC(dc_);
    }
    V_ColorSurface surface;

private:
    plat::HDC dc_ = nullptr;
    plat::HBITMAP bitmap_ = nullptr;
    plat::HGDIOBJ previous_ = nullptr;
};

class ColorTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::StartupOptions options;
        options.backend = plat::BackendChoice::Headless;
        options.screenSize = {320, 200};
        ASSERT_TRUE(plat::Startup(options));
    }
    void TearDown() override
    {
        DestroyColorTables(tables);
        gRedPixelTable = gGreenPixelTable = gBluePixelTable = nullptr;
        DeletePalette();
        plat::Shutdown();
    }
    void Publish()
    {
        gRedPixelTable = static_cast<const uint32_t*>(tables.redTable->Data());
        gGreenPixelTable = static_cast<const uint32_t*>(tables.greenTable->Data());
        gBluePixelTable = static_cast<const uint32_t*>(tables.blueTable->Data());
    }
    V_ColorTables tables;
};

// What a channel value contributes to the first 32-bit word of a row in each layout.
uint32_t ExpectedWord(int32_t bpp, int channel, uint32_t v)
{
    switch (bpp) {
    case 32:
    case 24: return v << (16 - 8 * channel);  // B, G, R bytes
    case 16: {
        const uint32_t p = (v >> 3) << (10 - 5 * channel);  // 5-5-5
        return p | (p << 16);
    }
    }
    return 0;
}

TEST_F(ColorTablesTest, DirectColourTablesMatchThePixelLayouts)
{
    for (int32_t bpp : {32, 24, 16}) {
        SCOPED_TRACE(bpp);
        Section s(bpp);
        ASSERT_EQ(BuildColorTables(tables, s.surface), 1);
        EXPECT_EQ(tables.colorTable, nullptr);
        EXPECT_EQ(tables.inverseTable, nullptr);
        V_TypedArray<uint32_t>* channels[3] = {tables.redTable, tables.greenTable,
                                               tables.blueTable};
        for (int c = 0; c < 3; ++c) {
            ASSERT_NE(channels[c], nullptr);
            ASSERT_EQ(channels[c]->Count(), 256);
            EXPECT_EQ(channels[c]->GrowStep(), 32);
            for (uint32_t v = 0; v < 256; ++v)
                ASSERT_EQ(channels[c]->Item(static_cast<int32_t>(v)), ExpectedWord(bpp, c, v))
                    << "channel " << c << " value " << v;
        }
        DestroyColorTables(tables);
    }
}

TEST_F(ColorTablesTest, DirectValueIsThePixelGdiDraws)
{
    Section s(32);
    ASSERT_EQ(BuildColorTables(tables, s.surface), 1);
    Publish();
    const RGB48 colours[] = {RGB48{0x1234, 0xABCD, 0xFF00}, kColorWhite, kColorBlack,
                             RGB48{0x8080, 0x0101, 0x7F7F}};
    for (const RGB48& c : colours) {
        plat::SetPixel(s.surface.dc, 5, 3, GdiColor(c));
        uint32_t drawn;
        std::memcpy(&drawn, s.surface.bits + 3 * s.surface.rowBytes + 5 * 4, 4);
        EXPECT_EQ(PixelValue(tables, 32, c), drawn);
        EXPECT_EQ(SolidFillValue(tables, 32, c), drawn);
        EXPECT_EQ(DitherPattern(tables, c), drawn);
    }
    // Without published tables the direct routines answer 0.
    gRedPixelTable = nullptr;
    EXPECT_EQ(PixelValue(tables, 32, kColorWhite), 0u);
    EXPECT_EQ(SolidFillValue(tables, 32, kColorWhite), 0u);
}

TEST(ChannelTables, AcceptanceRules)
{
    std::vector<uint32_t> r(256), g(256), b(256);
    for (uint32_t v = 0; v < 256; ++v) {
        r[v] = v << 16;
        g[v] = v << 8;
        b[v] = v;
    }
    EXPECT_TRUE(ChannelTablesAcceptable(r.data(), g.data(), b.data(), 32));
    EXPECT_TRUE(ChannelTablesAcceptable(r.data(), g.data(), b.data(), 24));
    // A 24-bit red that reaches the top byte (the next pixel) is refused.
    auto wide = r;
    wide[255] |= 0x01000000u;
    EXPECT_FALSE(ChannelTablesAcceptable(wide.data(), g.data(), b.data(), 24));
    EXPECT_TRUE(ChannelTablesAcceptable(wide.data(), g.data(), b.data(), 32));
    // Two channels sharing a bit.
    auto overlap = g;
    overlap[255] |= 0x00010000u;
    EXPECT_FALSE(ChannelTablesAcceptable(r.data(), overlap.data(), b.data(), 32));
    // Bits every entry has must be the same in all three.
    auto marked = r;
    for (auto& v : marked) v |= 0x80000000u;
    EXPECT_FALSE(ChannelTablesAcceptable(marked.data(), g.data(), b.data(), 32));
    auto markedG = g, markedB = b;
    for (auto& v : markedG) v |= 0x80000000u;
    for (auto& v : markedB) v |= 0x80000000u;
    EXPECT_TRUE(ChannelTablesAcceptable(marked.data(), markedG.data(), markedB.data(), 32));
}

TEST_F(ColorTablesTest, PaletteSectionGetsTheCubeAsTheApplicationPaletteHasIt)
{
    CreatePaletteWindow(nullptr);
    ASSERT_NE(gAppPalette, nullptr);
    Section s(8);
    EXPECT_EQ(BuildColorTables(tables, s.surface), 0);
    ASSERT_NE(tables.colorTable, nullptr);
    ASSERT_NE(tables.inverseTable, nullptr);
    EXPECT_EQ(tables.redTable, nullptr);
    ASSERT_EQ(tables.colorTable->Count(), kCubeSize);
    ASSERT_EQ(tables.inverseTable->Count(), kInverseTableSize);
    for (int32_t i = 0; i < kInverseTableSize; ++i)
        ASSERT_EQ(tables.inverseTable->Item(i), kDitherNotComputed);
    for (int32_t i = 0; i < kCubeSize; ++i) {
        SCOPED_TRACE(i);
        const ColorTableEntry e = tables.colorTable->Item(i);
        RGB48 c;
        CubeColor(c, i);
        EXPECT_EQ(e.pixel, i + kCubePaletteBase);
        EXPECT_EQ(e.red, c.red >> 8);
        EXPECT_EQ(e.green, c.green >> 8);
        const int blue = c.blue >> 8;
        EXPECT_EQ(e.blue, blue == 255 ? 254 : (blue | 1));
    }
    // The dithered fill of a cube colour is that colour's pixel in all four cells.
    EXPECT_EQ(DitherPattern(tables, kColorWhite), 0x0A0A0A0Au);
    EXPECT_EQ(SolidFillValue(tables, 8, kColorBlack), 0xE1E1E1E1u);  // 215 + 10
}

TEST_F(ColorTablesTest, FourBitSectionGetsOneEntryPerIndex)
{
    Section s(4);
    EXPECT_EQ(BuildColorTables(tables, s.surface), 0);
    EXPECT_EQ(tables.redTable, nullptr);
    ASSERT_NE(tables.colorTable, nullptr);
    ASSERT_EQ(tables.colorTable->Count(), 16);
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(tables.colorTable->Item(i).pixel, i);
    ASSERT_NE(tables.inverseTable, nullptr);
    EXPECT_EQ(tables.inverseTable->Item(kInverseTableSize - 1), kDitherNotComputed);
}

TEST_F(ColorTablesTest, DeepSectionWithoutLearntFormatHasNoTables)
{
    Section s(32);
    V_ColorSurface noPixels = s.surface;
    noPixels.bits = nullptr;
    EXPECT_EQ(BuildColorTables(tables, noPixels), 0);
    EXPECT_EQ(tables.inverseTable, nullptr);
    EXPECT_EQ(tables.colorTable, nullptr);
    EXPECT_EQ(tables.redTable, nullptr);
    EXPECT_EQ(PixelValue(tables, 32, kColorWhite), 0u);
}

// A hand-made palette screen: black, white, mid grey and red.
class DitherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tables.inverseTable = NewObject<V_TypedArray<uint32_t>>();
        ASSERT_EQ(tables.inverseTable->InitItems(kInverseTableSize, 32), 0);
        for (int32_t i = 0; i < kInverseTableSize; ++i)
            ASSERT_EQ(tables.inverseTable->SetItem(i, kDitherNotComputed), 0);
        tables.colorTable = NewObject<V_TypedArray<ColorTableEntry>>();
        ASSERT_EQ(tables.colorTable->InitItems(0, 16), 0);
        for (const ColorTableEntry& e : {ColorTableEntry{0, 0, 0, 5},
                                         ColorTableEntry{255, 255, 255, 9},
                                         ColorTableEntry{128, 128, 128, 7},
                                         ColorTableEntry{255, 0, 0, 3}})
            ASSERT_GE(tables.colorTable->AppendItem(e), 0);
    }
    void TearDown() override { DestroyColorTables(tables); }
    V_ColorTables tables;
};

TEST_F(DitherTest, CellsAgainstHandComputedSearches)
{
    // Grey 0x80 is in the table: every cell is it.
    EXPECT_EQ(DitherPattern(tables, GreyColor(0x8000)), 0x07070707u);
    // 0x40 grey: aim 64 is as far from black as from grey (192 each); the first of equal
    // entries (black) wins, the error then aims at 128 (grey), then back at 64.
    EXPECT_EQ(DitherPattern(tables, GreyColor(0x4000)), 0x05070507u);
    // A dark red: red (595) beats black and grey (1056 each); the carried error picks
    // grey (453), red (270) and red again (745 against black's 778).
    EXPECT_EQ(DitherPattern(tables, RGB48{0xC000, 0x2000, 0x2000}), 0x03070303u);
}

TEST_F(DitherTest, SecondLookupOfTheSameKeyIsCached)
{
    const uint32_t first = DitherPattern(tables, RGB48{0xC000, 0x2000, 0x2000});
    // (0xC0 + 8) >> 4 = 12, (0x20 + 8) >> 4 = 2: key 289 x 12 + 17 x 2 + 2.
    EXPECT_EQ(tables.inverseTable->Item(289 * 12 + 17 * 2 + 2), first);
    // Change the table behind the cache: a colour of the same key still answers the cache.
    ASSERT_EQ(tables.colorTable->SetItem(3, ColorTableEntry{255, 0, 0, 99}), 0);
    EXPECT_EQ(DitherPattern(tables, RGB48{0xC3FF, 0x1900, 0x27FF}), first);
    // Another key searches the changed table.
    EXPECT_EQ(DitherPattern(tables, RGB48{0xFF00, 0, 0}) >> 24, 99u);
}

TEST_F(DitherTest, EmptyColourTableAnswersPixelZero)
{
    (void)tables.colorTable->SetCount(0);
    EXPECT_EQ(DitherPattern(tables, GreyColor(0x4000)), 0u);
}

TEST(FillWords, PackingByDepth)
{
    struct Case {
        uint32_t cell;
        int32_t depth;
        uint32_t word;
    };
    const Case cases[] = {
        // 8 bits: bytes b0, b1, b3, b2 from the lowest.
        {0x44332211u, 8, 0x33442211u},
        // 4 bits: low half (b1 b0) twice, high half (b2 b3) twice.
        {0x0A0B0C0Du, 4, 0xBABACDCDu},
        // 2 bits: b0 at 0, 4, 8, 12; b1 at 2, 6, ...; b3 at 16, 20, ...; b2 at 18, 22, ...
        {0x01020300u, 2, 0x9999CCCCu},
        // 1 bit: alternating columns.
        {0x01000001u, 1, 0x55555555u},
        {0x00010100u, 1, 0xAAAAAAAAu},
        {0x01010000u, 1, 0xFFFF0000u},
        // Other depths: the cell as it is.
        {0x12345678u, 16, 0x12345678u},
        {0x12345678u, 32, 0x12345678u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackDitherCell(c.cell, c.depth), c.word)
            << std::hex << c.cell << " at depth " << std::dec << c.depth;
}

TEST_F(DitherTest, FillWordsUseTheCell)
{
    // 0x40 grey dithers to 5 7 5 7 (b3 = 5, b2 = 7, b1 = 5, b0 = 7).
    EXPECT_EQ(PixelValue(tables, 8, GreyColor(0x4000)), 0x07050507u);
    EXPECT_EQ(PixelValue(tables, 4, GreyColor(0x4000)), 0x75755757u);
    // The solid word repeats the first cell (the nearest colour).
    EXPECT_EQ(SolidFillValue(tables, 8, GreyColor(0x4000)), 0x05050505u);
    EXPECT_EQ(SolidFillValue(tables, 4, GreyColor(0x4000)), 0x55555555u);
    EXPECT_EQ(SolidFillValue(tables, 2, GreyColor(0x4000)), 0x55555555u);  // 5 & 3 = 1
    // 1 bit: all ones only for pixel 1.
    EXPECT_EQ(SolidFillValue(tables, 1, GreyColor(0x4000)), 0u);
    ASSERT_EQ(tables.colorTable->SetItem(0, ColorTableEntry{0, 0, 0, 1}), 0);
    EXPECT_EQ(SolidFillValue(tables, 1, GreyColor(0x0800)), 0xFFFFFFFFu);
    EXPECT_EQ(SolidFillValue(tables, 16, GreyColor(0x8000)), 0x07070707u);
}

}  // namespace
