// Pixel rules of the drawing calls on sections of every depth: XOR and NOT-XOR drawing is
// self-inverse, lines exclude their end points, polygon fills match an exact
// point-in-polygon count, patterns align to the device origin, mixes follow their tables.
#include "gdi_test_support.h"

#include "plat/palette.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <set>

namespace plat {
namespace {

using namespace testing_gdi;

// Neither size is a multiple of 8, so a 1-bit row of 53 pixels fills six bytes and 5 bits of a
// seventh. Fills that reach the right edge therefore have to cope with a partly used byte.
constexpr int W = 53, H = 41;

COLORREF Px(HDC dc, int x, int y) { return GetPixel(dc, x, y); }

// Shapes draw in the given ink: white under XOR and black under NOT-XOR change every
// pixel they touch at any depth.
struct Shape {
    const char* name;
    // Called twice on the same context, so it must leave the context in a state where the second
    // call touches the same pixels with the same values. Entries that depend on background mode,
    // colours or fill mode set these themselves.
    std::function<void(HDC, COLORREF)> draw;
};

// Hands back the previously selected object, which the caller must keep and pass to DropPen. The
// new pen's handle is held nowhere else.
HGDIOBJ UsePen(HDC dc, int style, int width, COLORREF c) { return SelectObject(dc, CreatePen(style, width, c)); }
// Selecting the old pen answers the test's own pen, which is then out of use and can be deleted in
// the same expression.
void DropPen(HDC dc, HGDIOBJ old) { DeleteObject(SelectObject(dc, old)); }
// Follows the same pattern as UsePen: callers end with DeleteObject(SelectObject(dc, old)), which
// takes the brush out of the context before deleting it.
HGDIOBJ UseBrush(HDC dc, COLORREF c) { return SelectObject(dc, CreateSolidBrush(c)); }

HBITMAP MakePattern()
{
    // Monochrome rows given to CreateBitmap are padded to 16 bits, hence one uint16_t per row with
    // the eight pixels in its low byte. The high bit is the leftmost pixel: 0xAA sets columns 0,
    // 2, 4 and 6.
    static const uint16_t rows[8] = {0xAA, 0x55, 0xF0, 0x0F, 0x81, 0x42, 0x24, 0x18};
    return CreateBitmap(8, 8, 1, 1, rows);
}

// Both mixes undo themselves: (d ^ p) ^ p is d, and ~(~(d ^ p) ^ p) is d as well. This also holds
// for pixels that one shape touches several times, provided both passes touch them equally often
// with the same values.
TEST(GdiDraw, XorAndNotXorTwiceRestoreEveryPixel)
{
    std::mt19937 rng(5);
    const auto poly = RandomPolygon(rng, 9, -5, 58);
    HBITMAP patBm = MakePattern();
    HBRUSH pattern = CreatePatternBrush(patBm);
    HRGN rgn = CreatePolygonRgn(poly.data(), static_cast<int>(poly.size()), WINDING);
    // The lambdas with [&] refer to poly, pattern and rgn, so these must stay alive until the last
    // shape has been drawn.
    const std::vector<Shape> shapes = {
        {"lines", [](HDC dc, COLORREF c) {
             HGDIOBJ old = UsePen(dc, PS_SOLID, 1, c);
             MoveToEx(dc, 2, 3, nullptr);
             LineTo(dc, 50, 17);
             LineTo(dc, 7, 38);
             LineTo(dc, 7, 2);
             // This stroke ends at (60, -4), past the right and top edges of the 53 by 41 section,
             // so clipped steps have to repeat exactly too.
             LineTo(dc, 60, -4);
             DropPen(dc, old);
         }},
        {"dotted opaque", [](HDC dc, COLORREF c) {
             HGDIOBJ old = UsePen(dc, PS_DOT, 1, c);
             // In opaque mode the gaps between the dots are drawn in the background colour, and
             // they go through the mix like the dots. A gap that was simply stored would not be
             // undone by the second pass.
             SetBkMode(dc, OPAQUE);
             SetBkColor(dc, RGB(90, 200, 10));
             const Point pts[] = {{1, 1}, {40, 30}, {3, 39}, {50, 2}};
             Polyline(dc, pts, 4);
             DropPen(dc, old);
         }},
        {"dotted transparent", [](HDC dc, COLORREF c) {
             HGDIOBJ old = UsePen(dc, PS_DOT, 1, c);
             HGDIOBJ oldB = SelectObject(dc, GetStockObject(NULL_BRUSH));
             // Here the gaps must stay untouched. OPAQUE is put back after the rectangle, so the
             // mode does not leak out of this shape.
             SetBkMode(dc, TRANSPARENT);
             Rectangle(dc, 4, 4, 45, 33);
             SetBkMode(dc, OPAQUE);
             SelectObject(dc, oldB);
             DropPen(dc, old);
         }},
        {"wide line", [](HDC dc, COLORREF c) {
             HGDIOBJ old = UsePen(dc, PS_SOLID, 5, c);
             MoveToEx(dc, 3, 30, nullptr);
             LineTo(dc, 48, 9);
             DropPen(dc, old);
         }},
        {"rectangle", [](HDC dc, COLORREF c) {
             HGDIOBJ old = UsePen(dc, PS_SOLID, 2, c);
             HGDIOBJ oldB = UseBrush(dc, c);
             Rectangle(dc, 5, 6, 47, 35);
             DeleteObject(SelectObject(dc, oldB));
             DropPen(dc, old);
         }},
        {"rectangle null pen", [](HDC dc, COLORREF c) {
             // The null pen is a stock object, so the shape ends by selecting the old pen back
             // without deleting anything.
             HGDIOBJ old = SelectObject(dc, GetStockObject(NULL_PEN));
             HGDIOBJ oldB = UseBrush(dc, c);
             // The rectangle hangs over the left edge (-3) and the bottom edge (60 against a
             // height of 41), which makes the fill clip on two sides.
             Rectangle(dc, -3, 6, 30, 60);
             DeleteObject(SelectObject(dc, oldB));
             SelectObject(dc, old);
         }},
        {"polygon alternate", [&](HDC dc, COLORREF c) {
             HGDIOBJ old = UsePen(dc, PS_SOLID, 1, c);
             HGDIOBJ oldB = UseBrush(dc, c);
             SetPolyFillMode(dc, ALTERNATE);
             Polygon(dc, poly.data(), static_cast<int>(poly.size()));
             DeleteObject(SelectObject(dc, oldB));
             DropPen(dc, old);
         }},
        {"polygon winding pattern", [&](HDC dc, COLORREF c) {
             // Pattern fill and solid outline overlap: both must treat every bit alike.
             SetPolyFillMode(dc, WINDING);
             // The pattern brush is shared by all depths and mixes, so it is only deselected here
             // and deleted at the end of the test.
             HGDIOBJ old = SelectObject(dc, pattern);
             HGDIOBJ oldP = UsePen(dc, PS_SOLID, 1, c);
             // A monochrome pattern takes its colours from the context: 0 bits get the text colour
             // and 1 bits the background colour. With the ink as text colour, at least the 0 bits
             // are sure to change the section.
             SetTextColor(dc, c);
             SetBkColor(dc, RGB(0, 0, 250));
             Polygon(dc, poly.data(), static_cast<int>(poly.size()));
             DropPen(dc, oldP);
             SelectObject(dc, old);
         }},
        {"ellipse", [](HDC dc, COLORREF c) {
             // The outline gets another colour than the fill: 0x7F7F7F when the ink is white,
             // 0x808080 when it is black. Where outline and fill meet, both passes must still give
             // each pixel to the same one of the two.
             HGDIOBJ old = UsePen(dc, PS_SOLID, 1, c ^ 0x808080);
             HGDIOBJ oldB = UseBrush(dc, c);
             Ellipse(dc, 3, 2, 50, 37);
             DeleteObject(SelectObject(dc, oldB));
             DropPen(dc, old);
         }},
        {"region", [&](HDC dc, COLORREF c) {
             HGDIOBJ old = SelectObject(dc, pattern);
             SetTextColor(dc, c);
             SetBkColor(dc, RGB(0, 0, 250));
             PaintRgn(dc, rgn);
             SelectObject(dc, old);
         }},
    };
    for (int depth : kDepths)
        for (int mix : {R2_XORPEN, R2_NOTXORPEN})
            for (const Shape& s : shapes) {
                SCOPED_TRACE(::testing::Message() << depth << " bpp, mix " << mix << ", " << s.name);
                Section sec(depth, W, H);
                // The seed depends on depth and mix but not on the shape, so every shape of one
                // combination starts from the same noise and a failure can be repeated.
                sec.Randomize(static_cast<uint32_t>(depth * 31 + mix));
                const auto before = sec.Bytes();
                SetROP2(sec.dc, mix);
                // For a colour byte 0xA5, XOR with 0xFF gives 0x5A, and NOT-XOR with 0x00 gives
                // ~0xA5, which is 0x5A too. Swapping the inks would leave the byte as it was under
                // both mixes.
                const COLORREF ink = mix == R2_XORPEN ? RGB(255, 255, 255) : RGB(0, 0, 0);
                s.draw(sec.dc, ink);
                // Without this check a shape that draws nothing at all would pass the restore
                // check below.
                EXPECT_NE(sec.Bytes(), before) << "drawing changed nothing";
                s.draw(sec.dc, ink);
                EXPECT_EQ(sec.Bytes(), before);
            }
    DeleteObject(rgn);
    DeleteObject(pattern);
    DeleteObject(patBm);
}

TEST(GdiDraw, LinesExcludeTheirEndPoint)
{
    Section sec(32, 64, 64);
    // Seen from the start (32, 32), the list holds the four axis directions, one slope in each of
    // the eight octants, a single diagonal step to (33, 33) and a line of no length.
    const Point ends[] = {{60, 32}, {60, 40}, {40, 60}, {32, 60}, {20, 60}, {2, 45}, {2, 32},
                          {2, 10}, {25, 2}, {32, 2}, {50, 2}, {60, 20}, {33, 33}, {32, 32}};
    for (const Point e : ends) {
        SCOPED_TRACE(::testing::Message() << e.x << "," << e.y);
        sec.Fill(RGB(255, 255, 255));
        MoveToEx(sec.dc, 32, 32, nullptr);
        LineTo(sec.dc, e.x, e.y);
        int count = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) count += Px(sec.dc, x, y) == 0;
        // A line has one pixel per step along its longer axis, and the end point is not counted.
        // For (60, 40) that is max(28, 8) = 28 pixels; for (32, 32) it is 0.
        EXPECT_EQ(count, std::max(std::abs(e.x - 32), std::abs(e.y - 32)));
        EXPECT_EQ(Px(sec.dc, e.x, e.y), RGB(255, 255, 255));
        // The line of no length draws nothing, so only the other cases may expect ink on the start
        // pixel.
        if (e.x != 32 || e.y != 32) {
            EXPECT_EQ(Px(sec.dc, 32, 32), 0u);
        }
        // The position moves to the end point although that pixel is not drawn. A following LineTo
        // starts there and draws it, so joined lines touch the joint once.
        Point pos{};
        GetCurrentPositionEx(sec.dc, &pos);
        EXPECT_EQ(pos, e);
    }
    // A closed polyline with XOR touches every vertex once: a square's outline has
    // exactly 4 * side pixels set, none twice.
    sec.Fill(RGB(0, 0, 0));
    SetROP2(sec.dc, R2_XORPEN);
    SelectObject(sec.dc, GetStockObject(WHITE_PEN));
    const Point square[] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}, {10, 10}};
    Polyline(sec.dc, square, 5);
    int set = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) set += Px(sec.dc, x, y) != 0;
    // Each side of 20 steps draws its first vertex and leaves its last one to the next side. If
    // end points were drawn as well, the four vertices would be XORed twice, turn black again and
    // leave 76.
    EXPECT_EQ(set, 80);
}

