// The drawing layer on a bitmap section: pens and pen modes, patterns and brushes, shapes,
// fonts and the program's own faces, graphics start-up.
#include "framework/drawing_layer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "framework/app_palette.h"
#include "framework/cursor_kinds.h"
#include "framework/device.h"
#include "framework/v_stream.h"
#include "plat/bitmap.h"
#include "plat/font.h"
#include "plat/gdi.h"
#include "plat/path.h"
#include "plat/window.h"
#include "section_canvas_support.h"

namespace {

// Pixel values as At returns them, with red in the high byte: a pixel set with RGB(0x12, 0x34,
// 0x56) reads back as 0x123456.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

// A headless screen and a white 64 x 64 32-bit section made current.
class DrawingLayerTest : public SectionCanvasTest {
protected:
    // The pixels set to other than white.
    int CountInked(const plat::Rect& r) const
    {
        // The right and bottom edges are excluded, so {5, 6, 15, 9} covers 10 x 3 = 30 pixels.
        // Each comparison adds 1 or 0, and an empty rectangle gives 0.
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += At(x, y) != kWhite;
        return n;
    }
};

TEST_F(DrawingLayerTest, PenModesPickStyleAndMix)
{
    // One row per mode, with the raster mix and pen style it must select. Mode 8 is listed in both
    // phases, because its dotted pen is XOR in one and not-XOR in the other.
    struct Case {
        int32_t mode;
        bool phase;
        int mix;
        uint32_t style;
    };
    const Case cases[] = {
        {1, false, plat::R2_NOTXORPEN, plat::PS_SOLID}, {9, false, plat::R2_NOTXORPEN, plat::PS_SOLID},
        {3, false, plat::R2_MERGEPENNOT, plat::PS_SOLID}, {8, false, plat::R2_XORPEN, plat::PS_DOT},
        {8, true, plat::R2_NOTXORPEN, plat::PS_DOT},     {2, false, plat::R2_COPYPEN, plat::PS_SOLID},
        {7, false, plat::R2_COPYPEN, plat::PS_SOLID},    {0, false, plat::R2_COPYPEN, plat::PS_SOLID},
    };
    // SetPenMode answers the mix it replaces, so the loop carries each row's mix into the next
    // check. Mode 3, for example, must return the R2_NOTXORPEN left by mode 9.
    int previousMix = plat::GetROP2(dc);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The phase has to be in place before SetPenMode, since the mix expected for mode 8
        // depends on it.
        gMarqueePhase = c.phase;
        EXPECT_EQ(SetPenMode(c.mode), previousMix);
        EXPECT_EQ(plat::GetROP2(dc), c.mix);
        plat::LOGPEN pen{};
        // Reads back the pen really selected in the context. The assertion stops the test if
        // nothing was copied, as the style check would otherwise look at a zeroed structure.
        ASSERT_GT(plat::GetObject(plat::GetCurrentObject(dc, plat::OBJ_PEN), sizeof pen, &pen), 0);
        EXPECT_EQ(pen.lopnStyle, c.style);
        previousMix = c.mix;
        // Starts at -1, which no row uses, so the check passes only if SavePenMode really writes
        // the mode.
        int32_t saved = -1;
        SavePenMode(saved);
        EXPECT_EQ(saved, c.mode);
    }
    // The phase is a global that outlives the test, so it is put back for the tests that follow.
    gMarqueePhase = false;
}

TEST_F(DrawingLayerTest, MarqueePenFlipsThePhaseOfTheDottedMix)
{
    gMarqueePhase = false;
    // Argument 0 flips the phase and argument 1 picks the dotted mix from it. The trace is false,
    // flipped to true, not-XOR; then flipped to false, XOR. If argument 1 flipped the phase as
    // well, the second flip would not end at false.
    SetMarqueePen(0);  // flips, solid not-XOR
    EXPECT_TRUE(GetMarqueePhase());
    EXPECT_EQ(plat::GetROP2(dc), plat::R2_NOTXORPEN);
    SetMarqueePen(1);
    EXPECT_EQ(plat::GetROP2(dc), plat::R2_NOTXORPEN);
    SetMarqueePen(0);
    EXPECT_FALSE(GetMarqueePhase());
    SetMarqueePen(1);
    EXPECT_EQ(plat::GetROP2(dc), plat::R2_XORPEN);
}

