// The ruler's scale: spacing rows, zoom quantisation, value and pixel mappings, origin
// alignment, the tick list and pointer snapping.
#include "document/ruler_scale.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "framework/app_init.h"

// Maps 16.16 values to whole pixels and scroll positions and keeps the tick list that pointer
// snapping reads. A wanted zoom is fitted to a row of the unit's spacing table, and the whole
// pixel count chosen there decides the real zoom and its inverse. The origin is then aligned so
// that ticks fall on whole pixels, and the ticks are rebuilt; the order matters, because each step
// reads what the one before stored. A vertical ruler negates pixels and scroll positions, since
// its values grow upwards while pixels grow downwards.
void (*gRulerBeepHook)(int32_t kind) = Beep;

namespace {

// One major spacing in ruler units, the intervals it is split into, and the run of minor ticks
// before a medium one. {W(1), 8, 3} gives three minor, one medium and three minor ticks between
// majors; with mediumEvery equal to subdivisions no medium tick falls there. Rows must ascend by
// spacing, because SetZoom stops at the first that fits.
struct SpacingRow {
    Fixed spacing;
    int16_t subdivisions;
    int16_t mediumEvery;
};

constexpr Fixed W(int32_t n) { return IntToFixed(n); }

constexpr SpacingRow kInchRows[] = {
    {W(1), 8, 3},   {W(2), 8, 3},    {W(6), 12, 5},    {W(12), 12, 5},   {W(24), 12, 5},
    {W(60), 10, 1}, {W(120), 10, 4}, {W(240), 10, 4},  {W(600), 10, 4},  {W(1200), 10, 4},
    {W(2400), 10, 4}, {W(6000), 10, 4},
};
// The first five are 1/192, 1/96, 1/48, 1/24 and 1/12 foot, rounded.
constexpr SpacingRow kFootRows[] = {
    {341, 8, 3},      {683, 8, 3},      {1365, 8, 3},      {2731, 8, 3},    {5461, 8, 3},
    {0x8000, 12, 5},  {W(1), 12, 5},    {W(2), 12, 5},     {W(5), 10, 4},   {W(10), 10, 4},
    {W(20), 10, 4},   {W(50), 10, 4},   {W(100), 10, 4},   {W(200), 10, 4}, {W(500), 10, 4},
    {W(1000), 10, 4}, {W(2000), 10, 4}, {W(5000), 10, 4},  {W(10000), 10, 4},
};
// Below one mile the spacings are binary fractions from 1/64 (0x400 of 0x10000), which 16.16 holds
// exactly.
constexpr SpacingRow kMileRows[] = {
    {0x400, 10, 10},    {0x800, 10, 10},    {0x1000, 10, 10},  {0x2000, 10, 10},
    {0x4000, 10, 10},   {0x8000, 10, 10},   {W(1), 10, 10},    {W(2), 10, 10},
    {W(5), 10, 10},     {W(10), 10, 10},    {W(20), 10, 10},   {W(50), 10, 10},
    {W(100), 10, 10},   {W(200), 10, 10},   {W(500), 10, 10},  {W(1000), 10, 10},
    {W(2000), 10, 10},  {W(5000), 10, 10},  {W(10000), 10, 10},
};
constexpr SpacingRow kDecimalRows[] = {
    {W(1), 10, 10},   {W(2), 10, 10},   {W(5), 10, 10},    {W(10), 10, 10},
    {W(20), 10, 10},  {W(50), 10, 10},  {W(100), 10, 10},  {W(200), 10, 10},
    {W(500), 10, 10}, {W(1000), 10, 10}, {W(2000), 10, 10}, {W(5000), 10, 10},
};

std::span<const SpacingRow> RowsOf(int32_t kind)
{
    switch (kind) {
    case kUnitInch: return kInchRows;
    case kUnitFoot: return kFootRows;
    case kUnitMile: return kMileRows;
    default: return kDecimalRows;
    }
}

// The smallest shift n of 0..10 with r x 2^n >= 512 (10 when none is), and r x 2^n in
// 16.16: the inverse keeps at least 9 significant bits.
void InverseOf(double r, int16_t& shiftOut, Fixed& inverseOut)
{
    // At 10 pixels per unit r is 0.1; no shift up to 10 reaches 512, so n ends at 10 and the
    // stored inverse is 102.4.
    int32_t n = 0;
    while (n < 10 && std::ldexp(r, n) < 512.0)
        ++n;
    shiftOut = static_cast<int16_t>(n);
    inverseOut = DoubleToFixed(std::ldexp(r, n));
}

// Floor division for a positive divisor.
int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    // C++ division truncates towards zero, so -7 / 6 gives -1 and is lowered to -2, while -12 / 6
    // has no remainder and stays -2.
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

}  // namespace

