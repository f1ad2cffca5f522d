// The per-frame geometry of the walk view: the sphere test against the view pyramid, the
// world-to-view transform, the classification and side-plane clipping of piece polygons
// and features (with their texture pairs), and the projection through the divide tables.
//
// The side planes have power-of-two slopes (observer.cpp), so every plane test is shifts
// and adds; the sums are formed in 64 bits because a full-range world pushes them past 32.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "scene/convex.h"
#include "scene/feature.h"
#include "scene/object3d.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "views/observer.h"
#include "views/view_textures.h"

namespace {

int16_t Wrap16(int64_t v)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFF));
}

// Which side of a face the eye at (ex, ey, ez) sees, from the face's world normal and a
// corner: 1 its inside, 2 its outside, 3 edge on.
uint8_t FaceSideSeen(int16_t ex, int16_t ey, int16_t ez, const V_Direction16& normal, const V_Vector3& corner)
{
    const int64_t dx = Wrap16((corner.x >> 16) - ex);
    const int64_t dy = Wrap16((corner.y >> 16) - ey);
    const int64_t dz = Wrap16((corner.z >> 16) - ez);
    const int64_t dot = normal.x * dx + normal.y * dy + normal.z * dz;
    return dot < 0 ? 2 : dot == 0 ? 3 : 1;
}

// gFixedMul's rounding (magnitudes, half up) on 64-bit operands.
int64_t MulFixed64(int64_t a, int64_t b)
{
    const bool negative = (a < 0) != (b < 0);
    const uint64_t product = static_cast<uint64_t>(std::llabs(a)) * static_cast<uint64_t>(std::llabs(b));
    const auto rounded = static_cast<int64_t>((product + 0x8000) >> 16);
    return negative ? -rounded : rounded;
}

int32_t Parity(int32_t bits)
{
    return std::popcount(static_cast<uint32_t>(bits & 15)) & 1;
}

// Makes sure a texture-pair scratch list holds `pairs` entries (unlocking to grow).
bool SizePairs(V_Array* list, int32_t pairs)
{
    if (list == nullptr)
        return false;
    if (list->Count() >= pairs)
        return true;
    list->Unlock();
    const bool ok = list->SetCount(pairs) == 0;
    (void)list->Lock();
    return ok;
}

// Copies `count` pairs from one list into another, resizing the target.
bool CopyPairs(const V_Array* from, V_Array* to, int32_t count)
{
    if (from == nullptr || to == nullptr)
        return false;
    count = std::min(count, from->Count());
    const int32_t locks = to->LockCount();
    for (int32_t i = 0; i < locks; ++i)
        to->Unlock();
    const bool ok = to->SetCount(std::max(count, 0)) == 0;
    for (int32_t i = 0; i < locks; ++i)
        (void)to->Lock();
    if (!ok)
        return false;
    if (count > 0)
        std::memcpy(to->Data(), from->Data(), static_cast<size_t>(count) * 8);
    return true;
}

struct Pair {
    Fixed u;
    Fixed v;
};

V_Array** ScratchPair(int32_t sideSlot, int32_t which)
{
    if (sideSlot == 0)
        return which == 0 ? &gTexCoordScratchA0 : &gTexCoordScratchA1;
    return which == 0 ? &gTexCoordScratchB0 : &gTexCoordScratchB1;
}

// Appends one texture pair to a scratch list at `at` (growing it), for each textured side.
void PutPair(V_Array* list, int32_t at, const Pair& p)
{
    if (list == nullptr)
        return;
    if (at >= list->Count() && !SizePairs(list, std::max(at + 1, list->Count() * 2)))
        return;
    std::memcpy(static_cast<uint8_t*>(list->Data()) + static_cast<size_t>(at) * 8, &p, 8);
}

Pair GetPair(const V_Array* list, int32_t at)
{
    Pair p{0, 0};
    if (list != nullptr && at >= 0 && at < list->Count())
        std::memcpy(&p, static_cast<const uint8_t*>(list->Data()) + static_cast<size_t>(at) * 8, 8);
    return p;
}

}  // namespace

