// Contexts over the screen and printer pages: origin and clip, dirty marking, the screen's
// capabilities, and the seams other parts of the layer draw through (glyph masks, solid
// rectangles).
#include "gdi_test_support.h"

#include "dc_internal.h"
#include "plat/input.h"
#include "plat/palette.h"
#include "plat/print.h"
#include "plat/screen.h"
#include "plat/window.h"
#include "window_internal.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

using namespace testing_gdi;

// Gives each test a fresh 64 x 48 screen. SetUp takes and drops whatever is dirty after creation,
// so the first dirty rectangle a test reads comes from its own drawing.
class ScreenDc : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScreenCreate({64, 48});
        (void)ScreenTakeDirty();
    }
    void TearDown() override { ScreenDestroy(); }
    // Reads a pixel straight from the framebuffer, without going through a context. The pitch is
    // in bytes, hence the division by 4, and the mask drops the top byte. Red ends up highest:
    // RGB(1, 2, 3) reads as 0x010203.
    static uint32_t Screen(int x, int y)
    {
        const Framebuffer& fb = ScreenBuffer();
        return fb.pixels[y * (fb.pitchBytes / 4) + x] & 0xFFFFFF;
    }
};

TEST_F(ScreenDc, AreaContextsTranslateClipAndMarkDirty)
{
    // A 30 x 25 area with a 5 x 5 hole inside it, so the clip can't be reduced to a single
    // rectangle.
    const Region clip = Region::Combine(Region::FromRect({10, 5, 40, 30}), Region::FromRect({20, 10, 25, 15}),
                                        RegionOp::Diff);
    // The clip is given in screen coordinates but GetClipBox answers in logical ones: right 40 -
    // 10 = 30, bottom 30 - 5 = 25.
    HDC dc = CreateScreenAreaDC({10, 5}, clip);
    Rect box{};
    EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
    EXPECT_EQ(box, (Rect{0, 0, 30, 25}));
    // Reaches past the clip on every side, so the clip alone decides which pixels turn white.
    const Rect all{-20, -20, 100, 100};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(Screen(x, y) != 0, clip.Contains({x, y})) << x << "," << y;
    // The dirty area is the box around the clipped drawing, hole included, not the larger
    // rectangle asked for. Taking it also resets it, which is why the next reading covers a single
    // pixel.
    EXPECT_EQ(ScreenTakeDirty(), (Rect{10, 5, 40, 30}));
    // Logical (0, 0) is the origin's pixel.
    EXPECT_EQ(SetPixel(dc, 1, 2, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(Screen(11, 7), 0x010203u);
    EXPECT_EQ(ScreenTakeDirty(), (Rect{11, 7, 12, 8}));
    // Outside the clip nothing is drawn or read.
    EXPECT_EQ(SetPixel(dc, 11, 6, RGB(1, 2, 3)), CLR_INVALID);
    // Logical (11, 6) is screen (21, 11), which lies in the hole though it is inside the clip box.
    EXPECT_EQ(GetPixel(dc, 11, 6), CLR_INVALID);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
}

TEST_F(ScreenDc, PatternsAlignToTheContextOrigin)
{
    static const uint16_t rows[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
    HBITMAP bm = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH diag = CreatePatternBrush(bm);
    // The origin is chosen to expose a wrong alignment. The diagonal depends on x - y modulo 8,
    // and 13 - 6 = 7, so a pattern aligned to the screen would be shifted. The filled rectangle's
    // corner (2, 3) rules out alignment to the rectangle in the same way.
    HDC dc = CreateScreenAreaDC({13, 6}, Region::FromRect({0, 0, 64, 48}));
    // A monochrome pattern takes its colours from the context: set bits use the background colour
    // and clear bits the text colour. White on the diagonal is what the non-zero test below looks
    // for.
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    const Rect r{2, 3, 40, 30};
    FillRect(dc, &r, diag);
    for (int y = 3; y < 30; ++y)
        for (int x = 2; x < 40; ++x)
            ASSERT_EQ(Screen(13 + x, 6 + y) != 0, (x & 7) == (y & 7)) << x << "," << y;
    ReleaseDC(nullptr, dc);
    DeleteObject(diag);
    DeleteObject(bm);
}

TEST_F(ScreenDc, WholeScreenContextAndItsCapabilities)
{
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 64);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 48);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
    // This and the palette answers below go together: a 32-bit screen has no colour table, so the
    // count is -1, the palette size is 0 and realizing a palette changes no entries.
    EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), -1);
    EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 0);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_BITBLT, 0);
    EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, 0);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    EXPECT_EQ(RealizePalette(dc), 0u);
    EXPECT_EQ(GetSystemPaletteEntries(dc, 0, 256, nullptr), 0u);
    // Drawing across the whole screen, then the screen grows: the context follows.
    SelectObject(dc, GetStockObject(WHITE_PEN));
    MoveToEx(dc, 0, 47, nullptr);
    // LineTo leaves out its end point, so aiming at x = 64 is what paints the last column, 63.
    LineTo(dc, 64, 47);
    EXPECT_EQ(Screen(63, 47), 0xFFFFFFu);
    ScreenCreate({80, 60});
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 80);
    // The pen position (64, 47) survives the resize. The end point (79, 59) is again left out, so
    // the last pixel drawn is (78, 58), which exists only on the larger screen.
    LineTo(dc, 79, 59);
    EXPECT_EQ(Screen(78, 58), 0xFFFFFFu);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    // Memory contexts are not released by ReleaseDC.
    HDC mem = CreateCompatibleDC(nullptr);
    EXPECT_EQ(ReleaseDC(nullptr, mem), 0);
    EXPECT_TRUE(DeleteDC(mem));
    // A bitmap compatible with the screen is 32-bit.
    HDC scr = GetDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(scr, 5, 5);
    BITMAP b{};
    GetObject(bm, sizeof b, &b);
    EXPECT_EQ(b.bmBitsPixel, 32);
    DeleteObject(bm);
    ReleaseDC(nullptr, scr);
}

