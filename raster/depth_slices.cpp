// Perspective subdivision of textured polygons: slices along the lines of constant z,
// pieces within a slice, and the splits that give every new vertex its exact pair.
#include "raster/depth_slices.h"

#include <algorithm>
#include <vector>

#include "raster/raster_buffers.h"
#include "raster/textured_clip.h"
#include "raster/textured_fill.h"

int32_t gDepthLineKind = 0;
Fixed gDepthSlope = 0;
uint32_t gMinDepthStep = 0;
PerspectiveCounters gPerspectiveCounters;

namespace {

inline uint32_t Z(const Point3& p) { return static_cast<uint32_t>(p.z); }
inline Fixed Add(Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline Fixed Sub(Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
// A difference of two z values as a signed 32-bit value (z differences of one polygon
// stay far below 2^31).
inline Fixed ZDiff(uint32_t a, uint32_t b) { return static_cast<Fixed>(a - b); }
inline Fixed Abs(Fixed a) { return a < 0 ? Sub(0, a) : a; }

// A polygon is cut at most this many times: far more than any view needs, it only bounds
// the work a degenerate polygon can cause.
constexpr int32_t kMaxCuts = 1 << 14;

// The point where the edge from the vertex of index `from` meets the cut, and the split's
// bookkeeping shared by the three splits.
struct Split {
    int32_t outCount = 0;
    int32_t restCount = 0;
    int32_t outCapacity = 0;
    int32_t restCapacity = 0;
    bool overflow = false;
    bool Out() { return outCount < outCapacity ? true : (overflow = true, false); }
    bool Rest() { return restCount < restCapacity ? true : (overflow = true, false); }
};

// The common split walk (see the header): Key(i) compares vertex i with the cut (> 0
// above, 0 on it, < 0 below); Cross(a, b, point, pair) makes the crossing on the edge a-b
// from b toward a; Emit(point) stores an output point.
template <class Key, class Cross, class EmitOut>
int32_t SplitWalk(TexturePair*& pairs, Point3*& vertices, int32_t& count, TexturePair* outPairs, int32_t start,
                  TexturePair* restPairs, Point3* restVertices, Key key, Cross cross, EmitOut emitOut)
{
    const int32_t n = count;
    if (n < 3 || start < 0 || start >= n || key(start) <= 0 || restPairs == nullptr || restVertices == nullptr)
        return -1;
    auto next = [n](int32_t i) { return i == n - 1 ? 0 : i + 1; };
    auto prev = [n](int32_t i) { return i == 0 ? n - 1 : i - 1; };
    Split s;
    s.outCapacity = 2 * PieceBufferCapacity();
    s.restCapacity = 4 * RasterRingCapacity();
    auto out = [&](const Point3& p, const TexturePair& t) {
        if (s.Out()) {
            emitOut(s.outCount, p);
            outPairs[s.outCount++] = t;
        }
    };
    auto rest = [&](const Point3& p, const TexturePair& t) {
        if (s.Rest()) {
            restVertices[s.restCount] = p;
            restPairs[s.restCount++] = t;
        }
    };
    int32_t k = start;
    int32_t steps = 0;
    while (key(k) > 0) {
        out(vertices[k], pairs[k]);
        k = next(k);
        if (++steps > n)
            return -1;  // every vertex lies above the cut
    }
    Point3 p;
    TexturePair t;
    // A vertex on the cut is the crossing itself, taken as it stands: a neighbouring part
    // that holds the same vertex then meets this one exactly there.
    auto crossing = [&](int32_t above, int32_t on) {
        if (key(on) == 0) {
            p = vertices[on];
            t = pairs[on];
        } else {
            cross(above, on, p, t);
        }
    };
    crossing(prev(k), k);
    out(p, t);
    rest(p, t);
    if (key(k) != 0)
        rest(vertices[k], pairs[k]);
    k = next(k);
    while (key(k) < 0) {
        rest(vertices[k], pairs[k]);
        k = next(k);
        if (++steps > 2 * n)
            return -1;
    }
    if (key(k) == 0) {
        p = vertices[k];
        t = pairs[k];
    } else {
        cross(k, prev(k), p, t);
    }
    out(p, t);
    rest(p, t);
    if (k != start) {
        if (key(k) != 0)
            out(vertices[k], pairs[k]);
        for (k = next(k); k != start; k = next(k)) {
            out(vertices[k], pairs[k]);
            if (++steps > 3 * n)
                return -1;
        }
    }
    if (s.overflow)
        return -1;
    pairs = restPairs;
    vertices = restVertices;
    count = s.restCount;
    return s.outCount;
}

}  // namespace

int32_t FindConstantDepthDirection(const Point3* P, int32_t n)
{
    gDepthSlope = 0;
    if (n < 2)
        return 0;
    uint32_t zMax = Z(P[0]), zMin = Z(P[0]);
    for (int32_t i = 1; i < n; ++i) {
        zMax = std::max(zMax, Z(P[i]));
        zMin = std::min(zMin, Z(P[i]));
    }
    // The middle z, summed in 64 bits: two large z must not wrap.
    const auto m = static_cast<uint32_t>((uint64_t{zMin} + zMax) >> 1);
    auto at = [&](int32_t a, int32_t b) {
        const Fixed dz = ZDiff(Z(P[a]), Z(P[b]));
        const Fixed t = dz == 0 ? 0 : gFixedDiv(ZDiff(m, Z(P[b])), dz);
        return Point2{Add(P[b].x, gFixedMul(t, Sub(P[a].x, P[b].x))), Add(P[b].y, gFixedMul(t, Sub(P[a].y, P[b].y)))};
    };
    Point2 first = {P[0].x, P[0].y}, second = first;
    for (int32_t i = 1; i < n; ++i) {
        const uint32_t za = Z(P[i - 1]), zb = Z(P[i]);
        if ((za <= m && m <= zb) || (za >= m && m >= zb)) {
            first = at(i - 1, i);
            break;
        }
    }
    for (int32_t j = 0; j < n; ++j) {
        const int32_t a = j == 0 ? 0 : n - j, b = n - 1 - j;
        const uint32_t za = Z(P[a]), zb = Z(P[b]);
        if ((za < m && m <= zb) || (za > m && m >= zb)) {
            second = at(a, b);
            break;
        }
    }
    const Fixed dx = Sub(second.x, first.x), dy = Sub(second.y, first.y);
    if (dy == 0)
        return 0;
    if (dx == 0)
        return 1;
    if (MaxAbs(dy, 0) < MaxAbs(dx, 0)) {
        gDepthSlope = gFixedDiv(dy, dx);
        return 0;
    }
    gDepthSlope = gFixedDiv(dx, dy);
    return 1;
}

void MeasureDepthLines(const Point3* P, int32_t n, DepthMeasure& M)
{
    M = DepthMeasure{};
    M.slope = gDepthSlope;
    M.kind = gDepthLineKind;
    if (n < 1)
        return;
    Fixed minX = P[0].x, maxX = P[0].x, minY = P[0].y;
    M.zNear = M.zFar = Z(P[0]);
    for (int32_t i = 1; i < n; ++i) {
        if (Z(P[i]) > M.zNear) {
            M.zNear = Z(P[i]);
            M.nearVertex = i;
        }
        if (Z(P[i]) < M.zFar) {
            M.zFar = Z(P[i]);
            M.farVertex = i;
        }
        if (P[i].x > maxX) {
            maxX = P[i].x;
            M.rightVertex = i;
        }
        minX = std::min(minX, P[i].x);
        minY = std::min(minY, P[i].y);
    }
    const Fixed s = M.slope;
    const Point3& nearV = P[M.nearVertex];
    const Point3& farV = P[M.farVertex];
    if (M.kind == 0) {
        M.low = minX;
        M.high = maxX;
        M.yNearLine = Add(nearV.y, gFixedMul(Sub(M.low, nearV.x), s));
        M.yFarLine = Add(farV.y, gFixedMul(Sub(M.low, farV.x), s));
    } else {
        M.yTop = minY;
        M.low = Add(nearV.x, gFixedMul(Sub(minY, nearV.y), s));
        M.high = Add(farV.x, gFixedMul(Sub(minY, farV.y), s));
    }
}

void ComputeMinDepthStep(const Point3* P, int32_t n)
{
    DepthMeasure M;
    MeasureDepthLines(P, n, M);
    const int64_t d = M.kind == 0 ? std::abs(int64_t{M.yNearLine} - M.yFarLine) : std::abs(int64_t{M.high} - M.low);
    const uint32_t dz = M.zNear - M.zFar;
    // z units per 4 pixels. Where the quotient and the product fit, gFixedDiv's value
    // times 4; beyond that (a line distance under a pixel, a z range past 2^31) the
    // largest step instead of a wrapped, possibly tiny one.
    const int64_t exact = d == 0 ? INT64_MAX : (int64_t{dz} << 16) / d;
    if (dz > 0x7FFFFFFFu || d > 0x7FFFFFFF || exact > 0x7FFFFFFF) {
        gMinDepthStep = UINT32_MAX;
        return;
    }
    const int64_t step = int64_t{gFixedDiv(static_cast<Fixed>(dz), static_cast<Fixed>(d))} * kMinCutPixels;
    gMinDepthStep = static_cast<uint32_t>(std::clamp<int64_t>(step, 0, UINT32_MAX));
}

Fixed DepthChangePerPixel(const Point3& a, const Point3& b)
{
    const uint32_t length = std::max(MaxAbs(Sub(b.x, a.x), 0), MaxAbs(Sub(b.y, a.y), 0));
    const uint32_t dz = Z(a) > Z(b) ? Z(a) - Z(b) : Z(b) - Z(a);
    return gFixedMul(gFixedDiv(static_cast<Fixed>(dz), static_cast<Fixed>(length)), kDepthTolerance);
}

uint32_t NextDepthCut(const Point3& a, const Point3& b)
{
    if (Z(b) > Z(a))
        return Z(b) - 1;
    // Work with z near bit 22, where the square root keeps its precision.
    const int32_t s = std::max(0, 22 - BitLength(Z(a)));
    Point3 A = a, B = b;
    A.z = static_cast<Fixed>(Z(a) << s);
    B.z = static_cast<Fixed>(Z(b) << s);
    const Fixed e = DepthChangePerPixel(A, B);
    if (e == 0)
        return Z(b) - 1;
    // (sqrt(A.z) - sqrt(e))^2, with 32-bit wrap-around.
    const uint32_t z1 = Z(A) + static_cast<uint32_t>(e) -
                        2u * static_cast<uint32_t>(FixedSqrt(gFixedMul(static_cast<Fixed>(Z(A)), e)));
    if (z1 < Z(A))
        return z1 >> s;
    return Z(b) - 1;
}

void PointAtDepth(uint32_t c, const Point3& a, const Point3& b, Point3& out, Fixed& t)
{
    t = gFixedDiv(ZDiff(c, Z(a)), ZDiff(Z(b), Z(a)));
    out = {Add(a.x, gFixedMul(t, Sub(b.x, a.x))), Add(a.y, gFixedMul(t, Sub(b.y, a.y))), static_cast<Fixed>(c)};
}

void PointAtX(Fixed c, const Point3& a, const Point3& b, Point3& out, Fixed& t)
{
    t = gFixedDiv(Sub(c, a.x), Sub(b.x, a.x));
    out = {c, Add(a.y, gFixedMul(t, Sub(b.y, a.y))), Add(a.z, gFixedMul(t, ZDiff(Z(b), Z(a))))};
}

void EdgePointAtDepth(uint32_t c, const Point3& a, const Point3& b, Point3& out, const TexturePair& pairA,
                      const TexturePair& pairB, TexturePair& outPair)
{
    Fixed t = 0;
    PointAtDepth(c, b, a, out, t);
    InterpolateTextureCoords(b, pairB, a, pairA, t, out, outPair);
}

void EdgePointAtX(Fixed c, const Point3& a, const Point3& b, Point3& out, const TexturePair& pairA,
                  const TexturePair& pairB, TexturePair& outPair)
{
    Fixed t = 0;
    PointAtX(c, b, a, out, t);
    InterpolateTextureCoords(b, pairB, a, pairA, t, out, outPair);
}

int32_t SplitSliceAtDepth(TexturePair*& pairs, Point3*& vertices, int32_t& count, TexturePair* outPairs,
                          Point3* outVertices, uint32_t cut, int32_t start)
{
    const Point3* P = vertices;
    const TexturePair* T = pairs;
    return SplitWalk(
        pairs, vertices, count, outPairs, start, NextSliceUVBuffer(), NextSliceVertexBuffer(),
        [&](int32_t i) { return Z(P[i]) > cut ? 1 : Z(P[i]) == cut ? 0 : -1; },
        [&](int32_t a, int32_t b, Point3& p, TexturePair& t) { EdgePointAtDepth(cut, P[a], P[b], p, T[a], T[b], t); },
        [&](int32_t i, const Point3& p) { outVertices[i] = p; });
}

int32_t SplitPieceAtDepth(TexturePair*& pairs, Point3*& vertices, int32_t& count, TexturePair* outPairs,
                          Point2* outPoints, uint32_t cut, int32_t start)
{
    const Point3* P = vertices;
    const TexturePair* T = pairs;
    return SplitWalk(
        pairs, vertices, count, outPairs, start, NextPieceUVBuffer(), NextPieceVertexBuffer(),
        [&](int32_t i) { return Z(P[i]) > cut ? 1 : Z(P[i]) == cut ? 0 : -1; },
        [&](int32_t a, int32_t b, Point3& p, TexturePair& t) { EdgePointAtDepth(cut, P[a], P[b], p, T[a], T[b], t); },
        [&](int32_t i, const Point3& p) { outPoints[i] = {p.x, p.y}; });
}

int32_t SplitPieceAtX(TexturePair*& pairs, Point3*& vertices, int32_t& count, TexturePair* outPairs,
                      Point2* outPoints, Fixed cut, int32_t start)
{
    const Point3* P = vertices;
    const TexturePair* T = pairs;
    return SplitWalk(
        pairs, vertices, count, outPairs, start, NextPieceUVBuffer(), NextPieceVertexBuffer(),
        [&](int32_t i) { return P[i].x > cut ? 1 : P[i].x == cut ? 0 : -1; },
        [&](int32_t a, int32_t b, Point3& p, TexturePair& t) { EdgePointAtX(cut, P[a], P[b], p, T[a], T[b], t); },
        [&](int32_t i, const Point3& p) { outPoints[i] = {p.x, p.y}; });
}

DepthCut FindSliceDepth(const Point3* P, int32_t n)
{
    DepthCut result;
    if (n <= 2)
        return result;
    auto next = [n](int32_t i) { return i == n - 1 ? 0 : i + 1; };
    auto prev = [n](int32_t i) { return i == 0 ? n - 1 : i - 1; };
    int32_t s = 0;
    uint32_t zNear = Z(P[0]), zFar = Z(P[0]);
    for (int32_t i = 1; i < n; ++i) {
        if (Z(P[i]) > zNear) {
            zNear = Z(P[i]);
            s = i;
        }
        zFar = std::min(zFar, Z(P[i]));
    }
    if (zNear == zFar)
        return result;
    const uint32_t limit = gMinDepthStep < zNear ? zNear - gMinDepthStep : zFar - 1;
    int32_t f0 = s, f = next(s);
    while (Z(P[f]) == zNear) {
        f0 = f;
        f = next(f);
    }
    int32_t b0 = s, b = prev(s);
    while (Z(P[b]) == zNear) {
        b0 = b;
        b = prev(b);
    }
    for (int32_t guard = 0; guard <= 2 * n; ++guard) {
        uint32_t zn = 0, cf = 0, cb = 0;
        Point3 q;
        Fixed t = 0;
        if (Z(P[f]) < Z(P[b])) {
            zn = Z(P[b]);
            cb = NextDepthCut(P[b0], P[b]);
            PointAtDepth(zn, P[f0], P[f], q, t);
            cf = NextDepthCut(P[f0], q);
        } else {
            zn = Z(P[f]);
            cf = NextDepthCut(P[f0], P[f]);
            PointAtDepth(zn, P[b0], P[b], q, t);
            cb = NextDepthCut(P[b0], q);
        }
        uint32_t c = std::max(cf, cb);
        if (c > limit)
            c = limit;
        // A cut must lie strictly inside the polygon's z range to make progress.
        if (c > zn && c < zNear) {
            result = {true, c, 0, s};
            return result;
        }
        if (Z(P[f]) == zFar && Z(P[b]) == zFar)
            return result;
        if (Z(P[f]) < Z(P[b])) {
            b0 = b;
            b = prev(b);
            while (Z(P[b]) == Z(P[b0]) && b != f) {
                b0 = b;
                b = prev(b);
            }
        } else {
            f0 = f;
            f = next(f);
            while (Z(P[f]) == Z(P[f0]) && f != b) {
                f0 = f;
                f = next(f);
            }
        }
    }
    return result;
}

DepthCut FindPieceDepth(const DepthMeasure& M)
{
    DepthCut result;
    const uint32_t c0 = NextDepthCut({M.high, 0, static_cast<Fixed>(M.zNear)}, {M.low, 0, static_cast<Fixed>(M.zFar)});
    uint32_t c = c0;
    if (c > M.zNear - gMinDepthStep)
        c = M.zNear - gMinDepthStep;
    if (c > M.zFar && c < M.zNear)
        result = {true, c, 0, M.nearVertex};
    return result;
}

DepthCut FindPieceX(const DepthMeasure& M)
{
    DepthCut result;
    if (Abs(M.slope) < kFlatDepthSlope)
        return result;
    const Fixed W = Sub(M.high, M.low);
    const Fixed T = Sub(M.yNearLine, M.yFarLine);
    const Fixed r = Abs(gFixedDiv(gFixedMul(W, M.slope), T));
    const Fixed zRange = ZDiff(M.zNear, M.zFar);
    Fixed dx = 0;
    if (r <= 0x10000) {
        const Fixed D = gFixedMul(zRange, r);
        const uint32_t zA = M.zFar + static_cast<uint32_t>(D);
        const uint32_t c = NextDepthCut({W, 0, static_cast<Fixed>(zA)}, {0, 0, static_cast<Fixed>(M.zFar)});
        if (c <= M.zFar)
            return result;
        dx = gFixedMul(gFixedDiv(ZDiff(zA, c), D), W);
    } else {
        const Fixed run = Abs(gFixedDiv(T, M.slope));
        const uint32_t c =
            NextDepthCut({run, 0, static_cast<Fixed>(M.zNear)}, {0, 0, static_cast<Fixed>(M.zFar)});
        if (c <= M.zFar)
            return result;
        dx = gFixedMul(gFixedDiv(ZDiff(M.zNear, c), zRange), run);
    }
    Fixed x = 0;
    if (std::abs(dx >> 16) >= kMinCutPixels)
        x = Sub(M.high, dx);
    else
        x = dx < 0 ? Add(M.high, kMinCutPixels << 16) : Sub(M.high, kMinCutPixels << 16);
    // Only a cut strictly inside the polygon's columns cuts anything off.
    if (x > M.low && x < M.high)
        result = {true, 0, x, M.rightVertex};
    return result;
}

int32_t CutNextSlice(TexturePair*& pairs, Point3*& vertices, int32_t& count, TexturePair* slicePairs,
                     Point3* sliceVertices, int32_t& sliceCount)
{
    const DepthCut cut = FindSliceDepth(vertices, count);
    if (!cut.found)
        return 0;
    const int32_t m = SplitSliceAtDepth(pairs, vertices, count, slicePairs, sliceVertices, cut.z, cut.start);
    if (m < 0)
        return 0;
    sliceCount = m;
    return 1;
}

int32_t CutNextPiece(TexturePair*& pairs, Point3*& vertices, int32_t& count, TexturePair* piecePairs,
                     Point2* piecePoints, int32_t& pieceCount)
{
    if (count < 3)
        return 0;
    DepthMeasure M;
    MeasureDepthLines(vertices, count, M);
    int32_t m = -1;
    if (M.kind == 0) {
        const DepthCut cut = FindPieceX(M);
        if (cut.found)
            m = SplitPieceAtX(pairs, vertices, count, piecePairs, piecePoints, cut.x, cut.start);
    } else {
        const DepthCut cut = FindPieceDepth(M);
        if (cut.found)
            m = SplitPieceAtDepth(pairs, vertices, count, piecePairs, piecePoints, cut.z, cut.start);
    }
    if (m < 0)
        return 0;
    pieceCount = m;
    return 1;
}

void FillSlice(const TexturedFillState& S, TexturePair* T, Point3* P, int32_t n)
{
    int32_t m = 0;
    for (int32_t cuts = 0; cuts < kMaxCuts && CutNextPiece(T, P, n, gPieceOutUV, gPieceOutPoints, m) != 0; ++cuts) {
        ++gPerspectiveCounters.pieces;
        (void)FillTexturedPolygonAffine(S, gPieceOutUV, gPieceOutPoints, m);
    }
    if (n < 3 || gPieceOutPoints == nullptr)
        return;
    for (int32_t i = 0; i < n; ++i)
        gPieceOutPoints[i] = {P[i].x, P[i].y};
    ++gPerspectiveCounters.pieces;
    (void)FillTexturedPolygonAffine(S, T, gPieceOutPoints, n);
}

namespace {

// ---- Slices that share their cut vertices -------------------------------------------------
//
// Where the lines of constant z slant, pieces are cut off by vertical lines, at other x in
// every slice. A cut makes a vertex where it crosses the slice's near or far edge, and the
// neighbouring slice, cut elsewhere, would see that edge as one segment while this one
// sees two: each side rounds its own segments, so where the edge crosses a row's centre
// within 16.16 rounding of a pixel's edge, a pixel could be written twice or not at all.
// So such a polygon is first cut into all its slices and each slice's cut positions are
// found; every edge two slices share then gets a vertex at every cut position of either
// slice, each computed once from the edge's two ends and copied into both, and the
// slices are cut at their positions, through those very vertices. Both sides of an edge
// then hold the same segments and fill the same pixels.

struct PlannedSlice {
    int32_t first = 0;     // in gPlanVertices and gPlanPairs
    int32_t count = 0;
    int32_t firstCut = 0;  // in gPlanCuts
    int32_t cutCount = 0;
    int32_t firstShared = 0;  // the vertices of the edge shared with the next slice
    int32_t sharedCount = 0;
};

// The plan of the polygon being filled; kept between polygons so they reuse the room.
std::vector<Point3> gPlanVertices;
std::vector<TexturePair> gPlanPairs;
std::vector<Fixed> gPlanCuts;
std::vector<Fixed> gSharedCuts;  // the cut positions of the two slices of one edge
std::vector<Point3> gSharedVertices;
std::vector<TexturePair> gSharedPairs;
std::vector<PlannedSlice> gPlanSlices;
std::vector<Point3> gExtendedVertices;
std::vector<TexturePair> gExtendedPairs;

}  // namespace

void ReserveDepthSlicePlan(int32_t vertices)
{
    const auto n = static_cast<size_t>(std::clamp(vertices, 3, 1 << 14));
    try {
        // A slice holds its share of the vertices and the crossings of its cuts; the
        // shared edges carry the cuts of both sides.
        for (auto* v : {&gPlanVertices, &gSharedVertices, &gExtendedVertices})
            v->reserve(4 * n);
        for (auto* v : {&gPlanPairs, &gSharedPairs, &gExtendedPairs})
            v->reserve(4 * n);
        gPlanCuts.reserve(4 * n);
        gSharedCuts.reserve(4 * n);
        gPlanSlices.reserve(2 * n);
    } catch (const std::bad_alloc&) {
        // The fills grow what they need as they go.
    }
}

namespace {

// The vertex after i of a polygon of n.
inline int32_t After(int32_t i, int32_t n) { return i == n - 1 ? 0 : i + 1; }

// The edge (i, i + 1) whose two ends both have z `z`, or -1.
int32_t EdgeAtDepth(const Point3* P, int32_t n, uint32_t z)
{
    for (int32_t i = 0; i < n; ++i)
        if (Z(P[i]) == z && Z(P[After(i, n)]) == z)
            return i;
    return -1;
}

// The x positions FillSlice would cut the slice at, in its order (right to left).
void FindSliceCuts(TexturePair* T, Point3* P, int32_t n)
{
    for (int32_t cuts = 0; cuts < kMaxCuts && n >= 3; ++cuts) {
        DepthMeasure M;
        MeasureDepthLines(P, n, M);
        const DepthCut cut = FindPieceX(M);
        if (!cut.found)
            return;
        if (SplitPieceAtX(T, P, n, gPieceOutUV, gPieceOutPoints, cut.x, cut.start) < 0)
            return;
        gPlanCuts.push_back(cut.x);
    }
}

// Fills the slice (from its planned cuts), its shared edges carrying the vertices of both
// sides' cuts.
void FillPlannedSlice(const TexturedFillState& S, size_t index)
{
    const PlannedSlice& slice = gPlanSlices[index];
    const Point3* P = gPlanVertices.data() + slice.first;
    const TexturePair* T = gPlanPairs.data() + slice.first;
    const int32_t n = slice.count;
    gExtendedVertices.clear();
    gExtendedPairs.clear();
    // The near edge (shared with the slice before) and the far edge (with the next one).
    const PlannedSlice* before = index > 0 ? &gPlanSlices[index - 1] : nullptr;
    const PlannedSlice* next = index + 1 < gPlanSlices.size() ? &gPlanSlices[index + 1] : nullptr;
    uint32_t zNear = Z(P[0]), zFar = Z(P[0]);
    for (int32_t i = 1; i < n; ++i) {
        zNear = std::max(zNear, Z(P[i]));
        zFar = std::min(zFar, Z(P[i]));
    }
    const int32_t nearEdge = before != nullptr && before->sharedCount > 0 ? EdgeAtDepth(P, n, zNear) : -1;
    const int32_t farEdge = next != nullptr && slice.sharedCount > 0 ? EdgeAtDepth(P, n, zFar) : -1;
    auto insert = [&](int32_t edge, const PlannedSlice& owner) {
        // The shared vertices run by increasing x; the edge may run the other way here.
        const bool rising = P[edge].x < P[After(edge, n)].x;
        for (int32_t k = 0; k < owner.sharedCount; ++k) {
            const int32_t j = owner.firstShared + (rising ? k : owner.sharedCount - 1 - k);
            gExtendedVertices.push_back(gSharedVertices[static_cast<size_t>(j)]);
            gExtendedPairs.push_back(gSharedPairs[static_cast<size_t>(j)]);
        }
    };
    for (int32_t i = 0; i < n; ++i) {
        gExtendedVertices.push_back(P[i]);
        gExtendedPairs.push_back(T[i]);
        if (i == nearEdge)
            insert(i, *before);
        else if (i == farEdge)
            insert(i, slice);
    }
    Point3* V = gExtendedVertices.data();
    TexturePair* U = gExtendedPairs.data();
    int32_t m = static_cast<int32_t>(gExtendedVertices.size());
    for (int32_t c = 0; c < slice.cutCount && m >= 3; ++c) {
        const Fixed x = gPlanCuts[static_cast<size_t>(slice.firstCut + c)];
        int32_t right = 0;
        for (int32_t i = 1; i < m; ++i)
            if (V[i].x > V[right].x)
                right = i;
        const int32_t k = SplitPieceAtX(U, V, m, gPieceOutUV, gPieceOutPoints, x, right);
        if (k < 0)
            break;
        ++gPerspectiveCounters.pieces;
        (void)FillTexturedPolygonAffine(S, gPieceOutUV, gPieceOutPoints, k);
    }
    if (m < 3)
        return;
    for (int32_t i = 0; i < m; ++i)
        gPieceOutPoints[i] = {V[i].x, V[i].y};
    ++gPerspectiveCounters.pieces;
    (void)FillTexturedPolygonAffine(S, U, gPieceOutPoints, m);
}

// The polygon's slices, their cuts and shared vertices planned, then filled; nothing is
// drawn when the room for the longest slice cannot be had.
void FillSlicesSharingCuts(const TexturedFillState& S, TexturePair* T, Point3* P, int32_t n)
{
    gPlanVertices.clear();
    gPlanPairs.clear();
    gPlanCuts.clear();
    gSharedVertices.clear();
    gSharedPairs.clear();
    gPlanSlices.clear();
    auto keep = [](const TexturePair* t, const Point3* p, int32_t count) {
        PlannedSlice slice;
        slice.first = static_cast<int32_t>(gPlanVertices.size());
        slice.count = count;
        gPlanVertices.insert(gPlanVertices.end(), p, p + count);
        gPlanPairs.insert(gPlanPairs.end(), t, t + count);
        gPlanSlices.push_back(slice);
    };
    int32_t m = 0;
    for (int32_t cuts = 0; cuts < kMaxCuts && CutNextSlice(T, P, n, gSliceOutUV, gSliceOutVertices, m) != 0; ++cuts)
        keep(gSliceOutUV, gSliceOutVertices, m);
    if (n >= 3)
        keep(T, P, n);
    for (PlannedSlice& slice : gPlanSlices) {
        slice.firstCut = static_cast<int32_t>(gPlanCuts.size());
        FindSliceCuts(gPlanPairs.data() + slice.first, gPlanVertices.data() + slice.first, slice.count);
        slice.cutCount = static_cast<int32_t>(gPlanCuts.size()) - slice.firstCut;
    }
    // The shared edges' vertices, from the edge's left end, each made once.
    for (size_t i = 0; i < gPlanSlices.size(); ++i) {
        PlannedSlice& slice = gPlanSlices[i];
        slice.firstShared = static_cast<int32_t>(gSharedVertices.size());
        if (i + 1 == gPlanSlices.size())
            break;
        const PlannedSlice& next = gPlanSlices[i + 1];
        const Point3* A = gPlanVertices.data() + slice.first;
        const TexturePair* TA = gPlanPairs.data() + slice.first;
        uint32_t zFar = Z(A[0]);
        for (int32_t k = 1; k < slice.count; ++k)
            zFar = std::min(zFar, Z(A[k]));
        const int32_t edge = EdgeAtDepth(A, slice.count, zFar);
        if (edge < 0)
            continue;
        const int32_t e1 = After(edge, slice.count);
        const bool rising = A[edge].x < A[e1].x;
        const Point3& L = A[rising ? edge : e1];
        const Point3& R = A[rising ? e1 : edge];
        const TexturePair& TL = TA[rising ? edge : e1];
        const TexturePair& TR = TA[rising ? e1 : edge];
        std::vector<Fixed>& xs = gSharedCuts;
        xs.assign(gPlanCuts.begin() + slice.firstCut, gPlanCuts.begin() + slice.firstCut + slice.cutCount);
        xs.insert(xs.end(), gPlanCuts.begin() + next.firstCut, gPlanCuts.begin() + next.firstCut + next.cutCount);
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        for (const Fixed x : xs) {
            if (x <= L.x || x >= R.x)
                continue;
            Point3 q;
            TexturePair t;
            EdgePointAtX(x, R, L, q, TR, TL, t);
            gSharedVertices.push_back(q);
            gSharedPairs.push_back(t);
        }
        slice.sharedCount = static_cast<int32_t>(gSharedVertices.size()) - slice.firstShared;
    }
    int32_t longest = 0;
    for (size_t i = 0; i < gPlanSlices.size(); ++i) {
        const PlannedSlice& slice = gPlanSlices[i];
        const int32_t before = i > 0 ? gPlanSlices[i - 1].sharedCount : 0;
        longest = std::max(longest, slice.count + slice.sharedCount + before);
    }
    // A slice and its parts need room for its vertices, the shared ones included, and the
    // two crossings of a cut.
    const int32_t room = longest + 2;
    const bool piecesGrew = GrowPieceBuffers((room + 1) / 2);
    const bool ringsGrew = GrowRasterRings((room + 3) / 4);
    if (!piecesGrew || !ringsGrew || gPieceOutUV == nullptr || gPieceOutPoints == nullptr)
        return;
    for (size_t i = 0; i < gPlanSlices.size(); ++i) {
        ++gPerspectiveCounters.slices;
        FillPlannedSlice(S, i);
    }
}

}  // namespace

void FillPerspectivePolygon(const TexturedFillState& S, TexturePair* T, Point3* P, int32_t n)
{
    if (gSliceOutUV == nullptr || gSliceOutVertices == nullptr || gPieceOutUV == nullptr)
        return;
    // Slices cut into pieces across their shared edges: see FillSlicesSharingCuts.
    if (gDepthLineKind == 0 && Abs(gDepthSlope) >= kFlatDepthSlope) {
        FillSlicesSharingCuts(S, T, P, n);
        return;
    }
    int32_t m = 0;
    for (int32_t cuts = 0; cuts < kMaxCuts && CutNextSlice(T, P, n, gSliceOutUV, gSliceOutVertices, m) != 0; ++cuts) {
        ++gPerspectiveCounters.slices;
        FillSlice(S, gSliceOutUV, gSliceOutVertices, m);
    }
    ++gPerspectiveCounters.slices;
    FillSlice(S, T, P, n);
}
