// The span rasteriser's entry points: target records, colour words, the named routines of
// the six families and their registration. The algorithms are in span_raster_impl.h.
#include "raster/span_raster.h"

#include <algorithm>
#include <cstdint>

#include "framework/colour_tables.h"
#include "framework/drawing_layer.h"
#include "framework/offscreen.h"
#include "framework/v_array.h"
#include "raster/pixel_formats.h"
#include "raster/span_lines.h"
#include "raster/span_raster_impl.h"

using namespace raster_detail;

// ---- Target record -----------------------------------------------------------------------

bool RasterTargetUsable(const RasterTarget& t)
{
    // Tested first because the row table is read below; a target without rows or columns is
    // refused as well.
    if (t.rows == nullptr || t.rowCount <= 0 || t.sectionWidth <= 0 || t.rowBytes <= 0)
        return false;
    // Word formats address aligned words; at 24 and 32 bits the stipple phase comes from
    // the column, which matches the address rule only on rows that start at multiples of 8.
    const bool wide = t.format == RasterFormat::Bits24 || t.format == RasterFormat::Bits32;
    // A mask, not a remainder: every polygon drawn makes this test, and a division by a
    // value the compiler cannot see costs tens of cycles.
    const uintptr_t misaligned = wide ? 7 : 3;
    // Only row 0 and the step to row 1 are looked at. With evenly spaced rows, an aligned first
    // row and an aligned step put every row on the same alignment.
    const auto first = reinterpret_cast<uintptr_t>(t.rows[0]);
    if ((first & misaligned) != 0)
        return false;
    // The subtraction is unsigned, so a table whose rows run downwards in memory works too: a step
    // of -640 wraps around but its low three bits are still 0. A target of one row has no rows[1]
    // to read.
    if (t.rowCount > 1 && ((reinterpret_cast<uintptr_t>(t.rows[1]) - first) & misaligned) != 0)
        return false;
    return true;
}

bool MakeRasterTarget(V_Offscreen* target, RasterTarget& out)
{
    // The destination values describe the most recent raster target only: drawing into
    // another offscreen through them would address the wrong rows.
    if (target == nullptr || target != gRasterTarget || gRasterRowTable == nullptr ||
        gRasterPixelAccess == 0)
        return false;
    // Planes and bits per pixel together choose the format; a pair RasterFormatFor does not accept
    // ends the call before anything is written to the record.
    RasterFormat format{};
    if (!RasterFormatFor(gRasterPlanes, gRasterBitsPerPixel, format))
        return false;
    out.rows = gRasterRowTable;
    out.rowCount = gRasterHeight;
    out.rowBytes = gRasterRowBytes;
    out.sectionWidth = gRasterWidth;
    out.format = format;
    // The origin is added to polygon coordinates to reach a row and column, so the clip rectangle,
    // which is in polygon coordinates, has it subtracted from the section's limits below.
    out.originX = target->OriginX();
    out.originY = target->OriginY();
    // The screen rectangle may reach past the section (a pane larger than its offscreen
    // during a resize): only the section's pixels are ever written.
    plat::Rect screen{};
    target->GetScreenRect(screen);
    // With an origin of 10 and a section 640 wide, x is kept to -10 .. 629, which are columns 0 ..
    // 639. The right and bottom limits are themselves outside.
    out.clip.left = std::max(screen.left, -out.originX);
    out.clip.top = std::max(screen.top, -out.originY);
    out.clip.right = std::min(screen.right, out.sectionWidth - out.originX);
    out.clip.bottom = std::min(screen.bottom, out.rowCount - out.originY);
    // The record is already filled in when this answers false, so callers have to go by the result
    // and not by the contents. An empty clip rectangle is not a reason for refusal.
    return RasterTargetUsable(out);
}

// ---- Colour words --------------------------------------------------------------------------

uint32_t PlaneWord(uint32_t s, int32_t k)
{
    // Spreads bit k of the four low nibbles of s over a whole plane word: nibble j decides bit j
    // of every output nibble, so a pattern of four pixels repeats eight times. For s = 0x1234 and
    // k = 0, nibbles 1 and 3 have the bit set and the word is 0xAAAAAAAA. The upper half of s is
    // not read, which is why the callers pass words whose halves are equal.
    uint32_t word = 0;
    for (int32_t j = 0; j < 4; ++j)
        if (((s >> (4 * j + k)) & 1u) != 0)
            word |= 0x11111111u << j;
    return word;
}

int64_t gRasterSpanPixels = 0;
V_SpanLog* gRasterSpanLog = nullptr;

