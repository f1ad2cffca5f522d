// Shapes: inks, lines (end point excluded), polylines, polygons through the shared scan
// converter, rectangles, ellipses, pixels, rectangle fills and glyph masks.
// Every primitive translates to surface coordinates, clips against the context's
// effective clip, returns early when nothing is left, then writes spans row by row with
// the routine chosen once for the target's depth.
#include "gdi_raster.h"
#include "plat/pixel_run.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace plat {
namespace detail {

Ink SolidInk(const DeviceContext& dc, const Surface& s, COLORREF color, int rop2)
{
    Ink ink;
    ink.none = false;
    ink.mix = MakeMix(rop2, ColorToValue(dc, s, color), s.ValueMask());
    return ink;
}

Ink MixInk(const Surface& s, int rop2)
{
    Ink ink;
    ink.none = false;
    ink.mix = MakeMix(rop2, 0, s.ValueMask());
    return ink;
}

Ink BrushInk(const DeviceContext& dc, const Surface& s, const GdiObject* brushObj, int rop2)
{
    const auto* brush = static_cast<const BrushObject*>(brushObj);
    if (!brush || brush->style == BS_NULL) return {};
    if (brush->style != BS_PATTERN) return SolidInk(dc, s, brush->color, rop2);
    Ink ink;
    ink.none = false;
    // 0 bits take the text colour, 1 bits the background colour, in either background mode.
    const MixMasks zero = MakeMix(rop2, ColorToValue(dc, s, dc.textColor), s.ValueMask());
    const MixMasks one = MakeMix(rop2, ColorToValue(dc, s, dc.bkColor), s.ValueMask());
    // A pattern of one kind of bit writes every pixel alike: a solid ink, whose spans
    // are written whole rather than pixel by pixel.
    const bool allZero = std::all_of(std::begin(brush->pattern), std::end(brush->pattern), [](auto b) { return b == 0; });
    const bool allOne = std::all_of(std::begin(brush->pattern), std::end(brush->pattern), [](auto b) { return b == 0xFF; });
    if (allZero || allOne) {
        ink.mix = allOne ? one : zero;
        return ink;
    }
    ink.solid = false;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) ink.cells[r][c] = (brush->pattern[r] & (0x80 >> c)) ? one : zero;
    // Aligned to the device origin: cell (0, 0) sits at the context's origin.
    ink.orgX = dc.origin.x;
    ink.orgY = dc.origin.y;
    return ink;
}

void InkSpan(const Surface& s, SpanFn fn, const Ink& ink, int32_t y, int32_t x0, int32_t x1)
{
    if (ink.solid) {
        fn(s, y, x0, x1, ink.mix.andMask, ink.mix.xorMask);
        return;
    }
    const MixMasks* row = ink.cells[(y - ink.orgY) & 7];
    if (s.bpp == 32) {
        uint32_t* p = reinterpret_cast<uint32_t*>(s.Row(y));
        for (int32_t x = x0; x < x1; ++x) {
            const MixMasks& m = row[(x - ink.orgX) & 7];
            p[x] = (p[x] & m.andMask) ^ m.xorMask;
        }
        return;
    }
    for (int32_t x = x0; x < x1; ++x) {
        const MixMasks& m = row[(x - ink.orgX) & 7];
        PutPixelValue(s, x, y, (GetPixelValue(s, x, y) & m.andMask) ^ m.xorMask);
    }
}