int32_t V_Observer::TestSphere(const V_Point16& centre, int16_t radius, int16_t& outDepth) const
{
    const int64_t dx = Wrap16(centre.x - x);
    const int64_t dy = Wrap16(centre.y - y);
    const int64_t dz = Wrap16(centre.z - z);
    int64_t lat = Wrap16((dx * cosYaw - dy * sinYaw + 0x4000) >> 15);
    int64_t dep = Wrap16((dx * sinYaw + dy * cosYaw + 0x4000) >> 15);
    int64_t hgt = dz;
    if (pitch != 0 || roll != 0) {
        const int64_t d2 = Wrap16((dep * cosPitch - hgt * sinPitch + 0x4000) >> 15);
        const int64_t h2 = Wrap16((dep * sinPitch + hgt * cosPitch + 0x4000) >> 15);
        hgt = Wrap16((h2 * cosRoll - lat * sinRoll + 0x4000) >> 15);
        lat = Wrap16((h2 * sinRoll + lat * cosRoll + 0x4000) >> 15);
        dep = d2;
    }
    const int64_t r = radius;
    if (dep <= -r)
        return -1;
    outDepth = static_cast<int16_t>(dep);
    const bool right = lat > 0;
    const bool up = hgt > 0;
    lat = -std::llabs(lat);
    hgt = -std::llabs(hgt);
    if (-(normX * r) >= (dep << sx1) + (lat << sx2) || -(normY * r) >= (dep << sy1) + (hgt << sy2))
        return -1;
    const int64_t g = normG * r;
    const int64_t a = dep << gz;
    int32_t flags = 0;
    if (g > a + (lat << 8)) {
        flags |= right ? kPlaneRight : kPlaneLeft;
        if (a - (lat << 8) < g)
            flags |= right ? kPlaneLeft : kPlaneRight;
    }
    if (g > a + (hgt << 8)) {
        flags |= up ? kPlaneTop : kPlaneBottom;
        if (a - (hgt << 8) < g)
            flags |= up ? kPlaneBottom : kPlaneTop;
    }
    return flags;
}

namespace {

// The eye's turn as the transform applies it: yaw, then pitch and roll when the view is
// tilted, on an eye-relative point in 1/64 units. One writing for the vertices and for the
// corners of the boxes tested against the view, which must land where the vertices do.
struct ViewTurn {
    int64_t s, c, sp, cp, sr, cr;
    bool tilted;

    // Lateral, depth and height of the eye-relative point (rx, ry, rz).
    void Apply(int64_t rx, int64_t ry, int64_t rz, int64_t& lat, int64_t& dep, int64_t& hgt) const
    {
        lat = (rx * c - ry * s) >> 9;
        dep = (rx * s + ry * c) >> 9;
        hgt = rz;
        if (tilted) {
            const int64_t d2 = (dep * cp - hgt * sp) >> 9;
            const int64_t h2 = (dep * sp + hgt * cp) >> 9;
            hgt = (h2 * cr - lat * sr) >> 9;
            lat = (h2 * sr + lat * cr) >> 9;
            dep = d2;
        }
    }
};

}  // namespace

void V_Observer::TransformVertices(const V_Array& world, V_Array& view) const
{
    TransformVertices(static_cast<const V_Vector3*>(world.Data()), world.Count(), view);
}

void V_Observer::TransformVertices(const V_Vector3* in, int32_t n, V_Array& view) const
{
    if (view.SetCount(n) != 0)
        return;
    const ViewTurn turn{sinYaw >> 6, cosYaw >> 6, sinPitch >> 6, cosPitch >> 6, sinRoll >> 6, cosRoll >> 6,
                        pitch != 0 || roll != 0};
    auto* out = static_cast<V_ViewVertex*>(view.Data());
    for (int32_t i = 0; i < n; ++i) {
        const int64_t rx = (in[i].x >> 10) - (int64_t{x} << 6);
        const int64_t ry = (in[i].y >> 10) - (int64_t{y} << 6);
        const int64_t rz = (in[i].z >> 10) - (int64_t{z} << 6);
        int64_t lat = 0, dep = 0, hgt = 0;
        turn.Apply(rx, ry, rz, lat, dep, hgt);
        out[i] = V_ViewVertex{static_cast<int32_t>(lat), static_cast<int32_t>(dep), static_cast<int32_t>(hgt), 0};
    }
}

