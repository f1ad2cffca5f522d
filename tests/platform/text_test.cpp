// Text on device contexts: where ink lands against the reported metrics, the background
// and clipping rules, reversible XOR text, and DrawText's line layout.
#include "font_internal.h"
#include "plat/bitmap.h"
#include "plat/font.h"
#include "plat/gdi.h"
#include "tests/allocation_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace plat;

// A white 32-bit section in its own memory context.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bm = nullptr;
    // The object the new context came with. The destructor selects it again first, so that bm is
    // no longer held by the context when it is deleted.
    HGDIOBJ old = nullptr;
    // Points into the memory of bm, which owns it, so it is good only as long as the Canvas. A
    // pixel takes 4 bytes and a row w * 4, without padding.
    uint8_t* bits = nullptr;
    int w, h;

    Canvas(int width, int height) : w(width), h(height)
    {
        BITMAPINFO info{};
        // The negative height asks for a top-down bitmap: row 0 is the top one, so At can reach a
        // pixel at (y * w + x) * 4 with no flipping.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* p = nullptr;
        bm = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint8_t*>(p);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bm);
        // This also fills the unused fourth byte of the pixels; At masks it away, while Bytes
        // keeps it.
        std::memset(bits, 0xFF, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    }
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bm);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // 0x00RRGGBB
    [[nodiscard]] uint32_t At(int x, int y) const
    {
        uint32_t v;
        // The copy avoids reading a byte buffer through a uint32_t pointer. The bytes lie as blue,
        // green, red, unused, which a little-endian machine reads as 0x00RRGGBB. There is no
        // bounds check: x and y must lie inside the bitmap.
        std::memcpy(&v, bits + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4, 4);
        return v & 0xFFFFFF;
    }
    [[nodiscard]] std::vector<uint8_t> Bytes() const { return {bits, bits + static_cast<size_t>(w) * static_cast<size_t>(h) * 4}; }
    // The box around every pixel that is not white: half-open, empty when none.
    [[nodiscard]] Rect Ink(uint32_t background = 0xFFFFFF) const
    {
        // Starts inside out, so the first inked pixel sets all four edges: a lone pixel at (3, 4)
        // gives {3, 4, 4, 5}. With no ink the box stays inverted and is returned as a plain
        // Rect{}, which tests can compare with.
        Rect r{w, h, 0, 0};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (At(x, y) != background) r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1), std::max(r.bottom, y + 1)};
        return r.IsEmpty() ? Rect{} : r;
    }
};

// Selects a font for a scope.
struct UseFont {
    // Declare it after the Canvas it works on: locals are destroyed in reverse order, so the
    // previous font goes back while the context still exists.
    HDC dc;
    HGDIOBJ previous;
    UseFont(HDC hdc, HFONT font) : dc(hdc), previous(SelectObject(hdc, font)) {}
    ~UseFont() { SelectObject(dc, previous); }
};

struct FontCase {
    const char* face;
    // As for CreateFont: a negative height asks for the character height without internal leading,
    // a positive one for the height of the whole cell.
    int height;
    int weight;
};
const FontCase kFonts[] = {
    {"System", 13, FW_BOLD}, {"MS Sans Serif", -8, FW_BOLD}, {"MS Sans Serif", -9, FW_NORMAL},
    {"MS Sans Serif", -10, FW_NORMAL}, {"Courier", -12, FW_NORMAL}, {"MS Sans Serif", -24, FW_NORMAL},
};

// The caller owns the font and has to delete it.
HFONT MakeFont(const FontCase& c, bool underline = false)
{
    return CreateFont(c.height, 0, 0, 0, c.weight, 0, underline, 0, ANSI_CHARSET, 0, 0, 0, 0, c.face);
}

