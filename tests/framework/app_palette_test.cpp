// The colour cube, its lookups and dithers, the application palette and button colours.
#include "framework/app_palette.h"

#include <gtest/gtest.h>

#include "plat/gdi.h"
#include "plat/palette.h"
#include "plat/window.h"

namespace {

// Checks the mapping between colours and cube indices in both directions, the four-cell dither
// built on it, and the palette and button colours made for the application. An index is 36 * red +
// 6 * green + blue, where level 0 is a full channel and level 5 an empty one, so white is 0 and
// black 215. Palette and cube are globals: CreatePaletteWindow makes the palette, a lookup can
// bring the cube back, and DeletePalette drops both. The palette tests therefore start and stop
// the platform around every test.
TEST(ColorCube, IndexOfKnownColours)
{
    EXPECT_EQ(CubeIndex(kColorWhite), 0);
    EXPECT_EQ(CubeIndex(kColorBlack), 215);
    EXPECT_EQ(CubeIndex(RGB48{0x6666, 0x3333, 0xFFFF}), 36 * 3 + 6 * 4 + 0);
    // Only the high byte counts.
    EXPECT_EQ(CubeIndex(RGB48{0x66FF, 0x3300, 0xFF12}), 132);
}

TEST(ColorCube, LevelBoundsAreTheMidpoints)
{
    struct Case {
        int byte;
        int level;
    };
    // Neighbouring levels lie 51 apart, so the first bound is between 255 and 204, at 229.5: 230
    // still belongs to level 0 and 229 to level 1.
    const Case cases[] = {{255, 0}, {230, 0}, {229, 1}, {178, 1}, {177, 2}, {128, 2},
                          {127, 3}, {77, 3},  {76, 4},  {26, 4},  {25, 5},  {0, 5}};
    for (const Case& c : cases) {
        const uint16_t v = static_cast<uint16_t>(c.byte << 8);
        SCOPED_TRACE(c.byte);
        // The two full channels add nothing, so the index shows one channel's weight alone. Byte
        // 127 is level 3 and gives 108 as red, 18 as green and 3 as blue.
        EXPECT_EQ(CubeIndex(RGB48{v, 0xFFFF, 0xFFFF}), 36 * c.level);
        EXPECT_EQ(CubeIndex(RGB48{0xFFFF, v, 0xFFFF}), 6 * c.level);
        EXPECT_EQ(CubeIndex(RGB48{0xFFFF, 0xFFFF, v}), c.level);
    }
}

TEST(ColorCube, ColoursRoundTripAndOutOfRangeIsBlack)
{
    BuildColorCube();
    ASSERT_NE(gColorCube, nullptr);
    ASSERT_EQ(gColorCube->Count(), kCubeSize);
    for (int32_t i = 0; i < kCubeSize; ++i) {
        RGB48 c;
        CubeColor(c, i);
        EXPECT_EQ(gColorCube->Item(i), c);
        EXPECT_EQ(CubeIndex(c), i);
    }
    RGB48 c;
    // Index 51: levels 1, 2 and 3 stand for 0xCC, 0x99 and 0x66.
    CubeColor(c, 36 * 1 + 6 * 2 + 3);
    EXPECT_EQ(c, (RGB48{0xCCCC, 0x9999, 0x6666}));
    EXPECT_EQ(CubeColorValue(36 * 1 + 6 * 2 + 3), 0xCC9966u);
    // Stored tables of 256 entries end in zeros, never in bytes past the cube.
    for (int32_t i : {216, 255, -1, 1000}) {
        EXPECT_EQ(CubeColorValue(i), 0u);
        CubeColor(c, i);
        EXPECT_EQ(c, kColorBlack);
    }
}

TEST(ColorCube, DitherOfACubeColourIsThatColour)
{
    uint8_t a, b, c, d;
    DitherCubeIndices(RGB48{0x3333, 0x9999, 0xCCCC}, a, b, c, d);
    // An exact cube colour leaves no error to carry, so the four cells agree on 144 + 12 + 1 =
    // 157.
    const uint8_t want = 36 * 4 + 6 * 2 + 1;
    EXPECT_EQ(a, want);
    EXPECT_EQ(b, want);
    EXPECT_EQ(c, want);
    EXPECT_EQ(d, want);
}

TEST(ColorCube, DitherCarriesTheErrorFromCellToCell)
{
    // 0x8000 grey: 0x80 rounds to level 2 (0x9999), error -0x1999 aims at 0x6667 (level 3,
    // 0x6666), error +1 aims at 0x8001 (level 2), error -0x1998 aims at 0x6668 (level 3).
    uint8_t a, b, c, d;
    // The cells alternate between 0x9999 and 0x6666, whose mean is within one of the 0x8000 asked
    // for.
    DitherCubeIndices(GreyColor(0x8000), a, b, c, d);
    EXPECT_EQ(a, 86);   // 36 * 2 + 6 * 2 + 2
    EXPECT_EQ(b, 129);  // 36 * 3 + 6 * 3 + 3
    EXPECT_EQ(c, 86);
    EXPECT_EQ(d, 129);

    // Near the ends the aim is clamped: a pure channel never wraps round.
    DitherCubeIndices(RGB48{0xFFFF, 0, 0xF000}, a, b, c, d);
    for (uint8_t i : {a, b, c, d}) {
        RGB48 got;
        CubeColor(got, i);
        EXPECT_EQ(got.red, 0xFFFF);
        EXPECT_EQ(got.green, 0);
    }
}

// Starts a headless platform with an 8-bit screen for every test, so that no real display is
// needed.
class AppPaletteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::StartupOptions options;
        options.backend = plat::BackendChoice::Headless;
        options.screenSize = {640, 480};
        options.screenDepth = 8;
        ASSERT_TRUE(plat::Startup(options));
    }
    void TearDown() override
    {
        // Before Shutdown, because the palette is an object of the platform.
        DeletePalette();
        plat::Shutdown();
    }
};