// The pixels of one-pixel lines as the drawing layer has always stepped them (Bresenham,
// the error starting at half the major delta, the end point excluded), for pens whose
// styled runs carry on from segment to segment.
struct SteppedPixel {
    int64_t x, y;
    bool on;  // a pen pixel; false: a gap of a styled pen
};

// Walks every step of every segment in plain 64-bit arithmetic and keeps the pixels inside area,
// in drawing order. A run of 0 means a solid pen; otherwise run pixels on alternate with run
// pixels off. The cost grows with the length of the path, not with the size of area.
std::vector<SteppedPixel> ReferenceSteps(const std::vector<Point>& pts, int run, const Rect& area)
{
    std::vector<SteppedPixel> out;
    // Declared outside the segment loop so that a dash begun in one segment continues in the next.
    int64_t style = 0;
    for (size_t s = 0; s + 1 < pts.size(); ++s) {
        // Coordinates are widened before subtracting, since the difference of two 32-bit values
        // may need 33 bits.
        const int64_t ax = pts[s].x, ay = pts[s].y, bx = pts[s + 1].x, by = pts[s + 1].y;
        const int64_t dx = std::abs(bx - ax), dy = std::abs(by - ay);
        const int64_t sx = bx >= ax ? 1 : -1, sy = by >= ay ? 1 : -1;
        int64_t x = ax, y = ay;
        auto put = [&] {
            if (x >= area.left && x < area.right && y >= area.top && y < area.bottom)
                out.push_back({x, y, run == 0 || ((style / run) & 1) == 0});
            // Steps outside area count as well; otherwise the dash pattern would shift where a
            // line enters the bitmap. With a run of 3, steps 0 to 2 are on, 3 to 5 off, and step 6
            // is on again.
            ++style;
        };
        // Equal deltas take the x branch. When both are 0 its loop does not run, so a repeated
        // point adds no pixel and does not advance the style.
        if (dx >= dy) {
            // From (0, 0) to (4, 2), err starts at 2 and the pixels are (0,0), (1,0), (2,1) and
            // (3,1): err falls below 0 after the second and fourth pixel, moves y and gains 4
            // back. The loop stops before (4, 2).
            int64_t err = dx / 2;
            for (int64_t i = 0; i < dx; ++i) {
                put();
                err -= dy;
                if (err < 0) {
                    y += sy;
                    err += dx;
                }
                x += sx;
            }
        } else {
            int64_t err = dy / 2;
            for (int64_t i = 0; i < dy; ++i) {
                put();
                err -= dx;
                if (err < 0) {
                    x += sx;
                    err += dy;
                }
                y += sy;
            }
        }
    }
    return out;
}