bool V_Observer::BoxProjectsBeyond(const V_Box16& box, const V_ScreenReach& reach) const
{
    if (!HasProjection())
        return false;
    for (int32_t a = 0; a < 3; ++a) {
        // Empty, or clamped to 16 bits: the vertices may lie beyond it.
        if (box.min[a] > box.max[a] || box.min[a] == INT16_MIN || box.max[a] == INT16_MAX)
            return false;
    }
    // A vertex in the box lies within the hull of the corners' view points but for the
    // truncations of the transform (a few 1/64 units, for a corner and a vertex alike).
    constexpr int64_t kDrift = 16;
    // The tables' steps and the shifts of a deep vertex make a projected coordinate up to
    // some 1.6 % and a pixel or two nearer the centre than K l / d; the margin covers it.
    const int64_t kk = k;
    const auto beyond = [kk](int64_t bound) { return bound + (bound < 0 ? -bound : bound) / 32 + kk / 512 + 4; };
    const int64_t right = beyond(reach.maxLeft);     // every x above it
    const int64_t left = -beyond(-reach.minRight);   // every x below it
    const int64_t above = beyond(reach.maxBottom);   // every y above it
    const int64_t below = -beyond(-reach.minTop);    // every y below it
    // Far within the reach the set-up leaves unclipped (kMaxUnclippedReachPx in the walk).
    constexpr int64_t kUnclippedPx = 8000;
    const auto abs64 = [](int64_t v) { return v < 0 ? -v : v; };
    bool pastRight = true;
    bool pastLeft = true;
    bool pastTop = true;
    bool pastBottom = true;
    // TransformVertices' arithmetic, for whole-unit corners.
    const ViewTurn turn{sinYaw >> 6, cosYaw >> 6, sinPitch >> 6, cosPitch >> 6, sinRoll >> 6, cosRoll >> 6,
                        pitch != 0 || roll != 0};
    for (int32_t corner = 0; corner < 8; ++corner) {
        const int64_t rx = (int64_t{(corner & 1) != 0 ? box.max[0] : box.min[0]} - x) << 6;
        const int64_t ry = (int64_t{(corner & 2) != 0 ? box.max[1] : box.min[1]} - y) << 6;
        const int64_t rz = (int64_t{(corner & 4) != 0 ? box.max[2] : box.min[2]} - z) << 6;
        int64_t lat = 0, dep = 0, hgt = 0;
        turn.Apply(rx, ry, rz, lat, dep, hgt);
        if (dep < 64 + kDrift)
            return false;
        if ((std::max(abs64(lat), abs64(hgt)) + kDrift) * kk > kUnclippedPx * (dep - kDrift))
            return false;
        // K l - F d > (K + |F|) drift at every corner: then K l > F d at every vertex, whose
        // depth is positive, so each projects beyond F.
        const auto past = [kk, &abs64](int64_t along, int64_t depth, int64_t bound) {
            return kk * along - bound * depth > (kk + abs64(bound)) * kDrift;
        };
        pastRight = pastRight && past(lat, dep, right);
        pastLeft = pastLeft && past(-lat, dep, -left);
        pastTop = pastTop && past(hgt, dep, above);
        pastBottom = pastBottom && past(-hgt, dep, -below);
        if (!pastRight && !pastLeft && !pastTop && !pastBottom)
            return false;
    }
    return true;
}

int64_t V_Observer::PlaneDistance(const V_ViewVertex& v, int32_t plane) const
{
    const int64_t l = v.lateral;
    const int64_t d = v.depth;
    const int64_t h = v.height;
    switch (plane) {
    case kPlaneRight: return (d << sx1) - (l << sx2);
    case kPlaneTop: return (d << sy1) - (h << sy2);
    case kPlaneLeft: return (l << sx2) + (d << sx1);
    default: return (d << sy1) + (h << sy2);
    }
}

V_ViewVertex V_Observer::InterpolateVertex(const V_ViewVertex& a, const V_ViewVertex& b, int64_t dA, int64_t dB)
{
    // t = dA / (dA - dB) with 30 fractional bits; each coordinate moves by (b - a) t.
    const int64_t den = dA - dB;
    V_ViewVertex out{};
    if (den == 0)
        return a;
    const __int128 t = (static_cast<__int128>(dA) << 30) / den;
    auto lerp = [t](int32_t pa, int32_t pb) {
        const __int128 step = static_cast<__int128>(static_cast<int64_t>(pb) - pa) * t;
        return static_cast<int32_t>(pa + static_cast<int64_t>(step >> 30));
    };
    out.lateral = lerp(a.lateral, b.lateral);
    out.depth = lerp(a.depth, b.depth);
    out.height = lerp(a.height, b.height);
    out.flags = 0;
    return out;
}

void V_Observer::InterpolateTexCoord(Fixed uA, Fixed vA, Fixed uB, Fixed vB, int64_t dA, int64_t dB, Fixed& outU,
                                     Fixed& outV)
{
    const int64_t den = dA - dB;
    const int64_t t = den != 0 ? static_cast<int64_t>((static_cast<__int128>(dA) << 16) / den) : 0;
    outU = static_cast<Fixed>(uA + MulFixed64(static_cast<int64_t>(uB) - uA, t));
    outV = static_cast<Fixed>(vA + MulFixed64(static_cast<int64_t>(vB) - vA, t));
}