void FillSurfaceRect(DeviceContext& dc, const Rect& r, const Ink& ink)
{
    if (ink.none) return;
    const Rect bounds = r.Intersected(dc.effective.Bounds());
    if (bounds.IsEmpty()) return;
    const Surface& s = dc.surface;
    const SpanFn fn = SpanRoutine(s.bpp);
    if (!fn) return;
    const auto rects = dc.effective.Rects();
    auto it = std::partition_point(rects.begin(), rects.end(),
                                   [&](const Rect& q) { return q.bottom <= bounds.top; });
    const bool blockStore = ink.solid && ink.mix.andMask == 0 && s.bpp == 32 && s.pitch == s.width * 4;
    for (; it != rects.end() && it->top < bounds.bottom; ++it) {
        const Rect part = it->Intersected(bounds);
        if (part.IsEmpty()) continue;
        if (blockStore && part.left == 0 && part.right == s.width) {
            FillRows32(s, part.top, part.bottom, ink.mix.xorMask);  // whole rows: one store
            continue;
        }
        for (int32_t y = part.top; y < part.bottom; ++y) InkSpan(s, fn, ink, y, part.left, part.right);
    }
    NoteDrawn(dc, bounds);
}

}  // namespace detail

using namespace detail;

namespace {

// Plots pen pixels one at a time through the clip, gathering the touched bounds.
class PixelPlotter {
public:
    PixelPlotter(DeviceContext& dc) : m_dc(dc), m_clip(dc.effective), m_fn(SpanRoutine(dc.surface.bpp)) {}
    void Plot(int32_t x, int32_t y, const Ink& ink)
    {
        if (ink.none || !m_fn || !m_clip.Contains(x, y)) return;
        InkSpan(m_dc.surface, m_fn, ink, y, x, x + 1);
        m_drawn = m_drawn.United({x, y, x + 1, y + 1});
    }
    ~PixelPlotter() { NoteDrawn(m_dc, m_drawn); }

private:
    DeviceContext& m_dc;
    ClipSpans m_clip;
    SpanFn m_fn;
    Rect m_drawn{};
};

// Writes polygon spans (surface coordinates) through the clip with the ink.
void FillPolygonSurface(DeviceContext& dc, std::span<const Point> pts, int32_t offX, int32_t offY,
                        FillMode mode, const Ink& ink)
{
    if (ink.none || pts.size() < 3) return;
    const SpanFn fn = SpanRoutine(dc.surface.bpp);
    if (!fn) return;
    static thread_local PolygonScanner scanner;
    scanner.Setup(pts, offX, offY);
    const Rect clipBox = dc.effective.Bounds();
    const ClipSpans clip(dc.effective);
    Rect drawn{};
    scanner.Scan(mode, clipBox.top, clipBox.bottom, [&](int32_t y, int32_t x0, int32_t x1) {
        clip.ForSpan(y, x0, x1, [&](int32_t yy, int32_t a, int32_t b) {
            InkSpan(dc.surface, fn, ink, yy, a, b);
            drawn = drawn.United({a, yy, b, yy + 1});
        });
    });
    NoteDrawn(dc, drawn);
}

struct PenState {
    Ink on;            // pen pixels
    Ink gap;           // gaps of styled pens (none when transparent)
    int32_t run = 0;   // 0 solid; else pixels per on/off run
    int32_t width = 1;
    bool none = true;
};

PenState MakePen(const DeviceContext& dc)
{
    PenState p;
    const auto* pen = static_cast<const PenObject*>(dc.pen);
    if (!pen || pen->style == PS_NULL) return p;
    p.none = false;
    p.on = SolidInk(dc, dc.surface, pen->color, dc.rop2);
    p.width = pen->width;
    if (pen->style == PS_DOT || pen->style == PS_DASH) {
        p.run = pen->style == PS_DOT ? 1 : 3;
        p.width = 1;
        if (dc.bkMode == OPAQUE) p.gap = SolidInk(dc, dc.surface, dc.bkColor, dc.rop2);
    }
    return p;
}

// A point of a path in surface coordinates, wide enough for any logical point plus the
// context's origin.
struct WidePoint {
    int64_t x = 0;
    int64_t y = 0;
};

// A one-pixel line from a to b (surface coordinates), b excluded, stepped as Bresenham
// does with the error starting at half the major delta. Only the steps whose pixel lies in
// `box` are taken: the pixel of step i follows from i in closed form (the minor axis has
// moved k(i) times, the least k with half - i * minor + k * major >= 0), so the steps
// before the box are skipped at once and stepping stops after it. styleIndex counts the
// pixels of a styled pen across the segments of one call, skipped ones included.
void StepLine(PixelPlotter& plot, const PenState& pen, WidePoint a, WidePoint b, const Rect& box,
              int64_t& styleIndex)
{
    using Wide = __int128;
    const int64_t dx = b.x >= a.x ? b.x - a.x : a.x - b.x;
    const int64_t dy = b.y >= a.y ? b.y - a.y : a.y - b.y;
    const int64_t sx = b.x >= a.x ? 1 : -1, sy = b.y >= a.y ? 1 : -1;
    const bool xMajor = dx >= dy;
    const int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    const int64_t n = major;
    const int64_t firstStyle = styleIndex;
    styleIndex += n;
    if (n == 0 || box.IsEmpty()) return;
    const int64_t half = major / 2;
    // Minor-axis moves made before step i.
    auto moves = [&](int64_t i) -> int64_t {
        const Wide need = static_cast<Wide>(i) * minor - half;
        return need <= 0 ? 0 : static_cast<int64_t>((need + major - 1) / major);
    };
    const int64_t aMajor = xMajor ? a.x : a.y, aMinor = xMajor ? a.y : a.x;
    const int64_t sMajor = xMajor ? sx : sy, sMinor = xMajor ? sy : sx;
    const int64_t loMajor = xMajor ? box.left : box.top, hiMajor = xMajor ? box.right : box.bottom;
    const int64_t loMinor = xMajor ? box.top : box.left, hiMinor = xMajor ? box.bottom : box.right;
    // Steps whose major coordinate lies in [loMajor, hiMajor).
    int64_t first = 0, last = n;  // [first, last)
    if (sMajor > 0) {
        first = std::max(first, loMajor - aMajor);
        last = std::min(last, hiMajor - aMajor);
    } else {
        first = std::max(first, aMajor - (hiMajor - 1));
        last = std::min(last, aMajor - loMajor + 1);
    }
    if (first >= last) return;
    // Steps whose minor coordinate lies in [loMinor, hiMinor): moves(i) is non-decreasing,
    // so they form one run, found by bisection on the number of moves.
    const int64_t fewest = sMinor > 0 ? loMinor - aMinor : aMinor - (hiMinor - 1);
    const int64_t most = sMinor > 0 ? hiMinor - 1 - aMinor : aMinor - loMinor;
    if (most < 0 || most < fewest) return;
    auto firstWithMoves = [&](int64_t atLeast, int64_t lo, int64_t hi) {
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo) / 2;
            if (moves(mid) >= atLeast) hi = mid;
            else lo = mid + 1;
        }
        return lo;
    };
    first = firstWithMoves(fewest, first, last);
    last = firstWithMoves(most + 1, first, last);
    if (first >= last) return;

    int64_t movesSoFar = moves(first);
    auto err = static_cast<int64_t>(static_cast<Wide>(half) - static_cast<Wide>(first) * minor +
                                    static_cast<Wide>(movesSoFar) * major);  // in [0, major)
    int64_t along = aMajor + sMajor * first;
    int64_t across = aMinor + sMinor * movesSoFar;
    int64_t style = firstStyle + first;
    for (int64_t i = first; i < last; ++i) {
        const int64_t px = xMajor ? along : across, py = xMajor ? across : along;
        // Inside the box, so within 32 bits.
        const auto x = static_cast<int32_t>(px), y = static_cast<int32_t>(py);
        if (pen.run == 0) plot.Plot(x, y, pen.on);
        else plot.Plot(x, y, ((style / pen.run) & 1) == 0 ? pen.on : pen.gap);
        ++style;
        err -= minor;
        if (err < 0) {
            across += sMinor;
            err += major;
        }
        along += sMajor;
    }
}