// Ascending by pixel, the order ValueAtPixel's walk relies on.
int32_t V_RulerMarkArray::Compare(const void* a, const void* b)
{
    const auto* x = static_cast<const V_RulerTick*>(a);
    const auto* y = static_cast<const V_RulerTick*>(b);
    return CompareInt(x->pixel, y->pixel);
}

int32_t V_RulerScale::InitScale()
{
    units.Init();
    spacing = minorStep = origin = baseOffset = firstLabel = 0;
    subdivisions = mediumEvery = 0;
    inverseZoom = valuePerScroll = scrollPerValue = gFixedOne;
    zoom = gFixedOne;
    shift = zoomShift = minorShift = 0;
    limit = originPixel = lineStep = 0;
    pixelsPerSpacing = phase = 0;
    snap = 0;
    orientation = kRulerHorizontal;
    direction = kRulerDirectionNormal;
    ticks = NewObject<V_RulerMarkArray>();
    if (ticks == nullptr)
        return kArrayOutOfMemory;
    if (const int32_t r = ticks->InitItems(0, 16); r != 0)
        return r;
    // Last, because it reads the units and orientation set above and fills the tick array. On the
    // early returns spacing is still 0, which AlignOrigin and BuildTicks treat as no scale.
    SetZoom(1.0);
    return 0;
}

void V_RulerScale::DestroyScale()
{
    if (ticks != nullptr)
        ticks->Destroy();
    ticks = nullptr;
}

// Takes the first row whose spacing covers 51 to 129 pixels, so the zoom kept can differ from the
// one wanted. In inches, 10 tries 10 and 20 pixels, then takes 6 inches at 60. A wanted 24 gives
// 24, 48 and then 144, which is cut to 130 pixels per 6 inches, a zoom of about 21.67.
void V_RulerScale::SetZoom(double wanted)
{
    if (!std::isfinite(wanted) || wanted <= 0.0)
        return;  // keeps the zoom it has
    const std::span<const SpacingRow> rows = RowsOf(units.GetKind());
    const Fixed z = DoubleToFixed(wanted);
    size_t chosen = rows.size() - 1;
    int32_t px = kMinPixelsPerSpacing;  // passing the last row stops there, silently
    for (size_t i = 0; i < rows.size(); ++i) {
        const int32_t p = FixedRound(gFixedMul(z, rows[i].spacing));
        // Even the finest spacing is too wide: the zoom is held at this row's maximum, with a
        // beep. The last row does the same at the minimum.
        if (i == 0 && p > kMaxPixelsPerSpacing) {
            chosen = i;
            px = kMaxPixelsPerSpacing;
            gRulerBeepHook(1);
            break;
        }
        if (i == rows.size() - 1 && p < kMinPixelsPerSpacing) {
            chosen = i;
            px = kMinPixelsPerSpacing;
            gRulerBeepHook(1);
            break;
        }
        if (p > kMinPixelsPerSpacing && p < kMaxPixelsPerSpacing) {
            chosen = i;
            px = p;
            break;
        }
        if (p > kMaxPixelsPerSpacing) {
            chosen = i;
            px = kMaxPixelsPerSpacing;
            break;
        }
        // 50 or less, or exactly 130: the next row is tried.
    }
    const SpacingRow& row = rows[chosen];
    spacing = row.spacing;
    subdivisions = row.subdivisions;
    mediumEvery = row.mediumEvery;
    pixelsPerSpacing = static_cast<int16_t>(px);
    // Integer division drops the remainder: a spacing of 1.0 in tenths gives 6553, not 6553.6.
    // TickValue therefore counts whole spacings first, so the loss stays within one spacing.
    minorStep = spacing / subdivisions;
    zoomShift = minorShift = 0;

    // The zoom is recomputed from the rounded pixel count, so that a spacing is exactly that many
    // pixels: a wanted 10.1 makes 6 inches 61 pixels and the zoom about 10.167.
    const double perValue = px / FixedToDouble(spacing);
    InverseOf(1.0 / perValue, shift, inverseZoom);
    zoom = DoubleToFixed(perValue);
    AlignOrigin(origin);
    // AlignOrigin skips the rebuild when origin and phase come out unchanged, but the spacing or
    // its pixel count may still be new.
    BuildTicks();
}