namespace {

// The packed format's two half words: the upper half in both halves (even rows) and the
// lower half in both halves (odd rows).
uint32_t UpperHalves(uint32_t w) { return (w & 0xFFFF0000u) | (w >> 16); }
// 0x12345678 gives 0x56785678 here and 0x12341234 from UpperHalves.
uint32_t LowerHalves(uint32_t w) { return (w & 0x0000FFFFu) | (w << 16); }

// Line words of the 4-bit formats: the low (La) or high (Lb) nibbles of bytes 2 and 3,
// each doubled into its byte and copied into bytes 0 and 1.
uint32_t LineWordA(uint32_t w)
{
    // For 0x12345678 the mask leaves 0x02040000, doubling gives 0x22440000, and the copy into the
    // low half gives 0x22442244. The low half of w has no influence.
    uint32_t t = w & 0x0F0F0000u;
    t |= t << 4;
    return t | (t >> 16);
}
// The same for the high nibbles, so the shift that doubles them goes the other way: 0x12345678
// gives 0x10300000, then 0x11330000, then 0x11331133.
uint32_t LineWordB(uint32_t w)
{
    uint32_t t = w & 0xF0F00000u;
    t |= t >> 4;
    return t | (t >> 16);
}

}  // namespace

// The formats for which kRasterDithered makes a difference. FillWordsFor takes the dithered path
// for the others whatever the flags say.
bool RasterFormatDithers(RasterFormat format)
{
    return format == RasterFormat::Bits8 || format == RasterFormat::Packed4 ||
           format == RasterFormat::Planar4;
}

// Turns one colour word into the words the span writers pick from by row parity. Entries a format
// does not use stay 0 from the record's initialiser.
RasterFillWords MakeRasterFillWords(RasterFormat format, uint32_t w)
{
    RasterFillWords f;
    switch (format) {
    case RasterFormat::Bits8:
        f.fill[0] = w;
        // Odd rows get the word turned by 16 bits, two pixels at this depth, so a dither pattern
        // shifts from row to row: 0x12345678 becomes 0x56781234. A word with equal halves looks
        // the same on both rows.
        f.fill[1] = (w << 16) | (w >> 16);
        break;
    case RasterFormat::Packed4:
        f.fill[0] = UpperHalves(w);
        f.fill[1] = LowerHalves(w);
        break;
    case RasterFormat::Planar4:
        // The packed format's even and odd row words, each split into four planes. For 0x12345678
        // the even row word is 0x12341234, and planes 0 to 3 become 0xAAAAAAAA, 0x66666666,
        // 0x11111111 and 0.
        for (int32_t k = 0; k < 4; ++k) {
            f.fill[2 * k] = PlaneWord(UpperHalves(w), k);
            f.fill[2 * k + 1] = PlaneWord(LowerHalves(w), k);
        }
        break;
    case RasterFormat::Bits16:
    case RasterFormat::Bits24:
    case RasterFormat::Bits32:
        // No variation by row in these formats: both parities hold the colour word itself.
        f.fill[0] = f.fill[1] = w;
        break;
    }
    return f;
}

// The line counterpart of MakeRasterFillWords: two words that alternate along the line's pixels
// instead of from row to row. Where both are equal the line has a single colour.
RasterLineWords MakeRasterLineWords(RasterFormat format, uint32_t w)
{
    RasterLineWords l;
    switch (format) {
    case RasterFormat::Bits8:
        // Byte 2 of the word is copied into all four bytes, so a line is one plain colour index
        // even when w is a dither pattern: 0x12345678 gives 0x34343434.
        l.word[0] = l.word[1] = ((w >> 16) & 0xFFu) * 0x01010101u;
        break;
    case RasterFormat::Packed4:
        l.word[0] = LineWordA(w);
        l.word[1] = LineWordB(w);
        break;
    case RasterFormat::Planar4:
        l.word[0] = LineWordA(w);
        l.word[1] = LineWordB(w);
        for (int32_t k = 0; k < 4; ++k) {
            // PlaneWord reads only the low half of its argument; nothing is lost, since LineWordA
            // and LineWordB make both halves equal.
            l.plane[k][0] = PlaneWord(l.word[0], k);
            l.plane[k][1] = PlaneWord(l.word[1], k);
        }
        break;
    case RasterFormat::Bits16:
    case RasterFormat::Bits24:
    case RasterFormat::Bits32:
        l.word[0] = l.word[1] = w;
        break;
    }
    return l;
}

// ---- Named span writers ----------------------------------------------------------------------