namespace {

// One Sutherland-Hodgman pass over a closed polygon against one side plane. `Vertex(i)`
// gives step i's vertex, `Emit` writes a kept or new one. Distance 0 counts as inside.
// Returns whether anything was emitted.
template <class VertexAt, class DistanceOf, class MarkOutside, class EmitOwn, class EmitCrossing>
bool ClipPass(int32_t n, VertexAt vertexAt, DistanceOf distanceOf, MarkOutside markOutside, EmitOwn emitOwn,
              EmitCrossing emitCrossing)
{
    bool emitted = false;
    int64_t dPrev = 0;
    for (int32_t i = 0; i <= n; ++i) {
        const int32_t cur = i < n ? i : 0;
        const int64_t dCur = distanceOf(vertexAt(cur));
        if (dCur < 0)
            markOutside(cur);
        if (dCur >= 0) {
            if (i > 0 && dPrev < 0)
                emitCrossing(i - 1, cur, dPrev, dCur);
            if (i < n)
                emitOwn(cur);
            emitted = true;
        } else if (i > 0 && dPrev >= 0) {
            emitCrossing(cur, i - 1, dCur, dPrev);
            emitted = true;
        }
        dPrev = dCur;
    }
    return emitted;
}

// Most faces keep their set-up from frame to frame: a record written only when it changes
// stays clean, and a garden's frame leaves tens of thousands of them, which would
// otherwise all be written back to memory.
template <class T>
void SetIfChanged(T& field, T value)
{
    if (field != value)
        field = value;
}

}  // namespace

