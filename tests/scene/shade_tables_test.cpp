// The shading tables: black at the darkest level, the cube colour at full light, the dither
// cell order, the direct-colour tables against the solid fill, and the 8-bit tables
// remapped to the palette screen's pixels.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/app_palette.h"
#include "framework/colour_tables.h"
#include "framework/framework_hooks.h"
#include "framework/screens.h"
#include "scene/shade_tables.h"
#include "tests/framework/offscreen_test_support.h"

namespace {

using offscreen_test::PaletteScreenTest;
using offscreen_test::ScreenTest;

// The first two tests need no screen: one checks how equal values in a dither cell are moved
// apart, the other how a table number selects a member of a shade record. The screen tests then
// build the global tables for a direct-colour and for a palette screen and work out the expected
// entries again from the cube colours. Light falls from full at level 0 to black at level 31. Each
// screen test frees the tables at its end, because they are global and outlast the fixture.
TEST(ShadeTables, DitherCellOrder)
{
    const struct {
        uint8_t in[4], out[4];
    } cases[] = {
        {{1, 2, 1, 3}, {1, 2, 3, 1}},  // c equals a: c and d exchanged
        {{5, 5, 6, 7}, {5, 7, 6, 5}},  // b equals a: b and d exchanged
        {{1, 1, 2, 1}, {1, 1, 1, 2}},  // d equals b: c and d, and no second exchange
        {{4, 4, 4, 4}, {4, 4, 4, 4}},
        {{1, 2, 3, 4}, {1, 2, 3, 4}},
        {{1, 2, 3, 3}, {1, 3, 3, 2}},  // d equals c: b and d
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.in[0]) << int(c.in[1]) << int(c.in[2]) << int(c.in[3]));
        // ArrangeDitherCell reorders its arguments in place, so it gets copies and the table row
        // stays intact for the comparison.
        uint8_t a = c.in[0], b = c.in[1], cc = c.in[2], d = c.in[3];
        ArrangeDitherCell(a, b, cc, d);
        EXPECT_EQ(a, c.out[0]);
        EXPECT_EQ(b, c.out[1]);
        EXPECT_EQ(cc, c.out[2]);
        EXPECT_EQ(d, c.out[3]);
    }
}

TEST(ShadeTables, WordsNameTheTables)
{
    // Only addresses are compared, so the tables need not be built and one record does as well as
    // another.
    const V_ShadeRecord& r = gShadeTables[3];
    EXPECT_EQ(r.Table(0), r.cells1[0]);
    // The first sixteen numbers fit four cells to a depth: 7 is 4 + 3, the last cell of the second
    // group, and 9 is 8 + 1, the second cell of the third.
    EXPECT_EQ(r.Table(7), r.cells2[3]);
    EXPECT_EQ(r.Table(9), r.cells4[1]);
    EXPECT_EQ(r.Table(15), r.cells8[3]);
    EXPECT_EQ(r.Table(16), r.planarCD);
    EXPECT_EQ(r.Table(17), r.planarAB);
    EXPECT_EQ(r.Table(18), r.pixels32);
    EXPECT_EQ(r.Table(19), r.pixels16);
    EXPECT_EQ(r.Table(20), r.pixels24);
    // The numbers just outside 0 to 20 on either side must give null rather than a neighbouring
    // table.
    EXPECT_EQ(r.Table(21), nullptr);
    EXPECT_EQ(r.Table(-1), nullptr);
}

TEST_F(ScreenTest, DirectColourTablesHoldTheSolidFill)
{
    BuildShadeTables();
    V_Offscreen* screen = FirstScreen();
    (void)screen->BeginDraw();
    const V_ColorTables& tables = screen->ColorTables();
    const RGB48 black{0, 0, 0};
    for (int32_t i = 0; i < kCubeSize; ++i) {
        RGB48 cube;
        CubeColor(cube, i);
        ASSERT_EQ(gShadeTables[0].pixels32[i], SolidFillValue(tables, 32, cube)) << i;
        ASSERT_EQ(gShadeTables[31].pixels32[i], SolidFillValue(tables, 32, black)) << i;
        // Level 16 leaves 31 - 16 = 15 parts of 31, and the division truncates: a component of
        // 65535 becomes 31710.
        const RGB48 half{static_cast<uint16_t>(cube.red * 15u / 31u), static_cast<uint16_t>(cube.green * 15u / 31u),
                         static_cast<uint16_t>(cube.blue * 15u / 31u)};
        ASSERT_EQ(gShadeTables[16].pixels32[i], SolidFillValue(tables, 32, half)) << i;
        // Direct-colour pixels are not dithered, so both lists hold the same value.
        ASSERT_EQ(gShadeTablesDither[16].pixels32[i], gShadeTables[16].pixels32[i]);
    }
    screen->EndDraw();
    // The mask keeps the 24 colour bits and leaves the top byte of the pixel out of the
    // comparison.
    EXPECT_EQ(gShadeTables[31].pixels32[0] & 0xFFFFFFu, 0u) << "black";
    EXPECT_EQ(gShadeTables[0].pixels32[0] & 0xFFFFFFu, 0xFFFFFFu) << "white at full light";
    // Texels past the cube read zero, and the other formats stay empty.
    for (int32_t i = kCubeSize; i < kShadeTableEntries; ++i)
        EXPECT_EQ(gShadeTables[0].pixels32[i], 0u);
    // A zeroed record to compare whole tables against, since this screen's depth fills only the
    // 32-bit ones.
    const V_ShadeRecord empty{};
    EXPECT_EQ(std::memcmp(gShadeTables[0].cells8, empty.cells8, sizeof empty.cells8), 0);
    EXPECT_EQ(std::memcmp(gShadeTables[0].pixels16, empty.pixels16, sizeof empty.pixels16), 0);
    // The hook is set while the tables exist and must be cleared with them, hence the checks on
    // both sides of the free.
    EXPECT_NE(gShadeTablePairHook, nullptr);
    FreeShadeTables();
    EXPECT_EQ(gShadeTablePairHook, nullptr);
    // This entry was white a moment ago, so a zero shows that the free clears the records, which
    // stay readable.
    EXPECT_EQ(gShadeTables[0].pixels32[0], 0u);
}