void SolidSpan8(const SpanDestination& d, int32_t parity, int32_t n, const uint32_t* fill)
{
    // This and the writers after it pass their arguments unchanged to the format's policy. They
    // receive no target and so cannot clip: the destination and n must already lie inside the
    // section.
    Format8::Solid(d, parity, n, fill);
}
void StippleSpan8(const SpanDestination& d, int32_t parity, int32_t n, const uint32_t* fill)
{
    Format8::Stipple(d, parity, n, fill);
}
void SolidSpan16(const SpanDestination& d, int32_t parity, int32_t n, const uint32_t* fill)
{
    Format16::Solid(d, parity, n, fill);
}
void StippleSpan16(const SpanDestination& d, int32_t parity, int32_t n, const uint32_t* fill)
{
    Format16::Stipple(d, parity, n, fill);
}
void SolidSpan24(const SpanDestination& d, int32_t parity, int32_t n, const uint32_t* fill)
{
    Format24::Solid(d, parity, n, fill);
}
void StippleSpan24(const SpanDestination& d, int32_t parity, int32_t n, const uint32_t* fill)
{
    Format24::Stipple(d, parity, n, fill);
}
void SolidSpan32(const SpanDestination& d, int32_t parity, int32_t n, const uint32_t* fill)
{
    Format32::Solid(d, parity, n, fill);
}
void StippleSpan32(const SpanDestination& d, int32_t parity, int32_t n, const uint32_t* fill)
{
    Format32::Stipple(d, parity, n, fill);
}
void SolidSpan4(SpanDestination d, int32_t parity, int32_t n, const uint32_t* fill)
{
    FormatPacked4::Solid(d, parity, n, fill);
}
void StippleSpan4(SpanDestination d, int32_t parity, int32_t n, const uint32_t* fill)
{
    FormatPacked4::Stipple(d, parity, n, fill);
}
void SolidSpanPlanar(SpanDestination d, int32_t parity, int32_t n, const uint32_t* fill)
{
    FormatPlanar::Solid(d, parity, n, fill);
}
void StippleSpanPlanar(SpanDestination d, int32_t parity, int32_t n, const uint32_t* fill)
{
    FormatPlanar::Stipple(d, parity, n, fill);
}

// ---- Polygons without a region -----------------------------------------------------------------

