// Textured polygon clipping against software regions: the polygon clip's passes, with
// z, u and v carried onto every new vertex.
#include "raster/textured_clip.h"

#include <algorithm>

ClassifyTexturedFn gClassifyTexturedFn = &ClassifyTexturedEdge;
IntersectTexturedFn gIntersectTexturedFn = &IntersectTexturedEdge;

namespace {

// Keeps the low 32 bits: a coordinate that does not fit in 16.16 wraps as gFixedMul's
// results do, without undefined overflow.
Fixed Wrap(int64_t v) { return static_cast<Fixed>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

enum class OnEdge { General, Horizontal, Vertical };

// Shared by the three intersections: t from the end farther from the edge, clamped, and
// the new vertex interpolated from that end.
void Cross(const Point3& a, ClipDistance dA, const Point3& b, ClipDistance dB, const TexturePair& pairA, const TexturePair& pairB,
           Point3& out, TexturePair& outPair, OnEdge onEdge)
{
    bool fromB = false;
    const Fixed t = ClipCrossingT(dA, dB, fromB);
    const Point3& from = fromB ? b : a;
    const Point3& to = fromB ? a : b;
    const TexturePair& fromPair = fromB ? pairB : pairA;
    const TexturePair& toPair = fromB ? pairA : pairB;
    switch (onEdge) {
    case OnEdge::General: InterpolateTexturedVertex(from, fromPair, to, toPair, t, out, outPair); break;
    case OnEdge::Horizontal: InterpolateTexturedHorizontal(from, fromPair, to, toPair, t, out, outPair); break;
    case OnEdge::Vertical: InterpolateTexturedVertical(from, fromPair, to, toPair, t, out, outPair); break;
    }
}

}  // namespace

int32_t TexturedBoxTest(const Point3* vertices, int32_t count, const V_ClipBox& clipBox, int32_t marginPx)
{
    if (count <= 0)
        return -1;
    Fixed minX = vertices[0].x, maxX = minX, minY = vertices[0].y, maxY = minY;
    for (int32_t i = 1; i < count; ++i) {
        minX = std::min(minX, vertices[i].x);
        maxX = std::max(maxX, vertices[i].x);
        minY = std::min(minY, vertices[i].y);
        maxY = std::max(maxY, vertices[i].y);
    }
    const int64_t m = static_cast<int64_t>(marginPx) * 65536;
    const bool passes = int64_t{maxX} - clipBox.minX > m && int64_t{clipBox.maxX} - minX > m &&
                        int64_t{maxY} - clipBox.minY > m && int64_t{clipBox.maxY} - minY > m;
    return passes ? 0 : -1;
}

// The side of a vertex does not depend on its z.
int32_t ClassifyTexturedEdge(Fixed x, Fixed y, Fixed, const V_EdgeEquation& edge, ClipDistance& outD)
{
    return ClassifyEdge(x, y, edge, outD);
}

int32_t ClassifyTexturedHorizontal(Fixed x, Fixed y, Fixed, const V_EdgeEquation& edge, ClipDistance& outD)
{
    return ClassifyHorizontal(x, y, edge, outD);
}

int32_t ClassifyTexturedVertical(Fixed x, Fixed y, Fixed, const V_EdgeEquation& edge, ClipDistance& outD)
{
    return ClassifyVertical(x, y, edge, outD);
}

int32_t IntersectTexturedEdge(const V_EdgeEquation&, const Point3& a, ClipDistance dA, const Point3& b, ClipDistance dB,
                              const TexturePair& pairA, const TexturePair& pairB, Point3& out, TexturePair& outPair)
{
    Cross(a, dA, b, dB, pairA, pairB, out, outPair, OnEdge::General);
    return 1;
}

int32_t IntersectTexturedHorizontal(const V_EdgeEquation&, const Point3& a, ClipDistance dA, const Point3& b, ClipDistance dB,
                                    const TexturePair& pairA, const TexturePair& pairB, Point3& out,
                                    TexturePair& outPair)
{
    Cross(a, dA, b, dB, pairA, pairB, out, outPair, OnEdge::Horizontal);
    return 1;
}

int32_t IntersectTexturedVertical(const V_EdgeEquation&, const Point3& a, ClipDistance dA, const Point3& b, ClipDistance dB,
                                  const TexturePair& pairA, const TexturePair& pairB, Point3& out,
                                  TexturePair& outPair)
{
    Cross(a, dA, b, dB, pairA, pairB, out, outPair, OnEdge::Vertical);
    return 1;
}

void InterpolateTexturedVertex(const Point3& a, const TexturePair& pairA, const Point3& b, const TexturePair& pairB,
                               Fixed t, Point3& out, TexturePair& outPair)
{
    out = {ClipLerp(a.x, b.x, t), ClipLerp(a.y, b.y, t), ClipLerp(a.z, b.z, t)};
    InterpolateTextureCoords(a, pairA, b, pairB, t, out, outPair);
}

void InterpolateTexturedHorizontal(const Point3& a, const TexturePair& pairA, const Point3& b,
                                   const TexturePair& pairB, Fixed t, Point3& out, TexturePair& outPair)
{
    out = {ClipLerp(a.x, b.x, t), gClipEdgeCoord, ClipLerp(a.z, b.z, t)};
    InterpolateTextureCoords(a, pairA, b, pairB, t, out, outPair);
}

void InterpolateTexturedVertical(const Point3& a, const TexturePair& pairA, const Point3& b, const TexturePair& pairB,
                                 Fixed t, Point3& out, TexturePair& outPair)
{
    out = {gClipEdgeCoord, ClipLerp(a.y, b.y, t), ClipLerp(a.z, b.z, t)};
    InterpolateTextureCoords(a, pairA, b, pairB, t, out, outPair);
}

void InterpolateTextureCoords(const Point3& a, const TexturePair& pairA, const Point3& b, const TexturePair& pairB,
                              Fixed t, const Point3& p, TexturePair& outPair)
{
    // Equal depths: the affine blend. The difference of two large coordinates of opposite
    // signs does not fit in 32 bits, so it is taken in 64.
    if (b.z == a.z) {
        auto affine = [&](Fixed ca, Fixed cb) { return Wrap(ca + FixedMulWide(int64_t{cb} - ca, t)); };
        outPair = {affine(pairA.u, pairB.u), affine(pairA.v, pairB.v)};
        return;
    }
    // u z runs linearly, so u = (uA zA + t (uB zB - uA zA)) / zP, with the ends weighted by
    // their depth relative to P. The weighted coordinates are kept in 64 bits: a weight
    // above 1 on a coordinate near 0x7FFF would wrap 16.16 (where it cannot, these are
    // gFixedMul's results).
    const Fixed wA = gFixedDiv(a.z, p.z);
    const Fixed wB = gFixedDiv(b.z, p.z);
    auto blend = [&](Fixed ca, Fixed cb) {
        const int64_t fa = FixedMulWide(ca, wA);
        const int64_t fb = FixedMulWide(cb, wB);
        return Wrap(FixedMulWide(t, fb - fa) + fa);
    };
    outPair = {blend(pairA.u, pairB.u), blend(pairA.v, pairB.v)};
}

int32_t ClipTexturedPolygonToEdge(const Point3* in, const TexturePair* inPairs, int32_t count,
                                  const V_EdgeEquation& edge, Point3* out, TexturePair* outPairs, int32_t outCapacity,
                                  int32_t& outCount)
{
    outCount = 0;
    if (count < 3)
        return -1;
    int32_t n = 0;
    bool overflow = false;
    auto emit = [&](const Point3& v, const TexturePair& pair) {
        if (n >= outCapacity) {
            overflow = true;
            return;
        }
        out[n] = v;
        outPairs[n] = pair;
        ++n;
    };
    // The crossing between an outside vertex and an inside one.
    auto cross = [&](int32_t outside, ClipDistance dOut, int32_t inside, ClipDistance dIn, bool) {
        Point3 v;
        TexturePair pair;
        gIntersectTexturedFn(edge, in[outside], dOut, in[inside], dIn, inPairs[outside], inPairs[inside], v, pair);
        emit(v, pair);
    };
    auto classify = [&](int32_t i, ClipDistance& d) { return gClassifyTexturedFn(in[i].x, in[i].y, in[i].z, edge, d); };
    // Textured vertices carry no edge flags: an edge along the clip line needs no note.
    if (!WalkClipPass(count, classify, [&](int32_t i) { emit(in[i], inPairs[i]); }, cross, []() {}))
        return -1;
    if (overflow || n < 3)
        return -1;
    outCount = n;
    return 0;
}

void SelectTexturedClipEdge(ClipEdgeKind kind)
{
    switch (kind) {
    case ClipEdgeKind::Horizontal:
        gClassifyTexturedFn = &ClassifyTexturedHorizontal;
        gIntersectTexturedFn = &IntersectTexturedHorizontal;
        break;
    case ClipEdgeKind::Vertical:
        gClassifyTexturedFn = &ClassifyTexturedVertical;
        gIntersectTexturedFn = &IntersectTexturedVertical;
        break;
    case ClipEdgeKind::General:
        gClassifyTexturedFn = &ClassifyTexturedEdge;
        gIntersectTexturedFn = &IntersectTexturedEdge;
        break;
    }
}

int32_t V_ClipRegion::ClipTexturedPolygon(std::span<const Point3> vertices, std::span<const TexturePair> pairs,
                                          const Point3*& outVertices, const TexturePair*& outPairs, int32_t& outCount,
                                          int32_t marginPx)
{
    outCount = 0;
    const auto count64 = static_cast<int64_t>(vertices.size());
    if (count64 < 3 || pairs.size() < vertices.size() || count64 > 0x1000000)
        return -1;
    auto count = static_cast<int32_t>(count64);
    if (TexturedBoxTest(vertices.data(), count, clipBox, marginPx) != 0)
        return -1;
    if (clipPolygon == nullptr || edges == nullptr || clipPolygon->Count() < 3 ||
        edges->Count() < clipPolygon->Count())
        return -1;
    const int32_t clipCount = clipPolygon->Count();
    const int32_t needed = count + clipCount;
    if (!EnsureLockedScratch(gClipVertsA, needed) || !EnsureLockedScratch(gClipVertsB, needed) ||
        !EnsureLockedScratch(gClipPointsA, needed) || !EnsureLockedScratch(gClipPointsB, needed))
        return -1;
    auto* inV = static_cast<Point3*>(gClipVertsA->Data());
    auto* outV = static_cast<Point3*>(gClipVertsB->Data());
    // The pair buffers are the 8-byte point buffers of the polygon clip.
    auto* inP = reinterpret_cast<TexturePair*>(gClipPointsA->Data());
    auto* outP = reinterpret_cast<TexturePair*>(gClipPointsB->Data());
    std::copy(vertices.begin(), vertices.end(), inV);
    std::copy(pairs.begin(), pairs.begin() + count, inP);
    // As in ClipPolygon: the box of the input bounds the polygon at every edge, so edges
    // it lies wholly inside need no pass and one it lies wholly outside leaves nothing.
    Fixed minX = vertices[0].x, maxX = minX, minY = vertices[0].y, maxY = minY;
    for (const Point3& v : vertices) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
    }
    const auto* clip = static_cast<const Point2*>(clipPolygon->Data());
    const auto* eqs = static_cast<const V_EdgeEquation*>(edges->Data());
    for (int32_t e = 0; e < clipCount; ++e) {
        const ClipEdgeKind kind = SelectClipEdge(eqs[e], clip[e]);
        SelectTexturedClipEdge(kind);
        const ClipBoxSide side = ClassifyClipBox(kind, eqs[e], minX, minY, maxX, maxY);
        if (side == ClipBoxSide::Inside)
            continue;
        if (side == ClipBoxSide::Outside)
            return -1;
        int32_t next = 0;
        if (ClipTexturedPolygonToEdge(inV, inP, count, eqs[e], outV, outP, needed, next) != 0)
            return -1;
        count = next;
        std::swap(inV, outV);
        std::swap(inP, outP);
    }
    outVertices = inV;
    outPairs = inP;
    outCount = count;
    return 0;
}