double V_RulerScale::GetZoom() const { return FixedToDouble(zoom); }

void V_RulerScale::SetUnits(const V_Units& other)
{
    units.CopyFrom(other);
    // Picks a row from the new unit's table. The zoom number is not converted: 72 pixels per inch
    // becomes 72 pixels per foot.
    SetZoom(GetZoom());
}

void V_RulerScale::GetScaleState(V_RulerScaleState& out) const
{
    out = V_RulerScaleState{zoom, inverseZoom, spacing, minorStep, pixelsPerSpacing, shift,
                            zoomShift, minorShift, subdivisions, mediumEvery};
}

// Restores the figures as given, without consulting the spacing table. Origin, phase and units are
// not part of the state, so the present origin is realigned to the restored spacing.
void V_RulerScale::SetScaleState(const V_RulerScaleState& in)
{
    zoom = in.zoom;
    inverseZoom = in.inverseZoom;
    spacing = in.spacing;
    minorStep = in.minorStep;
    pixelsPerSpacing = static_cast<int16_t>(in.pixelsPerSpacing);
    shift = static_cast<int16_t>(in.shift);
    zoomShift = static_cast<int16_t>(in.zoomShift);
    minorShift = static_cast<int16_t>(in.minorShift);
    subdivisions = static_cast<int16_t>(in.subdivisions);
    mediumEvery = static_cast<int16_t>(in.mediumEvery);
    AlignOrigin(origin);
    BuildTicks();
}

// Mode 1 measures from the origin; other modes take the value as a plain distance. At zoom 10 with
// origin 2, value 8 is pixel 60 in mode 1, or -60 on a vertical ruler. The difference is taken in
// 64 bits because it can exceed 16.16.
int32_t V_RulerScale::ValueToPixel(Fixed value, int32_t mode) const
{
    int64_t v = value;
    if (mode == 1)
        v -= origin;
    Fixed p = 0;
    if (v >= INT32_MIN && v <= INT32_MAX) {
        p = gFixedMul(zoom, static_cast<Fixed>(v));
        // The status and high word belong to the multiplication just made, so they are read before
        // any other fixed-point call; the high word's sign picks the end to saturate at.
        if (gFixedStatus == kFixedStatusOverflow)
            p = gFixedHigh > 0 ? gFixedMaxCoord : gFixedMinCoord;
    } else {
        // A distance past the 16.16 range (origin and value near opposite ends of the
        // world) still has its pixel at low zooms; only the pixel saturates.
        const double product = static_cast<double>(v) * FixedToDouble(zoom);  // 16.16 units
        p = product >= gFixedMaxCoord   ? gFixedMaxCoord
            : product <= gFixedMinCoord ? gFixedMinCoord
                                        : static_cast<Fixed>(std::llround(product));
    }
    const int32_t pixel = FixedRound(p);
    return orientation == kRulerVertical ? -pixel : pixel;
}

Fixed V_RulerScale::PixelToValue(int32_t pixel, int32_t mode) const
{
    if (orientation == kRulerVertical)
        pixel = -pixel;
    // The pixel is narrowed to 16 bits, so callers must keep it within -32768..32767.
    Fixed v = FixedMulShort(inverseZoom, static_cast<int16_t>(pixel), shift);
    if (mode == 1)
        v = FixedAdd(v, origin);
    return v;
}

int32_t V_RulerScale::ValueToScroll(Fixed value) const
{
    const int32_t s = FixedRound(gFixedMul(scrollPerValue, value));
    return orientation == kRulerVertical ? -s : s;
}

Fixed V_RulerScale::ScrollToValue(int32_t scroll) const
{
    if (orientation == kRulerVertical)
        scroll = -scroll;
    // A 16.16 factor times a whole scroll position is already 16.16: factor 1.0 and position 12
    // give 65536 x 12, or 12.0.
    return static_cast<Fixed>(static_cast<int64_t>(valuePerScroll) * scroll);
}

