// The colour palette on the headless screen: the custom colour list and its stored bytes
// (hostile counts included), the spectrum's colours, the hot areas' edges, the choice at
// the release with a stand-in colour dialog, the highlight, the shared images' life and
// the whole picture at 32 and 8 bits against pictures in tests/data/palette/.
#include "editors/color_palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/screens.h"
#include "framework/typed_field.h"
#include "framework/v_stream.h"
#include "tests/framework/pane_test_support.h"
#include "tests/views/walk_golden.h"
#include "tools/walk_harness/walk_harness.h"

namespace {

using pane_testing::PaneTest;

constexpr RGB48 kBlack{0, 0, 0};
constexpr RGB48 kRed{0xFF00, 0, 0};
constexpr RGB48 kGreen{0, 0xFF00, 0};

RGB48 Numbered(int32_t i) { return RGB48{static_cast<uint16_t>(i << 8), 0x1200, 0x3400}; }

std::vector<uint8_t> Bytes(V_Stream& s)
{
    int32_t n = 0;
    s.GetLength(&n);
    std::vector<uint8_t> out(static_cast<size_t>(n));
    s.SetMode(kStreamReading);
    EXPECT_EQ(s.ReadWriteAt(out.data(), n, 0), 0);
    s.SetMode(kStreamWriting);
    return out;
}

struct Reader {
    V_Stream s{kStreamWriting};
    explicit Reader(const std::vector<uint8_t>& bytes)
    {
        if (!bytes.empty()) {
            EXPECT_EQ(s.ReadWrite(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size())), 0);
        }
        s.SetMode(kStreamReading);
        s.SetPosition(0);
    }
};

// The stored form: big-endian count, then 00 RR GG BB per colour (the channels' high bytes).
std::vector<uint8_t> Stored(int32_t count, int32_t colours)
{
    // Reserved up front: GCC 12 at -O3 misreads growing a two-byte vector as overrunning it.
    std::vector<uint8_t> b;
    b.reserve(2 + 4 * static_cast<size_t>(std::max(colours, 0)));
    b.push_back(static_cast<uint8_t>(count >> 8));
    b.push_back(static_cast<uint8_t>(count));
    for (int32_t i = 0; i < colours; ++i) {
        const RGB48 c = Numbered(i);
        for (const uint16_t channel : {uint16_t{0}, c.red, c.green, c.blue})
            b.push_back(static_cast<uint8_t>(channel >> 8));
    }
    return b;
}

class Palette : public PaneTest {
protected:
    void TearDown() override
    {
        for (V_ColorPalettePane* p : palettes)
            if (p != nullptr)
                p->Destroy();
        V_ColorPalettePane::chooseColour = ChooseColorDialog;
        PaneTest::TearDown();
    }
    V_ColorPalettePane* Make()
    {
        auto* p = NewObject<V_ColorPalettePane>();
        p->Init(0);
        palettes.push_back(p);
        return p;
    }
    V_ColorPalettePane* Placed()
    {
        // Room for the whole palette (303 by 143 at 4 bits or more).
        plat::MoveWindow(window->GetHwnd(), 10, 10, 360, 220, true);
        Run();
        V_ColorPalettePane* p = Make();
        EXPECT_EQ(window->AddPane(p), 0);
        Run();
        return p;
    }
    void Fill(V_ColorPalettePane* p, int32_t n)
    {
        for (int32_t i = n - 1; i >= 0; --i)
            p->SetColor(Numbered(i));
    }
    std::vector<V_ColorPalettePane*> palettes;
};