TEST(TextOut, InkLiesInTheExtentAndSitsOnTheBaseline)
{
    for (const FontCase& fc : kFonts) {
        SCOPED_TRACE(std::string(fc.face) + " " + std::to_string(fc.height));
        HFONT font = MakeFont(fc);
        ASSERT_TRUE(font);
        Canvas c(240, 80);
        UseFont use(c.dc, font);
        SetBkMode(c.dc, TRANSPARENT);
        TEXTMETRIC tm{};
        ASSERT_TRUE(GetTextMetrics(c.dc, &tm));
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
        // For -8 the height less the internal leading must be exactly 8. A positive height only
        // bounds the cell from above, as the nearest face may be smaller.
        if (fc.height < 0) {
            EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -fc.height);
        } else {
            EXPECT_LE(tm.tmHeight, fc.height);
        }
        // Away from the corner, so that ink straying left of or above the origin would still land
        // on the canvas and be noticed.
        const int x = 7, y = 5;

        // A capital without descender ends on the baseline row.
        ASSERT_TRUE(TextOut(c.dc, x, y, "H", 1));
        Size hSize{};
        ASSERT_TRUE(GetTextExtentPoint32(c.dc, "H", 1, &hSize));
        Rect ink = c.Ink();
        ASSERT_FALSE(ink.IsEmpty());
        // The bottom of the box is exclusive, so this puts the last inked row at y + tmAscent - 1:
        // with an ascent of 11 that is row 15 and a bottom of 16.
        EXPECT_EQ(ink.bottom, y + tm.tmAscent);
        EXPECT_GE(ink.top, y);
        EXPECT_GE(ink.left, x);
        EXPECT_LE(ink.right, x + hSize.width);
        EXPECT_EQ(hSize.height, tm.tmHeight);

        // A word with a descender stays in the cell and goes below the baseline.
        std::memset(c.bits, 0xFF, static_cast<size_t>(c.w * c.h * 4));
        const char* word = "Hgjy";
        ASSERT_TRUE(TextOut(c.dc, x, y, word, 4));
        Size size{};
        ASSERT_TRUE(GetTextExtentPoint32(c.dc, word, 4, &size));
        ink = c.Ink();
        // The g, j and y must pass the baseline; the next check keeps them within the cell's
        // descent.
        EXPECT_GT(ink.bottom, y + tm.tmAscent);
        EXPECT_LE(ink.bottom, y + tm.tmHeight);
        EXPECT_GE(ink.left, x);
        EXPECT_LE(ink.right, x + size.width);
        // Black text: every inked pixel is the text colour (no blending).
        for (int py = ink.top; py < ink.bottom; ++py)
            for (int px = ink.left; px < ink.right; ++px)
                ASSERT_TRUE(c.At(px, py) == 0 || c.At(px, py) == 0xFFFFFF);
        // The font is still selected here. Its deletion takes effect when use puts the previous
        // font back at the end of the pass.
        DeleteObject(font);
    }
}

TEST(TextOut, ExtentsAddUpCharacterByCharacter)
{
    Canvas c(10, 10);
    const std::string text = "Plant 3 yd 2'";
    Size whole{};
    ASSERT_TRUE(GetTextExtentPoint32(c.dc, text.data(), static_cast<int>(text.size()), &whole));
    int sum = 0;
    for (char ch : text) {
        Size one{};
        // A single char has no terminator after it, so the measurement must go by the count alone.
        // The equal sums below mean that no kerning or overhang is added between characters.
        ASSERT_TRUE(GetTextExtentPoint32(c.dc, &ch, 1, &one));
        sum += one.width;
    }
    EXPECT_EQ(whole.width, sum);
    // Starts at 1 by 1, so a width of 0 afterwards must have been written by the call.
    Size empty{1, 1};
    EXPECT_TRUE(GetTextExtentPoint32(c.dc, "", 0, &empty));
    EXPECT_EQ(empty.width, 0);
    // A negative count is refused here, unlike in DrawText, where -1 means up to the terminator.
    EXPECT_FALSE(GetTextExtentPoint32(c.dc, "x", -1, &empty));
    EXPECT_FALSE(GetTextExtentPoint32(nullptr, "x", 1, &empty));
    TEXTMETRIC tm{};
    EXPECT_FALSE(GetTextMetrics(nullptr, &tm));
    EXPECT_FALSE(TextOut(c.dc, 0, 0, "x", -1));
}