TEST(GdiDraw, ThinLinesStepOnlyWhereTheyCanDrawAndKeepTheirPixels)
{
    constexpr int kW = 64, kH = 48;
    const Rect clip{5, 4, 50, 40};
    struct Pen {
        int style;
        // Length in pixels of one on or off run, as ReferenceSteps takes it; it must agree with
        // what the drawing layer uses for the style beside it.
        int run;
    } const pens[] = {{PS_SOLID, 0}, {PS_DOT, 1}, {PS_DASH, 3}};
    std::mt19937 rng(2024);
    Section sec(32, kW, kH);
    // Pen and point count follow the round modulo 3 and clipping follows its parity, so each pen
    // runs both clipped and unclipped. The far-reaching rounds (5, 11, 17 and so on) all have four
    // points, the dashed pen and the clip.
    for (int round = 0; round < 240; ++round) {
        // Mostly short paths around the bitmap; some reach hundreds of thousands of
        // pixels out, so almost all of them lies outside.
        const int reach = round % 6 == 5 ? 200000 : 200;
        std::uniform_int_distribution<int> c(-reach, reach + 60);
        std::vector<Point> pts(2 + round % 3);
        for (Point& p : pts)
            p = {c(rng), c(rng)};
        const Pen& pen = pens[round % 3];
        const bool clipped = round % 2 == 1;
        SCOPED_TRACE(::testing::Message() << "round " << round);
        sec.Fill(RGB(255, 255, 255));
        // Opaque gaps are painted red, which tells three cases apart: pen pixels are black, gaps
        // red, and pixels the path never reached stay white.
        SetBkMode(sec.dc, OPAQUE);
        SetBkColor(sec.dc, RGB(255, 0, 0));
        if (clipped)
            IntersectClipRect(sec.dc, clip.left, clip.top, clip.right, clip.bottom);
        HGDIOBJ old = UsePen(sec.dc, pen.style, 1, RGB(0, 0, 0));
        Polyline(sec.dc, pts.data(), static_cast<int>(pts.size()));
        DropPen(sec.dc, old);
        // The clip has to go before the next round: IntersectClipRect only narrows what is there,
        // and unclipped rounds compare against the whole bitmap.
        SelectClipRgn(sec.dc, nullptr);

        // Pixels as stored: 0x00RRGGBB.
        std::vector<uint32_t> expected(kW * kH, 0xFFFFFF);
        // Later steps overwrite earlier ones, as in the drawing itself, so where a path crosses
        // itself the last pixel or gap wins. The index stays in range because ReferenceSteps drops
        // pixels outside the area given to it.
        for (const SteppedPixel& p : ReferenceSteps(pts, pen.run, clipped ? clip : Rect{0, 0, kW, kH}))
            expected[p.y * kW + p.x] = p.on ? 0x000000 : 0xFF0000;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                uint32_t v = 0;
                std::memcpy(&v, sec.bits + y * sec.pitch + x * 4, 4);
                // The top byte of a stored pixel is not part of its colour and is masked off
                // before comparing.
                ASSERT_EQ(v & 0xFFFFFF, expected[y * kW + x]) << x << "," << y;
            }
    }

    // End points at the ends of the 32-bit range: deltas past 2^31, billions of steps
    // of which only the bitmap's are taken.
    struct Far {
        const char* what;
        Point a, b;
        // Tells by formula which bitmap pixels are inked. ReferenceSteps would need up to
        // 4294967295 steps for one of these lines.
        std::function<bool(int, int)> inked;
    } const far[] = {
        {"across the whole range", {INT32_MIN, 3}, {INT32_MAX, 3}, [](int, int y) { return y == 3; }},
        {"down the whole range", {7, INT32_MAX}, {7, INT32_MIN}, [](int x, int) { return x == 7; }},
        {"a diagonal from far away", {-1000000000, -1000000000}, {1000000000, 1000000000},
         [](int x, int y) { return x == y; }},
        {"corner to corner", {INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, [](int x, int y) { return x == y; }},
    };
    for (const Far& f : far) {
        SCOPED_TRACE(f.what);
        sec.Fill(RGB(255, 255, 255));
        // DropPen has put the context's first pen back, so these lines are drawn solid black.
        MoveToEx(sec.dc, f.a.x, f.a.y, nullptr);
        ASSERT_TRUE(LineTo(sec.dc, f.b.x, f.b.y));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                ASSERT_EQ(Px(sec.dc, x, y), f.inked(x, y) ? RGB(0, 0, 0) : RGB(255, 255, 255)) << x << "," << y;
    }
}

