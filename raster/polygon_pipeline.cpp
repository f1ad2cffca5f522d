// The polygon pipeline: start-up and exit, vertex preparation, and the drawing entry
// points with their software and GDI paths.
#include "raster/polygon_pipeline.h"

#include <algorithm>
#include <climits>

#include "framework/drawing_layer.h"
#include "framework/offscreen.h"
#include "framework/raster_hooks.h"
#include "framework/v_pane.h"
#include "plat/gdi.h"
#include "raster/card_drawing.h"
#include "raster/clip_region.h"
#include "raster/picking.h"
#include "raster/raster_counters.h"
#include "raster/span_raster.h"

V_Offscreen* gScratchOffscreen = nullptr;
int64_t gRasterPolygonsMissed = 0;

namespace {

bool gPipelineStarted = false;
bool gScratchOffscreenMade = false;

// The current pane's drawing origin: the device pixel of logical (0, 0).
Point2 DrawingOrigin()
{
    if (gCurrentPane == nullptr)
        return {0, 0};
    return {gCurrentPane->centerX, gCurrentPane->centerY};
}

// Sizes an output list for `count` entries; false (the list emptied) when it cannot grow.
bool SizeList(V_Array* list, int32_t count)
{
    if (list == nullptr)
        return false;
    if (list->SetCount(count) != 0 || (count > 0 && list->Data() == nullptr)) {
        (void)list->SetCount(0);
        return false;
    }
    return true;
}

// What a preparation walks: the raw point of corner k (in stored order) and whether every
// corner is valid.
struct Corners {
    std::span<const Point2> vertices;
    std::span<const int16_t> indexes;  // empty: the vertices themselves
    bool indexed = false;