// Window contexts through the window manager: the client area, less what lies above it.
TEST(WindowDc, ClientContextsAreClippedByWindowsAbove)
{
    StartupOptions o;
    o.backend = BackendChoice::Headless;
    o.screenSize = {200, 150};
    ASSERT_TRUE(Startup(o));
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "GdiDcTest";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND below = CreateWindowEx(0, "GdiDcTest", "", WS_POPUP | WS_VISIBLE, 20, 10, 100, 80, nullptr, nullptr,
                                nullptr, nullptr);
    // The windows cover (20, 10)-(120, 90) and (70, 50)-(170, 130), so they overlap in (70,
    // 50)-(120, 90).
    HWND above = CreateWindowEx(0, "GdiDcTest", "", WS_POPUP | WS_VISIBLE, 70, 50, 100, 80, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(below, nullptr);
    ASSERT_NE(above, nullptr);
    // Pending painting has to finish before the pixels are copied, or it could be mistaken for
    // something the fill below did.
    test::RunUntilIdle();
    const Point origin = ClientOriginOnScreen(below);
    const Region visible = WindowVisibleRegion(below, true);
    ASSERT_FALSE(visible.IsEmpty());
    ASSERT_FALSE(visible.Contains({80, 60})) << "the window above covers this pixel";
    const Framebuffer& fb = ScreenBuffer();
    std::vector<uint32_t> before(fb.pixels, fb.pixels + fb.width * fb.height);
    HDC dc = GetDC(below);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    const Rect all{-50, -50, 300, 300};
    FillRect(dc, &all, brush);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(1, 2, 3)) << "logical (0, 0) is the client's corner";
    for (int y = 0; y < fb.height; ++y)
        for (int x = 0; x < fb.width; ++x) {
            const uint32_t now = fb.pixels[y * fb.width + x] & 0xFFFFFF;
            // Every screen pixel is judged: inside the visible region it must have the brush's
            // colour, and elsewhere, the upper window included, it must be as it was before the
            // fill.
            if (visible.Contains({x, y})) ASSERT_EQ(now, 0x010203u) << x << "," << y;
            else ASSERT_EQ(now, before[y * fb.width + x] & 0xFFFFFF) << x << "," << y;
        }
    EXPECT_TRUE(visible.Contains(origin));
    EXPECT_EQ(ReleaseDC(below, dc), 1);
    DeleteObject(brush);
    Shutdown();
}