TEST(TextOut, XorTextDrawnTwiceLeavesNoTrace)
{
    Canvas c(120, 40);
    std::mt19937 rng(11);
    // Noise as the backdrop shows a change at any pixel value; the fixed seed makes a failure
    // repeatable.
    for (size_t i = 0; i < static_cast<size_t>(c.w * c.h * 4); ++i) c.bits[i] = static_cast<uint8_t>(rng());
    const std::vector<uint8_t> before = c.Bytes();
    SetROP2(c.dc, R2_XORPEN);
    SetBkMode(c.dc, TRANSPARENT);
    SetTextColor(c.dc, RGB(0xFF, 0xFF, 0xFF));
    HFONT font = MakeFont({"MS Sans Serif", -24, FW_NORMAL}, true);  // underline overlaps ink
    UseFont use(c.dc, font);
    // The line starts 3 pixels left of the bitmap, so the part cut off at the edge has to be
    // treated alike in both draws.
    ASSERT_TRUE(TextOut(c.dc, -3, 4, "Wavy gj_", 8));
    // Without this check, a TextOut that drew nothing would pass the comparison after the second
    // draw.
    EXPECT_NE(c.Bytes(), before);
    ASSERT_TRUE(TextOut(c.dc, -3, 4, "Wavy gj_", 8));
    EXPECT_EQ(c.Bytes(), before);
    DeleteObject(font);
}

TEST(TextOut, OpaqueModeFillsExactlyTheTextCell)
{
    Canvas c(100, 40);
    SetBkMode(c.dc, OPAQUE);
    // RGB keeps red in the low byte, while At answers 0x00RRGGBB. Red is therefore looked for
    // below as 0xFF0000 and the blue text as 0x0000FF.
    SetBkColor(c.dc, RGB(255, 0, 0));
    SetTextColor(c.dc, RGB(0, 0, 255));
    ASSERT_TRUE(TextOut(c.dc, 10, 6, "Ab", 2));
    Size size{};
    ASSERT_TRUE(GetTextExtentPoint32(c.dc, "Ab", 2, &size));
    const Rect cell{10, 6, 10 + size.width, 6 + size.height};
    int background = 0, ink = 0;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const uint32_t v = c.At(x, y);
            if (!cell.Contains({x, y})) {
                ASSERT_EQ(v, 0xFFFFFFu) << x << "," << y;
                continue;
            }
            // Inside the cell nothing may stay white or be blended; outside it nothing may change.
            // Together these make the filled area exactly the measured extent.
            ASSERT_TRUE(v == 0xFF0000 || v == 0x0000FF) << x << "," << y;
            (v == 0xFF0000 ? background : ink)++;
        }
    EXPECT_GT(background, 0);
    EXPECT_GT(ink, 0);
}

TEST(ExtTextOut, ClippedTextStaysInItsRectangleAndOpaqueFillsIt)
{
    Canvas c(100, 40);
    SetBkMode(c.dc, TRANSPARENT);
    const Rect clip{12, 8, 30, 16};  // narrower and lower than the text
    ASSERT_TRUE(ExtTextOut(c.dc, 10, 4, ETO_CLIPPED, &clip, "Wide text", 9, nullptr));
    const Rect ink = c.Ink();
    // An empty box would pass the next check without proving anything.
    ASSERT_FALSE(ink.IsEmpty());
    EXPECT_EQ(ink.Intersected(clip), ink);

    Canvas o(100, 40);
    SetBkColor(o.dc, RGB(0, 255, 0));
    SetBkMode(o.dc, TRANSPARENT);  // ETO_OPAQUE fills whatever the mode
    const Rect box{20, 10, 60, 30};
    // With an empty string only the fill is drawn, so the ink must be the box itself, edges
    // included.
    ASSERT_TRUE(ExtTextOut(o.dc, 25, 12, ETO_OPAQUE | ETO_CLIPPED, &box, "", 0, nullptr));
    EXPECT_EQ(o.Ink(), box);
    EXPECT_EQ(o.At(20, 10), 0x00FF00u);

    // Per-character steps replace the font's advances.
    Canvas s(200, 40);
    SetBkMode(s.dc, TRANSPARENT);
    // The second i starts at 30 instead of after the font's own advance. Both letters have the
    // same shape, so the ink spans 30 pixels plus the width of one stroke.
    const int dx[] = {30, 30};
    ASSERT_TRUE(ExtTextOut(s.dc, 0, 0, 0, nullptr, "ii", 2, dx));
    const Rect spread = s.Ink();
    EXPECT_GE(spread.Width(), 30);
}

