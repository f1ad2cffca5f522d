// V_ObjectProjector: draws one object as a parallel projection turned by a 2.14 rotation
// matrix, for the tumble, orientation and light panes and the tumble editor. The object's
// vertices are kept scaled to whole pixels (re-made only when marked dirty); each
// projection rotates them and the root convex's face normals through the matrix, and the
// faces turned toward the viewer are filled through GDI with a pattern chosen by their
// polygon code. V_TrackballProjector adds marker points that letter the six faces of the
// default test cube.
//
// Projection: component 0 of a vertex runs across the screen, 1 into it and 2 up it; a
// vertex (x, y, z) goes to x' = r(x m0) + r(y m3) + r(z m6), y' = -(r(x m2) + r(y m5) +
// r(z m8)), and a face whose rotated normal has a negative depth r(nx m1) + r(ny m4) +
// r(nz m7) faces the viewer (r is the rounded 2.14 product).
//
// Drawing goes through a V_ProjectorPen (GDI through gDefaultClipRegion by default), so
// the choices of colour, pattern and pen mode can be watched; nothing is marked for later.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "framework/colour.h"
#include "framework/plane_geometry.h"
#include "framework/rotation_matrix.h"
#include "framework/v_object.h"
#include "plat/geometry.h"
#include "scene/vector3.h"

class V_Array;
class V_Object3D;
class V_Piece;
class V_PlanView;

// Where a projector's faces and letters go.
class V_ProjectorPen {
public:
    virtual ~V_ProjectorPen() = default;
    // One polygon in the current pane's logical coordinates (y up): flag word 8 fill, 4
    // outline; pen mode 0 leaves the pen alone.
    virtual void Polygon(std::span<const Point2> points, int32_t flagWord, int32_t penMode, int32_t fillPattern,
                         int32_t outlinePattern, const RGB48& fill, const RGB48& outline);
    // ResetPenAndPattern.
    virtual void ResetPen();
    // SelectPattern(1) and SetForeColor(black) before the face hook.
    virtual void SolidBlack();
    virtual void MoveTo(int32_t x, int32_t y);
    virtual void LineTo(int32_t x, int32_t y);
};

// Draw flags.
inline constexpr int32_t kProjectFill = 1;
inline constexpr int32_t kProjectOutline = 2;
inline constexpr int32_t kProjectHighlight = 4;
// Faces filled in the colours their lights give them (the shading the Walk View shows)
// rather than in their plain colours.
inline constexpr int32_t kProjectLit = 8;

class V_ObjectProjector : public V_Object {
public:
    // ---- Virtual operations, in slot order ----------------------------------------------
    // Draw flags fill and outline, dirty.
    virtual void Init();
    void Destroy() override;
    // Called after each face is drawn with its polygon index; the base draws nothing.
    virtual void DrawFaceHook(int32_t polygon);
    // Scales the object's vertices to whole pixels and turns its face normals into the
    // object's scale and shear; clears dirty. Nothing without an object or plan view.
    virtual void Project();

    void SetObject(V_Object3D* newObject) { object = newObject; }
    void SetPlanView(V_PlanView* newPlanView) { planView = newPlanView; }
    void SetCentre(Fixed x, Fixed y, Fixed z) { centre = V_Vector3{x, y, z}; }
    void SetDirty(int32_t flag) { dirty = static_cast<int16_t>(flag); }
    void SetDrawFlags(int32_t flags) { drawFlags = static_cast<int16_t>(flags); }
    void SetPen(V_ProjectorPen* newPen) { pen = newPen; }