namespace {

// The outline of an integer polygon, each edge clipped to the view.
template <class P>
void OutlineInView(const RasterTarget& t, const Point2* p, int32_t n, const RasterLineWords& line)
{
    // The points are whole pixels although they are stored in Point2, whose fields hold 16.16
    // values elsewhere; LineInView does the conversion.
    Outline(p, n, [&](const Point2& a, const Point2& b) { LineInView<P>(t, a.x, a.y, b.x, b.y, line); });
}

// Fills, outlines or does both for a polygon in whole pixels, kept to the target's rectangle. The
// result is 0 when nothing was asked for or the fill reports nothing drawn, otherwise 1.
template <class P>
int32_t FillPolygonFormat(const RasterTarget& t, std::span<const Point2> points,
                          const RasterFillWords& fill, const RasterLineWords& line,
                          int32_t flags, int32_t pattern, SpanLoop loop)
{
    const auto n = static_cast<int32_t>(points.size());
    const Point2* p = points.data();
    // A list of two points or fewer comes this way even with the fill flag set. With the outline
    // flag it answers 1 although no line is drawn.
    if (n <= 2 || (flags & kRasterFill) == 0) {
        // Outline only (or too few points to fill).
        if ((flags & kRasterOutline) == 0)
            return 0;
        // Outline reads p[0] and p[n - 1] without a test of its own, so an empty list must not
        // reach it.
        if (n > 2)
            OutlineInView<P>(t, p, n, line);
        return 1;
    }
    int32_t drawn = 0;
    // Any nonzero pattern means stippled; its value is not used further. Stipple and loop are
    // chosen here once, as template arguments, so no span has to test them again.
    const bool stippled = pattern != 0;
    if (loop == SpanLoop::Tuned)
        drawn = stippled ? FillIntegerPolygon<TunedSpans<P, true>>(t, p, n, fill)
                         : FillIntegerPolygon<TunedSpans<P, false>>(t, p, n, fill);
    else
        drawn = stippled ? FillIntegerPolygon<ReferenceSpans<P, true>>(t, p, n, fill)
                         : FillIntegerPolygon<ReferenceSpans<P, false>>(t, p, n, fill);
    // Drawn after the fill so that the edges lie on top of it, and left out when the fill drew
    // nothing.
    if (drawn != 0 && (flags & kRasterOutline) != 0)
        OutlineInView<P>(t, p, n, line);
    return drawn;
}

// The counterpart of FillPolygonFormat for a clip region. Too few points, or a missing or empty
// region, answer 1 here and not 0, so a result of 1 does not mean that pixels were written.
template <class P>
int32_t FillPolygonInRegionFormat(const RasterTarget& t, std::span<const Point2> points,
                                  const RasterFillWords& fill, const RasterLineWords& line,
                                  V_ClipRegion* region, int32_t flags, int32_t pattern,
                                  SpanLoop loop)
{
    const auto n = static_cast<int32_t>(points.size());
    const Point2* p = points.data();
    // FillClippedPolygon uses the region without testing it for null, so this test has to come
    // first.
    if (n <= 2 || region == nullptr || region->empty != 0)
        return 1;
    if ((flags & kRasterFill) == 0) {
        if ((flags & kRasterOutline) == 0)
            return 0;
        // Without a fill each edge is clipped to the region on its own, from the whole-pixel
        // points. No clipped polygon is made, so no edges along the region's border arise that
        // would have to be left out.
        Outline(p, n, [&](const Point2& a, const Point2& b) {
            LineInRegion<P>(t, a.x, a.y, b.x, b.y, line, region);
        });
        return 1;
    }
    // Handed to FillClippedPolygon for its outline. The points it passes come from the clipped
    // polygon and are already 16.16, so they go to LineFixedInTarget without conversion.
    auto edge = [&](const Point2& a, const Point2& b) {
        LineFixedInTarget<P>(t, a.x, a.y, b.x, b.y, line);
    };
    // The same choice of four writers as in FillPolygonFormat. The flags go along because
    // FillClippedPolygon draws the outline itself, knowing which edges belong to the polygon.
    const bool stippled = pattern != 0;
    if (loop == SpanLoop::Tuned)
        return stippled
            ? FillClippedPolygon<TunedSpans<P, true>>(t, region, p, n, fill, flags, edge)
            : FillClippedPolygon<TunedSpans<P, false>>(t, region, p, n, fill, flags, edge);
    return stippled
        ? FillClippedPolygon<ReferenceSpans<P, true>>(t, region, p, n, fill, flags, edge)
        : FillClippedPolygon<ReferenceSpans<P, false>>(t, region, p, n, fill, flags, edge);
}

// Calls fn.template operator()<Policy>() for the target's format: the one switch per call.
template <class Fn>
auto WithFormat(RasterFormat format, Fn&& fn)
{
    switch (format) {
    case RasterFormat::Bits8: return fn.template operator()<Format8>();
    case RasterFormat::Bits16: return fn.template operator()<Format16>();
    case RasterFormat::Bits24: return fn.template operator()<Format24>();
    case RasterFormat::Packed4: return fn.template operator()<FormatPacked4>();
    case RasterFormat::Planar4: return fn.template operator()<FormatPlanar>();
    // Leaves the switch for the return below, which gives the function a result on every path; a
    // value outside the enumeration is treated as 32 bits too.
    case RasterFormat::Bits32: break;
    }
    return fn.template operator()<Format32>();
}

}  // namespace

// Writes one horizontal run after clipping it to the target's rectangle, in polygon coordinates.
// The words must have been made for the target's format.
void RasterSpan(const RasterTarget& t, int32_t x, int32_t y, int32_t count,
                const RasterFillWords& words, bool stipple, SpanLoop loop)
{
    if (y < t.clip.top || y >= t.clip.bottom)
        return;
    const int32_t start = std::max(x, t.clip.left);
    // Taken from the original x and not from the clipped start, so pixels cut off at the left
    // shorten the span: x = -3 and count = 10 with the left limit at 0 give 0 .. 7, seven pixels.
    const int32_t end = std::min(x + count, t.clip.right);
    if (end <= start)
        return;
    // The lambda is a template over the format policy, so each format gets its own compiled body
    // and the format is not tested again while pixels are written.
    WithFormat(t.format, [&]<class P>() {
        if (loop == SpanLoop::Tuned) {
            if (stipple)
                TunedSpans<P, true>(t, words).Write(start, y, end - start);
            else
                TunedSpans<P, false>(t, words).Write(start, y, end - start);
        } else {
            if (stipple)
                ReferenceSpans<P, true>(t, words).Write(start, y, end - start);
            else
                ReferenceSpans<P, false>(t, words).Write(start, y, end - start);
        }
    });
}