TEST_F(DrawingLayerTest, FrameTouchesEachSideOnceAndInvertsBack)
{
    // With the right and bottom edges excluded, the sides lie on columns and rows 10 and 19.
    const plat::Rect r{10, 10, 20, 20};
    FrameRectangle(r);
    for (int i = 10; i < 20; ++i) {
        EXPECT_EQ(At(i, 10), kBlack) << i;
        EXPECT_EQ(At(i, 19), kBlack) << i;
        EXPECT_EQ(At(10, i), kBlack) << i;
        EXPECT_EQ(At(19, i), kBlack) << i;
    }
    // Four sides of 10 pixels share four corners: 4 * 10 - 4 = 36. The count over the whole
    // section also shows that nothing was drawn inside or outside the frame.
    EXPECT_EQ(CountInked({0, 0, kSize, kSize}), 36);
    // Drawn with the inverting mode twice, every pixel (corners included) comes back.
    Clear();
    // A corner that is neither black nor white shows that the second pass brings back the exact
    // old value, not just white.
    plat::SetPixel(dc, 10, 10, plat::RGB(0x12, 0x34, 0x56));
    (void)SetPenMode(kPenModeInvert);
    FrameRectangle(r);
    // Proves that the first pass drew something; a frame that did nothing would satisfy the checks
    // after the second pass.
    EXPECT_NE(At(15, 10), kWhite);
    FrameRectangle(r);
    EXPECT_EQ(At(10, 10), 0x123456u);
    // The one inked pixel is the coloured corner set before the two passes.
    EXPECT_EQ(CountInked({0, 0, kSize, kSize}), 1);
}

TEST_F(DrawingLayerTest, PaintCoversTheRectangleAndRestoresPenAndFillMode)
{
    // A wide pen makes an outline visible: if the rectangle were stroked as well as filled, the 3
    // x 3 pen would spread past its edges and the count would exceed 30.
    SetPenSize(3, 3);
    plat::HGDIOBJ pen = plat::GetCurrentObject(dc, plat::OBJ_PEN);
    // Set explicitly, so that the check after painting compares with a known fill mode.
    plat::SetPolyFillMode(dc, plat::ALTERNATE);
    PaintRectangle({5, 6, 15, 9});
    EXPECT_EQ(CountInked({0, 0, kSize, kSize}), 30);
    // The same count inside the rectangle as in the whole section means that no pixel fell outside
    // it.
    EXPECT_EQ(CountInked({5, 6, 15, 9}), 30);
    EXPECT_EQ(plat::GetCurrentObject(dc, plat::OBJ_PEN), pen);
    EXPECT_EQ(plat::GetPolyFillMode(dc), plat::ALTERNATE);
    EraseRectangle({0, 0, kSize, kSize});
    EXPECT_EQ(CountInked({0, 0, kSize, kSize}), 0);
}

TEST_F(DrawingLayerTest, EllipseStaysInsideItsRectangle)
{
    DrawEllipse({10, 10, 30, 20});
    EXPECT_GT(CountInked({10, 10, 30, 20}), 0);
    // Equal counts for the section and the rectangle show that no ink lies outside, without fixing
    // the exact outline of the ellipse.
    EXPECT_EQ(CountInked({0, 0, kSize, kSize}), CountInked({10, 10, 30, 20}));
    EXPECT_EQ(At(10, 10), kWhite);  // the corners are outside the ellipse
    EXPECT_EQ(At(29, 19), kWhite);
}