    [[nodiscard]] int32_t Count() const
    {
        return static_cast<int32_t>(indexed ? indexes.size() : vertices.size());
    }
    [[nodiscard]] int32_t VertexOf(int32_t k) const
    {
        return indexed ? indexes[static_cast<size_t>(k)] : k;
    }
    [[nodiscard]] bool Valid() const
    {
        if (!indexed)
            return true;
        return std::all_of(indexes.begin(), indexes.end(), [&](int16_t i) {
            return i >= 0 && static_cast<size_t>(i) < vertices.size();
        });
    }
};

// Optional per-corner data of the textured preparations.
struct TexturedOutputs {
    std::span<const V_ColorRecord> colors;  // indexed by vertex
    std::span<const TexturePair> pairs;     // indexed by corner (or vertex when not indexed)
    int32_t textureHeight = 0;
    bool textured = false;
};

// The device pixel of a raw point: (x + originX, originY - y). False when either sum leaves
// the 32-bit range: such a point comes only from hostile or broken data, and no wrapped or
// clamped stand-in would keep the polygon's shape, so the caller drops it.
inline bool ToDevice(const Point2& raw, const Point2& origin, Point2& out)
{
    return !__builtin_add_overflow(raw.x, origin.x, &out.x) && !__builtin_sub_overflow(origin.y, raw.y, &out.y);
}

// ((height - 1) << 16) - v, wrapping: texture coordinates are read modulo 2^32 by the
// span routines, so a wrapped flip samples what the exact one would.
inline Fixed FlipV(Fixed flipBase, Fixed v)
{
    return static_cast<Fixed>(static_cast<uint32_t>(flipBase) - static_cast<uint32_t>(v));
}

inline Fixed FlipBase(int32_t textureHeight)
{
    return static_cast<Fixed>((static_cast<uint32_t>(textureHeight) - 1u) << 16);
}

// The copy loop, made once per kind of corner list so that the walk per corner tests
// neither kind: most of a frame's polygons pass through here. Answers the kept count, or
// -1 when a point cannot be converted (the polygon is dropped).
template <bool kIndexed, bool kTextured>
int32_t CopyCorners(const Corners& corners, int32_t n, int32_t keepOrder, const TexturedOutputs& tex, Point2* out,
                    V_ColorRecord* outColors, TexturePair* outPairs)
{
    const Point2 origin = DrawingOrigin();
    const Fixed flipBase = FlipBase(tex.textureHeight);
    const Point2* const vertices = corners.vertices.data();
    const int16_t* const indexes = corners.indexes.data();
    const int32_t first = keepOrder != 0 ? 0 : n - 1;
    const int32_t step = keepOrder != 0 ? 1 : -1;
    int32_t kept = 0;
    Point2 lastRaw{};
    Point2 firstRaw{};
    for (int32_t i = 0, k = first; i < n; ++i, k += step) {
        const int32_t v = kIndexed ? indexes[k] : k;
        const Point2 raw = vertices[v];
        if (kept > 0 && raw == lastRaw)
            continue;
        if (kept == 0)
            firstRaw = raw;
        if (!ToDevice(raw, origin, out[kept]))
            return -1;
        if constexpr (kTextured) {
            outColors[kept] = tex.colors[static_cast<size_t>(v)];
            const TexturePair pair = tex.pairs[static_cast<size_t>(k)];
            outPairs[kept] = {pair.u, FlipV(flipBase, pair.v)};
        }
        lastRaw = raw;
        ++kept;
    }
    if (kept > 1 && lastRaw == firstRaw)
        --kept;
    return kept;
}

V_PointList* Prepare(const Corners& corners, int32_t keepOrder, const TexturedOutputs& tex)
{
    if (gPipelinePoints == nullptr)
        return nullptr;
    const int32_t n = corners.Count();
    auto drop = [&]() {
        (void)gPipelinePoints->SetCount(0);
        return gPipelinePoints;
    };
    if (!corners.Valid())
        return drop();
    if (tex.textured) {
        // Every corner needs its colour record and texture pair.
        for (int32_t k = 0; k < n; ++k)
            if (static_cast<size_t>(corners.VertexOf(k)) >= tex.colors.size())
                return drop();
        if (tex.pairs.size() < static_cast<size_t>(n))
            return drop();
    }
    if (!SizeList(gPipelinePoints, n))
        return drop();
    if (tex.textured && (!SizeList(gPipelineColors, n) || !SizeList(gPipelineUVs, n)))
        return drop();
    if (n == 0)
        return gPipelinePoints;

    auto* out = static_cast<Point2*>(gPipelinePoints->Data());
    int32_t kept = 0;
    if (tex.textured) {
        auto* outColors = static_cast<V_ColorRecord*>(gPipelineColors->Data());
        auto* outPairs = static_cast<TexturePair*>(gPipelineUVs->Data());
        kept = corners.indexed ? CopyCorners<true, true>(corners, n, keepOrder, tex, out, outColors, outPairs)
                               : CopyCorners<false, true>(corners, n, keepOrder, tex, out, outColors, outPairs);
    } else {
        kept = corners.indexed ? CopyCorners<true, false>(corners, n, keepOrder, tex, out, nullptr, nullptr)
                               : CopyCorners<false, false>(corners, n, keepOrder, tex, out, nullptr, nullptr);
    }
    if (kept < 0)
        return drop();
    // SizeList already set the count to n; most polygons keep every corner.
    if (kept != n)
        (void)gPipelinePoints->SetCount(kept);
    return gPipelinePoints;
}

// Whether the installed region fill is the span rasteriser's own routine for its format
// and would draw into the pane offscreen (MakeRasterTarget succeeds). The answer depends
// only on the values kept below, which change between frames rather than between
// polygons, so it is worked out again only when one of them changes.
bool SpanRoutineDrawsPane()
{
    struct Key {
        V_Offscreen* pane;
        V_Offscreen* target;
        FillPolygonInRegionProc routine;
        uint8_t** rows;
        uint8_t* row0;
        uint8_t* row1;
        int32_t width, height, rowBytes, planes, bitsPerPixel, pixelAccess;
        bool operator==(const Key&) const = default;
    };
    static Key kept{};
    static bool keptAnswer = false;
    static bool known = false;
    const Key key{gPaneOffscreen,
                  gRasterTarget,
                  gFillPolygonInRegion,
                  gRasterRowTable,
                  gRasterRowTable != nullptr && gRasterHeight > 0 ? gRasterRowTable[0] : nullptr,
                  gRasterRowTable != nullptr && gRasterHeight > 1 ? gRasterRowTable[1] : nullptr,
                  gRasterWidth,
                  gRasterHeight,
                  gRasterRowBytes,
                  gRasterPlanes,
                  gRasterBitsPerPixel,
                  gRasterPixelAccess};
    if (!known || !(key == kept)) {
        RasterTarget target;
        keptAnswer = key.routine != nullptr && MakeRasterTarget(gPaneOffscreen, target) &&
                     key.routine == SpanFillInRegionFor(target.format);
        kept = key;
        known = true;
    }
    return keptAnswer;
}

// Whether a filled polygon surely misses a software region: its box, as the span
// rasteriser's clip sees it (the low 16 bits of the prepared points), lies outside the
// region's clip box. The rasteriser answers 1 for such a polygon without drawing, so the
// drawing entries answer the same before they look up the target, the colours and the
// clip: a walk frame draws many polygons through narrow regions they do not touch. The
// test reads the points Prepare made rather than walking the corners a time of its own:
// most polygons are drawn, and they need the prepared points anyway. Only the span
// rasteriser's own routine is known to answer so; with another one installed the polygon
// takes the full path, and so does a polygon Prepare dropped (it draws nothing).
bool FillMissesRegion(const V_ClipRegion& region, const V_PointList* prepared, int32_t flags)
{
    if (region.rasterMode != kRasterModeSoftware || region.bounded == 0 || (flags & kRasterFill) == 0 ||
        prepared == nullptr)
        return false;
    const int32_t n = prepared->Count();
    if (n == 0)
        return false;
    const auto* points = static_cast<const Point2*>(prepared->Data());
    int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
    for (int32_t k = 0; k < n; ++k) {
        // The prepared point as the clip reads it.
        const int32_t x = static_cast<int16_t>(static_cast<uint16_t>(points[k].x));
        const int32_t y = static_cast<int16_t>(static_cast<uint16_t>(points[k].y));
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    const V_ClipBox& box = region.clipBox;
    const int64_t one = 65536;
    if (maxX * one - box.minX > 0 && box.maxX - minX * one > 0 && maxY * one - box.minY > 0 &&
        box.maxY - minY * one > 0)
        return false;
    if (!SpanRoutineDrawsPane())
        return false;
    ++gRasterPolygonsMissed;
    return true;
}

// ---- GDI path ----------------------------------------------------------------------------

constexpr RGB48 kOutlineGrey{0x8000, 0x8000, 0x8000};

// Builds the outline to draw in gOutlinePoints; false when nothing is left.
bool BuildOutline(const V_ClipRegion& region, std::span<const Point2> points)
{
    if (gOutlinePoints == nullptr || points.empty())
        return false;
    if (region.bounded == 0) {
        const auto n = static_cast<int32_t>(points.size());
        if (!SizeList(gOutlinePoints, n + 1))
            return false;
        auto* out = static_cast<Point2*>(gOutlinePoints->Data());
        std::copy(points.begin(), points.end(), out);
        out[n] = points[0];
        return true;
    }
    auto* temporary = V_ClipRegion::NewUnbounded();
    if (temporary == nullptr)
        return false;
    temporary->BuildRows(points);
    V_ClipRegion* both = const_cast<V_ClipRegion&>(region).Intersect(temporary);
    if (both == nullptr)
        return false;
    both->ToOutline();
    both->Delete();
    return gOutlinePoints->Count() >= 2;
}

int32_t DrawThroughGdi(const V_ClipRegion& region, std::span<const Point2> points, int32_t flags, int32_t penMode,
                       int32_t fillPattern, int32_t outlinePattern, const RGB48* fillColor, const RGB48* outlineColor)
{
    if (!BuildOutline(region, points))
        return 0;
    if (gPickMode != 0) {
        PickTestOutline(region);
        return 1;
    }
    const plat::HDC dc = GetCurrentDC();
    const std::span<const Point2> outline = PointsOf(gOutlinePoints);
    const auto* gdiPoints = reinterpret_cast<const plat::Point*>(outline.data());
    static_assert(sizeof(plat::Point) == sizeof(Point2));
    const auto count = static_cast<int>(outline.size());

    int32_t savedPattern = 0;
    if (fillPattern != 0)
        savedPattern = GetPattern();
    int32_t savedPenMode = 0;
    if (penMode != 0) {
        SavePenMode(savedPenMode);
        (void)SetPenMode(penMode);
    }
    if (fillColor != nullptr)
        SetForeColor(*fillColor);
    if ((flags & 8) != 0) {
        if (fillPattern != 0)
            SelectPattern(fillPattern);
        if (dc != nullptr) {
            plat::LOGPEN nullPen{static_cast<uint32_t>(plat::PS_NULL), {0, 0}, 0};
            const plat::HPEN pen = plat::CreatePenIndirect(&nullPen);
            const plat::HGDIOBJ previous = plat::SelectObject(dc, pen);
            (void)plat::Polygon(dc, gdiPoints, count);
            plat::SelectObject(dc, previous);
            plat::DeleteObject(pen);
        }
    }
    if ((flags & 4) != 0) {
        int32_t savedOutlinePattern = 0;
        if (outlinePattern != 0) {
            savedOutlinePattern = GetPattern();
            SelectPattern(outlinePattern);
        }
        if (outlineColor != nullptr)
            SetForeColor(*outlineColor);
        const int32_t pattern = GetPattern();
        const bool grey = pattern == kPatternLight || pattern == kPatternHalf || pattern == kPatternDark;
        if (grey)
            SetForeColor(kOutlineGrey);
        if (dc != nullptr)
            (void)plat::Polyline(dc, gdiPoints, count);
        if (grey)
            SetForeColor(fillColor != nullptr ? *fillColor : kColorBlack);
        if (outlinePattern != 0)
            SelectPattern(savedOutlinePattern);
    }
    if (fillPattern != 0)
        SelectPattern(savedPattern);
    if (penMode != 0)
        RestorePenMode(savedPenMode);
    return 1;
}

void NotePickId(const V_PickRecord* pickId)
{
    if (gPickMode == 0)
        return;
    // A polygon without a record is nobody's: it must not be credited to the previous one.
    gCurrentPickId = pickId != nullptr ? *pickId : kPickNothing;
}

int32_t DrawPrepared(V_ClipRegion& region, V_PointList* prepared, int32_t flags, int32_t fillPattern,
                     int32_t outlinePattern, const RGB48* fillColor, const RGB48* outlineColor)
{
    if (prepared == nullptr || prepared->Count() == 0)
        return 0;  // dropped (bad index or no memory) or nothing to draw
    if (region.rasterMode == kRasterModeGdi)
        return DrawThroughGdi(region, PointsOf(prepared), flags, 0, fillPattern, outlinePattern, fillColor,
                              outlineColor);
    if (region.bounded != 0) {
        if (gFillPolygonInRegion == nullptr)
            return 0;
        return gFillPolygonInRegion(gPaneOffscreen, prepared, fillColor, outlineColor, &region, flags, fillPattern);
    }
    if (gFillPolygon == nullptr)
        return 0;
    return gFillPolygon(gPaneOffscreen, prepared, fillColor, outlineColor, flags, fillPattern);
}

}  // namespace

// ---- Start-up and exit ---------------------------------------------------------------------

void InitPolygonPipeline()
{
    if (gPipelineStarted)
        return;
    gPipelineStarted = true;
    // The span routines of every format, before any offscreen chooses its pair.
    RegisterSpanRasterisers();
    InstallCardDrawing();
    if (gDefaultClipRegion == nullptr) {
        gDefaultClipRegion = NewObject<V_ClipRegion>();
        if (gDefaultClipRegion != nullptr)
            gDefaultClipRegion->Init();
    }
    MakePipelineLists();
    InstallScenePipelineServices();
}

void ExitPolygonPipeline()
{
    RemoveCardDrawing();
    if (gDefaultClipRegion != nullptr) {
        gDefaultClipRegion->Delete();
        gDefaultClipRegion = nullptr;
    }
    FreePipelineLists();
    gPipelineStarted = false;
}

void CreateScratchOffscreen()
{
    if (gScratchOffscreenMade)
        return;
    gScratchOffscreenMade = true;
    auto* o = NewObject<V_Offscreen>();
    if (o == nullptr)
        return;
    if (o->Create(plat::Rect{0, 0, 1, 1}, 8, nullptr) != 0) {
        o->Dispose();
        return;
    }
    gScratchOffscreen = o;
}

void DestroyScratchOffscreen()
{
    if (gScratchOffscreen != nullptr) {
        gScratchOffscreen->Dispose();
        gScratchOffscreen = nullptr;
    }
    gScratchOffscreenMade = false;
}

// ---- Preparation -----------------------------------------------------------------------------

V_PointList* PreparePoints(std::span<const Point2> points, int32_t keepOrder)
{
    return Prepare(Corners{points, {}, false}, keepOrder, {});
}

V_PointList* PrepareIndexedPoints(std::span<const Point2> vertices, std::span<const int16_t> indexes, int32_t keepOrder)
{
    return Prepare(Corners{vertices, indexes, true}, keepOrder, {});
}

V_PointList* PrepareTexturedVertices(std::span<const Point2> points, std::span<const V_ColorRecord> colors,
                                     std::span<const TexturePair> pairs, int32_t textureHeight, int32_t keepOrder,
                                     V_PointList*& outPoints, V_ColorRecordList*& outColors,
                                     V_TexturePairList*& outPairs)
{
    V_PointList* r = Prepare(Corners{points, {}, false}, keepOrder, TexturedOutputs{colors, pairs, textureHeight, true});
    outPoints = r;
    outColors = gPipelineColors;
    outPairs = gPipelineUVs;
    return r;
}

V_PointList* PrepareIndexedTexturedVertices(std::span<const Point2> vertices, std::span<const V_ColorRecord> colors,
                                            std::span<const TexturePair> pairs, std::span<const int16_t> indexes,
                                            int32_t textureHeight, int32_t keepOrder, V_PointList*& outPoints,
                                            V_ColorRecordList*& outColors, V_TexturePairList*& outPairs)
{
    V_PointList* r =
        Prepare(Corners{vertices, indexes, true}, keepOrder, TexturedOutputs{colors, pairs, textureHeight, true});
    outPoints = r;
    outColors = gPipelineColors;
    outPairs = gPipelineUVs;
    return r;
}

V_PointList* CopyPointList(std::span<const Point2> points, int32_t reverse)
{
    MakeScratchList(gPipelinePoints, 0, 8, false);
    if (gPipelinePoints == nullptr)
        return nullptr;
    const auto n = static_cast<int32_t>(points.size());
    if (!SizeList(gPipelinePoints, n))
        return gPipelinePoints;
    auto* out = static_cast<Point2*>(gPipelinePoints->Data());
    for (int32_t i = 0; i < n; ++i)
        out[i] = points[static_cast<size_t>(reverse != 0 ? n - 1 - i : i)];
    return gPipelinePoints;
}

V_TexturePairList* FlipTextureV(std::span<const TexturePair> pairs, int32_t textureHeight, int32_t reverse)
{
    MakeScratchList(gPipelineUVs, 0, 8, false);
    if (gPipelineUVs == nullptr)
        return nullptr;
    const auto n = static_cast<int32_t>(pairs.size());
    if (!SizeList(gPipelineUVs, n))
        return gPipelineUVs;
    const Fixed flipBase = FlipBase(textureHeight);
    auto* out = static_cast<TexturePair*>(gPipelineUVs->Data());
    for (int32_t i = 0; i < n; ++i) {
        const TexturePair p = pairs[static_cast<size_t>(reverse != 0 ? n - 1 - i : i)];
        out[i] = {p.u, FlipV(flipBase, p.v)};
    }
    return gPipelineUVs;
}

// ---- Drawing entry points ---------------------------------------------------------------------

int32_t V_ClipRegion::DrawPolygon(std::span<const Point2> points, int32_t flags, int32_t fillPattern,
                                  int32_t outlinePattern, const RGB48* fillColor, const RGB48* outlineColor,
                                  int32_t keepOrder, const V_PickRecord* pickId)
{
    NotePickId(pickId);
    V_PointList* prepared = PreparePoints(points, keepOrder);
    if (FillMissesRegion(*this, prepared, flags))
        return 1;
    return DrawPrepared(*this, prepared, flags, fillPattern, outlinePattern, fillColor, outlineColor);
}

int32_t V_ClipRegion::DrawIndexedPolygon(std::span<const Point2> vertices, std::span<const int16_t> indexes,
                                         int32_t flags, int32_t fillPattern, int32_t outlinePattern,
                                         const RGB48* fillColor, const RGB48* outlineColor, int32_t keepOrder,
                                         const V_PickRecord* pickId)
{
    NotePickId(pickId);
    V_PointList* prepared = PrepareIndexedPoints(vertices, indexes, keepOrder);
    if (FillMissesRegion(*this, prepared, flags))
        return 1;
    return DrawPrepared(*this, prepared, flags, fillPattern, outlinePattern, fillColor, outlineColor);
}

int32_t V_ClipRegion::DrawPolygonWinding(std::span<const Point2> points, int32_t flags, int32_t penMode,
                                         int32_t fillPattern, int32_t outlinePattern, const RGB48* fillColor,
                                         const RGB48* outlineColor, int32_t keepOrder, const V_PickRecord* pickId)
{
    NotePickId(pickId);
    const plat::HDC dc = GetCurrentDC();
    const int savedMode = dc != nullptr ? plat::GetPolyFillMode(dc) : 0;
    if (dc != nullptr)
        plat::SetPolyFillMode(dc, plat::WINDING);
    V_PointList* prepared = PreparePoints(points, keepOrder);
    int32_t result = 0;
    if (prepared != nullptr && prepared->Count() > 0)
        result = DrawThroughGdi(*this, PointsOf(prepared), flags, penMode, fillPattern, outlinePattern, fillColor,
                                outlineColor);
    if (dc != nullptr)
        plat::SetPolyFillMode(dc, savedMode);
    return result;
}