// The entry for callers that hold a target record and colour words already. Neither is checked
// here: the record should have passed RasterTargetUsable, and both sets of words must belong to
// the format it names.
int32_t RasterFillPolygon(const RasterTarget& t, std::span<const Point2> points,
                          const RasterFillWords& fill, const RasterLineWords& outline,
                          int32_t flags, int32_t pattern, SpanLoop loop)
{
    return WithFormat(t.format, [&]<class P>() {
        return FillPolygonFormat<P>(t, points, fill, outline, flags, pattern, loop);
    });
}

// As RasterFillPolygon, but clipped to the region as well. A null region is allowed: nothing is
// drawn and the result is 1.
int32_t RasterFillPolygonInRegion(const RasterTarget& t, std::span<const Point2> points,
                                  const RasterFillWords& fill, const RasterLineWords& outline,
                                  V_ClipRegion* region, int32_t flags, int32_t pattern,
                                  SpanLoop loop)
{
    return WithFormat(t.format, [&]<class P>() {
        return FillPolygonInRegionFormat<P>(t, points, fill, outline, region, flags, pattern, loop);
    });
}

// The ends are whole pixels, right and bottom limits outside. A segment lying exactly on the
// border of the rectangle draws nothing, because the clip is a quarter pixel inside it.
void RasterLineInView(const RasterTarget& t, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      const RasterLineWords& words)
{
    WithFormat(t.format, [&]<class P>() { LineInView<P>(t, x0, y0, x1, y1, words); });
}

void RasterLineInRegion(const RasterTarget& t, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        const RasterLineWords& words, V_ClipRegion* region)
{
    // The region clips first and the target's rectangle second, so the line stays inside both.
    WithFormat(t.format, [&]<class P>() { LineInRegion<P>(t, x0, y0, x1, y1, words, region); });
}

// The ends are 16.16 and go straight to LineFixed, without the clip to the target's rectangle that
// RasterLineInView makes first.
void RasterLineFixed(const RasterTarget& t, Fixed x0, Fixed y0, Fixed x1, Fixed y1,
                     const RasterLineWords& words)
{
    WithFormat(t.format, [&]<class P>() { LineFixed<P>(t, x0, y0, x1, y1, words); });
}

// ---- Named routines ------------------------------------------------------------------------