TEST_F(DrawingLayerTest, OpaqueTextFillsItsCellWithTheBackColour)
{
    // Colour components are 16 bits wide and the high byte reaches the pixel: 0xFF00 becomes 0xFF.
    // The text is two spaces, which have no ink of their own, so a green pixel can come only from
    // the filled cell.
    SetBackColor(RGB48{0, 0xFF00, 0});
    SetBackgroundMode(0);
    DrawTextAt("  ", 0, 2, {0, 0});
    EXPECT_EQ(At(1, 1), 0x00FF00u);
    Clear();
    SetBackgroundMode(kBackgroundTransparent);
    DrawTextAt("  ", 0, 2, {0, 0});
    EXPECT_EQ(CountInked({0, 0, kSize, kSize}), 0);
}

TEST_F(DrawingLayerTest, PatternsDrawForegroundForZeroBits)
{
    // Red and blue differ from the white section and the black default, so an unpainted pixel
    // cannot pass for either colour.
    SetForeColor(RGB48{0xFF00, 0, 0});
    SetBackColor(RGB48{0, 0, 0xFF00});
    for (int32_t number = 1; number <= 5; ++number) {
        SCOPED_TRACE(number);
        SelectPattern(number);
        EXPECT_EQ(GetPattern(), number);
        // Painting 16 x 16 covers four copies of the 8 x 8 pattern, which checks the repeat in
        // both directions as well as the rows themselves.
        PaintRectangle({0, 0, 16, 16});
        uint8_t rows[8];
        ASSERT_TRUE(GetPatternRows(number, rows));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // The pattern is anchored at the section's origin, with bit 7 as the leftmost
                // pixel. For x = 11, x % 8 is 3 and the shift is 4. A one bit shows the back
                // colour, a zero bit the foreground.
                const bool one = (rows[y % 8] >> (7 - x % 8)) & 1;
                ASSERT_EQ(At(x, y), one ? 0x0000FFu : 0xFF0000u) << x << "," << y;
            }
    }
    // Other numbers: a solid brush of the foreground colour.
    SelectPattern(42);
    uint8_t rows[8];
    EXPECT_FALSE(GetPatternRows(42, rows));
    PaintRectangle({0, 0, 8, 8});
    EXPECT_EQ(At(3, 3), 0xFF0000u);
}

TEST_F(DrawingLayerTest, SamePatternTwiceKeepsTheBrushButADotPatternIsMadeAgain)
{
    SelectPattern(kPatternHalf);
    plat::HGDIOBJ brush = plat::GetCurrentObject(dc, plat::OBJ_BRUSH);
    SelectPattern(kPatternHalf);
    // The same handle, not merely an equal brush, shows that selecting the current pattern again
    // did not replace the brush.
    EXPECT_EQ(plat::GetCurrentObject(dc, plat::OBJ_BRUSH), brush);

    // (9, 2): bit 1 of row 5 cleared; bit 0 is the rightmost pixel of a pattern row.
    MakeDotPattern(9, 2);
    // Making a dot pattern forgets the selected number. Its rows can change while the number stays
    // kPatternDot, so keeping the number would let a brush made from old rows pass as current.
    EXPECT_EQ(GetPattern(), -1);
    uint8_t rows[8];
    ASSERT_TRUE(GetPatternRows(kPatternDot, rows));
    // Column 9 wraps to 1, and 0xFF without bit 1 is 0xFD. Rows count from the other end: 7 - 2 =
    // 5.
    EXPECT_EQ(rows[5], 0xFD);
    for (int i : {0, 1, 2, 3, 4, 6, 7}) EXPECT_EQ(rows[i], 0xFF) << i;
    SelectPattern(kPatternDot);
    EXPECT_EQ(GetPattern(), kPatternDot);
    PaintRectangle({0, 0, 8, 8});
    // Bit 1 is drawn at x = 7 - 1 = 6. The cleared bit takes the black foreground and the
    // remaining 63 pixels the white background.
    EXPECT_EQ(At(6, 5), kBlack);
    EXPECT_EQ(CountInked({0, 0, 8, 8}), 1);
    // Negative coordinates wrap like positive ones: (-1, -1) is column 7, row 0.
    MakeDotPattern(-1, -1);
    ASSERT_TRUE(GetPatternRows(kPatternDot, rows));
    // -1 must wrap to 7 on both axes: clearing bit 7 of 0xFF gives 0x7F, and the row is 7 - 7 = 0.
    // The % operator of C++ alone would give -1 here.
    EXPECT_EQ(rows[0], 0x7F);
}