// Moves the origin to a whole number of pixels from a spacing multiple and returns the value
// stored, which may differ from the one wanted. At zoom 10 and spacing 6, wanted 8.03 is 2.03 past
// 6, or 20.3 pixels; the phase becomes -20 and the origin 8.0.
Fixed V_RulerScale::AlignOrigin(Fixed wanted)
{
    const Fixed base = direction == kRulerDirectionNegated ? FixedNeg(baseOffset) : baseOffset;
    if (spacing <= 0)
        return wanted;  // no scale yet
    int64_t r = (int64_t{wanted} - base) % spacing;
    // The remainder takes the sign of the dividend; this brings it into 0..spacing - 1 for
    // negative origins too.
    if (r < 0)
        r += spacing;
    const auto minusR = static_cast<Fixed>(-r);
    const int32_t newPhase = ValueToPixel(minusR, 2);
    const Fixed back = PixelToValue(newPhase, 2);
    // The aligned origin lies |newPhase| whole pixels past the multiple at or before it.
    const auto aligned = static_cast<Fixed>(int64_t{wanted} + minusR - back);
    if (origin != wanted || aligned != wanted || phase != newPhase) {
        origin = aligned;
        phase = static_cast<int16_t>(newPhase);
        BuildTicks();
    }
    return aligned;
}

void V_RulerScale::CentreOn(Fixed value)
{
    // With origin 0, zoom 10 and length 600 the far end is 60 and the middle 30, so centring on 50
    // asks for origin 20. Alignment may then shift it by a fraction of a pixel.
    const Fixed far = PixelToValue(GetLength(), 1);
    const Fixed middle = static_cast<Fixed>(origin + ((int64_t{far} - origin) >> 1));
    AlignOrigin(static_cast<Fixed>(int64_t{origin} + (int64_t{value} - middle)));
}

void V_RulerScale::BuildTicks()
{
    const double z = FixedToDouble(zoom);
    originPixel = static_cast<int32_t>(z * FixedToDouble(origin));
    if (orientation == kRulerVertical)
        originPixel = -originPixel;
    // The last usable pixel, where values reach the end of the 16.16 range. On a vertical ruler
    // originPixel is negated, so this measures down to -32767 instead. It is set before the null
    // check, so it holds without a tick array too.
    limit = std::min<int32_t>(kRulerPixelLimit, static_cast<int32_t>(z * 32767.0) - originPixel);
    if (ticks == nullptr)
        return;
    (void)ticks->SetCount(0);
    const int32_t pps = pixelsPerSpacing;
    if (pps <= 0 || spacing <= 0)
        return;

    // Brings the first entry into -pps..-1, one spacing multiple before the visible edge, so that
    // the ticks between it and the first visible major are generated too.
    int32_t start = phase - pps;
    while (start < -pps)
        start += pps;
    while (start >= 0)
        start -= pps;

    // The value of the first entry: the multiple of the spacing below the origin on a
    // horizontal ruler, above it on a vertical one. Taken as the multiple nearest the value
    // at its pixel rather than counted from the origin: when the phase rounds to a whole
    // spacing the aligned origin sits a hair off a multiple, and counting from it would
    // label every tick one spacing off.
    const int64_t atStart = int64_t{origin} + PixelToValue(start, 2) - baseOffset;  // may pass the world's edge
    const int64_t label = baseOffset + FloorDiv(atStart + spacing / 2, spacing) * spacing;
    firstLabel = static_cast<Fixed>(label);

    const int32_t end = std::min(GetLength(), limit);
    int32_t k = 0;
    int32_t rhythm = mediumEvery;
    int32_t error = 0;
    // Integer error stepping spreads the subdivisions without drift: 60 pixels in 8 parts puts
    // ticks at 0, 8, 15, 23 and so on, with the next major exactly at 60.
    for (int32_t x = start; x < end; ++x) {
        if (error <= 0) {
            V_RulerTick t{};
            t.pixel = static_cast<int16_t>(x);
            if (k == subdivisions) {
                t.kind = kTickMajor;
                k = 1;
                rhythm = 0;
            } else {
                ++k;
                if (rhythm == mediumEvery) {
                    t.kind = kTickMedium;
                    rhythm = 0;
                } else {
                    t.kind = kTickMinor;
                    ++rhythm;
                }
            }
            if (ticks->AppendItem(t) < 0)
                break;  // out of memory: the ticks so far stay
            error += pps;
        }
        error -= subdivisions;
    }
    // Added entries go at the end of the array, so it must be sorted before ValueAtPixel walks it.
    if (RefreshMarkerEntries())
        ticks->Sort();
}