TEST(PageDc, PrinterPagesAreWhiteSectionsWithTheirResolution)
{
    HDC page = CreatePageDC({100, 50}, 300);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(GetDeviceCaps(page, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(page, HORZRES), 100);
    EXPECT_EQ(GetDeviceCaps(page, VERTRES), 50);
    EXPECT_EQ(GetDeviceCaps(page, LOGPIXELSX), 300);
    EXPECT_EQ(GetPixel(page, 99, 49), RGB(255, 255, 255));
    const Rect r{10, 10, 20, 20};
    FillRect(page, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const detail::Surface* s = PageSurface(page);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->bpp, 32);
    uint32_t v;
    // Pixel (15, 15) is in the middle of the black square. Rows are addressed in bytes, so x is
    // multiplied by 4, and memcpy reads the value without assuming alignment.
    std::memcpy(&v, s->Row(15) + 15 * 4, 4);
    EXPECT_EQ(v & 0xFFFFFF, 0u);
    HBITMAP other = CreateBitmap(2, 2, 1, 32, nullptr);
    // The refused bitmap still belongs to the test, which deletes it itself.
    EXPECT_EQ(SelectObject(page, other), nullptr) << "a page keeps its section";
    DeleteObject(other);
    EXPECT_TRUE(DeleteDC(page));
    EXPECT_EQ(PageSurface(page), nullptr);
}

// Asking what the printer is (an information context) answers as its printer context
// does, without the page: at 300 dpi a page is tens of megabytes nobody draws into, and
// without a job there is nothing to print.
TEST(PageDc, AnInformationContextAnswersForThePrinterWithoutItsPage)
{
    for (const int technology : {-1, DT_PLOTTER}) {
        SCOPED_TRACE(technology);
        test::SetPrinterTechnology(technology);
        PRINTDLG full{};
        // PD_RETURNDEFAULT asks for the default printer without showing a dialog. It needs both
        // device handles to be null on entry, which the empty braces ensure.
        full.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
        ASSERT_TRUE(PrintDlg(&full));
        PRINTDLG info{};
        info.Flags = PD_RETURNDEFAULT | PD_RETURNIC;
        ASSERT_TRUE(PrintDlg(&info));
        ASSERT_NE(full.hDC, nullptr);
        ASSERT_NE(info.hDC, nullptr);
        for (const int index : {TECHNOLOGY, HORZRES, VERTRES, HORZSIZE, VERTSIZE, LOGPIXELSX, LOGPIXELSY})
            EXPECT_EQ(GetDeviceCaps(info.hDC, index), GetDeviceCaps(full.hDC, index)) << index;
        EXPECT_GT(GetDeviceCaps(info.hDC, HORZRES), 2000) << "a whole page at 300 dpi";
        const detail::Surface* page = PageSurface(info.hDC);
        ASSERT_NE(page, nullptr);
        // An information context may have a surface, but of one pixel at most. Widening to 64 bits
        // first keeps the product from overflowing if a full page turns up.
        EXPECT_LE(int64_t{page->width} * page->height, 1);
        DOCINFO doc{};
        EXPECT_EQ(StartDoc(info.hDC, &doc), SP_ERROR);
        EXPECT_TRUE(DeleteDC(info.hDC));
        EXPECT_TRUE(DeleteDC(full.hDC));
        for (PRINTDLG* pd : {&full, &info}) {
            // Each PrintDlg call hands two blocks to its caller, separate from the context, so
            // deleting the context does not free them.
            FreePrintBlock(pd->hDevMode);
            FreePrintBlock(pd->hDevNames);
        }
    }
    // Keeps the plotter setting of the last round from reaching later tests.
    test::SetPrinterTechnology(-1);
}

TEST(DcSeams, CoverageMasksInkAboveHalfAndStayReversible)
{
    for (int depth : {1, 8, 32}) {
        SCOPED_TRACE(depth);
        Section sec(depth, 20, 10);
        sec.Randomize(11);
        const auto before = sec.Bytes();
        // 6 x 3 mask: ink where >= 128, drawn partly off the left edge.
        const uint8_t mask[3][6] = {{0, 127, 128, 255, 10, 200}, {255, 255, 0, 0, 128, 1}, {129, 0, 0, 0, 0, 255}};
        // XOR with white changes an inked pixel whatever it held, so every inked pixel shows up as
        // a difference, and drawing the same mask again undoes it.
        SetROP2(sec.dc, R2_XORPEN);
        DrawCoverageMask(*sec.dc, -1, 2, &mask[0][0], 6, 3, 6, RGB(255, 255, 255));
        int changed = 0;
        // A second section holding the original bytes lets GetPixel compare colours the same way
        // at each depth.
        Section ref(depth, 20, 10);
        std::memcpy(ref.bits, before.data(), before.size());
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) {
                // Undoes the placement at (-1, 2): screen x = 0 shows mask column 1, and column 0
                // falls outside the section.
                const int mx = x + 1, my = y - 2;
                const bool ink = mx >= 0 && mx < 6 && my >= 0 && my < 3 && mask[my][mx] >= 128;
                const bool diff = GetPixel(sec.dc, x, y) != GetPixel(ref.dc, x, y);
                ASSERT_EQ(diff, ink) << x << "," << y;
                changed += diff;
            }
        EXPECT_EQ(changed, 6);  // 8 ink pixels, 2 of them in the column off the left edge
        DrawCoverageMask(*sec.dc, -1, 2, &mask[0][0], 6, 3, 6, RGB(255, 255, 255));
        // Comparing raw bytes also catches changes that GetPixel can't show, such as those in the
        // top byte of a 32-bit pixel.
        EXPECT_EQ(sec.Bytes(), before);
    }
    // Solid rectangles for opaque text backgrounds ignore the mix when asked.
    Section sec(32, 4, 4);
    sec.Fill(RGB(0, 0, 0));
    SetROP2(sec.dc, R2_XORPEN);
    // With the mix ignored, the second fill simply writes the colour again. Had XOR applied, the
    // two fills would have cancelled out to black.
    FillSolidRect(*sec.dc, {0, 0, 2, 2}, RGB(10, 20, 30), false);
    FillSolidRect(*sec.dc, {0, 0, 2, 2}, RGB(10, 20, 30), false);
    EXPECT_EQ(GetPixel(sec.dc, 1, 1), RGB(10, 20, 30));
    // Now the mix counts: the colour XORed with itself gives 0 in each channel, hence black.
    FillSolidRect(*sec.dc, {0, 0, 2, 2}, RGB(10, 20, 30), true);
    EXPECT_EQ(GetPixel(sec.dc, 1, 1), RGB(0, 0, 0));
}

}  // namespace
}  // namespace plat