namespace {

// The colour word of a colour on gPaneOffscreen, at its depth.
uint32_t ColourWord(const RGB48& colour, bool dithered)
{
    // The colour tables and the depth come from the pane's offscreen and not from the target being
    // drawn into, so the word fits a target of the pane's depth.
    V_Offscreen* pane = gPaneOffscreen;
    // Without a pane there are no colour tables to look in, and the colour word is 0.
    if (pane == nullptr)
        return 0;
    // Planes times bits per pixel: four planes of one bit and one plane of four bits both give a
    // depth of 4 and share their colour words. MakeRasterFillWords separates the two layouts
    // afterwards.
    const int32_t depth = pane->Planes() * pane->BitsPerPixel();
    return dithered ? PixelValue(pane->ColorTables(), depth, colour)
                    : SolidFillValue(pane->ColorTables(), depth, colour);
}

// What the drawing layer would draw for missing colours: the fill falls back to the fore
// colour, the outline to the fill colour.
RGB48 FillColourOf(const RGB48* fill) { return fill != nullptr ? *fill : GetForeColor(); }
RGB48 OutlineColourOf(const RGB48* fill, const RGB48* outline)
{
    return outline != nullptr ? *outline : FillColourOf(fill);
}

// At 16, 24 and 32 bits the colour always goes through PixelValue. At 8 and 4 bits it does so only
// with kRasterDithered set; without the flag SolidFillValue supplies the word.
RasterFillWords FillWordsFor(RasterFormat format, const RGB48* fill, int32_t flags)
{
    const bool dithered = !RasterFormatDithers(format) || (flags & kRasterDithered) != 0;
    return MakeRasterFillWords(format, ColourWord(FillColourOf(fill), dithered));
}

// Always the dithered word, whatever the polygon's flags. MakeRasterLineWords then takes a single
// byte of it at 8 bits, or the nibbles of its upper half at 4 bits.
RasterLineWords LineWordsFor(RasterFormat format, const RGB48& colour)
{
    return MakeRasterLineWords(format, ColourWord(colour, true));
}

// A named routine draws only in its own format: a target of another format is refused.
bool TargetOf(V_Offscreen* target, RasterFormat format, RasterTarget& out)
{
    // The format is compared only after the record has been made; on failure it may still hold its
    // default.
    return MakeRasterTarget(target, out) && out.format == format;
}

template <class P>
void DrawLineFixedNamed(V_Offscreen* target, Fixed x0, Fixed y0, Fixed x1, Fixed y1,
                        const RGB48& colour)
{
    RasterTarget t;
    // A refused target draws nothing and the caller is not told, since the function has no result.
    if (!TargetOf(target, P::kFormat, t))
        return;
    // Kept to the target's rectangle (less a quarter pixel), so no caller's line writes
    // outside the section; a line inside it keeps its pixels.
    LineFixedInTarget<P>(t, x0, y0, x1, y1, LineWordsFor(P::kFormat, colour));
}

// The body shared by the named fills without a region: it checks the list and the target, converts
// the colours, and fills from the locked points. The result is 0 when the list or the target is
// refused, otherwise that of FillPolygonFormat.
template <class P>
int32_t FillPolygonNamed(V_Offscreen* target, V_Array* points, const RGB48* fill,
                         const RGB48* outline, int32_t flags, int32_t pattern)
{
    RasterTarget t;
    // The elements are read as Point2 below, so an array with another element size would be
    // misread. The array is tested before the target record is made.
    if (points == nullptr || points->ElementSize() != static_cast<int32_t>(sizeof(Point2)) ||
        !TargetOf(target, P::kFormat, t))
        return 0;
    const RasterFillWords fillWords = FillWordsFor(P::kFormat, fill, flags);
    // A null outline takes the fill colour, and a null fill the fore colour, so with both missing
    // the edges are drawn in the fore colour.
    const RasterLineWords lineWords = LineWordsFor(P::kFormat, OutlineColourOf(fill, outline));
    // The span below points into the array's block. The lock has to live until the fill returns,
    // which its place in this scope ensures.
    V_ArrayLock lock(*points);
    const std::span<const Point2> list(static_cast<const Point2*>(lock.Data()),
                                       static_cast<size_t>(points->Count()));
    // The named routines use the tuned loop throughout; the choice of loop is open only to callers
    // of the Raster functions above.
    return FillPolygonFormat<P>(t, list, fillWords, lineWords, flags, pattern, SpanLoop::Tuned);
}

// Whole-pixel ends, unlike DrawLineFixedNamed; LineInView converts them and clips to the target's
// rectangle.
template <class P>
void DrawLineInViewNamed(V_Offscreen* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                         const RGB48& colour)
{
    RasterTarget t;
    if (!TargetOf(target, P::kFormat, t))
        return;
    LineInView<P>(t, x0, y0, x1, y1, LineWordsFor(P::kFormat, colour));
}

template <class P>
void DrawLineInRegionNamed(V_Offscreen* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                           const RGB48& colour, V_ClipRegion* region)
{
    RasterTarget t;
    if (!TargetOf(target, P::kFormat, t))
        return;
    // A null or empty region needs no test here: LineInRegion returns for both before it clips.
    LineInRegion<P>(t, x0, y0, x1, y1, LineWordsFor(P::kFormat, colour), region);
}

// As FillPolygonNamed with a region added. A refused list or target gives 0, whereas a missing or
// empty region gives 1, so the two cases can be told apart.
template <class P>
int32_t FillPolygonInRegionNamed(V_Offscreen* target, V_Array* points, const RGB48* fill,
                                 const RGB48* outline, V_ClipRegion* region, int32_t flags,
                                 int32_t pattern)
{
    RasterTarget t;
    if (points == nullptr || points->ElementSize() != static_cast<int32_t>(sizeof(Point2)) ||
        !TargetOf(target, P::kFormat, t))
        return 0;
    const RasterFillWords fillWords = FillWordsFor(P::kFormat, fill, flags);
    // Most polygons of a walk frame are filled without an outline: their line words, a
    // colour conversion of their own, are never read.
    const RasterLineWords lineWords = (flags & kRasterOutline) != 0
        ? LineWordsFor(P::kFormat, OutlineColourOf(fill, outline))
        : RasterLineWords{};
    // Held until the function returns, because the clipping and the fill both read the points
    // through the span below.
    V_ArrayLock lock(*points);
    const std::span<const Point2> list(static_cast<const Point2*>(lock.Data()),
                                       static_cast<size_t>(points->Count()));
    return FillPolygonInRegionFormat<P>(t, list, fillWords, lineWords, region, flags, pattern,
                                        SpanLoop::Tuned);
}

}  // namespace

