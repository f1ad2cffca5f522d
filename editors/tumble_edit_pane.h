// V_TumbleEditPane: the canvas of the Tumble Editor. It shows one object (the subject)
// alone, turned by a 2.14 rotation that follows the window's trackball; it keeps a
// selection of the subject's faces and colours them or sets their fill word; it shows
// the current slicing plane as a line across the view, moves the plane when the line's
// ends or the line are dragged, and carries out the clipboard and undo commands on
// slices.
//
// The slice frame: a slice keeps the view angles it was drawn at and its two end points
// in the view plane of those angles with the subject's scale and shear divided out, so
// that a plane drawn on a stretched object stays where it was drawn when the stretch
// changes. MapSlicePoints goes between that frame and the view plane.
//
// Faces: the selection lists face indexes, the most recently added first. A press copies
// it into the drag copy, which the Surface Editor's opening reads.
#pragma once

#include <array>
#include <cstdint>

#include "document/edit_pane.h"
#include "framework/colour.h"
#include "framework/fixed.h"
#include "framework/rotation_matrix.h"
#include "framework/v_array.h"
#include "scene/vector3.h"

class V_Controller;
class V_ObjectProjector;
class V_Object3D;
class V_SlicePlane;
class V_Stream;
class V_Surface;

// Hit kinds of a press.
inline constexpr int32_t kTumbleHitNone = 0;
inline constexpr int32_t kTumbleHitEnd1 = 1;
inline constexpr int32_t kTumbleHitEnd2 = 2;
inline constexpr int32_t kTumbleHitLine = 3;
inline constexpr int32_t kTumbleHitFace = 16;

// Tools of the Tumble Editor.
inline constexpr int32_t kTumbleToolPlain = 101;
inline constexpr int32_t kTumbleToolTurn = 65;
inline constexpr int32_t kTumbleToolSelect = 56;
inline constexpr int32_t kTumbleToolLight = 74;
inline constexpr int32_t kTumbleToolSurface = 61;
inline constexpr int32_t kTumbleToolDirect = 75;

// Notification codes between the canvas and its window.
inline constexpr int32_t kTumbleCodeRedraw = 1014;
inline constexpr int32_t kTumbleCodeTrackball = 1016;
inline constexpr int32_t kTumbleCodeSlices = 1026;
inline constexpr int32_t kTumbleCodeColour = 1006;

// What the canvas asks of the window that holds it beside the edit-pane owner's calls.
class V_TumbleHost {
public:
    // 2 the outside, 1 both sides, 0 the inside.
    [[nodiscard]] virtual int32_t GetSide() = 0;

protected:
    ~V_TumbleHost() = default;
};

class V_TumbleEditPane : public V_EditPane {
public:
    void Init(int32_t flags) override;
    void Destroy() override;
    // -1 redraws the subject at once (the quick redraw); others go to the base.
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    void DrawGuideLines(int32_t code) override;
    void SizeChanged() override;
    void InvalidateGeometry() override;
    [[nodiscard]] int32_t ToolRoute(int32_t tool) const override;
    V_Vector3 ConstrainPoint(plat::Point& point, int32_t modifiers) override;
    [[nodiscard]] int32_t PressHook(int32_t x, int32_t y, int32_t modifiers) override;
    [[nodiscard]] int32_t DrawDragOutline(int32_t modifiers) override;
    void CommitDrag(int32_t modifiers) override;
    // 'COPY', 'CUTT', 'CLER', 'DUPL', 'PAST' and 'UNDO'; negative when the command failed.
    [[nodiscard]] int32_t ClipCommand(int32_t code, int32_t modifiers) override;
    void SelectAll(int32_t select) override;
    void SetColor(const RGB48& colour) override;
    // The fill word (0, 0x8000, 0xFFFF) of the selected faces, or of the subject.
    void SetOpacity(int32_t word) override;
    // Tool 61 (and 74) opens the Surface Editor on the face just clicked.
    void CancelDrag() override;

