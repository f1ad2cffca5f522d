// Plane geometry routines. Integer tests work in 64 or 128 bits so that products of screen or
// 16.16 coordinates are exact; double results come back to integers by truncation
// toward zero, wrapped to 32 bits where the value does not fit.
#include "framework/plane_geometry.h"

#include "framework/drawing_layer.h"
#include "plat/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kRadToDeg = 57.29577951308232;

// Truncates toward zero and keeps the low 32 bits; NaN and values beyond 64 bits give 0.
int32_t TruncToInt(double v)
{
    const double t = std::trunc(v);
    // The test is negated so that NaN, which fails both comparisons, also takes the 0 branch; the
    // cast to int64_t below is undefined for values it cannot hold. In range only the low half
    // survives: 4294967297.9 truncates to 4294967297 and gives 1.
    if (!(t > -9223372036854775808.0 && t < 9223372036854775808.0)) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(t))));
}

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// The points of an array of 8-byte records; empty for any other element size.
std::vector<Point2> ReadPoints(const V_Array& array)
{
    std::vector<Point2> points;
    if (array.ElementSize() != static_cast<int32_t>(sizeof(Point2)) || array.Data() == nullptr) return points;
    points.resize(static_cast<std::size_t>(std::max(array.Count(), 0)));
    // The records are copied rather than used in place, so callers can erase and reverse them
    // without touching the array. A negative count has already become an empty list above.
    if (!points.empty()) std::memcpy(points.data(), array.Data(), points.size() * sizeof(Point2));
    return points;
}

int32_t Sign(int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Differences of 32-bit coordinates need 33 bits, so their products need 128.
using Wide = __int128;

int32_t SideFromCross(Wide cross)
{
    if (cross > 0) return kSideLeft;
    if (cross < 0) return kSideRight;
    return kSideOnLine;
}

}  // namespace

// ---- Whole-degree trigonometry ---------------------------------------------------------

void SinCosDegrees(int32_t degrees, int32_t& sine, int32_t& cosine)
{
    // Full reduction: a single step of 360 (as the table was first used) would read past
    // the table for angles outside -360..720; inside that range the answers are the same.
    int32_t d = degrees % 360;
    // The remainder takes the sign of the angle, so -90 stays -90 and becomes 270 here. From this
    // point d is 0..359 and a valid table index.
    if (d < 0) d += 360;
    int32_t c = d + 90;
    // The table has an entry for 360, so c = 360 (from d = 270) is read as it is and gives 0; only
    // 361..449 need the step back.
    if (c > 360) c -= 360;
    sine = gDegreeSineTable[static_cast<std::size_t>(d)];
    cosine = gDegreeSineTable[static_cast<std::size_t>(c)];
}

int32_t AtanDegrees(double a, double b)
{
    // The arc tangent lies in -180..180, so the difference lies in -270..90 and one added turn is
    // enough. Truncation comes before the wrap: -0.5 becomes 0, not 359, and -10.5 becomes -10 and
    // then 350.
    int32_t degrees = TruncToInt(std::atan2(a, b) * kRadToDeg - 90.0);
    if (degrees < 0) degrees += 360;
    if (degrees > 359) degrees -= 360;
    return degrees;
}

// ---- Point lists -----------------------------------------------------------------------

V_Array* MakePolygonPoints(int32_t count, int32_t cx, int32_t cy, int32_t radius, int32_t startDegrees)
{
    if (count < 0) return nullptr;
    auto* array = NewObject<V_TypedArray<Point2>>();
    if (array == nullptr) return nullptr;
    // The array is made with all its points in place, because the loop writes straight through
    // Data() and does not append. Until the return the array belongs to this function, so a failed
    // Init must destroy it.
    if (array->Init(count, static_cast<int32_t>(sizeof(Point2)), count) != 0) {
        array->Destroy();
        return nullptr;
    }
    // Whole turns make no difference to the points, so start within the first turn: the
    // running angle then stays far from the 32-bit limit however large the start.
    startDegrees %= 360;
    if (startDegrees < 0) startDegrees += 360;
    // With a count of 0 this is infinite but unused, since the loop body does not run and an empty
    // array is returned.
    const double step = 360.0 / count;
    double angle = startDegrees;
    auto* points = static_cast<Point2*>(array->Data());
    for (int32_t i = 0; i < count; ++i) {
        // The running angle stays a double and only the table index is truncated, so the error
        // does not build up. With 7 points the step is 51.43 and the fourth point reads degree
        // 154, where whole steps of 51 would have reached 153.
        int32_t n = TruncToInt(angle);
        if (n > 359) n %= 360;
        // Index of the cosine, kept within 0..359: n = 300 gives 30, and sin 30 is cos 300.
        const int32_t m = n + 90 > 359 ? n - 270 : n + 90;
        // Round the scaled table value to nearest (+64, then an arithmetic shift by 7).
        const int64_t dx = (int64_t{gDegreeSineTable[static_cast<std::size_t>(m)]} * radius + 64) >> 7;
        const int64_t dy = (int64_t{gDegreeSineTable[static_cast<std::size_t>(n)]} * radius + 64) >> 7;
        // The sine is subtracted because y grows downward, which makes rising angles run
        // counter-clockwise on the screen. With radius 100 at degree 0, dx is (127 * 100 + 64) >>
        // 7 = 99.
        points[i] = {Wrap(cx + dx), Wrap(cy - dy)};
        angle += step;
    }
    return array;
}

