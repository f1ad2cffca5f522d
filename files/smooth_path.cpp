// Catmull-Rom resampling of a recorded walk.
#include "files/smooth_path.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "framework/fixed.h"

namespace {

// One viewpoint as six 16.16 numbers: x, y, z, roll, pitch, yaw.
struct Pose {
    // Positions count in their own units and angles 256.0 to the turn, so indices 0 to 2 and 3 to
    // 5 need separate loops wherever poses are compared or blended.
    Fixed v[6];
};

Pose PoseOf(const V_Viewpoint& p)
{
    return Pose{{p.position.x, p.position.y, p.position.z, p.angles.x, p.angles.y, p.angles.z}};
}

// 16.16 arithmetic wraps like the machine words it stands for.
Fixed Wrap(int64_t v) { return static_cast<Fixed>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// The point beyond `a` away from `b`: positions half a step on (the difference halved by
// an arithmetic shift), angles a whole step.
Pose Beyond(const Pose& a, const Pose& b)
{
    // A spline stretch needs a neighbour on both sides, and the two ends of a walk lack one, so it
    // is made up here. With 10 in `a` and 6 in `b`, a position becomes 12 and an angle 14. The
    // angle may leave the turn; CatmullRomAngle brings it back.
    Pose e{};
    for (int i = 0; i < 3; ++i)
        e.v[i] = Wrap(static_cast<int64_t>(a.v[i]) + (Wrap(static_cast<int64_t>(a.v[i]) - b.v[i]) >> 1));
    for (int i = 3; i < 6; ++i)
        e.v[i] = Wrap(2 * static_cast<int64_t>(a.v[i]) - b.v[i]);
    return e;
}

double InRange(double a)
{
    // Values come from 16.16 numbers and their sums, so these loops are short; a value
    // too large to be one is left alone rather than walked down.
    if (!std::isfinite(a) || std::fabs(a) > 1e7)
        return a;
    // Both 0 and 256 stay as they are although they mean the same direction; the folding by half
    // turns that follows makes them equal.
    while (a > 256)
        a -= 256;
    while (a < 0)
        a += 256;
    return a;
}

// x moved by a turn when it lies more than half a turn from y.
double Fold(double x, double y)
{
    // One turn is enough only because callers bring both values into 0 to 256 first. 250 against
    // 10 becomes -6, so a blend of the two passes through 0 and not through 130.
    const double d = x - y;
    if (d > 128)
        return x - 256;
    if (d < -128)
        return x + 256;
    return x;
}

double Number(Fixed v) { return v / 65536.0; }

bool AppendCopy(V_ViewpointList& out, const Pose& p)
{
    auto* v = NewObject<V_Viewpoint>();
    if (v == nullptr)
        return false;
    v->Set(p.v[0], p.v[1], p.v[2], p.v[3], p.v[4], p.v[5]);
    // Once appended, the viewpoint belongs to the list; one that was refused has no other owner
    // and is deleted here.
    if (out.AppendItem(v) < 0) {
        v->Delete();
        return false;
    }
    return true;
}

// Turning counts as length just as walking does, so looking around on the spot also earns
// viewpoints. A step of 3 with a yaw going from 254 to 2 (4 across the zero) measures 5.
double Distance(const Pose& a, const Pose& b)
{
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
        const double d = Number(a.v[i]) - Number(b.v[i]);
        sum += d * d;
    }
    for (int i = 3; i < 6; ++i) {
        double d = InRange(Number(a.v[i])) - InRange(Number(b.v[i]));
        if (d > 128)
            d -= 256;
        if (d < -128)
            d += 256;
        sum += d * d;
    }
    return std::sqrt(sum);
}

// The stretch from p0 to p1: a copy of p0, then the intermediate viewpoints.
bool AppendSegment(V_ViewpointList& out, const Pose& e, const Pose& p0, const Pose& p1, const Pose& p2,
                   double average, int32_t density)
{
    // p1 is left out, since the next stretch starts with it; after the last stretch the caller
    // appends it.
    if (!AppendCopy(out, p0))
        return false;
    // No length anywhere means there is nothing to divide by, and the recorded viewpoints alone
    // are kept.
    if (average == 0)
        return true;
    // Longer stretches get more viewpoints: three viewpoints with stretches of 2 and 4 have an
    // average of 2, and density 3 puts 3 and 6 between them.
    const double steps = std::trunc(density * Distance(p0, p1) / average);
    // A stretch far longer than the average is capped: each step is a viewpoint in memory.
    const int32_t s = steps > 100000 ? 100000 : static_cast<int32_t>(steps);
    for (int32_t k = 1; k <= s; ++k) {
        // Dividing by s + 1 keeps t off both ends, which are copied exactly: s = 3 gives 0.25, 0.5
        // and 0.75.
        const double t = static_cast<double>(k) / (s + 1);
        Pose q{};
        for (int i = 0; i < 3; ++i)
            q.v[i] = DoubleToFixed(CatmullRom(Number(e.v[i]), Number(p0.v[i]), Number(p1.v[i]), Number(p2.v[i]), t));
        for (int i = 3; i < 6; ++i)
            q.v[i] = DoubleToFixed(
                CatmullRomAngle(Number(e.v[i]), Number(p0.v[i]), Number(p1.v[i]), Number(p2.v[i]), t));
        if (!AppendCopy(out, q))
            return false;
    }
    return true;
}

// The viewpoints are deleted one by one before the list; ResamplePathInto destroys a list whose
// viewpoints live on elsewhere.
void FreeList(V_ViewpointList* list)
{
    for (int32_t i = 0; i < list->Count(); ++i)
        list->Item(i)->Delete();
    list->Destroy();
}

}  // namespace