TEST_F(Palette, AReusedColourMovesToTheFrontAndA31stDropsTheOldest)
{
    V_ColorPalettePane* p = Make();
    EXPECT_EQ(p->GetRecentColor(), kEmptyCustomColour);
    Fill(p, 30);  // Numbered(0) first ... Numbered(29) last
    p->SetColor(Numbered(17));
    EXPECT_EQ(p->GetCustomColor(0), Numbered(17));
    EXPECT_EQ(p->GetCustomColor(17), Numbered(16));
    EXPECT_EQ(p->GetCustomColor(18), Numbered(18));  // no second copy
    int32_t copies = 0;
    for (int32_t i = 0; i < 30; ++i)
        copies += p->GetCustomColor(i) == Numbered(17) ? 1 : 0;
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(p->customColours->Count(), 30);

    p->SetColor(kRed);
    EXPECT_EQ(p->GetCustomColor(0), kRed);
    EXPECT_EQ(p->GetCustomColor(1), Numbered(17));
    EXPECT_EQ(p->GetCustomColor(29), Numbered(28));  // Numbered(29), the oldest, fell off
    EXPECT_EQ(p->customColours->Count(), 30);
    EXPECT_EQ(p->current, kRed);
    // The front colour again changes nothing.
    p->SetColor(kRed);
    EXPECT_EQ(p->GetCustomColor(1), Numbered(17));
}

TEST_F(Palette, CustomColoursRoundTripByteForByte)
{
    for (int32_t n : {0, 1, 30}) {
        SCOPED_TRACE(n);
        V_ColorPalettePane* p = Make();
        Reader r(Stored(n, n));
        ASSERT_EQ(p->WriteCustomColors(r.s), 0);
        EXPECT_EQ(r.s.Position(), 2 + 4 * n);
        for (int32_t i = 0; i < 30; ++i)
            EXPECT_EQ(p->GetCustomColor(i), i < n ? Numbered(i) : kEmptyCustomColour) << i;
        V_Stream w(kStreamWriting);
        ASSERT_EQ(p->WriteCustomColors(w), 0);
        EXPECT_EQ(Bytes(w), Stored(n, n));
    }
}