TEST_F(DrawingLayerTest, APortsOwnPenAndBrushSurviveTheLayersChanges)
{
    plat::HPEN portPen = plat::CreatePen(plat::PS_SOLID, 1, plat::RGB(0, 255, 0));
    plat::SelectObject(dc, portPen);
    // The first change replaces the port's pen and the second replaces the layer's own. The layer
    // may delete a pen it made, but the port's pen belongs to the caller.
    SetPenSize(2, 2);
    SetPenSize(1, 1);
    plat::LOGPEN pen{};
    // Reading a deleted object fails, so a positive size means that the pen still exists.
    EXPECT_GT(plat::GetObject(portPen, sizeof pen, &pen), 0);
    EXPECT_EQ(pen.lopnColor, plat::RGB(0, 255, 0));
    plat::DeleteObject(portPen);

    plat::HBRUSH portBrush = plat::CreateSolidBrush(plat::RGB(0, 0, 255));
    // The same ownership rule for brushes, tried with a pattern change followed by a colour
    // change.
    plat::SelectObject(dc, portBrush);
    SelectPattern(kPatternHalf);
    SetForeColor(kColorWhite);
    plat::LOGBRUSH brush{};
    EXPECT_GT(plat::GetObject(portBrush, sizeof brush, &brush), 0);
    EXPECT_EQ(brush.lbColor, plat::RGB(0, 0, 255));
    plat::DeleteObject(portBrush);
}

TEST_F(DrawingLayerTest, NothingHappensWithoutACurrentContext)
{
    // The section itself stays alive, so its pixels can still be counted at the end to show that
    // none of the calls drew on it.
    SetCurrentDC(nullptr);
    SetForeColor(RGB48{0x1200, 0x3400, 0x5600});
    // Without a context the setters leave no trace and the queries answer neutral values: black, 0
    // or a null font.
    EXPECT_EQ(GetForeColor(), kColorBlack);
    EXPECT_EQ(SetPenMode(kPenModeInvert), 0);
    SelectPattern(kPatternHalf);
    EXPECT_NE(GetPattern(), kPatternHalf);
    PaintRectangle({0, 0, 10, 10});
    FrameRectangle({0, 0, 10, 10});
    DrawEllipse({0, 0, 10, 10});
    DrawTextAt("abc", 0, 3, {0, 0});
    EXPECT_EQ(TextWidth("abc", 0, 3), 0);
    EXPECT_EQ(SelectFont(kFaceSans, 9, 0), nullptr);
    EXPECT_EQ(CountInked({0, 0, kSize, kSize}), 0);
}