// From here on each function binds one format policy to a shared body. The caller must pick the
// function that matches the target, since TargetOf refuses any other format and nothing is drawn.
// The coordinates of the DrawLineFixed functions are 16.16.
void DrawLineFixed8(V_Offscreen* o, Fixed x0, Fixed y0, Fixed x1, Fixed y1, const RGB48& c)
{
    DrawLineFixedNamed<Format8>(o, x0, y0, x1, y1, c);
}
void DrawLineFixed16(V_Offscreen* o, Fixed x0, Fixed y0, Fixed x1, Fixed y1, const RGB48& c)
{
    DrawLineFixedNamed<Format16>(o, x0, y0, x1, y1, c);
}
void DrawLineFixed24(V_Offscreen* o, Fixed x0, Fixed y0, Fixed x1, Fixed y1, const RGB48& c)
{
    DrawLineFixedNamed<Format24>(o, x0, y0, x1, y1, c);
}
void DrawLineFixed32(V_Offscreen* o, Fixed x0, Fixed y0, Fixed x1, Fixed y1, const RGB48& c)
{
    DrawLineFixedNamed<Format32>(o, x0, y0, x1, y1, c);
}
void DrawLineFixed4(V_Offscreen* o, Fixed x0, Fixed y0, Fixed x1, Fixed y1, const RGB48& c)
{
    DrawLineFixedNamed<FormatPacked4>(o, x0, y0, x1, y1, c);
}
void DrawLineFixedPlanar(V_Offscreen* o, Fixed x0, Fixed y0, Fixed x1, Fixed y1, const RGB48& c)
{
    DrawLineFixedNamed<FormatPlanar>(o, x0, y0, x1, y1, c);
}

// Here f is the fill colour and l the outline colour, and either may be null. The points are whole
// pixels in an array of Point2.
int32_t FillPolygon8(V_Offscreen* o, V_Array* p, const RGB48* f, const RGB48* l, int32_t flags,
                     int32_t pattern)
{
    return FillPolygonNamed<Format8>(o, p, f, l, flags, pattern);
}
int32_t FillPolygon16(V_Offscreen* o, V_Array* p, const RGB48* f, const RGB48* l, int32_t flags,
                      int32_t pattern)
{
    return FillPolygonNamed<Format16>(o, p, f, l, flags, pattern);
}
int32_t FillPolygon24(V_Offscreen* o, V_Array* p, const RGB48* f, const RGB48* l, int32_t flags,
                      int32_t pattern)
{
    return FillPolygonNamed<Format24>(o, p, f, l, flags, pattern);
}
int32_t FillPolygon32(V_Offscreen* o, V_Array* p, const RGB48* f, const RGB48* l, int32_t flags,
                      int32_t pattern)
{
    return FillPolygonNamed<Format32>(o, p, f, l, flags, pattern);
}
int32_t FillPolygon4(V_Offscreen* o, V_Array* p, const RGB48* f, const RGB48* l, int32_t flags,
                     int32_t pattern)
{
    return FillPolygonNamed<FormatPacked4>(o, p, f, l, flags, pattern);
}
int32_t FillPolygonPlanar(V_Offscreen* o, V_Array* p, const RGB48* f, const RGB48* l,
                          int32_t flags, int32_t pattern)
{
    return FillPolygonNamed<FormatPlanar>(o, p, f, l, flags, pattern);
}

