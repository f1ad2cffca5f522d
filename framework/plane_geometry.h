// Plane geometry shared by the design tools, outline editors, surfaces, features and
// panes: whole-degree trigonometry, point lists on polygons and circles, turned
// rectangles, planes, side-of-line and winding tests, nearness to segments, outline
// coverage by regions, and small rectangle and text-fitting routines. Nothing here keeps
// state between calls. Screen and integer points are plain 32-bit coordinates; 16.16
// values follow framework/fixed.h.
#pragma once

#include "framework/colour.h"
#include "framework/fixed.h"
#include "framework/v_array.h"
#include "plat/geometry.h"
#include "plat/region.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

// A 2-D point record (8 bytes: x then y), integer or 16.16 as each function says. This is
// the element of the point arrays below.
struct Point2 {
    int32_t x = 0;
    int32_t y = 0;
    friend constexpr bool operator==(const Point2&, const Point2&) = default;
};

// A 3-D point or vector record (12 bytes: x, y, z), 16.16.
struct Point3 {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    friend constexpr bool operator==(const Point3&, const Point3&) = default;
};

// ---- Whole-degree trigonometry ---------------------------------------------------------

namespace plane_geometry_detail {
constexpr std::array<int8_t, 361> MakeDegreeSineTable()
{
    std::array<int8_t, 361> table{};
    for (int i = 0; i <= 360; ++i) {
        // Reduce to 0..90 degrees so the series stays accurate.
        const int half = i % 180;
        const int reference = half <= 90 ? half : 180 - half;
        const double magnitude = 128.0 * fixed_detail::TaylorSine(reference * (3.14159265358979323846 / 180.0));
        auto truncated = static_cast<int32_t>(magnitude);  // toward zero
        if (truncated > 127) truncated = 127;
        table[static_cast<std::size_t>(i)] = static_cast<int8_t>(i >= 180 ? -truncated : truncated);
    }
    // 128 sin 30 degrees is 64 exactly; the stored table has the value that the double
    // sine (a hair under 0.5) truncates to at 30 and 210, and 64 at 150 and 330.
    table[30] = 63;
    table[150] = 64;
    table[210] = -63;
    table[330] = -64;
    return table;
}
}  // namespace plane_geometry_detail

// One signed byte per whole degree 0..360: 128 sin truncated toward zero, limited to
// -127..127 (90 gives 127, 270 gives -127). The cosine of d degrees is entry d + 90
// (less 360 when above 360).
inline constexpr std::array<int8_t, 361> gDegreeSineTable = plane_geometry_detail::MakeDegreeSineTable();

// Sine and cosine of whole degrees from gDegreeSineTable (scaled by about 127). Any
// angle is taken modulo 360.
void SinCosDegrees(int32_t degrees, int32_t& sine, int32_t& cosine);
// The direction of (a, b) in whole degrees 0..359: atan2(a, b) in degrees less 90,
// truncated toward zero, then wrapped into 0..359. (0, 0) gives 270.
[[nodiscard]] int32_t AtanDegrees(double a, double b);

// ---- Point lists -----------------------------------------------------------------------

// A new array (8-byte elements, grow step count) of `count` integer points of a regular
// polygon around (cx, cy), the first at startDegrees, going counter-clockwise on the
// screen (y grows downward). Coordinates come from gDegreeSineTable, so the radius at the
// axes is radius * 127/128, rounded. The caller releases the array with Destroy. Null
// when the array could not be made (count < 0 or no memory).
[[nodiscard]] V_Array* MakePolygonPoints(int32_t count, int32_t cx, int32_t cy, int32_t radius,
                                         int32_t startDegrees);
// Empties `array` (8-byte elements) and appends `count` 16.16 points on the circle around
// (cx, cy) through (cx + vx, cy + vy), starting there and stepping by decreasing angle,
// through the array's virtual Append (stops at the first failed append; an array of
// another element size gets no points). Returns the
// start angle atan2(vy, vx) in 16.16 radians, 0 for a zero vector.
Fixed MakeCirclePoints(V_Array& array, Fixed cx, Fixed cy, Fixed vx, Fixed vy, int32_t count);