// The state a scope puts back, drawn: whatever happened inside the scope, what is drawn
// after it matches what is drawn without the scope at all, pixel for pixel.
class DrawingStateScopeTest : public DrawingLayerTest {
protected:
    // A state worth keeping: a pattern, a pen mode and size, colours, a font, a clip and a
    // pen position.
    void SetUpState(bool withClip)
    {
        // The values differ from black, white and the defaults, so a scope that merely reset the
        // state, instead of restoring it, would change the picture.
        SetForeColor(RGB48{0x1111, 0x8888, 0x2222});
        SetBackColor(RGB48{0xEEEE, 0xDDDD, 0x1111});
        SelectPattern(kPatternHalf);
        (void)SetPenMode(kPenModeCopy);
        SetPenSize(2, 2);
        SetBackgroundMode(4);
        (void)SelectFont(kFaceCourier, 12, 0);
        // Intersecting can only narrow a clip, so the unclipped case has to remove whatever region
        // an earlier pass left behind.
        if (withClip)
            plat::IntersectClipRect(dc, 4, 4, 50, 40);
        else
            plat::SelectClipRgn(dc, nullptr);
        plat::SetPolyFillMode(dc, plat::WINDING);
        MovePenTo(3, 5);
    }
    // Uses every part of the state: the pen position, pen, mix, pattern brush, colours,
    // text and clip.
    void DrawScene()
    {
        // The line starts at the current pen position, so it has to come first and shows at once
        // if that position was lost. It also moves the position, so SetUpState must run again
        // before a second scene.
        DrawLineTo(60, 30);
        PaintRectangle({0, 20, 64, 50});
        // The text begins at y = 44, below the clip's bottom edge at 40. It is cut off entirely in
        // the clipped case and would appear if the clip were lost.
        DrawTextAt("Ab", 0, 2, {6, 44});
    }
    std::vector<uint32_t> Pixels() const { return std::vector<uint32_t>(pixels, pixels + kSize * kSize); }
    // Changes everything inside a scope, then leaves it early or at its end.
    static void Meddle(plat::HDC other, bool early)
    {
        // Declared first, so its destructor runs after all the changes below, on the early return
        // as well as at the end of the function.
        DrawingStateScope scope;
        SetForeColor(RGB48{0xFFFF, 0, 0});
        SetBackColor(kColorBlack);
        SelectPattern(kPatternSolid);
        MakeDotPattern(3, 3);
        (void)SetPenMode(kPenModeMarquee);
        SetPenSize(5, 5);
        SetBackgroundMode(kBackgroundTransparent);
        (void)SelectFont(kFaceTimes, 24, kStyleBold);
        plat::HDC dc = GetCurrentDC();
        // The old clip goes first, because intersecting it would keep the new region inside it.
        // The small square left is one that would cut off most of the scene if it stayed.
        plat::SelectClipRgn(dc, nullptr);
        plat::IntersectClipRect(dc, 30, 30, 34, 34);
        plat::SetPolyFillMode(dc, plat::ALTERNATE);
        MovePenTo(60, 60);
        DrawLineTo(0, 0);
        if (early)
            return;
        // Leaves another context current at the end, so the scope must return to the context it
        // was opened on, not work on the one it finds.
        SetCurrentDC(other);
        PaintRectangle({0, 0, 10, 10});
    }
};

TEST_F(DrawingStateScopeTest, DrawingAfterTheScopeIsAsIfItNeverRan)
{
    plat::HDC other = plat::CreateCompatibleDC(nullptr);
    for (const bool withClip : {false, true}) {
        for (const bool early : {false, true}) {
            SCOPED_TRACE(std::string(withClip ? "clipped" : "unclipped") + (early ? ", early return" : ""));
            SetUpState(withClip);
            DrawScene();
            // The reference picture, drawn from the same state with no scope involved. The second
            // half repeats it with Meddle between set-up and drawing.
            const std::vector<uint32_t> expected = Pixels();
            Clear();
            SetUpState(withClip);
            Meddle(other, early);
            EXPECT_EQ(GetCurrentDC(), dc);
            // Removes what Meddle itself drew, so only a difference in the restored state can
            // change the comparison.
            Clear();
            DrawScene();
            EXPECT_EQ(Pixels(), expected);
            // Equal pixels do not prove that the layer's remembered values came back too, so these
            // are asked for separately.
            EXPECT_EQ(GetPattern(), kPatternHalf);
            EXPECT_EQ(GetForeColor(), (RGB48{0x1111, 0x8888, 0x2222}));
            int32_t mode = 0;
            SavePenMode(mode);
            EXPECT_EQ(mode, kPenModeCopy);
            EXPECT_EQ(plat::GetPolyFillMode(dc), plat::WINDING);
            plat::Rect box{};
            plat::GetClipBox(dc, &box);
            EXPECT_EQ(box, withClip ? (plat::Rect{4, 4, 50, 40}) : (plat::Rect{0, 0, kSize, kSize}));
            Clear();
        }
    }
    plat::DeleteDC(other);
}

