// The numeric model beneath a ruler: the mapping between ruler values and pixels along
// it, the tick spacing chosen from the zoom and the units kind, the tick list, snapping the
// pointer to ticks, scroll positions, and the scale state the edit window copies from one
// ruler to the other ruler and to its plan view.
//
// The zoom is quantised: a spacing row of the units kind is chosen and the zoom set so that
// one spacing is a whole number of pixels (50..130), so grid, rulers and drawing agree to
// the pixel. The origin (the value at pixel 0) is aligned so that ticks fall on pixels.
//
// Values are 16.16 world units. A horizontal ruler (orientation 1) has pixel 0 at its left
// with values growing rightwards; a vertical one (orientation 2) pixel 0 at its top with
// values growing upwards, so every conversion negates the pixel for it.
#pragma once

#include <cstdint>

#include "document/units.h"
#include "framework/fixed.h"
#include "framework/v_array.h"
#include "plat/geometry.h"

// Tick kinds of the tick list. The edit pane draws its grid at every major tick.
constexpr int16_t kTickMajor = 0;
constexpr int16_t kTickMinor = 1;
constexpr int16_t kTickMedium = 2;
constexpr int16_t kTickListMarker = 3;

// One 8-byte entry of the tick list.
struct V_RulerTick {
    int16_t kind;         // kTick...
    int16_t pixel;        // along the ruler
    int16_t handleIndex;  // list markers: index of the marker's handle; 0 otherwise
    int16_t spare;
};
static_assert(sizeof(V_RulerTick) == 8);

// Tick entries ordered by pixel, ascending; equal pixels compare equal. Growth 16.
class V_RulerMarkArray : public V_TypedArray<V_RulerTick> {
public:
    [[nodiscard]] int32_t Compare(const void* a, const void* b) override;

protected:
    ~V_RulerMarkArray() override = default;
};

// Ruler orientations and marker directions.
constexpr int32_t kRulerHorizontal = 1;
constexpr int32_t kRulerVertical = 2;
constexpr int32_t kRulerDirectionNormal = 4;
constexpr int32_t kRulerDirectionNegated = 8;  // markers hold the negated ruler values

// Pixels per spacing are kept within these (Beep(1) at the ends of a kind's rows).
constexpr int32_t kMinPixelsPerSpacing = 50;
constexpr int32_t kMaxPixelsPerSpacing = 130;
// Pixels and scroll positions along a ruler never pass this.
constexpr int32_t kRulerPixelLimit = 16383;

// The ten fields the edit window copies between its rulers (GetScaleState, SetScaleState).
struct V_RulerScaleState {
    int32_t zoom;          // 16.16 pixels per value
    int32_t inverseZoom;   // 16.16 values per pixel times 2^shift
    int32_t spacing;       // 16.16 value between major ticks
    int32_t minorStep;     // 16.16
    int32_t pixelsPerSpacing;
    int32_t shift;
    int32_t zoomShift;     // 0
    int32_t minorShift;    // 0
    int32_t subdivisions;
    int32_t mediumEvery;
};

// The beep of a clamped zoom; Beep (framework/app_init.h) unless a test records it.
extern void (*gRulerBeepHook)(int32_t kind);

// The scale part of a ruler pane. Not a program object: the ruler pane derives from it
// next to V_Pane, and tests use it alone with a fixed length. InitScale and DestroyScale
// bracket its life (the tick list is the one thing it owns).
class V_RulerScale {
public:
    // Empty tick list, default units, every count 0, then SetZoom(1.0). 0 or
    // kArrayOutOfMemory (DestroyScale is then still safe).
    [[nodiscard]] int32_t InitScale();
    void DestroyScale();

    // Picks the spacing row, quantises the zoom, aligns the origin and rebuilds the ticks.
    // A zoom that is not finite and above 0 keeps the current one.
    void SetZoom(double zoom);
    [[nodiscard]] double GetZoom() const;
    // Copies the record, then SetZoom with the current zoom (which may change it).
    void SetUnits(const V_Units& other);
    void GetScaleState(V_RulerScaleState& out) const;
    // Copies the state in, then AlignOrigin(origin) and BuildTicks.
    void SetScaleState(const V_RulerScaleState& in);