TEST(GdiDraw, PolygonFillsMatchPointInPolygonOnEveryDepth)
{
    std::mt19937 rng(77);
    for (int depth : kDepths) {
        // Palette sections get white at index 0 and black at index 1, so the fill and the drawing
        // use exact colours and the test for 0 below is reliable.
        Section sec(depth, W, H, depth <= 8 ? std::vector<uint32_t>{0xFFFFFF, 0x000000} : std::vector<uint32_t>{});
        // With a pen the outline would colour pixels outside the fill, and the comparison with
        // PointInside would fail along the edges.
        HGDIOBJ oldPen = SelectObject(sec.dc, GetStockObject(NULL_PEN));
        SelectObject(sec.dc, GetStockObject(BLACK_BRUSH));
        for (int iter = 0; iter < 40; ++iter) {
            // Vertex counts run from 3 to 10. Since the winding mode follows the parity of iter
            // too, alternate fills get 3, 5, 7 or 9 vertices and winding fills 4, 6, 8 or 10. The
            // generator runs on across depths, so each depth draws its own polygons.
            const auto pts = RandomPolygon(rng, 3 + iter % 8, -6, 58);
            const bool winding = iter % 2 == 1;
            SCOPED_TRACE(::testing::Message() << depth << " bpp, iter " << iter);
            sec.Fill(RGB(255, 255, 255));
            SetPolyFillMode(sec.dc, winding ? WINDING : ALTERNATE);
            Polygon(sec.dc, pts.data(), static_cast<int>(pts.size()));
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    ASSERT_EQ(Px(sec.dc, x, y) == 0, PointInside(pts, x, y, winding)) << x << "," << y;
        }
        SelectObject(sec.dc, oldPen);
    }
}