// Scopes nest; one opened without a current context leaves none; stock objects a port
// selected come back as they were, not as the layer's own.
TEST_F(DrawingStateScopeTest, NestedScopesAndPortObjectsComeBack)
{
    plat::SelectObject(dc, plat::GetStockObject(plat::BLACK_PEN));
    plat::SelectObject(dc, plat::GetStockObject(plat::BLACK_BRUSH));
    {
        DrawingStateScope outer;
        SetForeColor(RGB48{0xFFFF, 0, 0});
        {
            DrawingStateScope inner;
            SetForeColor(RGB48{0, 0xFFFF, 0});
            // The inner scope ends with no context current and still has to restore the one it was
            // opened on.
            SetCurrentDC(nullptr);
        }
        EXPECT_EQ(GetCurrentDC(), dc);
        EXPECT_EQ(GetForeColor(), (RGB48{0xFFFF, 0, 0}));
        plat::LOGPEN pen{};
        ASSERT_GT(plat::GetObject(plat::GetCurrentObject(dc, plat::OBJ_PEN), sizeof pen, &pen), 0);
        // Checks the pen in the context itself: restoring the remembered colour alone would leave
        // a green pen selected.
        EXPECT_EQ(pen.lopnColor, GdiColor(RGB48{0xFFFF, 0, 0}));
    }
    EXPECT_EQ(plat::GetCurrentObject(dc, plat::OBJ_PEN), plat::GetStockObject(plat::BLACK_PEN));
    EXPECT_EQ(plat::GetCurrentObject(dc, plat::OBJ_BRUSH), plat::GetStockObject(plat::BLACK_BRUSH));
    SetCurrentDC(nullptr);
    {
        // This scope has no context to save. The one made current inside it must be gone again
        // when it closes.
        DrawingStateScope none;
        SetCurrentDC(dc);
    }
    EXPECT_EQ(GetCurrentDC(), nullptr);
    SetCurrentDC(dc);
}

TEST_F(DrawingLayerTest, FontListKeepsOneFontPerTriple)
{
    // The font list can already hold fonts from earlier tests, so the counts are compared with
    // this starting value.
    const int32_t before = AppFontCount();
    EXPECT_EQ(GetAppFont(kFaceSystem, 12, 0), plat::GetStockObject(plat::SYSTEM_FONT));
    EXPECT_EQ(AppFontCount(), before);
    plat::HFONT sans9Bold = GetAppFont(kFaceSans, 9, kStyleBold);
    ASSERT_NE(sans9Bold, nullptr);
    EXPECT_EQ(GetAppFont(kFaceSans, 9, kStyleBold), sans9Bold);
    EXPECT_EQ(AppFontCount(), before + 1);
    plat::HFONT sans9 = GetAppFont(kFaceSans, 9, 0);
    EXPECT_NE(sans9, sans9Bold);
    // Asked again after another font was added, so the lookup has to find an entry that is not the
    // latest.
    EXPECT_EQ(GetAppFont(kFaceSans, 9, kStyleBold), sans9Bold);  // from the list now
    EXPECT_EQ(AppFontCount(), before + 2);
    // SelectFont answers the font it replaces.
    plat::SelectObject(dc, plat::GetStockObject(plat::SYSTEM_FONT));
    EXPECT_EQ(SelectFont(kFaceSans, 9, 0), plat::GetStockObject(plat::SYSTEM_FONT));
    EXPECT_EQ(SelectFontBy(kFaceSans, 9, kStyleBold), sans9);
}