    // Mode 1 measures from the origin, mode 2 is a pure length. Saturates at +-32767.
    [[nodiscard]] int32_t ValueToPixel(Fixed value, int32_t mode) const;
    // Mode 1 adds the origin. The pixel is taken as a 16-bit value.
    [[nodiscard]] Fixed PixelToValue(int32_t pixel, int32_t mode) const;
    [[nodiscard]] int32_t ValueToScroll(Fixed value) const;
    [[nodiscard]] Fixed ScrollToValue(int32_t scroll) const;
    // Adopts the origin nearest below `wanted` that puts the ticks on whole pixels and
    // answers it (the edit window makes it its plan view's scroll position).
    Fixed AlignOrigin(Fixed wanted);
    // Makes `value` the value at the middle of the ruler (aligned).
    void CentreOn(Fixed value);
    // Rebuilds the tick list, the limit and the origin pixel.
    void BuildTicks();
    // first label +- n spacings +- m minor steps (downwards on a vertical ruler).
    [[nodiscard]] Fixed TickValue(int32_t major, int32_t minor) const;
    // The value at the pixel. With the snap flag the pixel moves to the nearest entry (a
    // tie takes the later one; before the first or after the last entry, that entry);
    // without it only an exact hit gives the entry's value. An empty list gives
    // PixelToValue(pixel, 1).
    [[nodiscard]] Fixed ValueAtPixel(int32_t& pixel) const;
    // Scroll-bar set-up: the factors between values and scroll positions from the content
    // rectangle (always +-16383) and the far end; the line step; answers the scroll
    // position of the origin.
    int32_t ComputeScrollFactors(int32_t farEdge);

    [[nodiscard]] Fixed GetMinorStep() const { return minorStep; }
    // 0 always (negated on a direction-8 ruler).
    [[nodiscard]] Fixed GetBaseOffset() const
    {
        return direction == kRulerDirectionNegated ? FixedNeg(baseOffset) : baseOffset;
    }
    // Pixels along the ruler: the pane's right (horizontal) or bottom (vertical) edge.
    [[nodiscard]] virtual int32_t GetLength() const { return length; }
    // Does nothing: the origin follows the scroll position only.
    void SetOrigin(Fixed) {}

    [[nodiscard]] const V_RulerMarkArray* Ticks() const { return ticks; }
    [[nodiscard]] const V_Units& Units() const { return units; }

    // ---- Fields (the ruler pane's scale fields, in the design's order) ----
    V_RulerMarkArray* ticks = nullptr;  // owned
    V_Units units{};
    Fixed spacing = 0;
    int16_t subdivisions = 0;
    int16_t mediumEvery = 0;
    Fixed minorStep = 0;
    Fixed origin = 0;      // value at pixel 0
    Fixed baseOffset = 0;  // multiples of the spacing are counted from it; never changed
    Fixed firstLabel = 0;  // value of the first entry of the tick list
    Fixed inverseZoom = 0;
    Fixed zoom = 0;
    Fixed valuePerScroll = 0;
    Fixed scrollPerValue = 0;
    int16_t shift = 0;
    int16_t zoomShift = 0;
    int16_t minorShift = 0;
    int32_t limit = 0;        // pixel of the world's edge, at most 16383
    int32_t originPixel = 0;  // zoom x origin, truncated (negated on a vertical ruler)
    int32_t lineStep = 0;
    int16_t pixelsPerSpacing = 0;
    int16_t phase = 0;  // pixel of the multiple of the spacing at or before the origin
    // Pane fields the scale reads.
    uint8_t snap = 0;  // non-zero: pointer pixels snap to entries
    uint8_t orientation = 0;  // kRulerHorizontal after InitScale
    uint8_t direction = 0;    // kRulerDirectionNormal after InitScale
    int32_t length = 0;  // GetLength of a scale used alone

protected:
    virtual ~V_RulerScale() = default;
    // After the ticks are laid: refresh the handles' pixels and append one list-marker
    // entry per shown list handle. Answers whether any entry was appended.
    virtual bool RefreshMarkerEntries() { return false; }
    // The ruler value of the list marker behind an entry (the negated world position on a
    // direction-8 ruler).
    [[nodiscard]] virtual Fixed ListMarkerValue(int32_t handleIndex) const;
};