// A wide solid line: the segment's outline widened to the pen width, filled once.
void WideLine(DeviceContext& dc, const PenState& pen, Point a, Point b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len == 0) return;
    const double h = pen.width / 2.0;
    const double nx = -dy / len * h, ny = dx / len * h;
    auto pt = [](double x, double y) {
        return Point{static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
    };
    const Point quad[4] = {pt(a.x + nx, a.y + ny), pt(b.x + nx, b.y + ny), pt(b.x - nx, b.y - ny),
                           pt(a.x - nx, a.y - ny)};
    FillPolygonSurface(dc, quad, 0, 0, FillMode::Winding, pen.on);
}

// Segments between consecutive points (logical), each excluding its end.
void DrawPath(DeviceContext& dc, std::span<const Point> pts, bool closed)
{
    const PenState pen = MakePen(dc);
    if (pen.none || pts.size() < 2) return;
    const Point o = dc.origin;
    const size_t segs = closed ? pts.size() : pts.size() - 1;
    if (pen.width > 1) {
        for (size_t i = 0; i < segs; ++i) {
            const Point a{pts[i].x + o.x, pts[i].y + o.y};
            const Point& q = pts[(i + 1) % pts.size()];
            WideLine(dc, pen, a, {q.x + o.x, q.y + o.y});
        }
        return;
    }
    PixelPlotter plot(dc);
    // Only pixels in the clip's bounds are drawn; a margin of the pen's width keeps the
    // bisection's edges well inside what is stepped.
    const Rect bounds = dc.effective.Bounds();
    const Rect box = bounds.IsEmpty() ? Rect{}
                                      : Rect{bounds.left - 1, bounds.top - 1, bounds.right + 1, bounds.bottom + 1};
    int64_t style = 0;
    for (size_t i = 0; i < segs; ++i) {
        const Point& p = pts[i];
        const Point& q = pts[(i + 1) % pts.size()];
        StepLine(plot, pen, {int64_t{p.x} + o.x, int64_t{p.y} + o.y}, {int64_t{q.x} + o.x, int64_t{q.y} + o.y},
                 box, style);
    }
}

}  // namespace