// The glyph of a character in one of the program's font sources (content/fonts).
std::vector<std::string> GlyphRows(const std::string& file, int code)
{
    // The repository root is two folders above the test data folder (which need not exist).
    std::string root = YD_TEST_DATA_DIR;
    // Two cuts at the last slash: "/r/tests/data" becomes "/r/tests", then "/r", to which the font
    // folder is added.
    root = root.substr(0, root.rfind('/'));
    root = root.substr(0, root.rfind('/')) + "/content/fonts/";
    std::ifstream in(root + file);
    std::vector<std::string> rows;
    std::string line;
    int height = 0;
    bool inside = false;
    while (std::getline(in, line)) {
        // A search limited to position 0 tests for a line that begins with the word. The height
        // has to come before the glyph, because a height of 0 keeps no rows.
        if (line.rfind("height ", 0) == 0) height = std::stoi(line.substr(7));
        if (line.rfind("char ", 0) == 0) {
            if (inside) break;
            // The wanted "char" line opens the glyph and the next one ends the loop. A missing
            // file or character leaves the rows empty, which ExpectGlyph reports as a failure.
            inside = std::stoi(line.substr(5)) == code;
            continue;
        }
        if (inside && static_cast<int>(rows.size()) < height) rows.push_back(line);
    }
    return rows;
}

// Registers the program's font file around each test and skips the test where the file is absent.
class ProgramFacesTest : public DrawingLayerTest {
protected:
    void SetUp() override
    {
        DrawingLayerTest::SetUp();
        path = plat::ProgramFolder() + "../bin/" + kAppFontFile;
        // Skipping returns from SetUp at once, but TearDown still runs, so `added` records whether
        // there is a file to remove.
        if (plat::AddFontResource(path.c_str()) <= 0) GTEST_SKIP() << "no " << path;
        added = true;
    }
    void TearDown() override
    {
        ShutdownGraphics();  // drops the fonts made from the file first
        if (added) plat::RemoveFontResource(path.c_str());
        DrawingLayerTest::TearDown();
    }
    // The cell at (x, y) against glyph rows: '#' black, anything else white.
    void ExpectGlyph(const std::vector<std::string>& rows, int x, int y)
    {
        // With no rows the loops below would compare nothing and the check would pass.
        ASSERT_FALSE(rows.empty());
        for (int r = 0; r < static_cast<int>(rows.size()); ++r)
            for (int c = 0; c < static_cast<int>(rows[r].size()); ++c)
                ASSERT_EQ(At(x + c, y + r), rows[r][c] == '#' ? kBlack : kWhite)
                    << "glyph row " << r << " column " << c;
    }
    std::string path;
    bool added = false;
};

TEST_F(ProgramFacesTest, ButtonIconsDrawAsTheirGlyphs)
{
    SetBackgroundMode(kBackgroundTransparent);
    ASSERT_NE(SelectFont(kFaceButtons, 16, 0), nullptr);
    DrawCharAt('\'', {4, 4});  // 39: the rectangle tool
    ExpectGlyph(GlyphRows("BtnFnt-16.txt", 39), 4, 4);
    Clear();
    // Start 1 and count 2 select "#%" from the middle of the string. The second icon therefore
    // begins at 20 + 16 = 36, and the measured width is 2 * 16 = 32.
    DrawTextAt("x#%x", 1, 2, {20, 30});  // 35 and 37: two icons, 16 pixels apart
    ExpectGlyph(GlyphRows("BtnFnt-16.txt", 35), 20, 30);
    ExpectGlyph(GlyphRows("BtnFnt-16.txt", 37), 36, 30);
    EXPECT_EQ(TextWidth("x#%x", 1, 2), 32);
}