// Takes whole pixels where DrawLineFixed8 takes 16.16, with the same parameter widths: pixel 3 is
// 3 here and 0x30000 there, and the compiler does not notice a mix-up.
void DrawLineInView8(V_Offscreen* o, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                     const RGB48& c)
{
    DrawLineInViewNamed<Format8>(o, x0, y0, x1, y1, c);
}
void DrawLineInRegion8(V_Offscreen* o, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                       const RGB48& c, V_ClipRegion* region)
{
    DrawLineInRegionNamed<Format8>(o, x0, y0, x1, y1, c, region);
}
// The region stands before the flags, so the argument list is not simply that of FillPolygon8 with
// one more at the end.
int32_t FillPolygonInRegion8(V_Offscreen* o, V_Array* p, const RGB48* f, const RGB48* l,
                             V_ClipRegion* region, int32_t flags, int32_t pattern)
{
    return FillPolygonInRegionNamed<Format8>(o, p, f, l, region, flags, pattern);
}
void DrawLineInView16(V_Offscreen* o, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      const RGB48& c)
{
    DrawLineInViewNamed<Format16>(o, x0, y0, x1, y1, c);
}
void DrawLineInRegion16(V_Offscreen* o, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        const RGB48& c, V_ClipRegion* region)
{
    DrawLineInRegionNamed<Format16>(o, x0, y0, x1, y1, c, region);
}
int32_t FillPolygonInRegion16(V_Offscreen* o, V_Array* p, const RGB48* f, const RGB48* l,
                              V_ClipRegion* region, int32_t flags, int32_t pattern)
{
    return FillPolygonInRegionNamed<Format16>(o, p, f, l, region, flags, pattern);
}
void DrawLineInView24(V_Offscreen* o, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      const RGB48& c)
{
    DrawLineInViewNamed<Format24>(o, x0, y0, x1, y1, c);
}
void DrawLineInRegion24(V_Offscreen* o, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        const RGB48& c, V_ClipRegion* region)
{
    DrawLineInRegionNamed<Format24>(o, x0, y0, x1, y1, c, region);
}
int32_t FillPolygonInRegion24(V_Offscreen* o, V_Array* p, const RGB48* f, const RGB48* l,
                              V_ClipRegion* region, int32_t flags, int32_t pattern)
{
    return FillPolygonInRegionNamed<Format24>(o, p, f, l, region, flags, pattern);
}
void DrawLineInView32(V_Offscreen* o, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      const RGB48& c)
{
    DrawLineInViewNamed<Format32>(o, x0, y0, x1, y1, c);
}
void DrawLineInRegion32(V_Offscreen* o, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        const RGB48& c, V_ClipRegion* region)
{
    DrawLineInRegionNamed<Format32>(o, x0, y0, x1, y1, c, region);
}
int32_t FillPolygonInRegion32(V_Offscreen* o, V_Array* p, const RGB48* f, const RGB48* l,
                              V_ClipRegion* region, int32_t flags, int32_t pattern)
{
    return FillPolygonInRegionNamed<Format32>(o, p, f, l, region, flags, pattern);
}
void DrawLineInView4(V_Offscreen* o, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                     const RGB48& c)
{
    DrawLineInViewNamed<FormatPacked4>(o, x0, y0, x1, y1, c);
}
void DrawLineInRegion4(V_Offscreen* o, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                       const RGB48& c, V_ClipRegion* region)
{
    DrawLineInRegionNamed<FormatPacked4>(o, x0, y0, x1, y1, c, region);
}
int32_t FillPolygonInRegion4(V_Offscreen* o, V_Array* p, const RGB48* f, const RGB48* l,
                             V_ClipRegion* region, int32_t flags, int32_t pattern)
{
    return FillPolygonInRegionNamed<FormatPacked4>(o, p, f, l, region, flags, pattern);
}
void DrawLineInViewPlanar(V_Offscreen* o, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                          const RGB48& c)
{
    DrawLineInViewNamed<FormatPlanar>(o, x0, y0, x1, y1, c);
}
void DrawLineInRegionPlanar(V_Offscreen* o, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                            const RGB48& c, V_ClipRegion* region)
{
    DrawLineInRegionNamed<FormatPlanar>(o, x0, y0, x1, y1, c, region);
}
int32_t FillPolygonInRegionPlanar(V_Offscreen* o, V_Array* p, const RGB48* f, const RGB48* l,
                                  V_ClipRegion* region, int32_t flags, int32_t pattern)
{
    return FillPolygonInRegionNamed<FormatPlanar>(o, p, f, l, region, flags, pattern);
}

// Gives the same region fill for a format as RegisterSpanRasterisers registers for it, so a
// changed pairing has to be made in both places. 32 bits is also the answer for a value outside
// the enumeration.
FillPolygonInRegionProc SpanFillInRegionFor(RasterFormat format)
{
    switch (format) {
    case RasterFormat::Planar4: return &FillPolygonInRegionPlanar;
    case RasterFormat::Packed4: return &FillPolygonInRegion4;
    case RasterFormat::Bits8: return &FillPolygonInRegion8;
    case RasterFormat::Bits16: return &FillPolygonInRegion16;
    case RasterFormat::Bits24: return &FillPolygonInRegion24;
    case RasterFormat::Bits32: break;
    }
    return &FillPolygonInRegion32;
}

// Registers a pair for each of the six formats, the fill clipped to a region first and the plain
// fill second. Only fills are registered; the line routines are called by name.
void RegisterSpanRasterisers()
{
    RegisterRasterRoutines(RasterFormat::Planar4, {&FillPolygonInRegionPlanar, &FillPolygonPlanar});
    RegisterRasterRoutines(RasterFormat::Packed4, {&FillPolygonInRegion4, &FillPolygon4});
    RegisterRasterRoutines(RasterFormat::Bits8, {&FillPolygonInRegion8, &FillPolygon8});
    RegisterRasterRoutines(RasterFormat::Bits16, {&FillPolygonInRegion16, &FillPolygon16});
    RegisterRasterRoutines(RasterFormat::Bits24, {&FillPolygonInRegion24, &FillPolygon24});
    RegisterRasterRoutines(RasterFormat::Bits32, {&FillPolygonInRegion32, &FillPolygon32});
}