Fixed MakeCirclePoints(V_Array& array, Fixed cx, Fixed cy, Fixed vx, Fixed vy, int32_t count)
{
    (void)array.SetCount(0);
    // The points are 8-byte records; an array of anything else gets none.
    if (array.ElementSize() != static_cast<int32_t>(sizeof(Point2))) count = 0;
    const double x = FixedToDouble(vx);
    const double y = FixedToDouble(vy);
    // The vector supplies both the radius and the first angle. A zero vector has radius 0, so
    // every point then falls on the centre.
    const double r = std::sqrt(x * x + y * y);
    const double start = (vx == 0 && vy == 0) ? 0.0 : std::atan2(y, x);
    const double step = 6.283185307179586 / count;
    const double centerX = FixedToDouble(cx);
    const double centerY = FixedToDouble(cy);
    double angle = start;
    for (int32_t i = 0; i < count; ++i) {
        // Each point is worked from the centre and its own angle, not from the point before it, so
        // rounding to 16.16 does not pile up around the circle.
        const Point2 p{DoubleToFixed(centerX + r * std::cos(angle)), DoubleToFixed(centerY + r * std::sin(angle))};
        if (array.Append(&p) < 0) break;
        angle -= step;  // clockwise
    }
    return DoubleToFixed(start);
}

namespace {

void TurnedCorners(std::array<Point2, 4>& corners, int32_t px, int32_t py, int32_t ax, int32_t ay, int32_t ox,
                   int32_t oy, Fixed angle, int32_t mode)
{
    const Point2 anchor{ax, ay};
    // The unturned case stays in integers and needs no truncation. It lists the two side corners
    // in the opposite order to the turned case, so callers that rely on corner 1 or 3 must allow
    // for both orders.
    if (angle == 0) {
        if (mode == kRotatedRectNoOffsetX) ox = 0;
        if (mode == kRotatedRectNoOffsetY) oy = 0;
        const Point2 p{Wrap(int64_t{px} + ox), Wrap(int64_t{py} + oy)};
        corners = {anchor, Point2{ax, p.y}, p, Point2{p.x, ay}};
        return;
    }
    const double u = FixedToDouble(angle);
    const double cu = std::cos(u);
    const double su = std::sin(u);
    // Frame axes on the screen: e1 = (cos u, -sin u), e2 = (sin u, cos u).
    double offsetX = ox * cu - oy * su;
    double offsetY = ox * su + oy * cu;
    // Modes are compared as whole values, not tested as bits. The offset is dropped here, after it
    // has been resolved along the turned axes, so what disappears is a frame component and not a
    // screen x or y.
    if (mode == kRotatedRectNoOffsetX) offsetX = 0.0;
    if (mode == kRotatedRectNoOffsetY) offsetY = 0.0;
    const double dx = static_cast<double>(px) - ax;
    const double dy = static_cast<double>(py) - ay;
    // X and Y are the lengths of the drag along the two frame axes, as dot products with e1 and
    // e2. For a quarter turn e1 is about (0, -1) and e2 about (1, 0), so a drag of (10, 20) gives
    // X near -20 and Y near 10.
    const double X = dx * cu - dy * su + offsetX;
    const double Y = dx * su + dy * cu + offsetY;

    const int32_t alongX = TruncToInt(X * cu);
    const int32_t alongY = TruncToInt(-X * su);
    const int32_t acrossX = TruncToInt(Y * su);
    const int32_t acrossY = TruncToInt(Y * cu);
    corners[0] = anchor;
    corners[1] = {Wrap(int64_t{ax} + alongX), Wrap(int64_t{ay} + alongY)};
    // Each side was truncated on its own, so their sum can miss the dragged point by a unit or so
    // per axis. Free mode therefore takes that point directly, while the other modes add the
    // truncated sides and keep an exact parallelogram.
    if (mode == kRotatedRectFree) {
        corners[2] = {Wrap(int64_t{px} + ox), Wrap(int64_t{py} + oy)};
    } else {
        corners[2] = {Wrap(int64_t{ax} + alongX + acrossX), Wrap(int64_t{ay} + alongY + acrossY)};
    }
    corners[3] = {Wrap(int64_t{ax} + acrossX), Wrap(int64_t{ay} + acrossY)};
}

}  // namespace