// Modes of MakeRotatedRect.
inline constexpr int32_t kRotatedRectFree = 1;     // corner 3 is exactly p + offset
inline constexpr int32_t kRotatedRectNoOffsetX = 2; // the offset along the frame's first axis is dropped
inline constexpr int32_t kRotatedRectNoOffsetY = 4; // the offset along the second axis is dropped

// The corners of the rectangle dragged from the anchor a to p plus the offset o, in a
// frame turned by `angle` (16.16 radians; screen axes e1 = (cos, -sin), e2 = (sin, cos)).
// Corners in order: the anchor, the corner along the first axis, the opposite corner,
// the corner along the second axis; each offset from the anchor is truncated toward
// zero per component. At angle 0 the order runs the other way round: the anchor,
// (ax, p'.y), p', (p'.x, ay) with p' = p + o. Mode 2 or 4 drops one part of the offset.
// With OutlineDraw::Yes the corners are also joined in order and back to the anchor with
// the drawing layer's current pen.
enum class OutlineDraw { No, Yes };
void MakeRotatedRect(std::array<Point2, 4>& corners, int32_t px, int32_t py, int32_t ax, int32_t ay,
                     int32_t ox, int32_t oy, Fixed angle, int32_t mode, OutlineDraw draw = OutlineDraw::No);

// ---- 16.16 vectors (FixedAdd / FixedSub, so gFixedHigh and gFixedStatus change) ---------

void AddVector3(Point3& out, const Point3& a, const Point3& b);
void SubtractVector3(Point3& out, const Point3& a, const Point3& b);
[[nodiscard]] Point2 AddVector2(Point2 a, Point2 b);
[[nodiscard]] Point2 SubtractVector2(Point2 a, Point2 b);

// ---- Planes ----------------------------------------------------------------------------

// The plane a x + b y + c z + d = 0 through three 16.16 points, normal (P3 - P2) x
// (P1 - P2), computed in doubles. The four values are scaled down together (checking d,
// a, b, c in that order) until each fits 16.16, then truncated to 16.16. Returns d.
Fixed PlaneFromPoints(const Point3& p1, const Point3& p2, const Point3& p3, Fixed& a, Fixed& b, Fixed& c,
                      Fixed& d);
// The same plane with the same scaling, left in doubles (units, not 16.16 steps).
void PlaneFromPointsDouble(const Point3& p1, const Point3& p2, const Point3& p3, double& a, double& b,
                           double& c, double& d);
// Signed distance of (px, py, pz) from the plane, in 16.16; 32767.0 when a, b and c are 0.
[[nodiscard]] Fixed PointPlaneDistance(Fixed px, Fixed py, Fixed pz, Fixed a, Fixed b, Fixed c, Fixed d);

// View kinds of ViewRotationBetween: which two components of the vectors are compared.
inline constexpr int32_t kViewKindYZ = 1;  // (y, z); the angle goes to out.y (about x)
inline constexpr int32_t kViewKindZX = 2;  // (z, x); the angle goes to out.x (about y)
inline constexpr int32_t kViewKindXY = 3;  // (x, y); the angle goes to out.z (about z)
// The turn between the 16.16 vectors p and q as seen in one view, as three 16.16 angles
// in the object transform's order (x = about y, y = about x, z = about z), all 0 but the
// view's: pi when the view's parts of p and q are equal, 0 when they are opposite, else
// atan2 of p's parts less atan2 of q's parts, less pi. Other kinds give all 0.
void ViewRotationBetween(Point3& out, const Point3& p, const Point3& q, int32_t kind);

// ---- Lines -----------------------------------------------------------------------------

// Foot of the perpendicular from integer Q onto the line through A and B, truncated
// toward zero. A vertical line gives (ax, qy), a horizontal one (qx, ay).
[[nodiscard]] Point2 FootOfPerpendicular(int32_t qx, int32_t qy, int32_t ax, int32_t ay, int32_t bx,
                                         int32_t by);
// The same for 16.16 points, answering the offset foot - Q in 16.16.
[[nodiscard]] Point2 FootOfPerpendicularFixed(Fixed qx, Fixed qy, Fixed ax, Fixed ay, Fixed bx, Fixed by);