TEST(GdiDraw, RectangleShapesCoverTheirDocumentedPixels)
{
    Section sec(32, 40, 40);
    // Collects the black pixels as a set, so coverage is compared pixel by pixel and not just by
    // count. The surroundings must be white when it is called.
    auto blackSet = [&] {
        std::set<std::pair<int, int>> s;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (Px(sec.dc, x, y) == 0) s.insert({x, y});
        return s;
    };
    auto rectSet = [](Rect r) {
        std::set<std::pair<int, int>> s;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) s.insert({x, y});
        return s;
    };
    const Rect r{5, 7, 23, 30};
    SelectObject(sec.dc, GetStockObject(BLACK_BRUSH));
    // Polygon of the corners (null pen): exactly [left, right) x [top, bottom).
    sec.Fill(RGB(255, 255, 255));
    // This null pen stays selected for the polygon, FillRect and the first Rectangle, until
    // BLACK_PEN replaces it.
    HGDIOBJ oldPen = SelectObject(sec.dc, GetStockObject(NULL_PEN));
    const Point corners[] = {{5, 7}, {23, 7}, {23, 30}, {5, 30}};
    Polygon(sec.dc, corners, 4);
    EXPECT_EQ(blackSet(), rectSet(r));
    // FillRect: the same pixels.
    sec.Fill(RGB(255, 255, 255));
    FillRect(sec.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(blackSet(), rectSet(r));
    // Rectangle with the null pen: one pixel less at the right and bottom.
    sec.Fill(RGB(255, 255, 255));
    Rectangle(sec.dc, 5, 7, 23, 30);
    // The polygon covers 18 by 23 pixels, this call with the same bounds only 17 by 22: column 22
    // and row 29 stay white.
    EXPECT_EQ(blackSet(), rectSet({5, 7, 22, 29}));
    // Rectangle with a pen and the white brush: the frame along the inside edge.
    SelectObject(sec.dc, GetStockObject(BLACK_PEN));
    // A white interior on a white section is not seen by blackSet, so only the frame drawn by the
    // pen is left to compare.
    SelectObject(sec.dc, GetStockObject(WHITE_BRUSH));
    sec.Fill(RGB(255, 255, 255));
    Rectangle(sec.dc, 5, 7, 23, 30);
    auto frame = rectSet(r);
    // Taking the 16 by 21 interior from the 18 by 23 rectangle leaves 414 - 336 = 78 frame pixels,
    // one pixel wide on every side.
    for (const auto& p : rectSet({6, 8, 22, 29})) frame.erase(p);
    EXPECT_EQ(blackSet(), frame);
    // FrameRect: the same frame.
    sec.Fill(RGB(255, 255, 255));
    FrameRect(sec.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(blackSet(), frame);
    SelectObject(sec.dc, oldPen);
}

TEST(GdiDraw, PatternsAlignToTheDeviceOrigin)
{
    HBITMAP patBm = MakePattern();
    HBRUSH pattern = CreatePatternBrush(patBm);
    // The same bits as in MakePattern, kept as bytes for the check below; the two tables must be
    // changed together.
    static const uint8_t rows[8] = {0xAA, 0x55, 0xF0, 0x0F, 0x81, 0x42, 0x24, 0x18};
    for (int depth : {8, 16, 32}) {
        // Both modes share one expectation: the background mode has no effect on a pattern brush,
        // whose 1 bits are painted in the background colour even under TRANSPARENT.
        for (int mode : {OPAQUE, TRANSPARENT}) {
            SCOPED_TRACE(::testing::Message() << depth << " bpp, bk mode " << mode);
            // At 8 bits the table holds exactly the three colours in use, so no nearest-colour
            // match can blur the result.
            Section sec(depth, 40, 30, depth <= 8 ? std::vector<uint32_t>{0xFFFFFF, 0xFF0000, 0x0000FF} : std::vector<uint32_t>{});
            sec.Fill(RGB(255, 255, 255));
            SetTextColor(sec.dc, RGB(255, 0, 0));
            SetBkColor(sec.dc, RGB(0, 0, 255));
            SetBkMode(sec.dc, mode);
            // The corner (3, 5) is no multiple of 8 on either axis, so a pattern that started at
            // the rectangle instead of the device origin would show up as shifted.
            const Rect r{3, 5, 37, 29};
            FillRect(sec.dc, &r, pattern);
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) {
                    // Pixel (3, 5) tests rows[5] = 0x42 against 0x80 >> 3 = 0x10 and gets 0, so it
                    // is red. Counted from the rectangle's corner it would be the top left bit of
                    // 0xAA, and blue.
                    const bool one = (rows[y & 7] & (0x80 >> (x & 7))) != 0;
                    ASSERT_EQ(Px(sec.dc, x, y), one ? RGB(0, 0, 255) : RGB(255, 0, 0)) << x << "," << y;
                }
        }
    }
    DeleteObject(pattern);
    DeleteObject(patBm);
}