void MakeRotatedRect(std::array<Point2, 4>& corners, int32_t px, int32_t py, int32_t ax, int32_t ay,
                     int32_t ox, int32_t oy, Fixed angle, int32_t mode, OutlineDraw draw)
{
    TurnedCorners(corners, px, py, ax, ay, ox, oy, angle, mode);
    if (draw == OutlineDraw::No) return;
    MovePenTo(corners[0].x, corners[0].y);
    for (int i = 1; i < 4; ++i) DrawLineTo(corners[i].x, corners[i].y);
    DrawLineTo(corners[0].x, corners[0].y);
}

// ---- 16.16 vectors ---------------------------------------------------------------------

void AddVector3(Point3& out, const Point3& a, const Point3& b)
{
    // All three sums are formed before the assignment, so out may be the same object as a or b.
    out = {FixedAdd(a.x, b.x), FixedAdd(a.y, b.y), FixedAdd(a.z, b.z)};
}

void SubtractVector3(Point3& out, const Point3& a, const Point3& b)
{
    out = {FixedSub(a.x, b.x), FixedSub(a.y, b.y), FixedSub(a.z, b.z)};
}

Point2 AddVector2(Point2 a, Point2 b) { return {FixedAdd(a.x, b.x), FixedAdd(a.y, b.y)}; }

Point2 SubtractVector2(Point2 a, Point2 b) { return {FixedSub(a.x, b.x), FixedSub(a.y, b.y)}; }

// ---- Planes ----------------------------------------------------------------------------

void PlaneFromPointsDouble(const Point3& p1, const Point3& p2, const Point3& p3, double& a, double& b,
                           double& c, double& d)
{
    const double x1 = FixedToDouble(p1.x), y1 = FixedToDouble(p1.y), z1 = FixedToDouble(p1.z);
    const double x2 = FixedToDouble(p2.x), y2 = FixedToDouble(p2.y), z2 = FixedToDouble(p2.z);
    const double x3 = FixedToDouble(p3.x), y3 = FixedToDouble(p3.y), z3 = FixedToDouble(p3.z);
    double v[4];  // d, a, b, c: the order in which they are brought into range
    v[1] = (y3 - y2) * (z1 - z2) - (y1 - y2) * (z3 - z2);
    v[2] = (z3 - z2) * (x1 - x2) - (z1 - z2) * (x3 - x2);
    v[3] = (y1 - y2) * (x3 - x2) - (y3 - y2) * (x1 - x2);
    // Chosen so that P2 satisfies the equation. Three points on one line give a zero normal, and d
    // is then 0 as well.
    v[0] = -(v[1] * x2 + v[2] * y2 + v[3] * z2);
    for (int i = 0; i < 4; ++i) {
        // d is compared as it is; the normal's parts by their whole-unit magnitude.
        const double size = i == 0 ? std::abs(v[i]) : std::trunc(std::abs(v[i]));
        if (!(size > 32767.0)) continue;
        // q is the positive factor by which this value exceeds the limit, so dividing the other
        // three by it keeps their signs and describes the same plane. With d = 65534 and a = 100,
        // q is 2, d becomes 32767 and a becomes 50. Later passes only shrink the values already
        // checked.
        const double q = v[i] / (v[i] > 0 ? 32767.0 : -32767.0);
        for (int k = 0; k < 4; ++k) {
            if (k != i) v[k] /= q;
        }
        // Set outright instead of divided, so rounding cannot leave it slightly above the limit.
        v[i] = v[i] > 0 ? 32767.0 : -32767.0;
    }
    d = v[0];
    a = v[1];
    b = v[2];
    c = v[3];
}

Fixed PlaneFromPoints(const Point3& p1, const Point3& p2, const Point3& p3, Fixed& a, Fixed& b, Fixed& c,
                      Fixed& d)
{
    double da, db, dc, dd;
    PlaneFromPointsDouble(p1, p2, p3, da, db, dc, dd);
    // Parts that the shared scaling has made smaller than one 16.16 step become 0 here, so a very
    // large triangle can lose a small tilt of its normal.
    a = DoubleToFixed(da);
    b = DoubleToFixed(db);
    c = DoubleToFixed(dc);
    d = DoubleToFixed(dd);
    return d;
}