// Answers of the side tests.
inline constexpr int32_t kSideRight = 0;      // (Q - A) x (B - A) < 0
inline constexpr int32_t kSideLeft = 1;       // (Q - A) x (B - A) > 0
inline constexpr int32_t kSideOnLine = 2;     // collinear
inline constexpr int32_t kSideDegenerate = 3; // A == B or Q == A (or, on segments, Q on B's side)

// Side of integer Q against the directed line A to B by the sign of
// (qx - ax)(by - ay) - (qy - ay)(bx - ax), worked exactly in 64 bits.
[[nodiscard]] int32_t PointSide(Point2 q, Point2 a, Point2 b);
// As PointSide, but a collinear Q answers kSideDegenerate when it lies on B's side of A
// (in x or in y, Q - A and B - A both positive or both negative).
[[nodiscard]] int32_t PointSideOnSegment(Point2 q, Point2 a, Point2 b);
// PointSide for 16.16 points: the differences are taken with FixedSub (wrapping), then
// the two cross products are compared exactly.
[[nodiscard]] int32_t PointSideFixed(Point2 q, Point2 a, Point2 b);
// Orientation of a closed outline of 16.16 points (an array of 8-byte elements), read
// from the order in which its extreme points occur: 1 when the leftmost, lowest,
// rightmost and highest points come at falling indices (cyclically), else 0; -1 for
// fewer than three points; for exactly three, PointSideFixed of them (so 2 or 3 for a
// degenerate triangle). An outline whose extremes leave fewer than three distinct
// points (all points on one horizontal or vertical line) answers kSideOnLine.
[[nodiscard]] int32_t PolygonWinding(const V_Array& points);
// Whether an outline kept in the orientation PolygonWinding answers 1 for must be turned
// round: it answers 0 and the reversed order does not. A crossing or damaged outline can
// answer 0 both ways (ties among its extremes pick other points once reversed); turning
// it would not settle it, so it keeps its order and building it again changes nothing.
[[nodiscard]] bool OutlineNeedsReversal(const V_Array& points);
// Whether moving outline vertex P5 keeps the turn orientations around it consistent (1)
// or not (0); the integer points are used by the outline editors.
[[nodiscard]] int32_t OrientationsAgree(Point2 p1, Point2 p2, Point2 p3, Point2 p4, Point2 p5);
// 1 when the outline around the moved vertex stays free of crossings by three groups of
// side tests, 0 at the first group that fails. The outline editors refuse positions
// for which it answers 0.
[[nodiscard]] int32_t OutlineStaysSimple(Point2 p1, Point2 p2, Point2 p3, Point2 p4, Point2 p5, Point2 p6);
// 1 when screen point Q is within 5 pixels of segment A-B measured vertically or
// horizontally, and inside the segment's box grown by 3; else 0.
[[nodiscard]] int32_t PointNearSegment(Point2 q, Point2 a, Point2 b);

// ---- Faces -------------------------------------------------------------------------------

// Dominant coordinate planes of ProjectFaceToPlane: which two components are kept.
inline constexpr int32_t kProjectYZ = 1;
inline constexpr int32_t kProjectZX = 2;
inline constexpr int32_t kProjectXY = 3;
// Appends to `out` (8-byte elements) the 2-D points of a face's vertices projected onto
// the face's dominant coordinate plane: the face is given by its plane normal (three
// 16-bit components), its vertex indices in order and the owning object's transformed
// 16.16 vertices. When `choice` is 0 it is first set from the normal: kProjectYZ when |nx|
// is the largest (ties included), else kProjectZX when |ny| is, else kProjectXY. Callers
// projecting several faces onto one plane pass the same variable. Indices outside the
// vertex list are skipped.
void ProjectFaceToPlane(const std::array<int16_t, 3>& normal, std::span<const int32_t> vertexIndices,
                        std::span<const Point3> vertices, V_Array& out, int32_t& choice);

// ---- Coverage of an outline -----------------------------------------------------------