TEST_F(AppPaletteTest, PaletteHoldsTheCubeAfterTheReservedEntries)
{
    CreatePaletteWindow(nullptr);
    ASSERT_NE(gAppPalette, nullptr);
    plat::PALETTEENTRY e[256];
    ASSERT_EQ(plat::GetPaletteEntries(gAppPalette, 0, 256, e), 256u);
    for (int32_t i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        // Ten entries at either end are left to the system. The cube fills 10 to 225, and 226 to
        // 245 are inside but unused, so they are black with the same flag.
        const bool inside = i >= 10 && i <= 245;
        EXPECT_EQ(e[i].peFlags, inside ? plat::PC_NOCOLLAPSE : 0);
        if (i >= 10 && i < 10 + kCubeSize) {
            RGB48 c;
            CubeColor(c, i - 10);
            EXPECT_EQ(e[i].peRed, c.red >> 8);
            EXPECT_EQ(e[i].peGreen, c.green >> 8);
            const int blue = c.blue >> 8;
            // Blue is made odd, except that 255 becomes 254: 0x66 turns from 102 into 103, while
            // 0x33 is 51 already and stays.
            EXPECT_EQ(e[i].peBlue, blue == 255 ? 254 : (blue | 1));
        } else if (inside) {
            EXPECT_EQ(e[i].peRed | e[i].peGreen | e[i].peBlue, 0);
        }
    }
    // White (index 0) gets blue 254, black (215) blue 1.
    EXPECT_EQ(e[10].peBlue, 254);
    EXPECT_EQ(e[10 + 215].peBlue, 1);
}

TEST_F(AppPaletteTest, DeleteForgetsPaletteAndCube)
{
    CreatePaletteWindow(nullptr);
    ASSERT_NE(gAppPalette, nullptr);
    EXPECT_EQ(RealizeAppPalette(nullptr), 0);  // nothing to map on this screen
    DeletePalette();
    EXPECT_EQ(gAppPalette, nullptr);
    EXPECT_EQ(gColorCube, nullptr);
    // With the palette gone the call must still return 0, not use the old handle.
    EXPECT_EQ(RealizeAppPalette(nullptr), 0);
    // The cube comes back on first use.
    EXPECT_EQ(CubeIndex(kColorBlack), 215);
    EXPECT_NE(gColorCube, nullptr);
}

TEST_F(AppPaletteTest, ButtonColoursFollowTheSystemColours)
{
    LoadSystemColors();
    // Converts the system's packed colour into the 48-bit form in which the button colours are
    // kept.
    auto stored = [](int index) { return ColorFromStored(plat::GetSysColor(index)); };
    const RGB48 face = stored(plat::COLOR_BTNFACE);
    const RGB48 light = stored(plat::COLOR_HIGHLIGHT);
    const RGB48 shadow = stored(plat::COLOR_BTNSHADOW);
    const RGB48 text = stored(plat::COLOR_BTNTEXT);
    // The two states share face and text. Light and shadow change places in entries 1 to 4, which
    // makes the edges look sunken or raised.
    const ButtonColors down{{face, light, shadow, shadow, light, text, text}};
    const ButtonColors up{{face, shadow, light, light, shadow, text, text}};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(gButtonDownColors.colors[i], down.colors[i]) << i;
        EXPECT_EQ(gButtonUpColors.colors[i], up.colors[i]) << i;
    }
    // Channels are the 8-bit value times 256.
    EXPECT_EQ(face.red & 0xFF, 0);
}

}  // namespace