Fixed PointPlaneDistance(Fixed px, Fixed py, Fixed pz, Fixed a, Fixed b, Fixed c, Fixed d)
{
    // A zero normal has no length to divide by, so this case must leave before the square root.
    if (a == 0 && b == 0 && c == 0) return IntToFixed(32767);
    const double na = FixedToDouble(a), nb = FixedToDouble(b), nc = FixedToDouble(c);
    const double num = na * FixedToDouble(px) + nb * FixedToDouble(py) + nc * FixedToDouble(pz) + FixedToDouble(d);
    // The normal need not be of unit length, hence the division. For 2z - 10 = 0 and a point at z
    // = 8 this is (16 - 10) / 2 = 3; points on the side the normal points to are positive.
    return DoubleToFixed(num / std::sqrt(na * na + nb * nb + nc * nc));
}

void ViewRotationBetween(Point3& out, const Point3& p, const Point3& q, int32_t kind)
{
    // Cleared before p and q are read, so out must not be the same object as either of them. An
    // unknown kind returns with these zeros.
    out = {};
    Point2 ps, qs;  // (s, t) parts of each vector
    switch (kind) {
    case kViewKindYZ: ps = {p.y, p.z}; qs = {q.y, q.z}; break;
    case kViewKindZX: ps = {p.z, p.x}; qs = {q.z, q.x}; break;
    case kViewKindXY: ps = {p.x, p.y}; qs = {q.x, q.y}; break;
    default: return;
    }
    auto direction = [](Point2 v) {
        // Only the ratio and signs matter to the arc tangent, so the raw 16.16 values are used
        // without conversion.
        return (v.x == 0 && v.y == 0) ? 0.0 : std::atan2(static_cast<double>(v.y), static_cast<double>(v.x));
    };
    Fixed value;
    if (ps == qs) {
        // The general formula would give -pi for equal vectors; this case settles on +pi.
        value = gFixedPi;
    } else if (ps.x == FixedNeg(qs.x) && ps.y == FixedNeg(qs.y)) {
        // The formula gives 0 or -2 pi for opposite vectors, depending on which one points along
        // the negative axis, so the answer is fixed here.
        value = 0;
    } else {
        // The result is not wrapped into one turn. For parts p = (0, 1) and q = (1, 0) it is pi/2
        // - 0 - pi = -pi/2.
        value = DoubleToFixed(direction(ps) - direction(qs)) - gFixedPi;
    }
    if (kind == kViewKindYZ) out.y = value;
    if (kind == kViewKindZX) out.x = value;
    if (kind == kViewKindXY) out.z = value;
}

// ---- Lines -----------------------------------------------------------------------------

namespace {

// The foot of the perpendicular in doubles.
struct Foot {
    double x;
    double y;
};

Foot FootOf(double qx, double qy, double ax, double ay, double bx, double by)
{
    const double dx = ax - bx;
    const double dy = by - ay;
    // Also catches A equal to B, so the denominator below cannot be zero.
    if (dx == 0.0) return {ax, qy};
    if (dy == 0.0) return {qx, ay};
    // The line is dy x + dx y + c1 = 0 and the perpendicular through Q is dy y - dx x = c2; the
    // return solves the pair. For Q (0, 2), A (0, 0), B (2, 2): dx = -2, dy = 2, c1 = 0, c2 = 4,
    // den = 8, and the foot is (1, 1).
    const double c1 = ay * bx - by * ax;
    const double c2 = qy * dy - qx * dx;
    const double den = dx * dx + dy * dy;
    return {(-c1 * dy - dx * c2) / den, (dy * c2 - dx * c1) / den};
}

}  // namespace

Point2 FootOfPerpendicular(int32_t qx, int32_t qy, int32_t ax, int32_t ay, int32_t bx, int32_t by)
{
    const Foot f = FootOf(qx, qy, ax, ay, bx, by);
    return {TruncToInt(f.x), TruncToInt(f.y)};
}

Point2 FootOfPerpendicularFixed(Fixed qx, Fixed qy, Fixed ax, Fixed ay, Fixed bx, Fixed by)
{
    const double x = FixedToDouble(qx);
    const double y = FixedToDouble(qy);
    const Foot f = FootOf(x, y, FixedToDouble(ax), FixedToDouble(ay), FixedToDouble(bx), FixedToDouble(by));
    // Q is subtracted while the values are still doubles, so the conversion to 16.16 acts on the
    // offset and not on the foot.
    return {DoubleToFixed(f.x - x), DoubleToFixed(f.y - y)};
}

int32_t PointSide(Point2 q, Point2 a, Point2 b)
{
    // Only Q on A is degenerate; Q on B gives a zero product and answers kSideOnLine.
    if (a == b || q == a) return kSideDegenerate;
    const int64_t qx = int64_t{q.x} - a.x, qy = int64_t{q.y} - a.y;
    const int64_t bx = int64_t{b.x} - a.x, by = int64_t{b.y} - a.y;
    return SideFromCross(Wide{qx} * by - Wide{qy} * bx);
}