TEST_F(Palette, HostileCountsKeepThirtyOrAreRefused)
{
    // 31 colours really there: all read, the first 30 kept.
    V_ColorPalettePane* p = Make();
    Reader r(Stored(31, 31));
    ASSERT_EQ(p->WriteCustomColors(r.s), 0);
    EXPECT_EQ(r.s.Position(), 2 + 4 * 31);
    EXPECT_EQ(p->GetCustomColor(29), Numbered(29));
    EXPECT_EQ(p->customColours->Count(), 30);

    // Counts beyond the bytes: refused, the list untouched.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"65535 with three colours", Stored(65535, 3)},
        {"two more than there are", Stored(5, 3)},
        {"negative", Stored(0x8001, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V_ColorPalettePane* q = Make();
        q->SetColor(kGreen);
        Reader rc(c.bytes);
        EXPECT_EQ(q->WriteCustomColors(rc.s), kPrefBadCount);
        EXPECT_EQ(q->GetCustomColor(0), kGreen);
        EXPECT_EQ(q->GetCustomColor(1), kEmptyCustomColour);
    }
    // Cut inside a colour: the stream's error, nothing past the 30 entries.
    std::vector<uint8_t> cut = Stored(2, 2);
    cut.pop_back();
    V_ColorPalettePane* q = Make();
    Reader rc(cut);
    EXPECT_NE(q->WriteCustomColors(rc.s), 0);
    EXPECT_EQ(q->customColours->Count(), 30);
}

TEST_F(Palette, SpectrumColoursAtTheirSpots)
{
    V_ColorPalettePane* p = Make();
    p->ChooseLayout(8);
    struct Case {
        int32_t column, row;
        RGB48 colour;
    } cases[] = {
        {0, 10, {0, 10922, 10922}},           // first hue
        {35, 10, {65535, 65535, 56172}},      // last hue
        {11, 10, {56172, 65535, 65535}},
        {12, 10, {10922, 0, 10922}},
        {0, 0, {0, 0, 0}},                    // cube corners
        {35, 5, {65535, 65535, 65535}},
        {7, 3, {16384, 16384, 49152}},
        {0, 6, {0, 0, 0}},                    // grey ramp ends
        {35, 6, {65520, 65520, 65520}},
        {0, 7, {3640, 0, 0}},                 // red ramp: rising red, then the others
        {17, 7, {65520, 0, 0}},
        {18, 7, {65535, 3449, 3449}},
        {35, 7, {65535, 62082, 62082}},
        {17, 8, {0, 65520, 0}},
        {35, 9, {62082, 62082, 65535}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << ", " << c.row);
        EXPECT_EQ(p->GetSpectrumColor(c.column, c.row), c.colour);
    }
    // The ramps rise along their rows: no formula wraps or jumps back.
    for (int32_t row = 6; row < 10; ++row)
        for (int32_t c = 1; c < 36; ++c) {
            const RGB48 a = p->GetSpectrumColor(c - 1, row), b = p->GetSpectrumColor(c, row);
            EXPECT_LT(a.red + a.green + a.blue, b.red + b.green + b.blue) << row << " " << c;
        }
    p->ChooseLayout(1);
    EXPECT_EQ(p->GetSpectrumColor(0, 0), (RGB48{0, 0, 0}));
    EXPECT_EQ(p->GetSpectrumColor(15, 0), (RGB48{65535, 65535, 65535}));
}

TEST_F(Palette, HotAreasEndAtTheirEdges)
{
    V_ColorPalettePane* p = Make();
    p->ChooseLayout(32);
    Fill(p, 30);
    struct Case {
        int32_t x, y, area, column, row;
    } cases[] = {
        {294, 10, kPaletteHotCustom, 14, 0},
        {295, 10, kPaletteHotNone, 0, 0},
        {55, 39, kPaletteHotCustom, 0, 1},
        {54, 10, kPaletteHotNone, 0, 0},
        {8, 4, kPaletteHotSwatch, 0, 0},
        {47, 43, kPaletteHotSwatch, 0, 0},
        {48, 43, kPaletteHotNone, 0, 0},
        {8, 48, kPaletteHotSpectrum, 0, 0},
        {294, 134, kPaletteHotSpectrum, 35, 10},
        {295, 48, kPaletteHotNone, 0, 0},
        {8, 135, kPaletteHotNone, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        p->hotColumn = p->hotRow = 0;
        p->TakeRelease(c.x, c.y);
        EXPECT_EQ(p->hotArea, c.area);
        EXPECT_EQ(p->hotColumn, c.column);
        EXPECT_EQ(p->hotRow, c.row);
    }
}

TEST_F(Palette, ChooseTakesWhatIsUnderTheRelease)
{
    static int32_t asked = 0;
    static int32_t answer = 1;
    V_ColorPalettePane::chooseColour = [](const char* prompt, RGB48& c, plat::HWND) {
        ++asked;
        EXPECT_STREQ(prompt, "Select new color:");
        if (answer != 0)
            c = RGB48{0x4000, 0x5000, 0x6000};
        return answer;
    };
    struct Case {
        const char* what;
        int32_t x, y, dialogAnswer;
        int32_t result;
        RGB48 colour;  // current and first custom colour afterwards
        int32_t dialogs;
    } cases[] = {
        {"swatch, OK", 20, 20, 1, 1, {0x4000, 0x5000, 0x6000}, 1},
        {"swatch, Cancel", 20, 20, 0, 0, kRed, 1},
        {"used custom cell", 56 + 16, 9, 1, 1, kGreen, 0},
        {"empty custom cell", 56 + 16 * 3, 9, 1, 0, kRed, 0},
        {"spectrum cell", 8 + 8 * 2, 48, 1, 1, {32768, 0, 0}, 0},
        {"outside", 2, 2, 1, 0, kRed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V_ColorPalettePane* p = Make();
        p->ChooseLayout(32);
        p->SetColor(kBlack);
        p->SetColor(kGreen);
        p->SetColor(kRed);  // custom cells: red, green, black, then empty
        asked = 0;
        answer = c.dialogAnswer;
        // A tracked used cell first: a release elsewhere must not choose it.
        p->TakeRelease(56 + 32, 9);
        p->TakeRelease(c.x, c.y);
        EXPECT_EQ(p->Choose(), c.result);
        EXPECT_EQ(p->current, c.colour);
        EXPECT_EQ(p->GetRecentColor(), c.colour);
        EXPECT_EQ(asked, c.dialogs);
    }
}

// Reads the pane's pixels through its window.
TEST_F(Palette, AHighlightDrawnTwiceStaysAndMovesCleanly)
{
    V_ColorPalettePane* p = Placed();
    ASSERT_NE(p->GetHwnd(), nullptr);
    p->Draw(kUpdateFull);
    const plat::Rect cell = p->SpectrumCellRect(3, 2);
    p->Focus();
    p->Highlight(cell, kPaletteHotSpectrum);
    p->Highlight(cell, kPaletteHotSpectrum);
    p->Unfocus();
    plat::HDC dc = plat::GetDC(p->GetHwnd());
    EXPECT_EQ(plat::GetPixel(dc, cell.left, cell.top) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(plat::GetPixel(dc, cell.right - 1, cell.bottom - 1) & 0xFFFFFF, 0xFFFFFFu);
    plat::ReleaseDC(p->GetHwnd(), dc);
    // Moved on: the old frame is black grid again.
    p->Focus();
    p->Highlight(p->SpectrumCellRect(10, 5), kPaletteHotSpectrum);
    p->Unfocus();
    dc = plat::GetDC(p->GetHwnd());
    EXPECT_EQ(plat::GetPixel(dc, cell.left, cell.top) & 0xFFFFFF, 0u);
    plat::ReleaseDC(p->GetHwnd(), dc);
}

TEST_F(Palette, SharedImagesAreMadeOnceAndGoWithTheLastPalette)
{
    ASSERT_EQ(V_ColorPalettePane::SharedImages(), nullptr);
    V_ColorPalettePane* a = Make();
    const V_PaletteImages* images = V_ColorPalettePane::SharedImages();
    ASSERT_NE(images, nullptr);
    const int32_t made = images->made;
    EXPECT_NE(images->frameMono, nullptr);
    EXPECT_NE(images->frameColour, nullptr);
    EXPECT_NE(images->mask, nullptr);
    EXPECT_NE(images->swatchColour, nullptr);
    EXPECT_NE(images->spectrum, nullptr);
    V_ColorPalettePane* b = Make();
    EXPECT_EQ(V_ColorPalettePane::SharedImages()->made, made);
    EXPECT_EQ(V_ColorPalettePane::LivingPalettes(), 2);
    a->Destroy();
    palettes[0] = nullptr;
    EXPECT_NE(V_ColorPalettePane::SharedImages(), nullptr);
    b->Destroy();
    palettes[1] = nullptr;
    EXPECT_EQ(V_ColorPalettePane::SharedImages(), nullptr);
    EXPECT_EQ(V_ColorPalettePane::LivingPalettes(), 0);
    Make();
    EXPECT_EQ(V_ColorPalettePane::SharedImages()->made, made + 1);
}

// The whole palette with three custom colours and a highlighted spectrum cell, compared
// with tests/data/palette/. When the look changes on purpose, rewrite them with
//     YD_UPDATE_GOLDEN=1 build/<yours>/tests/test_editors --gtest_filter='*PalettePicture*'
// and look at the new pictures before committing them.
class PalettePicture : public Palette, public testing::WithParamInterface<int32_t> {
protected:
    void SetUp() override
    {
        screenDepth = GetParam();
        Palette::SetUp();
    }
};

TEST_P(PalettePicture, MatchesItsPicture)
{
    V_ColorPalettePane* p = Placed();
    p->SetColor(kBlack);
    p->SetColor(kGreen);
    p->SetColor(kRed);
    p->current = RGB48{0x2000, 0x8000, 0xC000};
    p->Draw(kUpdateFull);
    p->Focus();
    p->Highlight(p->SpectrumCellRect(4, p->spectrumRows - 1), kPaletteHotSpectrum);
    p->Unfocus();
    ASSERT_EQ(p->localBounds, (plat::Rect{0, 0, 303, 143}));
    const std::vector<uint32_t> pixels = GrabPane(p);  // COLORREF: red in the low byte
    walk_harness::Picture now;
    now.width = p->localBounds.right;
    now.height = p->localBounds.bottom;
    for (uint32_t c : pixels)
        now.rgb.insert(now.rgb.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)});
    walk_golden::ExpectGolden(now, "palette/palette_" + std::to_string(GetParam()) + ".ppm");
}

INSTANTIATE_TEST_SUITE_P(Depths, PalettePicture, testing::Values(32, 8));

}  // namespace