TEST(GdiDraw, BinaryMixesFollowTheirTruthTables)
{
    // Pen value p over destination d, on the 32-bit value and on 8-bit indexes.
    struct Case {
        int mix;
        uint32_t (*f)(uint32_t p, uint32_t d);
    };
    const Case cases[] = {
        {R2_BLACK, [](uint32_t, uint32_t) { return 0u; }},
        {R2_NOTMERGEPEN, [](uint32_t p, uint32_t d) { return ~(p | d); }},
        {R2_MASKNOTPEN, [](uint32_t p, uint32_t d) { return ~p & d; }},
        {R2_NOTCOPYPEN, [](uint32_t p, uint32_t) { return ~p; }},
        {R2_MASKPENNOT, [](uint32_t p, uint32_t d) { return p & ~d; }},
        {R2_NOT, [](uint32_t, uint32_t d) { return ~d; }},
        {R2_XORPEN, [](uint32_t p, uint32_t d) { return p ^ d; }},
        {R2_NOTMASKPEN, [](uint32_t p, uint32_t d) { return ~(p & d); }},
        {R2_MASKPEN, [](uint32_t p, uint32_t d) { return p & d; }},
        {R2_NOTXORPEN, [](uint32_t p, uint32_t d) { return ~(p ^ d); }},
        {R2_NOP, [](uint32_t, uint32_t d) { return d; }},
        {R2_MERGENOTPEN, [](uint32_t p, uint32_t d) { return ~p | d; }},
        {R2_COPYPEN, [](uint32_t p, uint32_t) { return p; }},
        {R2_MERGEPENNOT, [](uint32_t p, uint32_t d) { return p | ~d; }},
        {R2_MERGEPEN, [](uint32_t p, uint32_t d) { return p | d; }},
        {R2_WHITE, [](uint32_t, uint32_t) { return ~0u; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mix);
        {
            Section sec(32, 4, 1);
            // Stored pixels are 0x00RRGGBB while a COLORREF has red in its low byte, so p is
            // written in stored order to let the table functions work on both values directly.
            const uint32_t d = 0x00A5C33C, p = 0x000FCCF0;  // p is RGB(0x0F, 0xCC, 0xF0)
            std::memcpy(sec.bits, &d, 4);
            SetROP2(sec.dc, c.mix);
            HPEN pen = CreatePen(PS_SOLID, 1, RGB(0x0F, 0xCC, 0xF0));
            HGDIOBJ old = SelectObject(sec.dc, pen);
            MoveToEx(sec.dc, 0, 0, nullptr);
            // The end point is excluded, so this line draws pixel (0, 0) alone.
            LineTo(sec.dc, 1, 0);
            uint32_t got;
            std::memcpy(&got, sec.bits, 4);
            // All 32 bits are compared, the unused top byte included: R2_NOT must turn 0x00A5C33C
            // into 0xFF5A3CC3, while R2_XORPEN must give 0x00AA0FCC.
            EXPECT_EQ(got, c.f(p, d));
            DeleteObject(SelectObject(sec.dc, old));
        }
        {
            // 8 bits: the mix works on indexes; pen colour 0x123456 is index 0x5A.
            std::vector<uint32_t> table(256);
            for (uint32_t i = 0; i < 256; ++i) table[i] = i * 0x010101;
            // The other entries are greys, so the brush colour matches this index alone and the
            // pen value of the mix is known to be 0x5A.
            table[0x5A] = 0x123456;
            Section sec(8, 4, 1, table);
            sec.bits[0] = 0xC3;
            SetROP2(sec.dc, c.mix);
            HBRUSH b = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
            HGDIOBJ oldB = SelectObject(sec.dc, b);
            HGDIOBJ oldP = SelectObject(sec.dc, GetStockObject(NULL_PEN));
            // With the null pen these corners enclose exactly pixel (0, 0). This half goes through
            // a brush fill, so the mixes are checked for fills as well as for lines.
            const Point px[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            Polygon(sec.dc, px, 4);
            // The table functions work on 32 bits, so complements set high bits that the cast
            // removes. For R2_XORPEN 0x5A ^ 0xC3 gives 0x99; for R2_NOT the result is 0x3C.
            EXPECT_EQ(sec.bits[0], static_cast<uint8_t>(c.f(0x5A, 0xC3)));
            EXPECT_EQ(sec.bits[1], 0) << "the fill went past its pixel";
            SelectObject(sec.dc, oldP);
            DeleteObject(SelectObject(sec.dc, oldB));
        }
    }
}

TEST(GdiDraw, ClipRegionsLimitEveryPrimitive)
{
    std::mt19937 rng(3);
    const auto clipPoly = RandomPolygon(rng, 7, 0, 50);
    for (int depth : {1, 8, 32}) {
        SCOPED_TRACE(depth);
        Section sec(depth, W, H);
        sec.Randomize(9);
        const auto before = sec.Bytes();
        HRGN clip = CreatePolygonRgn(clipPoly.data(), 7, ALTERNATE);
        EXPECT_NE(SelectClipRgn(sec.dc, clip), ERROR);
        // The strip of columns 20 to 24 is cut from the context's clip and not from the region
        // clip, so the check below has to leave it out by hand.
        ExcludeClipRect(sec.dc, 20, 0, 25, H);
        SetROP2(sec.dc, R2_NOT);
        const Rect all{0, 0, W, H};
        SelectObject(sec.dc, GetStockObject(BLACK_BRUSH));
        // The corners lie one pixel or more outside the section. The fill thus covers every pixel,
        // while the outline runs wholly outside; an outline inside would invert its pixels a
        // second time and back.
        Polygon(sec.dc, std::vector<Point>{{-1, -1}, {W + 1, -1}, {W + 1, H + 1}, {-1, H + 1}}.data(), 4);
        // Every pixel inside the clip was inverted once, every other one kept.
        SetROP2(sec.dc, R2_COPYPEN);
        SelectClipRgn(sec.dc, nullptr);
        const Region* region = RegionOf(clip);
        // Holds the pixels from before the drawing, so old and new values are read through the
        // same GetPixel conversion at every depth.
        Section ref(depth, W, H);
        std::memcpy(ref.bits, before.data(), before.size());
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool in = region->Contains({x, y}) && !(x >= 20 && x < 25);
                const COLORREF was = Px(ref.dc, x, y), now = Px(sec.dc, x, y);
                ASSERT_EQ(in, was != now) << x << "," << y;
            }
        (void)all;
        // Comes after the scan, since region was obtained from this handle and is read for every
        // pixel.
        DeleteObject(clip);
    }
}

TEST(GdiDraw, EllipseIsSymmetricAndMatchesItsRegion)
{
    // Besides an ordinary ellipse, the list has a single pixel, a narrow upright shape at the
    // origin and a shape one row high.
    for (const Rect r : {Rect{2, 3, 40, 30}, Rect{5, 5, 6, 6}, Rect{0, 0, 7, 20}, Rect{10, 4, 31, 5}}) {
        SCOPED_TRACE(::testing::Message() << r.left << "," << r.top << "," << r.right << "," << r.bottom);
        Section sec(32, W, H);
        sec.Fill(RGB(255, 255, 255));
        SelectObject(sec.dc, GetStockObject(BLACK_BRUSH));
        Ellipse(sec.dc, r.left, r.top, r.right, r.bottom);
        HRGN rgn = CreateEllipticRgn(r.left, r.top, r.right, r.bottom);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool in = Px(sec.dc, x, y) == 0;
                ASSERT_EQ(in, PtInRegion(rgn, x, y)) << x << "," << y;
                if (in) {
                    ASSERT_TRUE(r.Contains({x, y}));
                    // Mirrors x within [left, right): for left 2 and right 40, column 2 pairs with
                    // 2 + 40 - 1 - 2 = 39. The next line does the same for rows.
                    EXPECT_EQ(Px(sec.dc, r.left + r.right - 1 - x, y), 0u);
                    EXPECT_EQ(Px(sec.dc, x, r.top + r.bottom - 1 - y), 0u);
                }
            }
        DeleteObject(rgn);
    }
}