// Repeated linear blends with the four points at t = -1, 0, 1 and 2. The curve runs from p1 at t =
// 0 to p2 at t = 1; the outer points only bend it. Points 0, 0, 10, 10 give 5 at t = 0.5.
double CatmullRom(double p0, double p1, double p2, double p3, double t)
{
    const double a1 = (t + 1) * p1 - t * p0;
    const double a2 = (1 - t) * p1 + t * p2;
    const double a3 = (2 - t) * p2 + (t - 1) * p3;
    const double b1 = ((1 - t) * a1 + (t + 1) * a2) / 2;
    const double b2 = ((2 - t) * a2 + t * a3) / 2;
    return (1 - t) * b1 + t * b2;
}

double CatmullRomAngle(double a0, double a1, double a2, double a3, double t)
{
    a0 = InRange(a0);
    a1 = InRange(a1);
    a2 = InRange(a2);
    a3 = InRange(a3);
    // Each angle is folded towards its right neighbour just before the two are blended, while that
    // neighbour is still unfolded. Folding all of them first could leave a pair more than a turn
    // apart.
    a0 = Fold(a0, a1);
    double A1 = (t + 1) * a1 - t * a0;
    a1 = Fold(a1, a2);
    double A2 = (1 - t) * a1 + t * a2;
    a2 = Fold(a2, a3);
    double A3 = (2 - t) * a2 + (t - 1) * a3;

    // The blends can leave the turn, and Fold corrects by one turn only, so they are brought into
    // range again before each further level. The final result may still lie slightly outside.
    A1 = InRange(A1);
    A2 = InRange(A2);
    A3 = InRange(A3);
    A1 = Fold(A1, A2);
    double B1 = ((1 - t) * A1 + (t + 1) * A2) / 2;
    A2 = Fold(A2, A3);
    double B2 = ((2 - t) * A2 + t * A3) / 2;

    B1 = InRange(B1);
    B2 = InRange(B2);
    B1 = Fold(B1, B2);
    return (1 - t) * B1 + t * B2;
}

double ViewpointDistance(const V_Viewpoint& v, const V_Viewpoint& w) { return Distance(PoseOf(v), PoseOf(w)); }

// Gives a new list that the caller must free with its viewpoints, or null for an index outside the
// list or when memory runs out. With `from` above `to` the walk is resampled backwards.
V_ViewpointList* ResamplePath(const V_ViewpointList& list, int32_t from, int32_t to, int32_t density)
{
    const int32_t count = list.Count();
    if (from < 0 || to < 0 || from >= count || to >= count)
        return nullptr;
    const int32_t d = from < to ? 1 : -1;
    const int32_t n = std::abs(to - from) + 1;

    auto* out = NewObject<V_ViewpointList>();
    if (out == nullptr)
        return nullptr;
    if (out->InitItems(0, 4) != 0) {
        out->Destroy();
        return nullptr;
    }
    auto at = [&list](int32_t i) { return PoseOf(*list.Item(i)); };
    auto fail = [out]() -> V_ViewpointList* {
        FreeList(out);
        return nullptr;
    };

    // A single viewpoint has no stretch, and `from + d` below could lie outside the list.
    if (n == 1)
        return AppendCopy(*out, at(from)) ? out : fail();

    double length = 0;
    for (int32_t i = from; i != to; i += d)
        length += Distance(at(i), at(i + d));
    // Divided by the number of viewpoints, not of stretches.
    const double average = length / n;

    Pose p0 = at(from);
    Pose p1 = at(from + d);
    Pose e = Beyond(p0, p1);
    if (n == 2) {
        const Pose f = Beyond(p1, p0);
        if (!AppendSegment(*out, e, p0, p1, f, average, density) || !AppendCopy(*out, p1))
            return fail();
        return out;
    }
    Pose p2 = at(from + 2 * d);
    if (!AppendSegment(*out, e, p0, p1, p2, average, density))
        return fail();
    // Each round handles the stretch before the newly read viewpoint. From 0 to 4, k = 3 and 4
    // give stretches 1-2 and 2-3; 0-1 is done above and 3-4 below. With three viewpoints the loop
    // does not run.
    for (int32_t k = from + 3 * d; k != to + d; k += d) {
        e = p0;
        p0 = p1;
        p1 = p2;
        p2 = at(k);
        if (!AppendSegment(*out, e, p0, p1, p2, average, density))
            return fail();
    }
    e = p0;
    p0 = p1;
    p1 = p2;
    // The shift must come first: p1 is now the last viewpoint and p0 the one before it.
    p2 = Beyond(p1, p0);
    if (!AppendSegment(*out, e, p0, p1, p2, average, density) || !AppendCopy(*out, p1))
        return fail();
    return out;
}

