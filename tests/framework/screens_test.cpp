// The screen list on 32-bit and 8-bit screens, the screen rectangle and depth, and the
// shading-table remap.
#include "framework/screens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/app_palette.h"
#include "framework/colour_tables.h"
#include "framework/drawing_layer.h"
#include "framework/offscreen.h"
#include "plat/colour_chooser.h"
#include "plat/gdi.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/window.h"

namespace {

// Runs the screen code against a headless platform, so display size, depth, pixels and key presses
// can all be set and read back. A fixture test starts the platform first; those that need graphics
// then call InitGraphics, and BuildScreenList after that where they use the screen list. The shade
// and dialog hooks are plain function pointers, so they exchange data with the tests through
// globals, and each test clears its hook before it ends. The two tests outside the fixture start
// no platform and check the null and zero answers.
class ScreensTest : public ::testing::Test {
protected:
    void Start(int32_t depth, plat::Size size = {640, 480})
    {
        plat::StartupOptions options;
        options.backend = plat::BackendChoice::Headless;
        options.screenSize = size;
        options.screenDepth = depth;
        // A failure here returns from Start alone, with started still false, so TearDown does not
        // shut down a platform that never came up.
        ASSERT_TRUE(plat::Startup(options));
        started = true;
    }
    // Tears down in reverse order of set-up: the screen list, then graphics, then the platform
    // beneath them. It also runs after tests that built no list or have already shut the platform
    // down, which is why started is checked.
    void TearDown() override
    {
        DisposeScreenList();
        ShutdownGraphics();
        if (started) plat::Shutdown();
    }
    bool started = false;
};

TEST_F(ScreensTest, ScreenRectangles)
{
    struct Case {
        plat::Size size;
        plat::Rect limited;
    };
    // Each side is limited by itself: 700 x 900 keeps its width of 700 and only the height is cut
    // to 600.
    const Case cases[] = {{{1024, 768}, {0, 0, 800, 600}},
                          {{640, 480}, {0, 0, 640, 480}},
                          {{700, 900}, {0, 0, 700, 600}}};
    for (const Case& c : cases) {
        Start(32, c.size);
        plat::Rect r;
        GetScreenRect(r);
        EXPECT_EQ(r, (plat::Rect{0, 0, c.size.width, c.size.height}));
        GetScreenRectLimited(r);
        EXPECT_EQ(r, c.limited);
        // The platform must go down before the next case can start it with another size. Clearing
        // started keeps TearDown from shutting it down a second time.
        plat::Shutdown();
        started = false;
    }
}

TEST_F(ScreensTest, DepthFollowsThePlatformSetting)
{
    Start(8);
    EXPECT_EQ(GetScreenDepth(), 8);
    EXPECT_EQ(GetScreenDepthFor(nullptr), 8);
    InitGraphics(nullptr);
    EXPECT_EQ(GetDisplayDepth(), 8);
    ShutdownGraphics();
    plat::Shutdown();
    started = false;
    Start(32);
    EXPECT_EQ(GetScreenDepth(), 32);
    InitGraphics(nullptr);
    EXPECT_EQ(GetDisplayDepth(), 32);
}

TEST_F(ScreensTest, TrueColourScreenLearnsChannelTables)
{
    Start(32);
    InitGraphics(nullptr);
    BuildScreenList();
    ASSERT_NE(gScreenList, nullptr);
    ASSERT_EQ(gScreenList->Count(), 1);
    V_Offscreen* screen = FirstScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->IsScreen());
    const V_ColorTables& t = screen->ColorTables();
    ASSERT_NE(t.redTable, nullptr);
    EXPECT_EQ(t.colorTable, nullptr);
    EXPECT_EQ(t.inverseTable, nullptr);
    // What drawing a colour into a 32-bit pixel and reading it back gives.
    for (int32_t v : {0, 1, 0x7F, 0x80, 0xFE, 0xFF}) {
        EXPECT_EQ(t.redTable->Item(v), static_cast<uint32_t>(v) << 16);
        EXPECT_EQ(t.greenTable->Item(v), static_cast<uint32_t>(v) << 8);
        EXPECT_EQ(t.blueTable->Item(v), static_cast<uint32_t>(v));
    }
    plat::Rect bounds;
    screen->GetBounds(bounds);
    EXPECT_EQ(bounds, (plat::Rect{0, 0, 640, 480}));
    EXPECT_EQ(FindScreenAtPoint(639, 479), screen);
    // The right edge is exclusive: on a 640-wide screen x = 639 is the last column and 640 is on
    // no screen.
    EXPECT_EQ(FindScreenAtPoint(640, 0), nullptr);
    // ScreenForRect takes the rectangle by reference and widens an empty side by one, so the
    // caller's copy changes: bottom 20 becomes 21 here, and right 10 becomes 11 below.
    plat::Rect flat{10, 20, 30, 20};
    EXPECT_EQ(ScreenForRect(flat), screen);
    EXPECT_EQ(flat, (plat::Rect{10, 20, 30, 21}));
    plat::Rect thin{10, 20, 10, 40};
    EXPECT_EQ(ScreenForRect(thin), screen);
    EXPECT_EQ(thin, (plat::Rect{10, 20, 11, 40}));
}