int32_t V_Observer::SetupFaces(V_Array& polygons, const V_Array& world, V_Array& view, int32_t planeBits,
                               V_Piece* piece)
{
    const int32_t count = polygons.Count();
    auto* list = static_cast<V_PiecePolygon**>(polygons.Data());
    const auto* worldPts = static_cast<const V_Vector3*>(world.Data());
    const int32_t worldCount = world.Count();
    int32_t survived = 0;
    auto classify = [&](V_PiecePolygon& g) {
        const uint16_t* idx = g.Indexes();
        if (idx == nullptr || g.IndexCount() == 0 || idx[0] >= worldCount) {
            g.classification = 3;
            return;
        }
        SetIfChanged(g.classification, FaceSideSeen(x, y, z, g.worldNormal, worldPts[idx[0]]));
    };
    // Which sides show a texture with pixels depends only on the polygon's surface and
    // piece, and a piece's polygons mostly share one surface: ask once per run of them.
    const V_Surface* askedSurface = nullptr;
    const V_Piece* askedPiece = nullptr;
    bool asked = false;
    bool sideHasPixels[2] = {false, false};
    auto texturedSides = [&](const V_PiecePolygon& g, bool out[2]) {
        if (!asked || g.surface != askedSurface || g.piece != askedPiece) {
            sideHasPixels[0] = SideTextureHasPixels(g, 0);
            sideHasPixels[1] = SideTextureHasPixels(g, 2);
            askedSurface = g.surface;
            askedPiece = g.piece;
            asked = true;
        }
        out[0] = sideHasPixels[0];
        out[1] = sideHasPixels[1];
    };
    // Whether the faces' surfaces carry features or related content, which a portal's
    // drawing asks of the pieces it passes over: known here, where each face's first line
    // is loaded anyway, rather than by loading every face again. A piece's faces mostly
    // share one surface: each is looked at once in a run.
    const V_Surface* lookedAt = nullptr;
    bool featureFree = true;
    auto noteSurface = [&](const V_PiecePolygon& g) {
        const V_Surface* s = g.surface;
        if (s == lookedAt || s == nullptr)
            return;
        lookedAt = s;
        featureFree = featureFree && s->CarriesNothing();
    };
    // Bit p of insideShown (outsideShown): polygon p survived and shows its inside (outside).
    uint32_t insideShown = 0;
    uint32_t outsideShown = 0;
    auto noteShown = [&](int32_t p, uint8_t classification) {
        const uint32_t bit = p < V_Piece::kShownFaceBits ? uint32_t{1} << p : 0;
        insideShown |= classification == 1 ? bit : 0;
        outsideShown |= classification == 2 ? bit : 0;
    };
    auto keepShown = [&] {
        if (piece != nullptr) {
            piece->insideShown = insideShown;
            piece->outsideShown = outsideShown;
            piece->featureFree = featureFree ? 1 : 0;
            // Its polygons now hold the set-up: drawing reads them.
            piece->renderState = static_cast<uint8_t>(piece->renderState &
                                                      ~(V_Piece::kSetUpFromRecord | V_Piece::kDrawsPlainOutside));
        }
    };
    if (planeBits == 0) {
        for (int32_t p = 0; p < count; ++p) {
            V_PiecePolygon& g = *list[p];
            classify(g);
            noteSurface(g);
            SetIfChanged(g.clippedAway, uint8_t{0});
            // Drawn from its own corners and texture pairs (FramePairs): nothing to copy.
            SetIfChanged(g.visibleIndexes, g.indexes);
            noteShown(p, g.classification);
            survived = 1;
        }
        keepShown();
        return survived;
    }
    const int32_t parity = Parity(planeBits);
    for (int32_t p = 0; p < count; ++p) {
        V_PiecePolygon& g = *list[p];
        classify(g);
        noteSurface(g);
        bool textured[2];
        texturedSides(g, textured);
        g.clippedAway = 0;
        const int32_t n = g.IndexCount();
        if (g.clipIndexes == nullptr)
            g.clipIndexes = NewEmptyList<V_TypedArray<uint16_t>>();
        if (g.clipIndexes == nullptr) {
            g.clippedAway = 1;
            continue;
        }
        g.visibleIndexes = g.clipIndexes;
        if (g.clipIndexes->SetCount(n + 4) != 0 || clipIndexScratch->SetCount(n + 4) != 0) {
            g.clippedAway = 1;
            continue;
        }
        for (int32_t slot = 0; slot < 2; ++slot) {
            if (!textured[slot])
                continue;
            V_Array* first = *ScratchPair(slot, 0);
            V_Array* second = *ScratchPair(slot, 1);
            const V_Array* coords = g.GetSideTexCoords(slot == 0 ? 0 : 2);
            if (!SizePairs(first, 4 * n + 4) || !SizePairs(second, 4 * n + 4) || coords == nullptr) {
                textured[slot] = false;
                continue;
            }
            std::memcpy(first->Data(), coords->Data(), static_cast<size_t>(std::min(n, coords->Count())) * 8);
        }
        // The first pass writes into the scratch when the pass count is even, so that the
        // result of the last pass lies in the polygon's second buffer.
        V_TypedArray<uint16_t>* out = parity == 0 ? clipIndexScratch : g.clipIndexes;
        V_TypedArray<uint16_t>* other = parity == 0 ? g.clipIndexes : clipIndexScratch;
        std::vector<uint16_t>& input = clipInput;
        input.assign(g.Indexes(), g.Indexes() + n);
        int32_t inCount = n;
        int32_t remaining = planeBits & 15;
        bool anyPass = false;
        while (g.clippedAway == 0 && remaining != 0) {
            const int32_t plane = remaining & -remaining;
            remaining &= remaining - 1;
            int32_t outCount = 0;
            g.clippedAway = 1;
            auto emitIndex = [&](uint16_t index) {
                if (outCount >= out->Count()) {
                    const int32_t grown = std::max(4 * n + 4, out->Count() * 2);
                    if (out->SetCount(grown) != 0 || other->SetCount(grown) != 0)
                        return false;
                }
                static_cast<uint16_t*>(out->Data())[outCount++] = index;
                return true;
            };
            auto vertexAt = [&](int32_t i) { return static_cast<V_ViewVertex*>(view.Data())[input[i]]; };
            const bool emitted = ClipPass(
                inCount, vertexAt, [&](const V_ViewVertex& v) { return PlaneDistance(v, plane); },
                [&](int32_t i) { static_cast<V_ViewVertex*>(view.Data())[input[i]].flags |= kVertexOutside; },
                [&](int32_t i) {
                    if (!emitIndex(input[i]))
                        return;
                    for (int32_t slot = 0; slot < 2; ++slot)
                        if (textured[slot])
                            PutPair(*ScratchPair(slot, 1), outCount - 1, GetPair(*ScratchPair(slot, 0), i));
                },
                [&](int32_t from, int32_t to, int64_t dFrom, int64_t dTo) {
                    const V_ViewVertex a = vertexAt(from);
                    const V_ViewVertex b = vertexAt(to);
                    V_ViewVertex crossing = InterpolateVertex(a, b, dFrom, dTo);
                    crossing.flags = (a.flags & b.flags & 0xFF) | plane;
                    const int32_t at = view.Count();
                    if (at > 0xFFFF || view.Append(&crossing) < 0 || !emitIndex(static_cast<uint16_t>(at)))
                        return;
                    for (int32_t slot = 0; slot < 2; ++slot) {
                        if (!textured[slot])
                            continue;
                        const int32_t fromStep = from == inCount ? 0 : from;
                        const int32_t toStep = to == inCount ? 0 : to;
                        const Pair pa = GetPair(*ScratchPair(slot, 0), fromStep);
                        const Pair pb = GetPair(*ScratchPair(slot, 0), toStep);
                        Pair q{};
                        InterpolateTexCoord(pa.u, pa.v, pb.u, pb.v, dFrom, dTo, q.u, q.v);
                        PutPair(*ScratchPair(slot, 1), outCount - 1, q);
                    }
                });
            if (emitted)
                g.clippedAway = 0;
            anyPass = true;
            input.assign(static_cast<uint16_t*>(out->Data()), static_cast<uint16_t*>(out->Data()) + outCount);
            inCount = outCount;
            std::swap(out, other);
            for (int32_t slot = 0; slot < 2; ++slot)
                if (textured[slot])
                    std::swap(*ScratchPair(slot, 0), *ScratchPair(slot, 1));
        }
        // Wherever the passes stopped, the result goes to the second buffer.
        (void)g.clipIndexes->SetCount(std::max(inCount, 0));
        if (anyPass && inCount > 0)
            std::memcpy(g.clipIndexes->Data(), input.data(), static_cast<size_t>(inCount) * 2);
        (void)clipIndexScratch->SetCount(std::max(inCount, 0));
        if (g.clippedAway == 0) {
            survived = 1;
            noteShown(p, g.classification);
            for (int32_t slot = 0; slot < 2; ++slot)
                if (textured[slot])
                    (void)CopyPairs(*ScratchPair(slot, 0), g.GetSideFrameTexCoords(slot == 0 ? 0 : 2), inCount);
        }
    }
    keepShown();
    return survived;
}