TEST(DrawText, LaysLinesOutAtSpacesAndLineEnds)
{
    font::FontRequest r;
    r.face = "MS Sans Serif";
    r.height = -10;
    auto font = font::FontInstance::Create(r);
    ASSERT_TRUE(font);
    const int32_t word = font->TextWidth("word");
    const int32_t two = font->TextWidth("word word");

    struct Case {
        const char* text;
        int32_t width;
        uint32_t format;
        std::vector<std::string> lines;
    };
    // The width is an inclusive limit: "word word" fits in two but not in two - 1. A word wider
    // than the limit stays whole, DT_SINGLELINE drops the line end without putting a space, "&&"
    // leaves one "&", and empty text still makes one line.
    const Case cases[] = {
        {"word word word", two, DT_WORDBREAK, {"word word", "word"}},
        {"word word word", two - 1, DT_WORDBREAK, {"word", "word", "word"}},
        {"word   word", word, DT_WORDBREAK, {"word", "word"}},  // spaces at a break go
        {"Supercalifragilistic word", 4, DT_WORDBREAK, {"Supercalifragilistic", "word"}},
        {"one\ntwo\r\nthree", 1000, 0, {"one", "two", "three"}},
        {"one\ntwo", 1000, DT_SINGLELINE, {"onetwo"}},
        {"word word word", two - 1, 0, {"word word word"}},  // no breaking asked for
        {"a\n\nb", 1000, 0, {"a", "", "b"}},
        {"&File && &Edit", 1000, 0, {"File & Edit"}},
        {"&File", 1000, DT_NOPREFIX, {"&File"}},
        {"", 1000, DT_WORDBREAK, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto lines = font::LayoutText(*font, c.text, c.width, c.format);
        std::vector<std::string> got;
        for (const auto& l : lines) {
            got.push_back(l.text);
            // The width belongs to the text as laid out, after prefixes and the spaces at a break
            // are gone.
            EXPECT_EQ(l.width, font->TextWidth(l.text));
        }
        EXPECT_EQ(got, c.lines);
    }
    const auto prefixed = font::LayoutText(*font, "Save &As", 1000, 0);
    ASSERT_EQ(prefixed.size(), 1u);
    // The index counts in the text without the prefix: in "Save As" the A is character 5.
    EXPECT_EQ(prefixed[0].underline, 5);
}

TEST(BreakTextLines, BreaksAtSpacesOrAfterSeparatorsElseAnywhere)
{
    Canvas c(10, 10);
    // Measures with the same context that BreakTextLines gets, so the limits below are exact for
    // its font.
    auto width = [&](const std::string& t) {
        Size sz{};
        GetTextExtentPoint32(c.dc, t.data(), static_cast<int>(t.size()), &sz);
        return sz.width;
    };
    struct Case {
        const char* what;
        std::string text;
        int32_t maxWidth;
        std::string expected;
    };
    // A space at a break is replaced by the line end, while a slash or backslash stays at the end
    // of its line. With room for "Cannot load th" the break falls back to the space before "the".
    const Case cases[] = {
        {"fits", "Cannot load it.", width("Cannot load it."), "Cannot load it."},
        {"at spaces", "Cannot load the plan", width("Cannot load th"), "Cannot load\nthe plan"},
        {"the last break that fits, of either kind", "Cannot load /a/b.rur", width("Cannot load /a/"),
         "Cannot load /a/\nb.rur"},
        {"after separators in a long path", "/home/gardener/designs/plantings.rur",
         width("/home/gardener/"), "/home/gardener/\ndesigns/\nplantings.rur"},
        {"backslashes too", "C:\\WORK\\GARDENS\\PLAN.RUR", width("C:\\WORK\\GARDENS\\"), "C:\\WORK\\GARDENS\\\nPLAN.RUR"},
        {"a run without breaks", "abcdefghij", width("abcd"), "abcd\nefgh\nij"},
        {"one character at least", "abc", 1, "a\nb\nc"},
        {"line breaks stay", "one\r\ntwo", 1000, "one\ntwo"},
        {"no width: unchanged", "a b", 0, "a b"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string out = BreakTextLines(c.dc, k.text, k.maxWidth);
        EXPECT_EQ(out, k.expected);
        // A limit of 0 means no breaking, and at 1 a single character may be wider than the limit,
        // so the lines are not measured in these cases.
        if (k.maxWidth <= 1) continue;
        size_t start = 0;
        while (start <= out.size()) {
            // On the last line find gives npos, which min turns into the size; start then passes
            // the size and the loop ends. For "abcd\nefgh\nij", of size 12, the lines start at 0,
            // 5 and 10, and then start is 13.
            const size_t end = std::min(out.find('\n', start), out.size());
            EXPECT_LE(width(out.substr(start, end - start)), k.maxWidth) << out.substr(start, end - start);
            start = end + 1;
        }
    }
}

TEST(DrawText, MeasuresPlacesAndClipsItsLines)
{
    Canvas c(200, 100);
    SetBkMode(c.dc, TRANSPARENT);
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(c.dc, &tm));
    Size oneWord{};
    ASSERT_TRUE(GetTextExtentPoint32(c.dc, "Garden", 6, &oneWord));

    // Just wide enough for one word, so the three words take three lines. The height starts at
    // zero and must be filled in by DT_CALCRECT.
    Rect calc{10, 10, 10 + oneWord.width, 10};
    EXPECT_EQ(DrawText(c.dc, "Garden Garden Garden", -1, &calc, DT_WORDBREAK | DT_CALCRECT), 3 * tm.tmHeight);
    EXPECT_EQ(calc.bottom, 10 + 3 * tm.tmHeight);
    EXPECT_EQ(calc.right, 10 + oneWord.width);
    EXPECT_EQ(c.Ink(), Rect{});  // measuring draws nothing

    // Even a rectangle without width does not wrap a single line; measuring widens it to the text.
    Rect single{0, 0, 0, 0};
    EXPECT_EQ(DrawText(c.dc, "Garden", 6, &single, DT_SINGLELINE | DT_CALCRECT), tm.tmHeight);
    EXPECT_EQ(single.right, oneWord.width);

    // Centred both ways in a single line.
    const Rect box{20, 20, 180, 80};
    Rect r = box;
    const int answer = DrawText(c.dc, "Garden", 6, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    const int left = box.left + (box.Width() - oneWord.width) / 2;
    const int top = box.top + (box.Height() - tm.tmHeight) / 2;
    // The answer counts from the top of the box to the bottom of the text, not just the text's
    // height. With the 13-pixel system font in this 60-pixel box, top is 20 + 47 / 2 = 43 and the
    // answer 23 + 13 = 36.
    EXPECT_EQ(answer, top - box.top + tm.tmHeight);
    const Rect ink = c.Ink();
    EXPECT_GE(ink.left, left);
    EXPECT_LE(ink.right, left + oneWord.width);
    EXPECT_EQ(ink.bottom, top + tm.tmAscent);  // no descenders in the word

    // Clipped to its rectangle unless DT_NOCLIP.
    Canvas k(200, 60);
    SetBkMode(k.dc, TRANSPARENT);
    Rect narrow{5, 5, 25, 5 + tm.tmHeight};
    DrawText(k.dc, "Garden Garden", -1, &narrow, 0);
    EXPECT_EQ(k.Ink().Intersected(narrow), k.Ink());
    Canvas n(200, 60);
    SetBkMode(n.dc, TRANSPARENT);
    Rect loose = narrow;
    DrawText(n.dc, "Garden Garden", -1, &loose, DT_NOCLIP);
    // Shows that the text really is wider than the rectangle.
    EXPECT_GT(n.Ink().right, narrow.right);

    EXPECT_EQ(DrawText(c.dc, "x", 1, nullptr, 0), 0);
    EXPECT_EQ(DrawText(nullptr, "x", 1, &r, 0), 0);
}

TEST(DrawText, PrefixUnderlinesOneCharacter)
{
    Canvas with(120, 30), without(120, 30);
    for (Canvas* c : {&with, &without}) SetBkMode(c->dc, TRANSPARENT);
    Rect a{2, 2, 120, 30}, b = a;
    DrawText(with.dc, "&File", -1, &a, DT_SINGLELINE);
    DrawText(without.dc, "File", -1, &b, DT_SINGLELINE);
    TEXTMETRIC tm{};
    GetTextMetrics(with.dc, &tm);
    Size f{};
    GetTextExtentPoint32(with.dc, "F", 1, &f);
    // Only pixels under the F changed, and they lie below the baseline.
    for (int y = 0; y < with.h; ++y)
        for (int x = 0; x < with.w; ++x)
            if (with.At(x, y) != without.At(x, y)) {
                EXPECT_GE(x, 2);
                EXPECT_LT(x, 2 + f.width);
                // The text starts at row 2, so this is the first row below the baseline.
                EXPECT_GE(y, 2 + tm.tmAscent);
            }
    // If no underline were drawn, the loop above would find no difference and check nothing.
    EXPECT_NE(with.Bytes(), without.Bytes());
}

TEST(TextFonts, CreatedFontsSelectAndDeleteThroughTheDrawingLayer)
{
    Canvas c(10, 10);
    HFONT font = MakeFont({"Courier", -12, FW_NORMAL});
    HGDIOBJ previous = SelectObject(c.dc, font);
    ASSERT_TRUE(previous);
    EXPECT_EQ(GetObjectType(font), OBJ_FONT);
    TEXTMETRIC tm{};
    GetTextMetrics(c.dc, &tm);
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 12);
    // The bit works against its name, TMPF_FIXED_PITCH: it is set for fonts of variable pitch and
    // clear for fixed ones.
    EXPECT_EQ(tm.tmPitchAndFamily & 1, 0);  // fixed pitch
    LOGFONT lf{};
    EXPECT_EQ(GetObject(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_STREQ(lf.lfFaceName, "Courier");
    // Deleting a selected font waits for it to be deselected.
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_EQ(GetObjectType(font), OBJ_FONT);
    EXPECT_TRUE(GetTextMetrics(c.dc, &tm));
    // Taking the font out of the context completes the pending deletion, and the handle then has
    // no type.
    SelectObject(c.dc, previous);
    EXPECT_EQ(GetObjectType(font), 0);
    EXPECT_EQ(GetObjectType(GetStockObject(SYSTEM_FONT)), OBJ_FONT);
}

TEST(TextFonts, StockFontsAreSharedAndBoldIsWider)
{
    EXPECT_EQ(GetStockObject(SYSTEM_FONT), GetStockObject(SYSTEM_FONT));
    EXPECT_NE(GetStockObject(SYSTEM_FONT), GetStockObject(ANSI_FIXED_FONT));
    EXPECT_EQ(GetStockObject(BLACK_BRUSH + 100), nullptr);
    Canvas c(10, 10);
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(c.dc, &tm));  // a new context has the system font
    EXPECT_EQ(tm.tmHeight, 13);
    EXPECT_EQ(tm.tmWeight, FW_BOLD);

    HFONT regular = MakeFont({"MS Sans Serif", -10, FW_NORMAL});
    HFONT bold = MakeFont({"MS Sans Serif", -10, FW_BOLD});
    Size r{}, b{};
    {
        // The inner scope puts the former font back, so neither font is selected any more when
        // both are deleted below.
        UseFont use(c.dc, regular);
        GetTextExtentPoint32(c.dc, "Garden", 6, &r);
    }
    {
        UseFont use(c.dc, bold);
        GetTextExtentPoint32(c.dc, "Garden", 6, &b);
    }
    EXPECT_GT(b.width, r.width);
    DeleteObject(regular);
    DeleteObject(bold);
}

}  // namespace

namespace {

// A line drawn partly outside the bitmap: composing only the reachable part must give the
// pixels the same line gives inside a bitmap large enough to hold it, and a huge face
// costs no more memory than the pixels it can reach.
TEST(TextOut, OnlyTheReachablePartOfALineIsComposed)
{
    const FontCase fc{"MS Sans Serif", -24, FW_NORMAL};
    HFONT font = MakeFont(fc, true);
    ASSERT_TRUE(font);
    const char* text = "Hgjy_W";
    Canvas whole(200, 60);
    Canvas part(40, 20);
    {
        UseFont a(whole.dc, font), b(part.dc, font);
        SetBkMode(whole.dc, TRANSPARENT);
        SetBkMode(part.dc, TRANSPARENT);
        ASSERT_TRUE(TextOut(whole.dc, 10, 8, text, 6));
        // The text starts at (-27, -11) here, cut off on the left and at the top. The 40 by 20
        // pixels match columns 37 to 76 and rows 19 to 38 of whole, all inside its 200 by 60.
        ASSERT_TRUE(TextOut(part.dc, 10 - 37, 8 - 19, text, 6));  // whole (37, 19) at part (0, 0)
        const Rect clip{3, 2, 30, 15};
        Canvas clipped(40, 20);
        UseFont c(clipped.dc, font);
        SetBkMode(clipped.dc, TRANSPARENT);
        ASSERT_TRUE(ExtTextOut(clipped.dc, 10 - 37, 8 - 19, ETO_CLIPPED, &clip, text, 6, nullptr));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) {
                ASSERT_EQ(part.At(x, y), whole.At(x + 37, y + 19)) << x << "," << y;
                const bool inClip = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                // Inside the clip the pixels must equal those of the large bitmap; outside it the
                // white background must be untouched.
                ASSERT_EQ(clipped.At(x, y), inClip ? whole.At(x + 37, y + 19) : 0xFFFFFFu) << x << "," << y;
            }
        // Makes sure the compared area holds some ink and not just white on both sides.
        ASSERT_FALSE(part.Ink().IsEmpty());
    }
    DeleteObject(font);

    // The tallest face the layer makes, and a request far beyond it, on a small bitmap.
    const std::string line(200, 'W');
    for (const int height : {-512, -25000, 25000}) {
        SCOPED_TRACE(height);
        HFONT big = CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
        ASSERT_TRUE(big);
        Canvas small(64, 32);
        UseFont use(small.dc, big);
        TEXTMETRIC tm{};
        ASSERT_TRUE(GetTextMetrics(small.dc, &tm));
        // Whatever height is asked for, of either sign, the face made stays within the limit.
        EXPECT_LE(tm.tmHeight - tm.tmInternalLeading, plat::font::kMaxFontPixels);
        const size_t largest = allocation_probe::LargestAllocation([&] {
            // The line starts 100 rows above the bitmap, so its 32 rows cut through the tall
            // letters. A failed ASSERT leaves only the lambda, but still fails the test.
            ASSERT_TRUE(TextOut(small.dc, -5, -100, line.c_str(), static_cast<int>(line.size())));
        });
        // The limit is 1 MiB. If a W of the 512-pixel face were 300 pixels wide, the whole line
        // would cover 200 * 300 * 512, about 30 million pixels, while the bitmap itself has 2048.
        EXPECT_LT(largest, size_t{1} << 20);
        // Rules out that memory stayed low because nothing was drawn.
        EXPECT_FALSE(small.Ink().IsEmpty());
        DeleteObject(big);
    }
}

}  // namespace
