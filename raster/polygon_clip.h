// Fixed-point polygon and segment clipping: Sutherland-Hodgman passes of 16.16 polygons
// against a software region's edges, segments against a region or the view rectangle, and
// the integer clip of plan-view polygons against a pane rectangle.
//
// Each clip edge is classified once as horizontal (a = 0), vertical (b = 0) or general and
// a classify / intersect pair is chosen for it, so horizontal and vertical edges give
// coordinates exactly on the edge. The chosen pair and the edge's constant coordinate are
// process-wide for one pass: the clippers are not reentrant.
#pragma once

#include <cstdint>
#include <span>

#include "framework/fixed.h"
#include "framework/plane_geometry.h"
#include "plat/geometry.h"
#include "raster/clip_region.h"
#include "raster/pipeline_lists.h"

// Side codes of a classification.
inline constexpr int32_t kClipInside = 1;    // d < 0
inline constexpr int32_t kClipOnEdge = 0;    // d = 0
inline constexpr int32_t kClipOutside = -1;  // d > 0

// Results of the segment-to-edge clips.
inline constexpr int32_t kSegmentKept = 0;
inline constexpr int32_t kSegmentMoved = 3;
inline constexpr int32_t kSegmentOutside = -1;

// A vertex's signed distance from a clip edge, in 16.16 units but 64 bits wide: a vertex
// anywhere in the 16-bit screen range can lie more than 32768 pixels from an edge, and
// the sum of two such distances spans 17 bits of whole pixels.
using ClipDistance = int64_t;

// Side code of (x, y) with its distance d in `outD`. The horizontal and vertical forms use
// the constant coordinate of the current edge (gClipEdgeCoord).
int32_t ClassifyEdge(Fixed x, Fixed y, const V_EdgeEquation& edge, ClipDistance& outD);
int32_t ClassifyHorizontal(Fixed x, Fixed y, const V_EdgeEquation& edge, ClipDistance& outD);
int32_t ClassifyVertical(Fixed x, Fixed y, const V_EdgeEquation& edge, ClipDistance& outD);
// The point on the edge between A and B (opposite sides, distances dA and dB); returns 1.
int32_t IntersectEdge(const V_EdgeEquation& edge, Point2 a, ClipDistance dA, Point2 b, ClipDistance dB, Point2& out);
int32_t IntersectHorizontal(const V_EdgeEquation& edge, Point2 a, ClipDistance dA, Point2 b, ClipDistance dB,
                            Point2& out);
int32_t IntersectVertical(const V_EdgeEquation& edge, Point2 a, ClipDistance dA, Point2 b, ClipDistance dB,
                          Point2& out);

using ClassifyEdgeFn = int32_t (*)(Fixed x, Fixed y, const V_EdgeEquation& edge, ClipDistance& outD);
using IntersectEdgeFn = int32_t (*)(const V_EdgeEquation& edge, Point2 a, ClipDistance dA, Point2 b,
                                    ClipDistance dB, Point2& out);
// The current clip edge of a polygon or segment pass.
extern ClassifyEdgeFn gClassifyEdgeFn;
extern IntersectEdgeFn gIntersectEdgeFn;
extern Fixed gClipEdgeCoord;  // y of a horizontal edge, x of a vertical one
// Chooses the routines for an edge whose constant coordinate (if any) comes from `onEdge`,
// a point on it. Also used by the textured clip.
enum class ClipEdgeKind { General, Horizontal, Vertical };
ClipEdgeKind SelectClipEdge(const V_EdgeEquation& edge, Point2 onEdge);

// Where a polygon whose vertices all lie in the 16.16 box [minX, maxX] x [minY, maxY]
// stands against the current edge (chosen by SelectClipEdge, which returned `kind`):
// Inside when every vertex classifies strictly inside, so a pass through the edge would
// copy the polygon unchanged; Outside when every vertex classifies strictly outside, so
// the pass would leave nothing; Across otherwise (the pass decides). The verdicts use
// the classifiers' own arithmetic at the box's worst and best corners, which is exact
// because each rounded product is monotonic in its coordinate.
enum class ClipBoxSide { Inside, Outside, Across };
ClipBoxSide ClassifyClipBox(ClipEdgeKind kind, const V_EdgeEquation& edge, Fixed minX, Fixed minY, Fixed maxX,
                            Fixed maxY);

// The interpolation parameter of the crossing between A and B (distances dA and dB, on
// opposite sides of the edge), measured from the end farther from the edge (so at least
// one half; `fromB` says which end), clamped to 0..1. Shared with the textured clip.
// Where the sum of the distances fits in 32 bits this is gFixedDiv's quotient; beyond,
// the exact quotient truncated.
Fixed ClipCrossingT(ClipDistance dA, ClipDistance dB, bool& fromB);
// from + (to - from) t; the multiply is skipped when the difference is 0. A difference
// beyond 32 bits (ends of opposite signs far apart) is multiplied in 64 bits with
// gFixedMul's rounding; the result lies between the ends, so it fits.
Fixed ClipLerp(Fixed from, Fixed to, Fixed t);