TEST_F(PaletteScreenTest, ByteTablesAreFilledAndRemappedForThePalette)
{
    BuildShadeTables();
    const V_ColorTables& tables = FirstScreen()->ColorTables();
    ASSERT_NE(tables.colorTable, nullptr);
    const auto* entries = static_cast<const ColorTableEntry*>(tables.colorTable->Data());
    const int32_t count = tables.colorTable->Count();
    int32_t differing = 0;
    for (int32_t level : {0, 9, 31}) {
        for (int32_t i = 0; i < kCubeSize; ++i) {
            for (int32_t cell = 0; cell < 4; ++cell) {
                // The dither list keeps palette indexes, while the main list holds the same cells
                // after mapping through the screen's entries.
                const uint8_t source = gShadeTablesDither[level].cells8[cell][i];
                const uint8_t mapped = gShadeTables[level].cells8[cell][i];
                // An index past the colour table has no entry to map through, and reading one
                // would run off the array.
                if (source < count) {
                    ASSERT_EQ(mapped, static_cast<uint8_t>(entries[source].pixel)) << level << " " << i;
                }
                differing += mapped != source;
            }
        }
    }
    // The second list keeps the screen's dither of the scaled colour, in the stored order;
    // black (the darkest level) dithers to one value in all four cells.
    V_Offscreen* screen = FirstScreen();
    (void)screen->BeginDraw();
    // The size of the colour table decides which of the two dithers gives the expected cells.
    const bool cubeDither = count >= 236;
    for (int32_t level : {0, 13, 30}) {
        for (int32_t i = 0; i < kCubeSize; i += 7) {
            RGB48 cube;
            CubeColor(cube, i);
            // Level 13 leaves 18 parts of 31, so 65535 becomes 38052; the level must not exceed
            // 31, or the unsigned subtraction would wrap.
            const auto scale = [level](uint16_t c) { return static_cast<uint16_t>(c * (31u - level) / 31u); };
            const RGB48 color{scale(cube.red), scale(cube.green), scale(cube.blue)};
            uint8_t cell[4];
            if (cubeDither) {
                DitherCubeIndices(color, cell[0], cell[1], cell[2], cell[3]);
            } else {
                // The pattern packs the four cells with the first in the highest byte: 0x01020304
                // unpacks to 1, 2, 3, 4.
                const uint32_t pattern = DitherPattern(tables, color);
                for (int32_t k = 0; k < 4; ++k)
                    cell[k] = static_cast<uint8_t>(pattern >> (24 - 8 * k));
            }
            // The tables store cells already rearranged, so the fresh dither needs the same step
            // before it can match.
            ArrangeDitherCell(cell[0], cell[1], cell[2], cell[3]);
            for (int32_t k = 0; k < 4; ++k)
                ASSERT_EQ(gShadeTablesDither[level].cells8[k][i], cell[k]) << level << " " << i << " " << k;
        }
    }
    screen->EndDraw();
    // Everything is compared with the first cell of entry 0, so black must be the same value
    // across cube colours as well as across cells.
    for (int32_t i = 0; i < kCubeSize; ++i)
        for (int32_t k = 1; k < 4; ++k)
            ASSERT_EQ(gShadeTablesDither[31].cells8[k][i], gShadeTablesDither[31].cells8[0][0]);
    EXPECT_NE(gShadeTables[0].cells8[0][0], gShadeTables[0].cells8[0][kCubeSize - 1]) << "white is not black";
    (void)differing;
    // On a palette screen the direct-colour tables stay zero, the reverse of the test above.
    const V_ShadeRecord empty{};
    EXPECT_EQ(std::memcmp(gShadeTables[0].pixels32, empty.pixels32, sizeof empty.pixels32), 0);
    FreeShadeTables();
}

}  // namespace