int32_t V_Observer::SetupFacesFromRecord(const V_PieceRenderRecord& record, std::span<const V_Vector3> world,
                                         V_Piece& piece) const
{
    // SetupFaces without side planes, face by face in the same order and with the same
    // arithmetic, over the record's copies.
    const V_Vector3* worldPts = world.data();
    const auto worldCount = static_cast<int64_t>(world.size());
    const V_RenderFaceSetup* faces = record.Setups();
    uint32_t insideShown = 0;
    uint32_t outsideShown = 0;
    for (int32_t p = 0; p < record.faceCount; ++p) {
        const V_RenderFaceSetup& f = faces[p];
        // Every face of a record has corners.
        const uint8_t classification =
            f.firstCorner < worldCount ? FaceSideSeen(x, y, z, f.worldNormal, worldPts[f.firstCorner]) : 3;
        const uint32_t bit = uint32_t{1} << p;  // at most kShownFaceBits faces
        insideShown |= classification == 1 ? bit : 0;
        outsideShown |= classification == 2 ? bit : 0;
    }
    piece.insideShown = insideShown;
    piece.outsideShown = outsideShown;
    piece.featureFree = record.SurfacesCarryNothing() ? 1 : 0;
    // Whether the outer faces draw plain is for the caller to find, once the points are made.
    piece.renderState =
        static_cast<uint8_t>((piece.renderState | V_Piece::kSetUpFromRecord) & ~V_Piece::kDrawsPlainOutside);
    return record.faceCount > 0 ? 1 : 0;
}