TEST(GdiObjects, SelectionAnswersThePreviousObjectAndDeletionWaits)
{
    Section sec(32, 8, 8);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    const HGDIOBJ first = SelectObject(sec.dc, red);
    EXPECT_EQ(first, GetStockObject(BLACK_PEN));
    // Deleting the selected pen must not free it under the context: drawing still works.
    EXPECT_TRUE(DeleteObject(red));
    MoveToEx(sec.dc, 0, 0, nullptr);
    LineTo(sec.dc, 3, 0);
    EXPECT_EQ(GetPixel(sec.dc, 1, 0), RGB(255, 0, 0));
    // Deselecting completes the pending deletion, so there is no previous object left to answer.
    // From then on the old handle has type 0.
    EXPECT_EQ(SelectObject(sec.dc, first), nullptr) << "the pen died at deselection";
    EXPECT_EQ(GetObjectType(red), 0);
    // Stock objects survive deletion.
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), OBJ_BRUSH);
    // A bitmap can be selected into one context only.
    HDC other = CreateCompatibleDC(nullptr);
    // sec.bm is still selected into sec.dc, so the second context must refuse it.
    EXPECT_EQ(SelectObject(other, sec.bm), nullptr);
    DeleteDC(other);
    // Fonts come from the text renderer and select like any object; a new context starts
    // with the system font.
    HGDIOBJ sysFont = GetStockObject(SYSTEM_FONT);
    ASSERT_NE(sysFont, nullptr);
    EXPECT_EQ(GetObjectType(sysFont), OBJ_FONT);
    EXPECT_EQ(GetCurrentObject(sec.dc, OBJ_FONT), sysFont);
    HGDIOBJ guiFont = GetStockObject(DEFAULT_GUI_FONT);
    EXPECT_EQ(SelectObject(sec.dc, guiFont), sysFont);
    EXPECT_EQ(SelectObject(sec.dc, sysFont), guiFont);
    LOGPEN lp{};
    // The zeroed structure describes a solid pen, as PS_SOLID is 0. A pen takes its style when it
    // is created, so this one is deleted and a new one made once the style is set to PS_NULL.
    HPEN nullPen = CreatePenIndirect(&lp);
    lp.lopnStyle = PS_NULL;
    DeleteObject(nullPen);
    nullPen = CreatePenIndirect(&lp);
    EXPECT_EQ(GetObject(nullPen, sizeof lp, &lp), static_cast<int>(sizeof lp));
    EXPECT_EQ(lp.lopnStyle, static_cast<uint32_t>(PS_NULL));
    DeleteObject(nullPen);
}