TEST_F(ProgramFacesTest, TextFacesDrawTheirOwnGlyphs)
{
    SetBackgroundMode(kBackgroundTransparent);
    ASSERT_NE(SelectFont(kFaceAzizir, 9, 0), nullptr);
    DrawTextAt("AA", 0, 2, {2, 2});
    const auto a = GlyphRows("VAzizir-9.txt", 'A');
    ExpectGlyph(a, 2, 2);
    // The glyph's row length is also its advance, so the second letter starts directly after the
    // first, without a gap.
    ExpectGlyph(a, 2 + static_cast<int>(a[0].size()), 2);
    // Clipped text stays inside its rectangle.
    Clear();
    // The rectangle is 3 x 6 pixels, too small for the four letters, so unclipped drawing would
    // leave ink outside it.
    DrawTextClipped("AAAA", 0, 4, {10, 10, 13, 16});
    EXPECT_GT(CountInked({10, 10, 13, 16}), 0);
    EXPECT_EQ(CountInked({0, 0, kSize, kSize}), CountInked({10, 10, 13, 16}));
    // The other faces of the file answer too, unlike a missing face.
    for (int32_t face : {kFaceTimes, kFaceChicago, kFaceVertical}) {
        Clear();
        ASSERT_NE(SelectFont(face, face == kFaceVertical ? 6 : 9, 0), nullptr) << face;
        DrawTextAt("\"", 0, 1, {0, 0});  // a character every face of the file has
        EXPECT_GT(CountInked({0, 0, 20, 20}), 0) << face;
    }
}

TEST_F(DrawingLayerTest, FontFileMissingBesideTheProgramIsReported)
{
    // The test program's folder has no font file.
    EXPECT_FALSE(AddAppFont(nullptr));
    EXPECT_FALSE(IsAppFontLoaded());
    // Removing must also cope with a font that was never added.
    RemoveAppFont();
}

// Starts the platform itself instead of using the fixture, because it needs an 8-bit screen: 2 to
// the power 8 gives the 256 colours expected below.
TEST(GraphicsStartup, PaletteScreenRecordsItsDepthAndMakesThePalette)
{
    plat::StartupOptions options;
    options.backend = plat::BackendChoice::Headless;
    options.screenSize = {320, 200};
    options.screenDepth = 8;
    ASSERT_TRUE(plat::Startup(options));
    // Static, so the two hooks can use it without a capture. It reads 1 between start-up and
    // shutdown and returns to 0 if the calls are paired.
    static int pipeline = 0;
    gInitPolygonPipelineHook = [] { ++pipeline; };
    gExitPolygonPipelineHook = [] { --pipeline; };
    InitGraphics(nullptr);
    EXPECT_EQ(gGraphicsCaps.depth, 8);
    EXPECT_TRUE(gGraphicsCaps.isPalette);
    EXPECT_TRUE(gGraphicsCaps.canBitBlt);
    EXPECT_EQ(gGraphicsCaps.numColors, 256);
    EXPECT_NE(gAppPalette, nullptr);
    EXPECT_EQ(pipeline, 1);
    // Every stream transfer now gives the busy cursor its chance.
    SetCursorKind(kCursorArrow);
    V_Stream stream(kStreamWriting);
    uint32_t value = 5;
    ASSERT_EQ(stream.ReadWriteValue(&value, kValueBig32), 0);
    EXPECT_EQ(GetCursorKind(), kCursorBusy);
    SetCursorKind(kCursorArrow);
    ShutdownGraphics();
    EXPECT_EQ(gAppPalette, nullptr);
    EXPECT_EQ(gColorCube, nullptr);
    EXPECT_EQ(pipeline, 0);
    // Read after the shutdown, so the next check concerns the stream transfer alone and not a
    // cursor change made by the shutdown.
    const int32_t kindAfterShutdown = GetCursorKind();
    ASSERT_EQ(stream.ReadWriteValue(&value, kValueBig32), 0);
    EXPECT_EQ(GetCursorKind(), kindAfterShutdown);  // no busy cursor without the drawing layer
    // The hooks are globals, so they are cleared to keep later tests from running these counters.
    gInitPolygonPipelineHook = gExitPolygonPipelineHook = nullptr;
    plat::Shutdown();
}

}  // namespace