int32_t PointSideOnSegment(Point2 q, Point2 a, Point2 b)
{
    const int32_t side = PointSide(q, a, b);
    if (side != kSideOnLine) return side;
    const int32_t sqx = Sign(int64_t{q.x} - a.x), sbx = Sign(int64_t{b.x} - a.x);
    const int32_t sqy = Sign(int64_t{q.y} - a.y), sby = Sign(int64_t{b.y} - a.y);
    // For a collinear Q, kSideOnLine therefore means behind A. With A (0, 0) and B (10, 0), Q (5,
    // 0) and also (20, 0), past B, answer kSideDegenerate, while (-5, 0) answers kSideOnLine.
    if ((sqx != 0 && sqx == sbx) || (sqy != 0 && sqy == sby)) return kSideDegenerate;
    return kSideOnLine;
}

int32_t PointSideFixed(Point2 q, Point2 a, Point2 b)
{
    const Point2 db{FixedSub(b.x, a.x), FixedSub(b.y, a.y)};
    const Point2 dq{FixedSub(q.x, a.x), FixedSub(q.y, a.y)};
    if ((db.x == 0 && db.y == 0) || (dq.x == 0 && dq.y == 0)) return kSideDegenerate;
    // Each product of two 32-bit values fits 64 bits, but their difference might not, so the two
    // are compared and never subtracted.
    const int64_t first = int64_t{dq.x} * db.y;
    const int64_t second = int64_t{dq.y} * db.x;
    if (first > second) return kSideLeft;
    if (first < second) return kSideRight;
    return kSideOnLine;
}

namespace {

// Takes its own copy of the points because it erases from it. Each pass either returns or removes
// one point, so the loop ends at three points at the latest.
int32_t WindingOf(std::vector<Point2> points)
{
    for (;;) {
        const auto n = static_cast<int32_t>(points.size());
        if (n < 3) return -1;
        if (n == 3) return PointSideFixed(points[0], points[1], points[2]);
        int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
        for (int32_t i = 1; i < n; ++i) {
            // Strict comparisons let the first of several equal extremes win. This is why
            // reversing the point order can pick different corners.
            if (points[i].x < points[minX].x) minX = i;
            if (points[i].y < points[minY].y) minY = i;
            if (points[i].x > points[maxX].x) maxX = i;
            if (points[i].y > points[maxY].y) maxY = i;
        }
        // Two points at opposite corners of the bounding box hold all four extremes, which says
        // nothing about the direction of travel. One is dropped and the search repeats; if that
        // leads down to three points, the answer comes from PointSideFixed and can be 2 or 3.
        if ((minX == minY && maxX == maxY) || (maxX == minY && maxY == minX)) {
            points.erase(points.begin() + minY);
            continue;
        }
        int32_t listed[4];
        int32_t k = 0;
        for (int32_t index : {minX, minY, maxX, maxY}) {
            // Merges neighbouring repeats only, as when one corner is both leftmost and of least
            // y.
            if (k == 0 || listed[k - 1] != index) listed[k++] = index;
        }
        // Extremes on one line (all x or all y equal) leave two entries and no turn.
        if (k < 3) return kSideOnLine;
        const int32_t s0 = listed[0], s1 = listed[1], s2 = listed[2];
        // Tests for falling indices from any starting entry. The square (0,0), (0,10), (10,10),
        // (10,0) has extremes 0, 0, 2, 1, listed as 0, 2, 1; 2 > 1 > 0 holds, so it answers 1. The
        // reversed square lists 2, 0, 1 and answers 0.
        return ((s0 > s1 && s1 > s2) || (s1 > s2 && s2 > s0) || (s2 > s0 && s0 > s1)) ? 1 : 0;
    }
}

}  // namespace

int32_t PolygonWinding(const V_Array& array) { return WindingOf(ReadPoints(array)); }

bool OutlineNeedsReversal(const V_Array& array)
{
    std::vector<Point2> points = ReadPoints(array);
    // The points are passed as a copy here because they are still needed for the reversal; the
    // second call may consume them.
    if (WindingOf(points) != 0)
        return false;
    std::reverse(points.begin(), points.end());
    return WindingOf(std::move(points)) != 0;
}