    void SetSubject(V_Object3D* object);
    [[nodiscard]] V_Object3D* GetSubject() const { return subject; }
    // The window told of changes (Notify, ObjectChanged), the document undo is recorded for,
    // and the side chooser.
    void SetControllers(V_Controller* window, V_Controller* document, V_TumbleHost* host);
    void SetRotation(const std::array<int32_t, 9>& values) { rotation.CopyFrom(values); }
    void GetRotation(std::array<int32_t, 9>& out) const { rotation.CopyTo(out); }
    void SetAxisFlags(int32_t flags) { rotation.SetFlags(flags); }
    void SetSpinFlags(int32_t flags) { spinFlags = flags; }
    // The rotation's Euler angles as 16.16 radians.
    void GetViewAngles(V_Vector3& out) const;

    // The current slice: made current by ShowSlice; null when it is no longer one of the
    // subject's slicing planes.
    [[nodiscard]] V_SlicePlane* CurrentSlice() const;
    // With a slice: current, shown, and the view turned to the slice's angles. Null hides.
    void ShowSlice(V_SlicePlane* slice);
    // Shows (1) or hides (0) the line of the current slice (XOR: drawing twice removes it).
    void ShowSliceLine(int32_t flag);
    [[nodiscard]] int32_t IsSliceLineShown() const { return lineShown; }
    // The shown line's ends in pixels, the scroll origin included.
    [[nodiscard]] plat::Point LineEnd(int32_t end) const { return end == 1 ? lineEnd1 : lineEnd2; }

    // Mode 0: slice frame to view plane; mode 1: view plane to slice frame (16.16 points).
    void MapSlicePoints(int32_t mode, V_Point2& p1, V_Point2& p2) const;
    // The plane through the view direction and the line from p to q (view plane, 16.16),
    // in the subject's frame. With `flip` p and q change places first. On return p and q
    // are in the slice frame. 0, or -1 (nothing written) for a line of no length or a
    // normal too small to keep.
    [[nodiscard]] int32_t PlaneFromLine(int32_t flip, V_Point2& p, V_Point2& q, Fixed out[4]) const;

    // `face` -1 selects none. Exclusive: only that face; else a selected face leaves.
    void SelectFace(int32_t face, int32_t exclusive);
    [[nodiscard]] int32_t SelectedFaceCount() const { return faces != nullptr ? faces->Count() : 0; }
    [[nodiscard]] int32_t SelectedFace(int32_t i) const { return faces->Item(i); }
    // Turns the view in four blended steps until the face looks at the viewer.
    void TurnToFace(int32_t face);
    // The face's surface, made on demand; null for a negative index.
    [[nodiscard]] V_Surface* GetFaceSurface(int32_t face);
    // Writes the clip of the current slice, or reads a clip's slices and adds them.
    [[nodiscard]] int32_t SerializeSlice(V_Stream& stream);
    // Removes the current slice as an undoable step (none: nothing).
    void DeleteSlice();
    // Draws the subject by reason: 10 reprojected, 11 as projected, -3 and 3 with the face
    // selection cleared, -1 the quick part, any other the ball radius recomputed first.
    void DrawContents(int32_t code);

    V_RotationMatrix rotation{};
    V_ObjectProjector* projector = nullptr;
    V_Object3D* subject = nullptr;
    V_TypedArray<int32_t>* faces = nullptr;
    V_TypedArray<int32_t>* faceDrag = nullptr;
    plat::Point lineEnd1{};
    plat::Point lineEnd2{};
    int32_t lineShown = 0;
    int32_t lineDrawn = 0;  // the XOR line stands on the screen
    int32_t ballRadius = 0;
    int32_t spinFlags = 0;
    int32_t hitKind = kTumbleHitNone;
    int32_t redraws = 0;
    int32_t centred = 0;  // quick redraws so far (a turn's steps are counted by it)
    V_SlicePlane* slice = nullptr;
    V_Controller* windowController = nullptr;
    V_Controller* document = nullptr;
    V_TumbleHost* host = nullptr;

protected:
    ~V_TumbleEditPane() override = default;
    // A square about the point the subject turns around, reaching its farthest coordinate.
    void GetWorldRect(plat::Rect& out) override;

private:
    void Tell(int32_t type, int32_t code);
    void SubjectChanged(int32_t code);
    [[nodiscard]] int32_t Side();
    void DrawLine();
    void SelectFaceFocused(int32_t face, int32_t exclusive);
    [[nodiscard]] int32_t UndoLast();
    [[nodiscard]] int32_t Paste();
};