bool LineTo(HDC hdc, int32_t x, int32_t y)
{
    if (!IsDC(hdc)) return false;
    DeviceContext& dc = *hdc;
    const Point pts[2] = {dc.pos, {x, y}};
    dc.pos = {x, y};
    if (PrepareTarget(dc)) DrawPath(dc, pts, false);
    return true;
}

bool Polyline(HDC hdc, const Point* points, int count)
{
    if (!IsDC(hdc) || !points || count < 2) return false;
    if (PrepareTarget(*hdc)) DrawPath(*hdc, {points, static_cast<size_t>(count)}, false);
    return true;
}

bool Polygon(HDC hdc, const Point* points, int count)
{
    if (!IsDC(hdc) || !points || count < 2) return false;
    DeviceContext& dc = *hdc;
    if (!PrepareTarget(dc)) return true;
    const std::span<const Point> pts{points, static_cast<size_t>(count)};
    FillPolygonSurface(dc, pts, dc.origin.x, dc.origin.y,
                       dc.fillMode == WINDING ? FillMode::Winding : FillMode::Alternate,
                       BrushInk(dc, dc.surface, dc.brush, dc.rop2));
    DrawPath(dc, pts, true);
    return true;
}

bool Rectangle(HDC hdc, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (!IsDC(hdc)) return false;
    DeviceContext& dc = *hdc;
    if (!PrepareTarget(dc)) return true;
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    const Rect r = ToSurface(dc, {left, top, right, bottom});
    const Ink brush = BrushInk(dc, dc.surface, dc.brush, dc.rop2);
    const PenState pen = MakePen(dc);
    if (pen.none) {
        FillSurfaceRect(dc, {r.left, r.top, r.right - 1, r.bottom - 1}, brush);
        return true;
    }
    if (pen.run != 0) {
        // Styled outline: the closed path through the inside corners.
        const Point path[4] = {{left, top}, {right - 1, top}, {right - 1, bottom - 1},
                               {left, bottom - 1}};
        DrawPath(dc, path, true);
        FillSurfaceRect(dc, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, brush);
        return true;
    }
    // Solid outline: four non-overlapping bands of the pen width, so mixes apply once.
    const int32_t w = std::min({pen.width, (r.Width() + 1) / 2, (r.Height() + 1) / 2});
    FillSurfaceRect(dc, {r.left, r.top, r.right, r.top + w}, pen.on);
    FillSurfaceRect(dc, {r.left, std::max(r.top + w, r.bottom - w), r.right, r.bottom}, pen.on);
    FillSurfaceRect(dc, {r.left, r.top + w, r.left + w, r.bottom - w}, pen.on);
    FillSurfaceRect(dc, {std::max(r.left + w, r.right - w), r.top + w, r.right, r.bottom - w}, pen.on);
    FillSurfaceRect(dc, {r.left + w, r.top + w, r.right - w, r.bottom - w}, brush);
    return true;
}