// Returns as many viewpoints as the range had, spaced equally along the dense curve, so the pace
// becomes even while the count stays.
V_ViewpointList* ResamplePathEvenly(const V_ViewpointList& list, int32_t from, int32_t to, int32_t density)
{
    V_ViewpointList* dense = ResamplePath(list, from, to, density);
    if (dense == nullptr)
        return nullptr;
    const int32_t n = std::abs(to - from) + 1;
    auto* out = NewObject<V_ViewpointList>();
    if (out == nullptr || out->InitItems(0, 4) != 0) {
        if (out != nullptr)
            out->Destroy();
        FreeList(dense);
        return nullptr;
    }
    const int32_t m = dense->Count();
    // The distance along the dense path to each of its viewpoints.
    std::vector<double> along(static_cast<size_t>(m), 0.0);
    for (int32_t i = 1; i < m; ++i)
        along[static_cast<size_t>(i)] =
            along[static_cast<size_t>(i - 1)] + Distance(PoseOf(*dense->Item(i - 1)), PoseOf(*dense->Item(i)));
    const double total = along.back();
    int32_t segment = 0;
    bool ok = true;
    for (int32_t k = 0; k < n && ok; ++k) {
        // The ends are the recorded viewpoints themselves; a path of no length repeats them.
        const double wanted = n == 1 ? 0.0 : total * k / (n - 1);
        // `wanted` only grows, so the search resumes where it stopped. With distances 0, 2, 5, 9
        // and wanted 6 it halts at the third viewpoint, and t is (6 - 5) / 4 = 0.25.
        while (segment + 1 < m - 1 && along[static_cast<size_t>(segment + 1)] < wanted)
            ++segment;
        const Pose a = PoseOf(*dense->Item(segment));
        const Pose b = PoseOf(*dense->Item(std::min(segment + 1, m - 1)));
        const double length = along[static_cast<size_t>(std::min(segment + 1, m - 1))] - along[static_cast<size_t>(segment)];
        double t = length > 0 ? (wanted - along[static_cast<size_t>(segment)]) / length : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        // Rounding might leave t just short of 1; forcing it makes the last viewpoint an exact
        // copy.
        if (k == n - 1 && n > 1)
            t = 1.0;
        Pose q{};
        for (int i = 0; i < 3; ++i)
            q.v[i] = t == 0 ? a.v[i] : t == 1 ? b.v[i] : DoubleToFixed(Number(a.v[i]) + t * (Number(b.v[i]) - Number(a.v[i])));
        for (int i = 3; i < 6; ++i) {
            if (t == 0 || t == 1) {
                q.v[i] = t == 0 ? a.v[i] : b.v[i];
                continue;
            }
            // Interpolates the short way round: from 250 to 10 the difference -240 becomes 16, and
            // halfway 258 comes back as 2.
            const double from0 = InRange(Number(a.v[i]));
            double d = InRange(Number(b.v[i])) - from0;
            if (d > 128)
                d -= 256;
            if (d < -128)
                d += 256;
            q.v[i] = DoubleToFixed(InRange(from0 + t * d));
        }
        ok = AppendCopy(*out, q);
    }
    FreeList(dense);
    if (!ok) {
        FreeList(out);
        return nullptr;
    }
    return out;
}

// Appends to `out`, which takes over the viewpoints. If resampling fails `out` is unchanged; if an
// append fails it keeps those already taken.
void ResamplePathInto(const V_ViewpointList& recorded, int32_t first, int32_t last, int32_t density,
                      V_ViewpointList& out)
{
    V_ViewpointList* list = ResamplePathEvenly(recorded, first, last, density);
    if (list == nullptr)
        return;
    int32_t i = 0;
    for (; i < list->Count(); ++i)
        if (out.AppendItem(list->Item(i)) < 0)
            break;
    // What `out` could not take is freed here.
    for (int32_t j = i; j < list->Count(); ++j)
        list->Item(j)->Delete();
    // Only the list object goes; its viewpoints now belong to `out` or were deleted above.
    list->Destroy();
}