int32_t V_Observer::SetupFeature(V_Feature& feature, int32_t planeBits)
{
    V_Array* view = feature.faceCache;
    if (view == nullptr)
        return 0;
    const bool textured = feature.texture != nullptr && TextureHasPixels(feature.texture);
    if (planeBits == 0) {
        if (textured)
            (void)CopyPairs(feature.texCoords, feature.frameTexCoords, view->Count());
        return 1;
    }
    const int32_t n = view->Count();
    std::vector<V_ViewVertex>& input = featureClipInput;
    input.assign(static_cast<const V_ViewVertex*>(view->Data()), static_cast<const V_ViewVertex*>(view->Data()) + n);
    bool tex = textured;
    if (tex) {
        V_Array* first = gTexCoordScratchA0;
        if (!SizePairs(first, 4 * n + 4) || !SizePairs(gTexCoordScratchA1, 4 * n + 4) || feature.texCoords == nullptr)
            tex = false;
        else
            std::memcpy(first->Data(), feature.texCoords->Data(),
                        static_cast<size_t>(std::min(n, feature.texCoords->Count())) * 8);
    }
    std::vector<V_ViewVertex>& output = featureClipOutput;
    bool emitted = true;
    int32_t remaining = planeBits & 15;
    while (emitted && remaining != 0) {
        const int32_t plane = remaining & -remaining;
        remaining &= remaining - 1;
        output.clear();
        const int32_t inCount = static_cast<int32_t>(input.size());
        emitted = ClipPass(
            inCount, [&](int32_t i) { return input[static_cast<size_t>(i)]; },
            [&](const V_ViewVertex& v) { return PlaneDistance(v, plane); },
            [&](int32_t i) { input[static_cast<size_t>(i)].flags |= kVertexOutside; },
            [&](int32_t i) {
                output.push_back(input[static_cast<size_t>(i)]);
                if (tex)
                    PutPair(gTexCoordScratchA1, static_cast<int32_t>(output.size()) - 1, GetPair(gTexCoordScratchA0, i));
            },
            [&](int32_t from, int32_t to, int64_t dFrom, int64_t dTo) {
                const V_ViewVertex& a = input[static_cast<size_t>(from)];
                const V_ViewVertex& b = input[static_cast<size_t>(to)];
                V_ViewVertex crossing = InterpolateVertex(a, b, dFrom, dTo);
                crossing.flags = (a.flags & b.flags & 0xFF) | plane;
                output.push_back(crossing);
                if (tex) {
                    const Pair pa = GetPair(gTexCoordScratchA0, from);
                    const Pair pb = GetPair(gTexCoordScratchA0, to);
                    Pair q{};
                    InterpolateTexCoord(pa.u, pa.v, pb.u, pb.v, dFrom, dTo, q.u, q.v);
                    PutPair(gTexCoordScratchA1, static_cast<int32_t>(output.size()) - 1, q);
                }
            });
        input.swap(output);
        if (tex)
            std::swap(gTexCoordScratchA0, gTexCoordScratchA1);
    }
    if (!emitted)
        return 0;
    const auto kept = static_cast<int32_t>(input.size());
    if (view->SetCount(kept) != 0)
        return 0;
    if (kept > 0)
        std::memcpy(view->Data(), input.data(), static_cast<size_t>(kept) * sizeof(V_ViewVertex));
    if (tex)
        (void)CopyPairs(gTexCoordScratchA0, feature.frameTexCoords, kept);
    return 1;
}