// Grows one of the locked scratch buffers to at least `count` elements (unlocked, resized
// and locked again); false when it could not grow. The element pointer changes.
bool EnsureLockedScratch(V_Array* list, int32_t count);

// The walk of one Sutherland-Hodgman pass, shared by the flat and the textured clip.
// `classify(i, d)` answers the side code of input vertex i and its distance d; `keep(i)`
// outputs input vertex i; `cross(outside, dOut, inside, dIn, entering)` outputs the
// crossing of the edge between an outside and an inside vertex (`entering`: the polygon
// comes in there); `along()` notes that the last vertex output lies on the clip line and
// its edge now runs along it. Output starts at the first vertex not outside. False when
// every vertex is outside.
template <class Classify, class Keep, class Cross, class Along>
bool WalkClipPass(int32_t count, Classify&& classify, Keep&& keep, Cross&& cross, Along&& along)
{
    ClipDistance d0 = 0;
    const int32_t code0 = classify(0, d0);
    int32_t i = 0;
    int32_t code = code0;
    ClipDistance d = d0;
    ClipDistance prevD = d0;
    if (code0 < 0) {
        // Skip the leading outside vertices.
        for (i = 1; i < count; ++i) {
            code = classify(i, d);
            if (code >= 0)
                break;
            prevD = d;
        }
        if (i == count)
            return false;
        if (code > 0)
            cross(i - 1, prevD, i, d, true);
    }
    keep(i);
    int32_t prevCode = code;
    prevD = d;
    for (int32_t j = i + 1; j < count; ++j) {
        code = classify(j, d);
        if (code >= 0) {
            if (prevCode < 0 && code > 0)
                cross(j - 1, prevD, j, d, true);
            keep(j);
        } else if (prevCode > 0) {
            cross(j, d, j - 1, prevD, false);
        } else if (prevCode == 0) {
            along();
        }
        prevCode = code;
        prevD = d;
    }
    // Close over the edge from the last vertex back to vertex 0.
    if (code0 < 0 && prevCode > 0) {
        cross(0, d0, count - 1, prevD, false);
    } else if (code0 < 0 && prevCode == 0) {
        along();
    } else if (code0 > 0 && prevCode < 0) {
        // The entry point goes before vertex 0, which is output first: put it last.
        cross(count - 1, prevD, 0, d0, true);
    }
    return true;
}

// One Sutherland-Hodgman pass through the current edge. Writes at most `outCapacity`
// vertices; 0, or -1 when fewer than 3 remain or the output would not fit.
int32_t ClipPolygonToEdge(const Point2* inPoints, const uint8_t* inFlags, int32_t count,
                          const V_EdgeEquation& edge, Point2* outPoints, uint8_t* outFlags,
                          int32_t outCapacity, int32_t& outCount);

// Clips a 16.16 segment (y0 <= y1, the caller's order) to the whole-pixel view rectangle
// inset by a quarter pixel. 0 when something is left, -1 when not.
int32_t ClipSegmentToView(int32_t left, int32_t top, int32_t right, int32_t bottom, Fixed& x0, Fixed& y0,
                          Fixed& x1, Fixed& y1);
// Moves one end along the segment onto y = target (x = target).
void ClipSegmentToY(Fixed& x, Fixed& y, Fixed target, Fixed otherX, Fixed otherY);
void ClipSegmentToX(Fixed& x, Fixed& y, Fixed target, Fixed otherX, Fixed otherY);
// Clips a segment to one edge: kSegmentKept, kSegmentMoved or kSegmentOutside.
int32_t ClipSegmentToEdge(const V_EdgeEquation& edge, Point2& end0, Point2& end1);
int32_t ClipSegmentToHorizontal(const V_EdgeEquation& edge, Point2& end0, Point2& end1);
int32_t ClipSegmentToVertical(const V_EdgeEquation& edge, Point2& end0, Point2& end1);

// Integer clip of a polygon against a pane rectangle (both relative to the current pane's
// drawing origin; the points also less the offset). Returns gViewClipResult with y negated
// (the logical form), empty when nothing is left or a list could not grow; null before
// start-up.
V_PointList* ClipPolygonToView(std::span<const Point2> points, const plat::Rect& rect, int32_t offsetX,
                               int32_t offsetY);
// The same with the points taken through a signed 16-bit index list; a bad index gives an
// empty result.
V_PointList* ClipIndexedPolygonToView(std::span<const Point2> vertices, std::span<const int16_t> indexes,
                                      const plat::Rect& rect, int32_t offsetX, int32_t offsetY);
