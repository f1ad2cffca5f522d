// Perspective subdivision of textured polygons. Instead of dividing per pixel, a polygon
// whose z varies is cut along its lines of constant z (parallel straight lines on the
// screen) into slices, each slice again into pieces (by vertical lines when the lines of
// constant z run closer to horizontal, by further lines of constant z otherwise), until
// linear interpolation stays within the tolerance; every new vertex gets its exact texture
// pair, and every piece is filled by FillTexturedPolygonAffine (raster/textured_fill.h).
//
// Slices start at the vertex of largest z (the nearest); their size comes from an error
// bound on z (NextDepthCut), so they are thin far away and wide near the viewer, and never
// thinner than gMinDepthStep (4 pixels' worth of z) except the last.
//
// Where pieces are cut by vertical lines, every slice is planned before any is filled, so
// that two neighbouring slices hold the same vertices, computed once, where either one's
// cuts cross their shared edge: no pixel along it is filled twice or left out.
//
// Vertices are (x, y, z): 16.16 device pixels and the unsigned 32-bit z held in Point3::z;
// z is compared unsigned. Cut parts go to the output arrays of raster/raster_buffers.h;
// what remains of a polygon goes to the next arrays of a ring and replaces it. Not
// reentrant.
#pragma once

#include <cstdint>

#include "framework/fixed.h"
#include "framework/plane_geometry.h"
#include "raster/pipeline_lists.h"

struct TexturedFillState;

// Kind 0: the lines of constant z run closer to horizontal, y = y0 + s (x - x0); kind 1:
// closer to vertical, x = x0 + s (y - y0); s = gDepthSlope (16.16). Set once per polygon.
extern int32_t gDepthLineKind;
extern Fixed gDepthSlope;
// The smallest z interval of a slice or piece: the z change across 4 pixels, saturated.
extern uint32_t gMinDepthStep;

inline constexpr Fixed kDepthTolerance = 0x10000;  // 1.0
inline constexpr int32_t kMinCutPixels = 4;
inline constexpr Fixed kFlatDepthSlope = 0x80;     // 1/512: rows of constant z

// The extreme lines of constant z of a polygon (see MeasureDepthLines).
struct DepthMeasure {
    Fixed slope = 0;
    int32_t kind = 0;
    int32_t nearVertex = 0;   // first vertex with the largest z
    int32_t farVertex = 0;    // first vertex with the smallest z
    int32_t rightVertex = 0;  // first vertex with the largest x
    uint32_t zFar = 0;
    uint32_t zNear = 0;
    // Kind 0: the smallest and largest x. Kind 1: the x of the lines through the near and
    // the far vertex, at the smallest y.
    Fixed low = 0;
    Fixed high = 0;
    Fixed yNearLine = 0;  // kind 0: y of the lines through the near and far vertex at x = low
    Fixed yFarLine = 0;
    Fixed yTop = 0;       // kind 1: the smallest y
};

// The direction of the lines of constant z (the kind; sets gDepthSlope).
int32_t FindConstantDepthDirection(const Point3* vertices, int32_t count);
void MeasureDepthLines(const Point3* vertices, int32_t count, DepthMeasure& out);
// Sets gMinDepthStep.
void ComputeMinDepthStep(const Point3* vertices, int32_t count);
// The z change per pixel along A-B.
[[nodiscard]] Fixed DepthChangePerPixel(const Point3& a, const Point3& b);
// Measured from A (A.z >= B.z): the z at which the next cut along A-B should lie; B.z - 1
// when none is needed before B.
[[nodiscard]] uint32_t NextDepthCut(const Point3& a, const Point3& b);

// Fills the polygon (state from SetupTexturedFill); gDepthLineKind, gDepthSlope and
// gMinDepthStep must be set for it. The scratch arrays must have been grown for it; where
// slices share cut vertices they are grown further for the longest slice, and nothing is
// drawn when that fails.
void FillPerspectivePolygon(const TexturedFillState& state, TexturePair* pairs, Point3* vertices, int32_t count);
void FillSlice(const TexturedFillState& state, TexturePair* pairs, Point3* vertices, int32_t count);

// Cut the next slice or piece off the polygon held in (pairs, vertices, count), which are
// replaced by the remainder: 1 with the part in the output arrays and its count, 0 when
// the rest needs no cut (nothing changes then).
int32_t CutNextSlice(TexturePair*& pairs, Point3*& vertices, int32_t& count, TexturePair* slicePairs,
                     Point3* sliceVertices, int32_t& sliceCount);
int32_t CutNextPiece(TexturePair*& pairs, Point3*& vertices, int32_t& count, TexturePair* piecePairs,
                     Point2* piecePoints, int32_t& pieceCount);

struct DepthCut {
    bool found = false;
    uint32_t z = 0;       // cut z (slices, depth pieces)
    Fixed x = 0;          // cut x (pieces of kind 0)
    int32_t start = 0;    // the vertex the split starts from
};
[[nodiscard]] DepthCut FindSliceDepth(const Point3* vertices, int32_t count);
[[nodiscard]] DepthCut FindPieceDepth(const DepthMeasure& m);
[[nodiscard]] DepthCut FindPieceX(const DepthMeasure& m);

// Splits: the part whose key (z unsigned, or x) lies above `cut` goes to the output, the
// rest to the next ring arrays, which replace the input. The output count, or -1 (input
// unchanged) when the cut does not cross the polygon or the arrays would overflow.
int32_t SplitSliceAtDepth(TexturePair*& pairs, Point3*& vertices, int32_t& count, TexturePair* outPairs,
                          Point3* outVertices, uint32_t cut, int32_t start);
int32_t SplitPieceAtDepth(TexturePair*& pairs, Point3*& vertices, int32_t& count, TexturePair* outPairs,
                          Point2* outPoints, uint32_t cut, int32_t start);
int32_t SplitPieceAtX(TexturePair*& pairs, Point3*& vertices, int32_t& count, TexturePair* outPairs,
                      Point2* outPoints, Fixed cut, int32_t start);

// Points on A-B: at depth c (from A, t of the way to B) or at x = c.
void PointAtDepth(uint32_t c, const Point3& a, const Point3& b, Point3& out, Fixed& t);
void PointAtX(Fixed c, const Point3& a, const Point3& b, Point3& out, Fixed& t);
// The same taken from B toward A, with the exact texture pair.
void EdgePointAtDepth(uint32_t c, const Point3& a, const Point3& b, Point3& out, const TexturePair& pairA,
                      const TexturePair& pairB, TexturePair& outPair);
void EdgePointAtX(Fixed c, const Point3& a, const Point3& b, Point3& out, const TexturePair& pairA,
                  const TexturePair& pairB, TexturePair& outPair);

// Counters for benchmarks and tests: slices and pieces filled since the last reset.
struct PerspectiveCounters {
    int64_t slices = 0;
    int64_t pieces = 0;
};
extern PerspectiveCounters gPerspectiveCounters;

// Gives the kept plan of a polygon filled in slices room for a polygon of `vertices`
// vertices cut in as many slices, so such polygons take no memory as they are filled.
void ReserveDepthSlicePlan(int32_t vertices);