int32_t OrientationsAgree(Point2 p1, Point2 p2, Point2 p3, Point2 p4, Point2 p5)
{
    // This is the reference turn, taken without P5; the next three bring P5 in and must agree with
    // it.
    const int32_t o = PointSideOnSegment(p1, p2, p4);
    const int32_t a = PointSideOnSegment(p1, p2, p5);
    const int32_t c = PointSideOnSegment(p2, p5, p4);
    const int32_t l = PointSideOnSegment(p5, p4, p3);
    auto rightOrOn = [](int32_t s) { return s == kSideRight || s == kSideOnLine; };
    auto leftOrOn = [](int32_t s) { return s == kSideLeft || s == kSideOnLine; };
    if (o == kSideRight) return (rightOrOn(a) && rightOrOn(c) && rightOrOn(l)) ? 1 : 0;
    // A collinear reference is grouped with left. A degenerate side satisfies neither test, so a
    // P5 that makes one of the three degenerate is refused in both branches.
    if (o == kSideLeft || o == kSideOnLine) return (leftOrOn(a) && leftOrOn(c) && leftOrOn(l)) ? 1 : 0;
    return a != kSideDegenerate ? 1 : 0;
}

int32_t OutlineStaysSimple(Point2 p1, Point2 p2, Point2 p3, Point2 p4, Point2 p5, Point2 p6)
{
    auto passes = [](int32_t s1, int32_t s2, int32_t s3) {
        auto leftOrOn = [](int32_t s) { return s == kSideLeft || s == kSideOnLine; };
        auto rightOrOn = [](int32_t s) { return s == kSideRight || s == kSideOnLine; };
        // Collinear results fit either direction, but kSideDegenerate fits none, so coinciding
        // points among those tested make the group fail.
        return (leftOrOn(s1) && leftOrOn(s2) && leftOrOn(s3)) || (rightOrOn(s1) && rightOrOn(s2) && rightOrOn(s3));
    };
    // Each group tests one point against three lines: P4 here, then P6, then P5.
    if (!passes(PointSide(p4, p2, p1), PointSide(p4, p5, p2), PointSide(p4, p6, p2))) return 0;
    if (!passes(PointSide(p6, p1, p2), PointSide(p6, p5, p2), PointSide(p6, p5, p4))) return 0;
    if (!passes(PointSide(p5, p2, p6), PointSide(p5, p4, p6), PointSide(p5, p4, p3))) return 0;
    return 1;
}

int32_t PointNearSegment(Point2 q, Point2 a, Point2 b)
{
    const int64_t qx = q.x, qy = q.y, ax = a.x, ay = a.y, bx = b.x, by = b.y;
    if (qx < std::min(ax, bx) - 3 || qx > std::max(ax, bx) + 3) return 0;
    if (qy < std::min(ay, by) - 3 || qy > std::max(ay, by) + 3) return 0;
    if (ax != bx && qx >= std::min(ax, bx) && qx <= std::max(ax, bx)) {
        // Vertical distance to the line at Q's x, with the product in 128 bits because each
        // difference may need 33.
        Wide distance = qy - ay - Wide{qx - ax} * (by - ay) / (bx - ax);
        if (distance < 0) distance = -distance;
        if (distance <= 5) return 1;
        // Beyond the segment's y range the horizontal measure below would use the line's
        // extension, so such a point is given up here.
        if (qy < std::min(ay, by) || qy > std::max(ay, by)) return 0;
    }
    if (ay != by) {
        // Steep segments need this second measure. For A (0, 0), B (10, 100), Q (8, 50) the
        // vertical distance is 30, but the horizontal one is 8 - 5 = 3, so the point counts as
        // near.
        Wide distance = qx - ax - Wide{qy - ay} * (bx - ax) / (by - ay);
        if (distance < 0) distance = -distance;
        if (distance <= 5) return 1;
    }
    return 0;
}

// ---- Faces -------------------------------------------------------------------------------

void ProjectFaceToPlane(const std::array<int16_t, 3>& normal, std::span<const int32_t> vertexIndices,
                        std::span<const Point3> vertices, V_Array& out, int32_t& choice)
{
    if (choice == 0) {
        // Widened to 32 bits first, so the magnitude of -32768 can be held.
        const int32_t nx = std::abs(int32_t{normal[0]});
        const int32_t ny = std::abs(int32_t{normal[1]});
        const int32_t nz = std::abs(int32_t{normal[2]});
        // Dropping the axis with the largest normal component keeps the projected face from
        // collapsing towards a line.
        if (nx >= ny && nx >= nz) {
            choice = kProjectYZ;
        } else if (ny >= nx && ny >= nz) {
            choice = kProjectZX;
        } else {
            choice = kProjectXY;
        }
    }
    if (out.ElementSize() != static_cast<int32_t>(sizeof(Point2))) return;
    for (const int32_t index : vertexIndices) {
        if (index < 0 || static_cast<std::size_t>(index) >= vertices.size()) continue;
        const Point3& v = vertices[static_cast<std::size_t>(index)];
        Point2 p;
        // The pairs follow the cyclic order x, y, z, so the winding of the projected points
        // depends only on the sign of the dropped normal component, whichever plane is chosen.
        switch (choice) {
        case kProjectYZ: p = {v.y, v.z}; break;
        case kProjectZX: p = {v.z, v.x}; break;
        default: p = {v.x, v.y}; break;
        }
        if (out.Append(&p) < 0) return;
    }
}