TEST_F(ScreensTest, PaletteScreenGetsTheCubeColourTable)
{
    Start(8);
    InitGraphics(nullptr);
    BuildScreenList();
    V_Offscreen* screen = FirstScreen();
    ASSERT_NE(screen, nullptr);
    const V_ColorTables& t = screen->ColorTables();
    EXPECT_EQ(t.redTable, nullptr);
    ASSERT_NE(t.colorTable, nullptr);
    ASSERT_NE(t.inverseTable, nullptr);
    ASSERT_EQ(t.colorTable->Count(), kCubeSize);
    for (int32_t i = 0; i < kCubeSize; ++i) ASSERT_EQ(t.colorTable->Item(i).pixel, i + 10);
    // A cube colour fills solid with its palette entry's pixel.
    EXPECT_EQ(SolidFillValue(t, 8, kColorBlack), 0xE1E1E1E1u);
    // The first cell of any cube colour is that colour's own pixel; the others carry the
    // error of the palette's odd blue bytes and of the 16-step quantisation.
    for (int32_t i : {0, 1, 107, 129, 214}) {
        RGB48 c;
        CubeColor(c, i);
        // The shift keeps the top byte, which holds the pattern's first cell; for index 107 it
        // must be 117.
        EXPECT_EQ(DitherPattern(t, c) >> 24, static_cast<uint32_t>(i + 10)) << i;
    }
}

struct ShadePair {
    uint8_t source[32][4][kCubeSize];
    uint8_t destination[32][4][kCubeSize];
};
// Must point at a live ShadePair for as long as PairFor is installed as the hook.
ShadePair* gPairs = nullptr;

// Hands out pointers into the arrays of gPairs, so the remap reads and writes the test's own
// memory and the results can be checked there afterwards.
bool PairFor(int32_t level, int32_t cell, const uint8_t** source, uint8_t** destination)
{
    *source = gPairs->source[level][cell];
    *destination = gPairs->destination[level][cell];
    return true;
}

TEST_F(ScreensTest, ShadeTablesTakeTheScreensPixelValues)
{
    Start(8);
    InitGraphics(nullptr);
    BuildScreenList();
    auto pairs = std::make_unique<ShadePair>();
    for (int l = 0; l < 32; ++l)
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < kCubeSize; ++i) {
                // The sum makes neighbouring levels and cells differ, so a mixed-up index shows,
                // and the modulo keeps every value inside the colour table. The 0xEE below marks
                // bytes that nothing has written.
                pairs->source[l][c][i] = static_cast<uint8_t>((i + l + c) % kCubeSize);
                pairs->destination[l][c][i] = 0xEE;
            }
    pairs->source[3][2][7] = 250;  // past the colour table: left alone
    gPairs = pairs.get();
    gShadeTablePairHook = &PairFor;
    RemapShadeTablesForScreen();
    // Cleared while pairs is still alive, since gPairs dangles once the test returns.
    gShadeTablePairHook = nullptr;
    for (int l = 0; l < 32; ++l)
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < kCubeSize; ++i) {
                if (l == 3 && c == 2 && i == 7) continue;
                // For level 3, cell 2, index 8 the source is 13, so the destination must be 23.
                ASSERT_EQ(pairs->destination[l][c][i], (i + l + c) % kCubeSize + 10);
            }
    EXPECT_EQ(pairs->destination[3][2][7], 0xEE);
}