    // Projects the view vertices and face depths through the matrix (Project first when
    // dirty); nothing without an object.
    virtual void ProjectWithMatrix(const std::array<Fixed214, 9>& m);
    // All faces with the draw flags.
    void Draw();
    // One face (or -1 for all); highlighting draws with flags 6 (outline and highlight).
    void DrawFaces(int32_t face, int32_t highlight);
    // The front-facing polygons of the root convex (those of `face` only, unless -1), each
    // clipped to the plan view's pixel rectangle. `depth` < 4 makes the highlight black.
    void FillFaces(std::span<const Point2> points, const V_Piece& convex, int32_t flags, int32_t face);
    // The face index of the last front-facing polygon holding (x, y) (projected
    // coordinates; a point on an edge counts unless PointSide answers 1), else -1.
    [[nodiscard]] int32_t PickFace(int32_t x, int32_t y) const;
    // Draws every polygon highlighted and appends each face index (32-bit) to the list.
    void HighlightAllFaces(V_Array& list);
    // The 16.16 scale that fits the object's box diagonal into the smaller side of the
    // rectangle (a box of no size counts as 1 unit); also stored in `out`.
    Fixed ComputeFitScale(Fixed& out, int32_t left, int32_t top, int32_t right, int32_t bottom) const;

    [[nodiscard]] const std::vector<Point2>& ProjectedPoints() const { return projected; }
    [[nodiscard]] const std::vector<int16_t>& FaceDepths() const { return faceDepths; }
    [[nodiscard]] int16_t GetSizeValue() const { return sizeValue; }
    // The root convex of the object, or null.
    [[nodiscard]] V_Piece* RootConvex() const;

    // Fields in the design's order.
    V_Object3D* object = nullptr;
    V_PlanView* planView = nullptr;
    std::vector<V_Vector3> viewVertices;  // whole pixels before rotation
    std::vector<Point2> projected;
    std::vector<std::array<int16_t, 3>> normals;
    std::vector<int16_t> faceDepths;
    V_Vector3 centre{};
    int16_t drawFlags = 0;
    int16_t dirty = 0;
    int16_t sizeValue = 0;
    V_ProjectorPen* pen = nullptr;  // null: the GDI pen

protected:
    ~V_ObjectProjector() override = default;
    [[nodiscard]] V_ProjectorPen& Pen() const;
    // x' and y' of a view vertex through the matrix.
    [[nodiscard]] static Point2 Rotate(const V_Vector3& v, const std::array<Fixed214, 9>& m);
};

// One stroke of a face letter: `count` markers from `first`.
struct V_LetterStroke {
    int16_t polygon;
    int16_t first;
    int16_t count;
};

class V_TrackballProjector : public V_ObjectProjector {
public:
    void Init() override;
    void Destroy() override;
    // The letter of polygon 0 to 5: strokes at the projected markers less the plan view's
    // origin. Other polygons draw nothing.
    void DrawFaceHook(int32_t polygon) override;
    // The base, then each marker scaled to whole pixels.
    void Project() override;
    void ProjectWithMatrix(const std::array<Fixed214, 9>& m) override;
    // Appends the 37 markers lettering the faces of a box of half extents a, b, c (16.16):
    // B at y = +b, L at x = -a, the stem and bowl at z = -c, R at x = +a, T at z = +c and
    // F at y = -b, each coordinate on the face a whole number of thirds of the half extent.
    void BuildFaceLetters(Fixed a, Fixed b, Fixed c);

    [[nodiscard]] const std::vector<Point2>& ProjectedMarkers() const { return projectedMarkers; }

    std::vector<V_Vector3> markers;  // 16.16
    std::vector<V_Vector3> viewMarkers;
    std::vector<Point2> projectedMarkers;
    std::vector<V_LetterStroke> strokes;

protected:
    ~V_TrackballProjector() override = default;
};

// -e + e f[k] with f = 0, 1/3, ..., 5/3 in 16.16; k (1..5) is mirrored to 6 - k when the
// direction is negative.
[[nodiscard]] Fixed FaceLetterCoordinate(Fixed e, int32_t k, int32_t direction);

// ClipIndexedPolygonToView of the face into `out` (emptied first; left empty when nothing
// is left). Kept apart from the scene headers, whose side names clash with the clipper's.
void ClipProjectedFace(std::span<const Point2> points, std::span<const int16_t> indexes, const plat::Rect& rect,
                       int32_t offsetX, int32_t offsetY, std::vector<Point2>& out);