TEST(GdiDraw, ExtremeRectanglesArePinnedNotOverflowed)
{
    Section sec(32, 8, 8);
    const Rect huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    HBRUSH b = CreateSolidBrush(RGB(9, 9, 9));
    EXPECT_EQ(FillRect(sec.dc, &huge, b), 1);
    EXPECT_EQ(GetPixel(sec.dc, 7, 7), RGB(9, 9, 9));
    SelectObject(sec.dc, b);
    // The width from INT32_MIN to INT32_MAX is 4294967295 and does not fit in 32 bits, so sizes
    // computed in int would overflow.
    EXPECT_TRUE(Rectangle(sec.dc, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
    EXPECT_TRUE(Ellipse(sec.dc, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
    EXPECT_TRUE(InvertRect(sec.dc, &huge));
    // Each channel was 9 after the fills, and inverting gives 255 - 9 = 246.
    EXPECT_EQ(GetPixel(sec.dc, 0, 0), RGB(246, 246, 246));
    // Transfers of any size map only what the clip can reach.
    EXPECT_TRUE(PatBlt(sec.dc, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, WHITENESS));
    EXPECT_EQ(GetPixel(sec.dc, 0, 0), RGB(246, 246, 246)) << "the block ends at -1";
    EXPECT_TRUE(PatBlt(sec.dc, -5, -5, INT32_MAX, INT32_MAX, WHITENESS));
    EXPECT_EQ(GetPixel(sec.dc, 7, 7), RGB(255, 255, 255));
    Section src(32, 4, 4);
    src.Fill(RGB(1, 2, 3));
    EXPECT_TRUE(StretchBlt(sec.dc, 0, 0, INT32_MAX, INT32_MAX, src.dc, 0, 0, 4, 4, SRCCOPY));
    EXPECT_EQ(GetPixel(sec.dc, 7, 7), RGB(1, 2, 3));
    // A polygon reaching the ends of the range fills only the rows the clip allows, exactly:
    // below the diagonal from (MIN, MIN) to (MAX, MAX).
    sec.Fill(RGB(255, 255, 255));
    // Without an outline the fill rule alone decides the pixels on the diagonal, which PointInside
    // can match exactly.
    SelectObject(sec.dc, GetStockObject(NULL_PEN));
    SelectObject(sec.dc, GetStockObject(BLACK_BRUSH));
    const Point tri[] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}};
    EXPECT_TRUE(Polygon(sec.dc, tri, 3));
    const std::vector<Point> v(std::begin(tri), std::end(tri));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(GetPixel(sec.dc, x, y) == 0, PointInside(v, x, y, false)) << x << "," << y;
    EXPECT_EQ(GetPixel(sec.dc, 0, 7), 0u);
    EXPECT_EQ(GetPixel(sec.dc, 7, 0), RGB(255, 255, 255));
    SelectObject(sec.dc, GetStockObject(BLACK_PEN));
    SelectObject(sec.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(b);
}

TEST(GdiDraw, WholeRowFillsStopAtTheirRows)
{
    // Fills across whole rows of a 32-bit section take one block store (large enough here
    // for the string store); the rows above and below must stay as they were.
    Section sec(32, 128, 64), ref(32, 128, 64);
    sec.Randomize(4);
    ref.Randomize(4);
    HBRUSH b = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
    // The rectangle spans the full width, so its 40 rows of 512 bytes form one run of 20480 bytes.
    const Rect rows{0, 10, 128, 50};
    FillRect(sec.dc, &rows, b);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            ASSERT_EQ(GetPixel(sec.dc, x, y), y >= 10 && y < 50 ? RGB(0x12, 0x34, 0x56) : GetPixel(ref.dc, x, y))
                << x << "," << y;
    DeleteObject(b);
}

TEST(GdiObjects, DeviceCapsOfSections)
{
    for (int depth : kDepths) {
        Section sec(depth, 30, 20);
        EXPECT_EQ(GetDeviceCaps(sec.dc, HORZRES), 30);
        EXPECT_EQ(GetDeviceCaps(sec.dc, VERTRES), 20);
        EXPECT_EQ(GetDeviceCaps(sec.dc, BITSPIXEL), depth);
        EXPECT_EQ(GetDeviceCaps(sec.dc, PLANES), 1);
        EXPECT_TRUE(GetDeviceCaps(sec.dc, RASTERCAPS) & RC_BITBLT);
        // Palette depths report their number of indexes, such as 2 at 1 bit and 256 at 8 bits;
        // deeper sections report -1.
        EXPECT_EQ(GetDeviceCaps(sec.dc, NUMCOLORS), depth <= 8 ? (1 << depth) : -1);
        EXPECT_EQ(GetDeviceCaps(sec.dc, TECHNOLOGY), DT_RASDISPLAY);
    }
}

}  // namespace
}  // namespace plat

#include "bitmap_internal.h"

namespace plat {
namespace {

// The tuned span routines against a pixel-by-pixel reference, on every depth, for random
// spans (partial bytes at both ends for packed depths) and random masks.
TEST(GdiSpans, TunedRoutinesMatchThePixelReference)
{
    std::mt19937 rng(21);
    for (int depth : testing_gdi::kDepths) {
        SCOPED_TRACE(depth);
        // 61 pixels end inside a byte at 1 bit per pixel (7 full bytes and 5 bits). Spans are
        // drawn on the middle of three rows, so a write that strays into a neighbouring row shows
        // up in the comparison of all bytes.
        testing_gdi::Section tuned(depth, 61, 3), ref(depth, 61, 3);
        // The surfaces wrap the sections' own memory, so what is written through s and r is what
        // Bytes() reads back.
        detail::Surface s{tuned.bits, 61, 3, tuned.pitch, depth, nullptr, 0, false};
        detail::Surface r{ref.bits, 61, 3, ref.pitch, depth, nullptr, 0, false};
        const detail::SpanFn fn = detail::SpanRoutine(depth);
        ASSERT_NE(fn, nullptr);
        // Keeps the random and-mask and xor-value within the bits one pixel has at this depth.
        const uint32_t mask = s.ValueMask();
        for (int iter = 0; iter < 400; ++iter) {
            // The same seed gives both sections the same noise, so any difference after the span
            // comes from the span routine.
            tuned.Randomize(static_cast<uint32_t>(iter));
            ref.Randomize(static_cast<uint32_t>(iter));
            const int32_t x0 = static_cast<int32_t>(rng() % 61);
            // x1 is exclusive and lies between x0 + 1 and 61, so spans are never empty and may
            // reach the last pixel. For x0 = 60 the remainder is 0 and x1 is 61.
            const int32_t x1 = x0 + 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(61 - x0));
            // Half the cases a pure store (and-mask 0), half a read-modify-write.
            const uint32_t a = (iter & 1) ? (rng() & mask) : 0, x = rng() & mask;
            // The routine must turn each value d of the span into (d & a) ^ x. With d = 0xC3, a =
            // 0x0F and x = 0x50 that is 0x03 ^ 0x50 = 0x53; with a = 0 it just stores x.
            fn(s, 1, x0, x1, a, x);
            for (int32_t px = x0; px < x1; ++px)
                detail::PutPixelValue(r, px, 1, (detail::GetPixelValue(r, px, 1) & a) ^ x);
            ASSERT_EQ(tuned.Bytes(), ref.Bytes()) << "span " << x0 << ".." << x1;
        }
    }
}

}  // namespace
}  // namespace plat