namespace {

// Floor of the square root of a non-negative 128-bit value.
__int128 ISqrt(__int128 v)
{
    if (v <= 0) return 0;
    __int128 r = static_cast<__int128>(std::sqrt(static_cast<long double>(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

// Span [x0, x1) of the ellipse inscribed in r on row y (empty when x0 >= x1). A pixel is in
// when its centre lies in the ellipse; exact in integers (all values doubled).
void EllipseRow(const Rect& r, int32_t y, int32_t& x0, int32_t& x1)
{
    const __int128 a2 = r.right - r.left, b2 = r.bottom - r.top;
    const __int128 cx2 = static_cast<__int128>(r.left) + r.right;
    const __int128 cy2 = static_cast<__int128>(r.top) + r.bottom;
    const __int128 v = 2 * static_cast<__int128>(y) + 1 - cy2;
    const __int128 rest = a2 * a2 * b2 * b2 - v * v * a2 * a2;
    x0 = x1 = 0;
    if (rest < 0) return;
    const __int128 m = ISqrt(rest / (b2 * b2));  // |2x + 1 - cx2| <= m
    // x >= (cx2 - 1 - m) / 2 rounded up; x <= (cx2 - 1 + m) / 2 rounded down.
    auto floorDiv2 = [](__int128 n) { return n >= 0 ? n / 2 : -((-n + 1) / 2); };
    const __int128 lo = -floorDiv2(-(cx2 - 1 - m));
    const __int128 hi = floorDiv2(cx2 - 1 + m);
    if (lo > hi) return;
    x0 = static_cast<int32_t>(lo);
    x1 = static_cast<int32_t>(hi + 1);
}

}  // namespace

bool Ellipse(HDC hdc, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (!IsDC(hdc)) return false;
    DeviceContext& dc = *hdc;
    if (!PrepareTarget(dc)) return true;
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    const Rect r = ToSurface(dc, {left, top, right, bottom});
    if (r.IsEmpty()) return true;
    const Ink brush = BrushInk(dc, dc.surface, dc.brush, dc.rop2);
    const PenState pen = MakePen(dc);
    const Ink& outline = pen.none ? brush : pen.on;
    const SpanFn fn = SpanRoutine(dc.surface.bpp);
    const ClipSpans clip(dc.effective);
    const Rect box = r.Intersected(dc.effective.Bounds());
    if (box.IsEmpty() || !fn) return true;
    auto put = [&](const Ink& ink, int32_t y, int32_t a, int32_t b) {
        if (ink.none || a >= b) return;
        clip.ForSpan(y, a, b, [&](int32_t yy, int32_t p, int32_t q) { InkSpan(dc.surface, fn, ink, yy, p, q); });
    };
    for (int32_t y = box.top; y < box.bottom; ++y) {
        int32_t l, rr, la, ra, lb, rb;
        EllipseRow(r, y, l, rr);
        if (l >= rr) continue;
        EllipseRow(r, y - 1, la, ra);
        EllipseRow(r, y + 1, lb, rb);
        if (la >= ra) la = ra = 0;
        if (lb >= rb) lb = rb = 0;
        // Interior: pixels whose four neighbours are all in the ellipse.
        int32_t il = std::max({l + 1, la, lb}), ir = std::min({rr - 1, ra, rb});
        if (la == ra || lb == rb || il >= ir) il = ir = rr;  // the whole row is outline
        put(outline, y, l, std::min(il, rr));
        put(brush, y, il, ir);
        put(outline, y, std::max(ir, il), rr);
    }
    NoteDrawn(dc, box);
    return true;
}

int FillRect(HDC hdc, const Rect* rect, HBRUSH brush)
{
    if (!IsDC(hdc) || !rect || !AsBrush(brush)) return 0;
    DeviceContext& dc = *hdc;
    if (!PrepareTarget(dc)) return 1;
    FillSurfaceRect(dc, ToSurface(dc, *rect),
                    BrushInk(dc, dc.surface, brush, R2_COPYPEN));
    return 1;
}

int FrameRect(HDC hdc, const Rect* rect, HBRUSH brush)
{
    if (!IsDC(hdc) || !rect || !AsBrush(brush)) return 0;
    DeviceContext& dc = *hdc;
    if (!PrepareTarget(dc) || rect->IsEmpty()) return 1;
    const Rect r = ToSurface(dc, *rect);
    const Ink ink = BrushInk(dc, dc.surface, brush, R2_COPYPEN);
    FillSurfaceRect(dc, {r.left, r.top, r.right, r.top + 1}, ink);
    if (r.Height() > 1) FillSurfaceRect(dc, {r.left, r.bottom - 1, r.right, r.bottom}, ink);
    FillSurfaceRect(dc, {r.left, r.top + 1, r.left + 1, r.bottom - 1}, ink);
    if (r.Width() > 1) FillSurfaceRect(dc, {r.right - 1, r.top + 1, r.right, r.bottom - 1}, ink);
    return 1;
}

bool InvertRect(HDC hdc, const Rect* rect)
{
    if (!IsDC(hdc) || !rect) return false;
    DeviceContext& dc = *hdc;
    if (PrepareTarget(dc))
        FillSurfaceRect(dc, ToSurface(dc, *rect), MixInk(dc.surface, R2_NOT));
    return true;
}

COLORREF SetPixel(HDC hdc, int32_t x, int32_t y, COLORREF color)
{
    if (!IsDC(hdc)) return CLR_INVALID;
    DeviceContext& dc = *hdc;
    if (!PrepareTarget(dc)) return CLR_INVALID;
    const int32_t sx = x + dc.origin.x, sy = y + dc.origin.y;
    if (!dc.effective.Contains({sx, sy})) return CLR_INVALID;
    const uint32_t v = ColorToValue(dc, dc.surface, color);
    PutPixelValue(dc.surface, sx, sy, v);
    NoteDrawn(dc, {sx, sy, sx + 1, sy + 1});
    return SwapRB(ValueToRgb(dc.surface, v));
}

COLORREF GetPixel(HDC hdc, int32_t x, int32_t y)
{
    if (!IsDC(hdc)) return CLR_INVALID;
    DeviceContext& dc = *hdc;
    if (!PrepareTarget(dc)) return CLR_INVALID;
    const int32_t sx = x + dc.origin.x, sy = y + dc.origin.y;
    if (!dc.effective.Contains({sx, sy})) return CLR_INVALID;
    return SwapRB(ValueToRgb(dc.surface, GetPixelValue(dc.surface, sx, sy)));
}

namespace {

// One run of pixels of a row, read as GetPixel reads each; the format is fixed per call
// so the loop holds no switch.
template <int Bpp>
void ReadRun(const Surface& s, int32_t sy, int32_t from, int32_t to, COLORREF* out)
{
    const uint8_t* row = s.Row(sy);
    for (int32_t sx = from; sx < to; ++sx, ++out) {
        uint32_t rgb = 0;
        if constexpr (Bpp == 32) {
            uint32_t v;
            std::memcpy(&v, row + sx * 4, 4);
            rgb = v & 0xFFFFFF;
        } else if constexpr (Bpp == 24) {
            const uint8_t* p = row + sx * 3;
            rgb = p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
        } else {
            rgb = ValueToRgb(s, GetPixelValue(s, sx, sy));
        }
        *out = SwapRB(rgb);
    }
}

}  // namespace

void GetPixelRow(HDC hdc, int32_t x, int32_t y, int32_t count, COLORREF* out)
{
    if (count <= 0 || out == nullptr) return;
    std::fill(out, out + count, CLR_INVALID);
    if (!IsDC(hdc)) return;
    DeviceContext& dc = *hdc;
    if (!PrepareTarget(dc)) return;
    const Surface& s = dc.surface;
    const int64_t sy = static_cast<int64_t>(y) + dc.origin.y;
    const int64_t start = static_cast<int64_t>(x) + dc.origin.x;
    // The clip's rectangles do not overlap, so each pixel is read once at most.
    for (const Rect& r : dc.effective.Rects()) {
        if (sy < r.top || sy >= r.bottom) continue;
        const int64_t from = std::max<int64_t>(r.left, start);
        const int64_t to = std::min<int64_t>(r.right, start + count);
        if (from >= to) continue;
        const auto row = static_cast<int32_t>(sy);
        COLORREF* dest = out + (from - start);
        const auto a = static_cast<int32_t>(from), b = static_cast<int32_t>(to);
        switch (s.bpp) {
        case 32: ReadRun<32>(s, row, a, b, dest); break;
        case 24: ReadRun<24>(s, row, a, b, dest); break;
        default: ReadRun<0>(s, row, a, b, dest); break;
        }
    }
}

void SetPixelRun(HDC hdc, int32_t x, int32_t y, int32_t count, PixelRunSource& source)
{
    if (count <= 0) return;
    COLORREF previous = CLR_INVALID;
    if (!IsDC(hdc) || !PrepareTarget(*hdc)) {
        for (int32_t i = 0; i < count; ++i) (void)source.Next(i, CLR_INVALID);
        return;
    }
    DeviceContext& dc = *hdc;
    const Surface& s = dc.surface;
    // Which pixels of the run the clip holds (its rectangles do not overlap).
    std::vector<uint8_t> inside(static_cast<size_t>(count), 0);
    const int64_t sy = static_cast<int64_t>(y) + dc.origin.y;
    const int64_t start = static_cast<int64_t>(x) + dc.origin.x;
    int64_t first = start + count, last = start;
    for (const Rect& r : dc.effective.Rects()) {
        if (sy < r.top || sy >= r.bottom) continue;
        const int64_t from = std::max<int64_t>(r.left, start);
        const int64_t to = std::min<int64_t>(r.right, start + count);
        if (from >= to) continue;
        std::fill(inside.begin() + (from - start), inside.begin() + (to - start), uint8_t{1});
        first = std::min(first, from);
        last = std::max(last, to);
    }
    // The colour last converted, as runs repeat colours and a table's search is long.
    bool converted = false;
    COLORREF lastColor = 0;
    uint32_t lastValue = 0;
    for (int32_t i = 0; i < count; ++i) {
        const COLORREF color = source.Next(i, previous);
        if (inside[static_cast<size_t>(i)] == 0) {
            previous = CLR_INVALID;
            continue;
        }
        if (!converted || color != lastColor) {
            lastValue = ColorToValue(dc, s, color);
            lastColor = color;
            converted = true;
        }
        PutPixelValue(s, static_cast<int32_t>(start + i), static_cast<int32_t>(sy), lastValue);
        previous = SwapRB(ValueToRgb(s, lastValue));
    }
    if (first < last)
        NoteDrawn(dc, {static_cast<int32_t>(first), static_cast<int32_t>(sy), static_cast<int32_t>(last),
                       static_cast<int32_t>(sy + 1)});
}

void DrawCoverageMask(DeviceContext& dc, int32_t x, int32_t y, const uint8_t* mask, int32_t width,
                      int32_t height, int32_t pitch, COLORREF color)
{
    if (!mask || width <= 0 || height <= 0 || !PrepareTarget(dc)) return;
    const int32_t ox = x + dc.origin.x, oy = y + dc.origin.y;
    const Rect box = Rect{ox, oy, ox + width, oy + height}.Intersected(dc.effective.Bounds());
    if (box.IsEmpty()) return;
    const Ink ink = SolidInk(dc, dc.surface, color, dc.rop2);
    const SpanFn fn = SpanRoutine(dc.surface.bpp);
    if (!fn) return;
    const ClipSpans clip(dc.effective);
    for (int32_t sy = box.top; sy < box.bottom; ++sy) {
        const uint8_t* m = mask + static_cast<ptrdiff_t>(sy - oy) * pitch;  // m[sx - ox]
        int32_t sx = box.left;
        while (sx < box.right) {
            while (sx < box.right && m[sx - ox] < 128) ++sx;
            const int32_t start = sx;
            while (sx < box.right && m[sx - ox] >= 128) ++sx;
            if (start < sx)
                clip.ForSpan(sy, start, sx, [&](int32_t yy, int32_t a, int32_t b) { InkSpan(dc.surface, fn, ink, yy, a, b); });
        }
    }
    NoteDrawn(dc, box);
}

void FillSolidRect(DeviceContext& dc, const Rect& r, COLORREF color, bool useMix)
{
    if (!PrepareTarget(dc)) return;
    FillSurfaceRect(dc, ToSurface(dc, r),
                    SolidInk(dc, dc.surface, color, useMix ? dc.rop2 : R2_COPYPEN));
}

// ---- System colours ------------------------------------------------------------------------

COLORREF GetSysColor(int index)
{
    // A plain light scheme. The caption, menu bar and border entries are the colours the
    // window manager paints its non-client parts with (platform/nonclient.cpp), so a
    // program that asks for them matches what is on screen.
    static constexpr COLORREF kColors[] = {
        RGB(192, 192, 192),  // scroll bar
        RGB(0, 128, 128),    // desktop
        RGB(0x2F, 0x5F, 0x8F),  // active caption
        RGB(0x8A, 0x8A, 0x8A),  // inactive caption
        RGB(0xF0, 0xF0, 0xF0),  // menu
        RGB(255, 255, 255),  // window
        RGB(0, 0, 0),        // window frame
        RGB(0, 0, 0),        // menu text
        RGB(0, 0, 0),        // window text
        RGB(255, 255, 255),  // caption text
        RGB(0xD4, 0xD4, 0xD4),  // active border
        RGB(0xD4, 0xD4, 0xD4),  // inactive border
        RGB(128, 128, 128),  // application workspace
        RGB(0, 0, 128),      // highlight
        RGB(255, 255, 255),  // highlight text
        RGB(192, 192, 192),  // button face
        RGB(128, 128, 128),  // button shadow
        RGB(128, 128, 128),  // grey text
        RGB(0, 0, 0),        // button text
        RGB(192, 192, 192),  // inactive caption text
        RGB(255, 255, 255),  // button highlight
    };
    if (index < 0 || index >= static_cast<int>(std::size(kColors))) return 0;
    return kColors[index];
}

HBRUSH GetSysColorBrush(int index)
{
    static std::vector<GdiObject*> brushes;
    if (index < 0 || index > COLOR_BTNHIGHLIGHT) return nullptr;
    if (brushes.empty()) brushes.assign(COLOR_BTNHIGHLIGHT + 1, nullptr);
    GdiObject*& b = brushes[static_cast<size_t>(index)];
    if (!b) {
        b = CreateSolidBrush(GetSysColor(index));
        b->stock = true;
    }
    return b;
}

int FillRectWithSysColor(HDC hdc, const Rect* rect, int index)
{
    HBRUSH b = GetSysColorBrush(index);
    return b ? FillRect(hdc, rect, b) : 0;
}

}  // namespace plat