// ---- Coverage of an outline -----------------------------------------------------------

namespace {

// The outline's corners rounded to whole units, into a scratch list kept per thread.
std::span<const plat::Point> PolygonPixels(const V_Array& array)
{
    // The returned span points into this list, so it holds only until the next call on the same
    // thread. Callers must finish with one outline before asking for another.
    static thread_local std::vector<plat::Point> pixels;
    pixels.clear();
    const auto* bytes = static_cast<const unsigned char*>(array.Data());
    if (array.ElementSize() != static_cast<int32_t>(sizeof(Point2)) || bytes == nullptr)
        return {};
    for (int32_t i = 0; i < array.Count(); ++i) {
        Point2 p;
        std::memcpy(&p, bytes + static_cast<std::size_t>(i) * sizeof(Point2), sizeof(Point2));
        pixels.push_back({FixedRound(p.x), FixedRound(p.y)});
    }
    return pixels;
}

}  // namespace

void V_PolyRegion::Build(const V_Array& points)
{
    outline = plat::Region::FromPolygon(PolygonPixels(points), plat::FillMode::Winding);
    uncovered = outline;
}

int32_t V_PolyRegion::Cover(const V_Array& points)
{
    // The uncovered part never leaves the outline, so what the polygon takes from it is what
    // it takes from its overlap with the outline; a polygon whose corners' box misses the
    // uncovered part takes nothing, and its region need not be made.
    if (uncovered.IsEmpty())
        return 0;
    const std::span<const plat::Point> pixels = PolygonPixels(points);
    if (pixels.empty())
        return 0;
    // Starts at the first corner, which is why an empty list has to return before this.
    plat::Rect box{pixels[0].x, pixels[0].y, pixels[0].x, pixels[0].y};
    for (const plat::Point& p : pixels)
        box = {std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x), std::max(box.bottom, p.y)};
    if (!uncovered.IntersectsRect(box))
        return 0;
    plat::Region rest = plat::Region::Combine(
        uncovered, plat::Region::FromPolygon(pixels, plat::FillMode::Winding), plat::RegionOp::Diff);
    // Overlapping boxes do not prove that the shapes overlap, so the regions themselves are
    // compared before a change is reported.
    if (rest == uncovered)
        return 0;
    uncovered = std::move(rest);
    return 1;
}

int32_t V_PolyRegion::HasUncovered() const { return uncovered.IsEmpty() ? 0 : 1; }

int64_t V_PolyRegion::OutlineArea() const
{
    int64_t area = 0;
    // Adds up the region's rectangles, which gives the area provided they do not overlap; the
    // product is taken in 64 bits.
    for (const plat::Rect& r : outline.Rects())
        area += int64_t{r.Width()} * r.Height();
    return area;
}

int64_t V_PolyRegion::CoverBound(const V_Array& points) const
{
    // A unit square is in a polygon's region only when its top-left corner is inside the
    // polygon, so within the corners' box with its far edges included.
    const std::span<const plat::Point> pixels = PolygonPixels(points);
    // Fewer than three corners enclose no area, so the bound is 0 rather than the size of their
    // box.
    if (pixels.size() < 3 || outline.IsEmpty())
        return 0;
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (const plat::Point& p : pixels) {
        left = std::min<int64_t>(left, p.x);
        top = std::min<int64_t>(top, p.y);
        right = std::max<int64_t>(right, p.x);
        bottom = std::max<int64_t>(bottom, p.y);
    }
    return CoverBoundOfBox(left, top, right, bottom);
}

int64_t V_PolyRegion::CoverBoundOfBox(int64_t left, int64_t top, int64_t right, int64_t bottom) const
{
    if (outline.IsEmpty())
        return 0;
    const plat::Rect bounds = outline.Bounds();
    left = std::max<int64_t>(left, bounds.left);
    top = std::max<int64_t>(top, bounds.top);
    // The box includes its far edges while the region's bounds exclude theirs, hence the -1. For
    // outline bounds 0..10 on both axes and a box [5, 12] by [0, 3], right becomes 9 and the
    // result is 5 * 4 = 20.
    right = std::min<int64_t>(right, bounds.right - 1);
    bottom = std::min<int64_t>(bottom, bounds.bottom - 1);
    // A box that misses the outline must stop here; two negative extents would otherwise multiply
    // to a positive area.
    if (right < left || bottom < top)
        return 0;
    return (right - left + 1) * (bottom - top + 1);
}

// ---- Screen rectangles, colours and text ----------------------------------------------