namespace {

// What one projection run reads besides the vertices: the divide tables and the screen
// edges that clipped vertices are pinned to.
struct ProjectionInputs {
    const uint32_t* a;
    const uint16_t* b;
    const uint16_t* c;
    const uint16_t* d;
    int16_t edgeX;
    int16_t edgeY;
};

// The projection loop, made once with and once without records and bounds so that the
// loop itself tests neither. The screen point of vertex i overwrites bytes 8i..8i+7 of the
// view list, which vertex i has already been read from and no later vertex lies in.
template <bool kRecords, bool kBounds>
void ProjectRun(const ProjectionInputs& in, uint8_t* bytes, int32_t n, uint8_t* records, int32_t* lo, int32_t* hi)
{
    // Kept in locals: the stores into the list could otherwise alias the bounds. Screen x
    // and y are 16-bit, so their bounds ride in one vector of 16-bit lanes, out of the way
    // of the loop's other registers; they start at the 16-bit extremes and reach the
    // caller only when some vertex was projected (its own start values lie beyond them).
    using Lanes = int16_t __attribute__((vector_size(16)));
    Lanes minXY = {INT16_MAX, INT16_MAX};
    Lanes maxXY = {INT16_MIN, INT16_MIN};
    int32_t minD = lo[1];
    int32_t maxD = hi[1];
    bool any = false;
    for (int32_t i = 0; i < n; ++i) {
        V_ViewVertex v;
        std::memcpy(&v, bytes + static_cast<size_t>(i) * sizeof(V_ViewVertex), sizeof v);
        if (v.flags < 0 || v.depth < 0)
            continue;
        int64_t l = v.lateral;
        int64_t d = v.depth;
        int64_t h = v.height;
        const bool big = d >= 0x10000;
        if (big) {
            l >>= 6;
            d >>= 6;
            h >>= 6;
        }
        uint32_t r;
        if (d < 0x2000)
            r = in.a[d];
        else if (d < 0x4000)
            r = in.b[(d - 0x2000) >> 2];
        else if (d < 0x8000)
            r = in.c[(d - 0x4000) >> 4];
        else
            r = in.d[std::min<int64_t>((d - 0x8000) >> 8, kDivideTableD - 1)];  // beyond 65,535 units: the last entry
        int32_t s = 0;
        uint32_t g = r;
        if (r >= 0x8000) {
            s = static_cast<int32_t>(std::bit_width(r)) - 15;
            g = r >> s;
        }
        int16_t sx = Wrap16((static_cast<int64_t>(g) * l + (int64_t{1} << (15 - s))) >> (16 - s));
        int16_t sy = Wrap16((static_cast<int64_t>(g) * h + (int64_t{1} << (15 - s))) >> (16 - s));
        // Only vertices made by clipping carry plane bits; most carry none.
        if ((v.flags & 15) != 0) {
            if ((v.flags & kPlaneRight) != 0)
                sx = in.edgeX;
            else if ((v.flags & kPlaneLeft) != 0)
                sx = static_cast<int16_t>(-in.edgeX - 1);
            if ((v.flags & kPlaneTop) != 0)
                sy = static_cast<int16_t>(in.edgeY + 1);
            else if ((v.flags & kPlaneBottom) != 0)
                sy = static_cast<int16_t>(-in.edgeY);
        }
        if constexpr (kRecords) {
            if (!big) {
                r <<= 6;  // wraps like the stored 32-bit field
                l >>= 6;
                d >>= 6;
                h >>= 6;
            }
            uint8_t* at = records + static_cast<size_t>(i) * sizeof(V_ProjectedVertex);
            if constexpr (std::endian::native == std::endian::little) {
                // The record as two overlapping 8-byte words made in registers: built
                // field by field on the stack and copied, each copy waits for the
                // narrow stores before it to reach memory.
                const auto u16 = [](int64_t v) { return uint64_t{static_cast<uint16_t>(Wrap16(v))}; };
                const uint64_t first = u16(sx) | u16(sy) << 16 | u16(d) << 32 | uint64_t{r & 0xFFFFu} << 48;
                const uint64_t last = uint64_t{r} | u16(l) << 32 | u16(h) << 48;
                std::memcpy(at, &first, 8);
                std::memcpy(at + 6, &last, 8);
            } else {
                V_ProjectedVertex rec;
                rec.x = sx;
                rec.y = sy;
                rec.depth = Wrap16(d);
                rec.reciprocal = r;
                rec.lateral = Wrap16(l);
                rec.height = Wrap16(h);
                std::memcpy(at, &rec, sizeof rec);
            }
        }
        const Point2 pt{sx, sy};
        std::memcpy(bytes + static_cast<size_t>(i) * sizeof(Point2), &pt, sizeof pt);
        if constexpr (kBounds) {
            const Lanes xy = {sx, sy};
            minXY = minXY < xy ? minXY : xy;
            maxXY = maxXY > xy ? maxXY : xy;
            minD = std::min(minD, v.depth);  // the depth as read, before any shift
            maxD = std::max(maxD, v.depth);
            any = true;
        }
    }
    if constexpr (kBounds) {
        lo[1] = minD;
        hi[1] = maxD;
        if (any) {
            lo[0] = std::min<int32_t>(lo[0], minXY[0]);
            lo[2] = std::min<int32_t>(lo[2], minXY[1]);
            hi[0] = std::max<int32_t>(hi[0], maxXY[0]);
            hi[2] = std::max<int32_t>(hi[2], maxXY[1]);
        }
    }
}

}  // namespace

void V_Observer::ProjectVertices(V_Array& view, V_Array* projected, int32_t* outMin, int32_t* outMax) const
{
    const int32_t n = view.Count();
    if (projected != nullptr && projected->SetCount(n) != 0)
        projected = nullptr;
    const bool bounds = outMin != nullptr && outMax != nullptr;
    if (bounds) {
        std::fill(outMin, outMin + 3, 2097088);
        std::fill(outMax, outMax + 3, -2097152);
    }
    const ProjectionInputs in{TableA(), TableB(), TableC(), TableD(), edgeX, edgeY};
    if (in.a == nullptr || in.b == nullptr || in.c == nullptr || in.d == nullptr)
        return;
    auto* bytes = static_cast<uint8_t*>(view.Data());
    auto* records = projected != nullptr ? static_cast<uint8_t*>(projected->Data()) : nullptr;
    int32_t unusedLo[3] = {0, 0, 0};
    int32_t unusedHi[3] = {0, 0, 0};
    if (records != nullptr && bounds)
        ProjectRun<true, true>(in, bytes, n, records, outMin, outMax);
    else if (records != nullptr)
        ProjectRun<true, false>(in, bytes, n, records, unusedLo, unusedHi);
    else if (bounds)
        ProjectRun<false, true>(in, bytes, n, nullptr, outMin, outMax);
    else
        ProjectRun<false, false>(in, bytes, n, nullptr, unusedLo, unusedHi);
}