TEST_F(ScreensTest, NoRemapOnATrueColourScreen)
{
    Start(32);
    InitGraphics(nullptr);
    BuildScreenList();
    auto pairs = std::make_unique<ShadePair>();
    std::memset(pairs.get(), 0, sizeof(ShadePair));
    gPairs = pairs.get();
    gShadeTablePairHook = &PairFor;
    RemapShadeTablesForScreen();
    gShadeTablePairHook = nullptr;
    // Source index 0 would become 10 on the palette screen, so a zero here shows that nothing was
    // written.
    EXPECT_EQ(pairs->destination[0][0][0], 0);
}

TEST(ScreenList, AnswersNullWithoutAList)
{
    plat::Rect r{0, 0, 10, 10};
    EXPECT_EQ(ScreenForRect(r), nullptr);
    EXPECT_EQ(FindScreenAtPoint(0, 0), nullptr);
    EXPECT_EQ(FirstScreen(), nullptr);
}


// ---- The colour dialog -------------------------------------------------------------------

// What the dialog showed when it opened, and the key that answers it.
struct ChooserSeen {
    bool shown = false;
    std::string red, green, blue;
    plat::COLORREF firstCustom = 0;
};
ChooserSeen g_seen;
int32_t g_answerKey = 0;

std::string FieldText(plat::HWND dialog, int32_t id)
{
    // Zero-filled, so the answer is an empty string if no text is copied.
    char text[16] = {};
    plat::GetWindowText(plat::GetDlgItem(dialog, id), text, sizeof text);
    return text;
}

// Called while ChooseColorDialog is still running: it records what the dialog shows, then sends
// the key that ends it.
void OnChooserShown(plat::HWND dialog)
{
    g_seen.shown = true;
    g_seen.red = FieldText(dialog, plat::test::kColourRedField);
    g_seen.green = FieldText(dialog, plat::test::kColourGreenField);
    g_seen.blue = FieldText(dialog, plat::test::kColourBlueField);
    plat::Rect cell{};
    if (plat::test::ColourCellRect(dialog, true, 0, &cell)) {
        // Forces the painting to happen now, because the pixel is read from the screen just below.
        plat::RedrawWindow(dialog, nullptr, nullptr, plat::RDW_INVALIDATE | plat::RDW_UPDATENOW | plat::RDW_ALLCHILDREN);
        plat::HDC dc = plat::GetDC(nullptr);
        g_seen.firstCustom = plat::GetPixel(dc, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        plat::ReleaseDC(nullptr, dc);
    }
    plat::test::KeyDown(g_answerKey);
    plat::test::KeyUp(g_answerKey);
}

TEST_F(ScreensTest, ColourDialogStartsFromTheHighBytesAndAnswersChannelsTimes256OnlyWhenConfirmed)
{
    Start(32);
    InitGraphics(nullptr);
    BuildScreenList();
    plat::test::SetColourChooserShownHook(OnChooserShown);
    struct Case {
        const char* name;
        int32_t key;
        int32_t answer;
        RGB48 after;
    };
    const RGB48 start{0x1234, 0x5678, 0x9ABC};
    const Case cases[] = {
        {"OK unchanged", plat::VK_RETURN, 1, {0x1200, 0x5600, 0x9A00}},
        {"Cancel", plat::VK_ESCAPE, 0, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_seen = {};
        g_answerKey = c.key;
        RGB48 colour = start;
        EXPECT_EQ(ChooseColorDialog("Select new color:", colour, nullptr), c.answer);
        EXPECT_TRUE(g_seen.shown);
        // The fields show the high bytes in decimal: 0x12 is 18, 0x56 is 86 and 0x9A is 154.
        EXPECT_EQ(g_seen.red, "18");
        EXPECT_EQ(g_seen.green, "86");
        EXPECT_EQ(g_seen.blue, "154");
        EXPECT_EQ(g_seen.firstCustom, plat::RGB(0xFF, 0xFF, 0xFF));
        EXPECT_EQ(colour, c.after);
    }
    plat::test::SetColourChooserShownHook(nullptr);
}

TEST(ColourDialog, AnswersZeroWithoutADisplayOrScreens)
{
    // No window system: the display cannot copy bit blocks.
    g_seen = {};
    // Installed so that a dialog that did open would set shown.
    plat::test::SetColourChooserShownHook(OnChooserShown);
    RGB48 colour{0x1234, 0x5678, 0x9ABC};
    EXPECT_EQ(ChooseColorDialog("Select", colour, nullptr), 0);
    EXPECT_FALSE(g_seen.shown);
    EXPECT_EQ(colour, (RGB48{0x1234, 0x5678, 0x9ABC}));
    plat::test::SetColourChooserShownHook(nullptr);
}

}  // namespace