void MakeHotRect(plat::Rect& rect, int32_t x, int32_t y)
{
    // The sides only ever move inward: with a rectangle from 0 to 100, x = 50 gives 42..58 and x =
    // 3 gives 0..11. A point more than 8 outside the rectangle leaves left greater than right.
    rect.left = std::max(rect.left, Wrap(int64_t{x} - 8));
    rect.top = std::max(rect.top, Wrap(int64_t{y} - 8));
    rect.right = std::min(rect.right, Wrap(int64_t{x} + 8));
    rect.bottom = std::min(rect.bottom, Wrap(int64_t{y} + 8));
}

void SetRectFromCorners(plat::Rect& rect, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    rect = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

void FrameRectFromCorners(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    plat::Rect r;
    SetRectFromCorners(r, x1, y1, x2, y2);
    MovePenTo(r.left, r.top);
    DrawLineTo(r.right, r.top);
    DrawLineTo(r.right, r.bottom);
    DrawLineTo(r.left, r.bottom);
    DrawLineTo(r.left, r.top);
}

int32_t ColorBrightness(const RGB48& colour)
{
    // Black gives 0x8000 >> 2 = 8192, and the 0x4000 limit that callers use is passed once the
    // three channels add up to 32772.
    return (int32_t{colour.red} + colour.green + colour.blue + 0x8000) >> 2;
}

int32_t FitTextWithEllipsis(std::span<char> buffer, int32_t width, const TextExtentFn& extent)
{
    constexpr std::size_t kWorkSize = 256;  // the working copy, terminator included
    constexpr std::size_t kMaxKept = 252;
    // The search is confined to the buffer, so a missing terminator is reported and not read past.
    // An empty buffer also ends here, which keeps buffer.size() - 1 below from wrapping.
    const std::size_t length = std::string_view(buffer.data(), buffer.size()).find('\0');
    if (length == std::string_view::npos || length >= kWorkSize) return kFitTextTooLong;

    std::string work(buffer.data(), length);
    if (extent(work).width <= width) return 0;
    // The result must also fit the caller's buffer with its terminator; a longer result
    // is cut further as if it were too wide.
    const std::size_t room = buffer.size() - 1;
    std::size_t n = std::min(length, kMaxKept);
    // With 10 pixels a character and a width of 60, "Filename" is tried as "Filenam...", then
    // shorter, until "Fil..." fits. At n = 0 the loop stops with "..." even if that is still too
    // wide.
    while (n >= 1 && (extent(work).width > width || work.size() > room)) {
        --n;
        work.assign(buffer.data(), n);
        work += "...";
    }
    if (work.size() > room) work.resize(room);  // a buffer too small even for "..."
    std::memcpy(buffer.data(), work.data(), work.size());
    // The text was held to room characters, so this index is inside the buffer.
    buffer[work.size()] = '\0';
    return 0;
}

plat::Size CurrentTextExtent(std::string_view text)
{
    plat::Size size{};
    const plat::HDC dc = GetCurrentDC();
    // With no context every text measures 0 wide, so the fitting form below leaves it unshortened
    // for any width of 0 or more.
    if (dc == nullptr || text.empty()) return size;
    // A failed measurement returns a fresh zero size, so nothing the call may have written to size
    // gets out.
    if (!plat::GetTextExtentPoint32(dc, text.data(), static_cast<int>(text.size()), &size)) return {};
    return size;
}

int32_t FitTextWithEllipsis(std::span<char> buffer, int32_t width)
{
    return FitTextWithEllipsis(buffer, width, CurrentTextExtent);
}

int32_t CenterTextRect(std::string_view text, const plat::Rect& rect, plat::Rect& out)
{
    return CenterTextRect(text, rect, out, CurrentTextExtent);
}

int32_t CenterTextRect(std::string_view text, const plat::Rect& rect, plat::Rect& out, const TextExtentFn& extent)
{
    const plat::Size size = extent(text);
    int32_t w = size.width;
    int32_t h = size.height;
    const int32_t W = rect.Width();
    const int32_t H = rect.Height();
    int32_t result = 0;
    if (W < w) {
        // With the text size clipped to the rectangle the margin on this axis is 0, so out keeps
        // the full side and never grows beyond rect.
        w = W;
        result = kCenterTextTooWide;
    }
    if (H < h) {
        h = H;
        result = kCenterTextTooTall;
    }
    // Halving drops an odd pixel, which stays inside out: W = 11 and w = 4 give dx = 3 and a
    // result 5 wide, one more than the text.
    const int32_t dx = (W - w) / 2;
    const int32_t dy = (H - h) / 2;
    out = {rect.left + dx, rect.top + dy, rect.right - dx, rect.bottom - dy};
    return result;
}