// Counts from the first entry's value, downwards on a vertical ruler. With firstLabel 6, spacing 6
// and minorStep 0.5, major 1 and minor 3 give 13.5.
Fixed V_RulerScale::TickValue(int32_t major, int32_t minor) const
{
    const int64_t step = int64_t{major} * spacing + int64_t{minor} * minorStep;
    return static_cast<Fixed>(orientation == kRulerVertical ? firstLabel - step : firstLabel + step);
}

Fixed V_RulerScale::ListMarkerValue(int32_t) const { return 0; }

// Reads the value from the tick counts when the pixel hits an entry or snapping is on, which
// avoids the rounding of PixelToValue. The caller's pixel is changed too: cut to the limit, and
// moved to the entry snapped to.
Fixed V_RulerScale::ValueAtPixel(int32_t& pixel) const
{
    if (pixel > limit)
        pixel = limit;
    const int32_t count = ticks != nullptr ? ticks->Count() : 0;
    if (count == 0)
        return PixelToValue(pixel, 1);
    const auto* entries = static_cast<const V_RulerTick*>(ticks->Data());

    int32_t minor = 0, major = 0;
    int32_t at = 0;  // index of the entry stopped at; count when none was
    for (; at < count; ++at) {
        if (entries[at].pixel >= pixel)
            break;
        // List markers are not counted, since they lie between ticks without advancing the scale.
        if (entries[at].kind != kTickListMarker && ++minor == subdivisions) {
            minor = 0;
            ++major;
        }
    }
    const bool exact = at < count && entries[at].pixel == pixel;
    if (!exact && snap == 0)
        return PixelToValue(pixel, 1);

    int32_t taken = at;
    if (!exact) {
        // Snap to the nearer neighbour; a tie keeps the later entry. Before the first or
        // after the last entry the only neighbour is taken.
        const bool back = at == count ||
                          (at > 0 && pixel - entries[at - 1].pixel < entries[at].pixel - pixel);
        if (back) {
            taken = at - 1;
            // Steps the counts back by one tick, borrowing from the major count. If the earlier
            // entry is a list marker the counts no longer fit, but its value comes from its handle
            // below.
            if (minor == 0) {
                minor = subdivisions - 1;
                --major;
            } else {
                --minor;
            }
        }
        pixel = entries[taken].pixel;
    }
    if (entries[taken].kind == kTickListMarker)
        return ListMarkerValue(entries[taken].handleIndex);
    return TickValue(major, minor);
}

// Fits the scroll range to the values and returns the origin's scroll position. An origin of 20000
// stretches the span to at least 20000, so one scroll unit is worth about 1.22 or more; the span
// never drops below the content size, so the factor is at least 1.
int32_t V_RulerScale::ComputeScrollFactors(int32_t farEdge)
{
    valuePerScroll = scrollPerValue = gFixedOne;
    const int32_t content = kRulerPixelLimit;  // the content rectangle is +-16383 on both axes
    const Fixed far = PixelToValue(std::min(farEdge, limit), 1);
    int64_t lo = 0, hi = 0;
    if (orientation == kRulerVertical) {
        lo = std::min<int64_t>(-content, -int64_t{FixedRound(origin)});
        hi = std::max<int64_t>(content, -int64_t{FixedRound(far)});
    } else {
        lo = std::min<int64_t>(-content, FixedRound(origin));
        hi = std::max<int64_t>(content, FixedRound(far));
    }
    const int64_t span = std::max<int64_t>({-lo, hi, 2});
    valuePerScroll = DoubleToFixed(static_cast<double>(span) / kRulerPixelLimit);
    scrollPerValue = DoubleToFixed(kRulerPixelLimit / static_cast<double>(span));
    // A quarter of the visible length in scroll units, computed after the factors it uses. On a
    // vertical ruler the two negations cancel, so the step stays positive.
    lineStep = ValueToScroll(PixelToValue(std::min(GetLength(), limit), 2) / 4);
    return ValueToScroll(origin);
}