// Tracks which part of a polygon outline the polygons given to Cover have not yet
// covered. Points are 16.16 and are rounded half up to whole units; regions are filled
// by the winding rule. The record's regions are released with it (its destructor).
class V_PolyRegion {
public:
    // Makes both the outline and the uncovered part from an array of 8-byte 16.16 points.
    void Build(const V_Array& points);
    // Takes the polygon of the points away from the uncovered part. 1 when the polygon
    // overlaps the outline and that removed something, else 0 (nothing changes).
    [[nodiscard]] int32_t Cover(const V_Array& points);
    // 1 while some of the outline is uncovered, 0 when nothing is.
    [[nodiscard]] int32_t HasUncovered() const;
    // The outline's area in unit squares.
    [[nodiscard]] int64_t OutlineArea() const;
    // The most of the outline the polygon of the points could cover, in unit squares: its
    // corners' box, bounds included, within the outline's bounds. When these bounds of a set
    // of polygons add up to less than OutlineArea(), covering with them all leaves some of
    // the outline uncovered, whatever their shapes; nothing is changed here.
    [[nodiscard]] int64_t CoverBound(const V_Array& points) const;
    // CoverBound of a box of whole units, [left, right] by [top, bottom] with its far edges:
    // never less than CoverBound of a polygon whose rounded corners all lie in it, so a
    // caller that knows only a box around a polygon (its object's bounds) may sum these.
    [[nodiscard]] int64_t CoverBoundOfBox(int64_t left, int64_t top, int64_t right, int64_t bottom) const;

    [[nodiscard]] const plat::Region& Outline() const { return outline; }
    [[nodiscard]] const plat::Region& Uncovered() const { return uncovered; }

private:
    plat::Region outline;
    plat::Region uncovered;
};

// ---- Screen rectangles, colours and text ----------------------------------------------

// Moves in each side of `rect` that lies outside the square x - 8..x + 8, y - 8..y + 8
// (the hot area of a help text).
void MakeHotRect(plat::Rect& rect, int32_t x, int32_t y);
// left, top, right, bottom from two corners in any order.
void SetRectFromCorners(plat::Rect& rect, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Draws that rectangle's closed outline with the current pen through both corners:
// (left, top), (right, top), (right, bottom), (left, bottom) and back, so unlike
// FrameRectangle the right and bottom edges lie on x2 and y2 themselves.
void FrameRectFromCorners(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// (red + green + blue + 0x8000) >> 2 of an RGB48 colour; callers draw black on colours
// above 0x4000 and white otherwise.
[[nodiscard]] int32_t ColorBrightness(const RGB48& colour);

// Measures a text (width and height in pixels). The forms without one measure on the
// drawing layer's current context, where a missing context measures every text as 0 x 0.
using TextExtentFn = std::function<plat::Size(std::string_view)>;
[[nodiscard]] plat::Size CurrentTextExtent(std::string_view text);

inline constexpr int32_t kFitTextTooLong = -1;  // not terminated within 256 bytes or the buffer
// Shortens the zero-terminated text in `buffer` in place until it is no wider than
// `width`: one character at a time is dropped from a copy (at most 252 kept) and "..."
// appended. A text that fits is unchanged; one that never fits becomes "...". The result
// never outgrows the buffer (it is cut further instead). Returns 0, or kFitTextTooLong
// (the buffer is left alone) for a text of 256 bytes or more or without a terminator.
[[nodiscard]] int32_t FitTextWithEllipsis(std::span<char> buffer, int32_t width, const TextExtentFn& extent);
[[nodiscard]] int32_t FitTextWithEllipsis(std::span<char> buffer, int32_t width);

inline constexpr int32_t kCenterTextTooWide = -1;
inline constexpr int32_t kCenterTextTooTall = -2;  // wins when the text is both
// `out` = `rect` shrunk evenly on both axes to the text's extent (clipped to the rect).
// Returns 0, kCenterTextTooWide or kCenterTextTooTall.
[[nodiscard]] int32_t CenterTextRect(std::string_view text, const plat::Rect& rect, plat::Rect& out,
                                     const TextExtentFn& extent);
[[nodiscard]] int32_t CenterTextRect(std::string_view text, const plat::Rect& rect, plat::Rect& out);
