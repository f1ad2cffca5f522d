/*
 * Shows one object in a pane that turns it freely, and lets the user pick its faces, recolour them
 * and edit its slice planes by dragging a line. The turn lives in `rotation`; painting projects
 * the subject through that matrix, then adds the slice line and the highlighted faces. A press
 * decides what was hit, the outline follows the pointer, and the commit turns the new line into a
 * plane. Colour, drag and delete edits run through an undo group, then mark the projector dirty
 * and inform the window. Init must come before SetSubject, since it clears the subject and makes
 * the projector.
 */
#include "editors/tumble_edit_pane.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "document/app_documents.h"
#include "document/controller.h"
#include "document/edit_actions.h"
#include "document/notifications.h"
#include "document/surface_actions.h"
#include "document/undo.h"
#include "editors/clip_stream.h"
#include "framework/app_init.h"
#include "framework/drawing_layer.h"
#include "framework/fourcc.h"
#include "framework/plane_geometry.h"
#include "framework/v_stream.h"
#include "scene/convex.h"
#include "scene/garden_object.h"
#include "scene/object3d.h"
#include "scene/plan_view.h"
#include "scene/plane.h"
#include "scene/surface.h"
#include "scene/transform.h"
#include "views/object_projector.h"

namespace {

// Action numbers for AddAction. The class behind a number depends on the group's domain: 3 is cast
// to V_FeatureColorAction in a surface group and to V_ColorAction in an object group, so both
// casts are checked for null.
constexpr int32_t kActionColour = 3;
constexpr int32_t kActionFillWord = 32;
constexpr int32_t kActionSliceChange = 37;
constexpr int32_t kActionSliceAdd = 39;
constexpr int32_t kActionSliceRemove = 40;

// The turn of the view angles (16.16 radians) that R builds: the third about y, the
// second about x, the first about z.
void ViewTurn(V_Transform& r, const V_Vector3& angles)
{
    r.Reset();
    r.RotateAbout(angles.z, angles.y, angles.x, V_Vector3{});
}

// Gives null when the allocation fails and also when InitItems reports nonzero, in which case the
// unusable list is destroyed first. Users of `faces` and `faceDrag` therefore test for null.
template <class T>
V_TypedArray<T>* NewList(int32_t grow)
{
    auto* list = NewObject<V_TypedArray<T>>();
    if (list != nullptr && list->InitItems(0, grow) != 0) {
        list->Destroy();
        list = nullptr;
    }
    return list;
}

}  // namespace

// The projector and the two lists belong to the pane until Destroy. Each may stay null here
// without stopping Init, so later code tests them before use.
void V_TumbleEditPane::Init(int32_t flags)
{
    V_EditPane::Init(flags);
    subject = nullptr;
    projector = NewObject<V_ObjectProjector>();
    if (projector != nullptr) {
        projector->Init();
        projector->SetPlanView(planView);
    }
    rotation = V_RotationMatrix{};
    rotation.SetIdentity();
    faces = NewList<int32_t>(4);
    faceDrag = NewList<int32_t>(4);
    spinFlags = 0;
    lineShown = lineDrawn = 0;
}

// The pane's own objects go before the base Destroy, and each pointer is cleared as soon as its
// object is gone.
void V_TumbleEditPane::Destroy()
{
    if (faces != nullptr)
        faces->Destroy();
    faces = nullptr;
    if (faceDrag != nullptr)
        faceDrag->Destroy();
    faceDrag = nullptr;
    if (projector != nullptr)
        projector->Destroy();
    projector = nullptr;
    V_EditPane::Destroy();
}

// The chosen slice and the face numbers refer to the old object, so both are dropped even when
// there is no projector. The subject is not owned: Destroy leaves it alone. The rotation is kept.
void V_TumbleEditPane::SetSubject(V_Object3D* object)
{
    subject = object;
    slice = nullptr;
    if (faces != nullptr)
        (void)faces->SetCount(0);
    if (projector == nullptr)
        return;
    projector->SetObject(object);
    projector->SetDirty(1);
}

// The three are kept as plain pointers and not destroyed by the pane. A null window silences Tell
// and SubjectChanged, and a null host makes Side answer 1.
void V_TumbleEditPane::SetControllers(V_Controller* window, V_Controller* doc, V_TumbleHost* newHost)
{
    windowController = window;
    document = doc;
    host = newHost;
}

// Type 7 is sent when ShowSliceLine hides the line; the other calls here send type 6.
void V_TumbleEditPane::Tell(int32_t type, int32_t code)
{
    if (windowController != nullptr)
        windowController->Notify(this, type, code, 0);
}

void V_TumbleEditPane::SubjectChanged(int32_t code)
{
    if (windowController != nullptr && subject != nullptr)
        (void)windowController->ObjectChanged(subject, code);
}

int32_t V_TumbleEditPane::Side() { return host != nullptr ? host->GetSide() : 1; }

// ---- Drawing -----------------------------------------------------------------------------------

void V_TumbleEditPane::Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos)
{
    // Until the user scrolls, the pane's centre shows world point (0, 0), about which the
    // subject is drawn. A pane without scroll bars stays there.
    if (localBounds.right > 0 && localBounds.bottom > 0 && (centred == 0 || (hScrollBar == nullptr && code != -1))) {
        // With a horizontal scroll bar this block runs once, because `centred` is now set. Without
        // one it runs again on every update except code -1, which undoes any drift of the origin.
        centred = 1;
        const double z = zoom > 0 ? FixedToDouble(zoom) : 1.0;
        // The corner is half the pane up and to the left of world (0, 0), in world units. A pane
        // of 400 by 300 at zoom 2 gives (-100, 75).
        const V_Point2 corner{DoubleToFixed(-localBounds.right / 2 / z), DoubleToFixed(localBounds.bottom / 2 / z)};
        SetScrollPosition(corner);
        UpdateOriginAndLimits(corner);
        // The positions handed in by the caller are replaced, so the base Update below already
        // paints at the centred place.
        const plat::Point at = WorldToScroll(corner);
        hScrollPos = at.x;
        vScrollPos = -at.y;
        if (hScrollBar != nullptr)
            SetHScrollPos(hScrollPos);
        if (vScrollBar != nullptr)
            SetVScrollPos(vScrollPos);
    }
    // The line is drawn by inverting. A stale 1 here would make the next ShowSliceLine "erase" a
    // line that the repaint has already removed, and so leave a stray one.
    lineDrawn = 0;  // every update repaints the whole pane
    if (code != -1) {
        V_EditPane::Update(code, hScrollPos, vScrollPos);
        return;
    }
    // Code -1, as used by TurnToFace, is counted and reaches the base as kPlanUpdateRedraw.
    ++redraws;
    V_EditPane::Update(kPlanUpdateRedraw, hScrollPos, vScrollPos);
}

// The subject is painted first so that the guide lines lie on top of it.
void V_TumbleEditPane::DrawGuideLines(int32_t code)
{
    DrawContents(code);
    V_EditPane::DrawGuideLines(code);
}

void V_TumbleEditPane::GetWorldRect(plat::Rect& out)
{
    // The subject turns freely, so any of its coordinates may come to lie along either axis:
    // the scroll range takes the farthest of them each way.
    const auto* garden = dynamic_cast<const V_GardenObject*>(subject);
    // A null subject also ends here, because dynamic_cast of null gives null.
    if (garden == nullptr) {
        V_EditPane::GetWorldRect(out);
        return;
    }
    V_Vector3 low{}, high{};
    garden->GetBounds(low, high);
    const int64_t least = std::min({low.x, low.y, low.z});
    const int64_t most = std::max({high.x, high.y, high.z});
    if (least > most) {  // no vertices
        V_EditPane::GetWorldRect(out);
        return;
    }
    // Rounded to whole units. Bounds of (-3, -5, 0) to (4, 2, 1) give least -5 and most 4, so r is
    // 5 and the range is 5 each way. The 64-bit values keep the negation of the lowest 32-bit
    // number from overflowing.
    const auto r = static_cast<int32_t>((std::max(most, -least) + 0x8000) >> 16);
    out = plat::Rect{-r, r, r, -r};
}

void V_TumbleEditPane::SizeChanged()
{
    V_EditPane::SizeChanged();
    if (projector != nullptr)
        projector->SetDirty(1);
}

void V_TumbleEditPane::InvalidateGeometry()
{
    if (projector != nullptr)
        projector->SetDirty(1);
    V_EditPane::InvalidateGeometry();
}

void V_TumbleEditPane::DrawContents(int32_t code)
{
    if (projector == nullptr || subject == nullptr)
        return;
    // Code 10 projects and draws the bare object, and 11 draws again without projecting. Codes 3
    // and -3 empty the face selection before the full drawing. Other codes go straight to the full
    // drawing with line and highlights.
    switch (code) {
    case 10:
        projector->SetDirty(1);
        projector->ProjectWithMatrix(rotation.m);
        projector->Draw();
        projector->SetDirty(1);
        return;
    case 11:
        projector->Draw();
        return;
    case -3:
        projector->SetDirty(1);
        [[fallthrough]];
    case 3:
        if (faces != nullptr)
            (void)faces->SetCount(0);
        [[fallthrough]];
    default:
        // The radius is the distance from the centre beyond which ConstrainPoint picks the
        // diagonal lock. A pane of 400 by 300 has r0 = 150; with a size value of 100 the radius is
        // 100 + 50 / 2 = 125. Code -1 leaves the radius as it was.
        if (code != -1) {
            const int32_t r0 = std::min(localBounds.right / 2, localBounds.bottom / 2);
            const int32_t k = projector->GetSizeValue();
            ballRadius = k + std::abs(r0 - k) / 2;
        }
        break;
    }
    // The scale of the projection follows the zoom.
    projector->SetDirty(1);
    projector->ProjectWithMatrix(rotation.m);
    projector->Draw();
    // This must follow Draw, because the inverted line needs the finished picture below it. Update
    // has set lineDrawn to 0, so in a repaint nothing is erased first.
    if (lineShown != 0)
        ShowSliceLine(1);
    // Each face number is highlighted once even if the list holds it twice: 4, 7, 4 highlights 4
    // and 7.
    for (int32_t i = 0; faces != nullptr && i < faces->Count(); ++i) {
        bool seen = false;
        for (int32_t k = 0; k < i && !seen; ++k)
            seen = faces->Item(k) == faces->Item(i);
        if (!seen)
            projector->DrawFaces(faces->Item(i), 1);
    }
}

// Inverting makes the same call draw and erase, and lineDrawn flips with it. The stored ends must
// not change while the line is on screen, or the second call would miss the first line.
void V_TumbleEditPane::DrawLine()
{
    // Drawn inside the caller's drawing when there is one.
    const bool focus = gCurrentPane != this;
    if (focus)
        Focus();
    SetPenMode(kPenModeInvert);
    SetForeColor(kColorBlack);
    MovePenTo(lineEnd1.x - origin.x, lineEnd1.y - origin.y);
    DrawLineTo(lineEnd2.x - origin.x, lineEnd2.y - origin.y);
    SetPenMode(kPenModeNormal);
    if (focus)
        Unfocus();
    lineDrawn ^= 1;
}

// lineShown says that the line is wanted, lineDrawn that it is on the screen now. The old line is
// erased before the ends are recomputed, because DrawLine works from the stored ends. Without a
// current slice a nonzero flag is remembered but nothing is drawn.
void V_TumbleEditPane::ShowSliceLine(int32_t flag)
{
    // Hiding removes the line where it stands; showing draws it at the current slice.
    if (lineDrawn != 0)
        DrawLine();
    lineShown = flag;
    V_SlicePlane* current = CurrentSlice();
    if (flag != 0 && current != nullptr) {
        V_Point2 e1{}, e2{};
        current->GetExtent(e1, e2);
        // The extent is stored without the subject's scale and shear; mode 0 puts them in so that
        // the line fits the object as drawn.
        MapSlicePoints(0, e1, e2);
        const plat::Point a = WorldToScreen(e1, 1);
        const plat::Point b = WorldToScreen(e2, 1);
        // The ends are kept with the origin added, the same form in which PressHook compares the
        // pointer with them.
        lineEnd1 = plat::Point{a.x + origin.x, a.y + origin.y};
        lineEnd2 = plat::Point{b.x + origin.x, b.y + origin.y};
        DrawLine();
        return;
    }
    if (flag == 0)
        Tell(7, kTumbleCodeSlices);
}

// The pointer is only compared with the subject's list, not followed, so a slice that has left the
// list gives null. Ask here rather than using `slice` directly.
V_SlicePlane* V_TumbleEditPane::CurrentSlice() const
{
    if (slice == nullptr || subject == nullptr || subject->slicePlanes == nullptr)
        return nullptr;
    for (int32_t i = 0; i < subject->slicePlanes->Count(); ++i)
        if (subject->slicePlanes->Item(i) == slice)
            return slice;
    return nullptr;
}

// Changes the state without drawing the new line; the next full drawing shows it. The view turns
// to the slice's stored orientation. Null erases the line but keeps `slice`, and unlike
// ShowSliceLine(0) it sends no notification.
void V_TumbleEditPane::ShowSlice(V_SlicePlane* newSlice)
{
    if (newSlice == nullptr) {
        if (lineDrawn != 0)
            DrawLine();
        lineShown = 0;
        return;
    }
    slice = newSlice;
    lineShown = 1;
    rotation.SetFromAngles(FixedToDouble(newSlice->orientation.x), FixedToDouble(newSlice->orientation.y),
                           FixedToDouble(newSlice->orientation.z));
}

void V_TumbleEditPane::GetViewAngles(V_Vector3& out) const
{
    double a1 = 0, a2 = 0, a3 = 0;
    rotation.GetAngles(a1, a2, a3);
    out = V_Vector3{DoubleToFixed(a1), DoubleToFixed(a2), DoubleToFixed(a3)};
}

// ---- The slice frame -----------------------------------------------------------------------------

void V_TumbleEditPane::MapSlicePoints(int32_t mode, V_Point2& p1, V_Point2& p2) const
{
    // The points lie in the view plane as (x, 0, z). They are turned back into the object's axes,
    // scaled and sheared there, turned into the view again, and the depth is dropped. Mode 0 goes
    // from stored to shown, mode 1 back. In an unturned view with scale 2 along x, stored (3, 1)
    // is shown at (6, 1).
    V_Vector3 angles{};
    GetViewAngles(angles);
    V_Transform r;
    ViewTurn(r, angles);
    V_Transform s;
    s.Reset();
    if (subject != nullptr && subject->localTransform != nullptr) {
        V_Vector3 scale{}, shear{};
        subject->localTransform->GetScale(scale);
        subject->localTransform->GetShear(shear);
        s.SetScale(scale);
        s.SetShear(shear);
    }
    for (V_Point2* p : {&p1, &p2}) {
        const V_Vector3 q1 = r.ApplyInverse(V_Vector3{p->x, 0, p->y});
        const V_Vector3 q2 = mode == 0 ? s.Apply(q1) : s.ApplyInverse(q1);
        const V_Vector3 q3 = r.Apply(q2);
        *p = V_Point2{q3.x, q3.z};
    }
}

int32_t V_TumbleEditPane::PlaneFromLine(int32_t flip, V_Point2& p, V_Point2& q, Fixed out[4]) const
{
    // Swapping the ends reverses the normal. `p` and `q` are changed for the caller too: they come
    // back swapped if asked and in the stored frame, ready for SetExtent.
    if (flip != 0)
        std::swap(p, q);
    MapSlicePoints(1, p, q);
    const double xp = FixedToDouble(p.x), yp = FixedToDouble(p.y);
    const double xq = FixedToDouble(q.x), yq = FixedToDouble(q.y);
    // The plane is nx*x + nz*z + d = 0 in the view, with no depth part, so it is seen edge-on.
    // From (0, 2) to (4, 2) come nx = 0, nz = 4, d = -8, which is z = 2; with the ends swapped, nz
    // = -4 and d = 8.
    double nx = yp - yq;
    double nz = xq - xp;
    double d = xp * yq - yp * xq;
    if (nx == 0.0 && nz == 0.0)
        return -1;
    // Normal and offset scale together, so the plane stays the same while d fits 16.16.
    while (std::fabs(d) > 32767.0) {
        nx /= 2.0;
        nz /= 2.0;
        d /= 2.0;
    }
    const Fixed n0 = DoubleToFixed(nx);
    const Fixed n2 = DoubleToFixed(nz);
    // The halving above can shrink a short normal until it rounds to nothing in 16.16, so it is
    // tested again after conversion.
    if (n0 == 0 && n2 == 0)
        return -1;
    V_Vector3 angles{};
    GetViewAngles(angles);
    V_Transform r;
    ViewTurn(r, angles);
    // The normal goes back into the object's axes. The offset needs no change, since a turn about
    // the origin keeps the plane's distance from it.
    const V_Vector3 n = r.ApplyInverse(V_Vector3{n0, 0, n2});
    out[0] = n.x;
    out[1] = n.y;
    out[2] = n.z;
    out[3] = DoubleToFixed(d);
    return 0;
}

// ---- Faces -------------------------------------------------------------------------------------

V_Surface* V_TumbleEditPane::GetFaceSurface(int32_t face)
{
    // A surface already held by the face's polygon wins. Otherwise the subject is asked and the
    // answer stored in the polygon for the next call. The result may be null, and callers must
    // test it.
    if (face < 0 || subject == nullptr)
        return nullptr;
    V_PiecePolygon* polygon = subject->GetPiecePolygon(face);
    if (polygon != nullptr && polygon->surface != nullptr)
        return polygon->surface;
    V_Surface* surface = subject->GetSurface(face);
    if (polygon != nullptr)
        polygon->SetSurface(surface);
    return surface;
}

void V_TumbleEditPane::SelectFace(int32_t face, int32_t exclusive)
{
    if (faces == nullptr)
        return;
    // Focus is taken only when another pane is current, so that Unfocus does not end a drawing the
    // caller has begun.
    const bool focus = gCurrentPane != this;
    if (focus)
        Focus();
    SelectFaceFocused(face, exclusive);
    if (focus)
        Unfocus();
}

// Needs the focus already held, since it draws highlights. Exclusive replaces the selection;
// otherwise the face is toggled. With 5 selected, toggling 7 gives 7, 5, and toggling 5 then
// leaves 7. Face -1 with exclusive just clears.
void V_TumbleEditPane::SelectFaceFocused(int32_t face, int32_t exclusive)
{
    if (exclusive != 0 && faces->Count() > 0) {
        for (int32_t i = 0; projector != nullptr && i < faces->Count(); ++i)
            projector->DrawFaces(faces->Item(i), 0);
        (void)faces->SetCount(0);
    }
    if (face == -1)
        return;
    // Choosing a face hides the slice line; a mere clearing with -1 has returned before this.
    if (lineShown != 0)
        ShowSliceLine(0);
    const int32_t at = faces->FindItem(face);
    if (exclusive != 0 || at < 0) {
        if (faces->InsertItem(0, face) >= 0 && projector != nullptr)
            projector->DrawFaces(face, 1);
        return;
    }
    (void)faces->Remove(at);
    if (projector != nullptr)
        projector->DrawFaces(face, 0);
}

// The old selection is cleared whatever `select` is; only 1 then highlights all faces. The slice
// line stays, because face -1 does not hide it.
void V_TumbleEditPane::SelectAll(int32_t select)
{
    if (faces == nullptr)
        return;
    const bool focus = gCurrentPane != this;
    if (focus)
        Focus();
    SelectFaceFocused(-1, 1);
    if (select == 1 && projector != nullptr)
        projector->HighlightAllFaces(*faces);
    if (focus)
        Unfocus();
}

void V_TumbleEditPane::TurnToFace(int32_t face)
{
    V_Surface* surface = GetFaceSurface(face);
    if (surface == nullptr || surface->faceFrame == nullptr)
        return;
    V_Transform f;
    f.Reset();
    // The angle is -pi/2 in 16.16 radians. The position is zeroed below because only the direction
    // of the face matters.
    f.RotateAbout(-0x19220, 0, 0, V_Vector3{});
    f.ToParent(*surface->faceFrame);
    f.SetPosition(V_Vector3{});
    // 16384 stands for 1.0 in the rotation matrix, so rounding the turned unit vectors gives
    // matrix entries directly: a component of 0.5 becomes 8192. The third row is left at zero and
    // relies on Orthonormalize.
    constexpr Fixed kUnit = static_cast<Fixed>(16384u << 16);
    const V_Vector3 r0 = f.ApplyInverse(V_Vector3{kUnit, 0, 0});
    const V_Vector3 r1 = f.ApplyInverse(V_Vector3{0, kUnit, 0});
    const std::array<int32_t, 9> target{FixedRound(r0.x), FixedRound(r0.y), FixedRound(r0.z),
                                        FixedRound(r1.x), FixedRound(r1.y), FixedRound(r1.z), 0, 0, 0};
    const std::array<int32_t, 9> start = rotation.m;
    for (int32_t i = 1; i <= 4; ++i) {
        // The entries are blended from the fixed start in quarters: from 0 to 16384 they pass
        // 4096, 8192 and 12288. A blend of two turns is not itself a turn, hence the
        // Orthonormalize before each drawing.
        for (size_t k = 0; k < 9; ++k)
            rotation.m[k] = static_cast<int32_t>((int64_t{target[k]} * i + int64_t{start[k]} * (4 - i)) >> 2);
        rotation.Orthonormalize();
        Draw(-1);
    }
    Draw(-1);
}

// ---- Mouse -------------------------------------------------------------------------------------

int32_t V_TumbleEditPane::ToolRoute(int32_t t) const
{
    if (t == kTumbleToolSurface || t == kTumbleToolLight)
        return t == kTumbleToolSurface ? kRouteSurfaceRelease : 0;
    return V_EditPane::ToolRoute(t);
}

V_Vector3 V_TumbleEditPane::ConstrainPoint(plat::Point& point, int32_t mods)
{
    if (tool != kTumbleToolTurn)
        return V_EditPane::ConstrainPoint(point, mods);
    const plat::Point press = tracking[kPressPoint];
    if ((mods & kMouseShift) != 0 && dragState != kDragIdle) {
        const int32_t dx = point.x - press.x;
        const int32_t dy = point.y - press.y;
        // The direction is chosen while axisLock is 0 and then kept, so the drag does not jump
        // between axes. Releasing Shift or going idle resets it. A pointer outside the ball gets
        // the diagonal.
        if (axisLock == 0) {
            const int32_t cx = point.x - localBounds.right / 2;
            const int32_t cy = point.y - localBounds.bottom / 2;
            const int64_t far = int64_t{cx} * cx + int64_t{cy} * cy;
            if (far > int64_t{ballRadius} * ballRadius)
                axisLock = kDragLockDiagonal;
            else if (std::abs(dx) == std::abs(dy))
                axisLock = kDragLockNone;
            else
                axisLock = std::abs(dx) > std::abs(dy) ? kDragLockHorizontal : kDragLockVertical;
        }
        // The shorter distance limits the diagonal. From a press at (100, 100) to (130, 80), m is
        // 20 and the point becomes (120, 80); the horizontal lock would give (130, 100).
        const int32_t m = std::min(std::abs(dx), std::abs(dy));
        if (axisLock == kDragLockHorizontal)
            point.y = press.y;
        else if (axisLock == kDragLockVertical)
            point.x = press.x;
        else if (axisLock == kDragLockDiagonal)
            point = plat::Point{press.x + (dx < 0 ? -m : m), press.y + (dy < 0 ? -m : m)};
        angle = IntToFixed(AtanDegrees(point.x - press.x, point.y - press.y));
    } else {
        axisLock = 0;
        angle = 0;
    }
    if (owner != nullptr)
        return owner->TrackPointer(point, mods);
    const V_Point2 w = ScreenToWorld(point, 1);
    return V_Vector3{w.x, w.y, 0};
}

int32_t V_TumbleEditPane::PressHook(int32_t x, int32_t y, int32_t mods)
{
    const plat::Point p{x + origin.x, y + origin.y};
    hitKind = kTumbleHitNone;
    dragAlways = 0;
    if (tool == kTumbleToolSelect && lineShown != 0 && CurrentSlice() != nullptr) {
        // The ends are tested before the line because they lie on it. Up to 3 pixels off each way
        // counts as a hit, and end 2 wins when both are that near.
        if (std::abs(p.x - lineEnd2.x) < 4 && std::abs(p.y - lineEnd2.y) < 4)
            hitKind = kTumbleHitEnd2;
        else if (std::abs(p.x - lineEnd1.x) < 4 && std::abs(p.y - lineEnd1.y) < 4)
            hitKind = kTumbleHitEnd1;
        else if (PointNearSegment(Point2{p.x, p.y}, Point2{lineEnd1.x, lineEnd1.y}, Point2{lineEnd2.x, lineEnd2.y}) != 0)
            hitKind = kTumbleHitLine;
        if (hitKind != kTumbleHitNone) {
            // The drag machine moves the line even with no face in the drag copy.
            dragAlways = 1;
            dragState = kDragMoving;
            return hitKind;
        }
    }
    const bool shift = (mods & kMouseShift) != 0;
    const int32_t face = projector != nullptr ? projector->PickFace(p.x, p.y) : -1;
    // A press beside the object clears the selection, except with Shift, so that a missed click
    // does not lose a multiple selection.
    if (face < 0) {
        if (!shift)
            SelectFace(-1, 1);
        return hitKind;
    }
    hitKind = kTumbleHitFace;
    SelectFace(face, shift ? 0 : 1);
    if (faceDrag != nullptr && faces != nullptr) {
        (void)faceDrag->SetCount(0);
        for (int32_t i = 0; i < faces->Count(); ++i)
            (void)faceDrag->AppendItem(faces->Item(i));
    }
    if ((mods & kMouseDoubleClick) != 0) {
        TurnToFace(face);
        Tell(6, kTumbleCodeTrackball);
    }
    return hitKind;
}

// Returns 1 when an outline was drawn, 0 otherwise. The stored ends stay untouched during the
// drag; the tracked points get the origin added to match them.
int32_t V_TumbleEditPane::DrawDragOutline(int32_t)
{
    if (tool != kTumbleToolSelect)
        return 0;
    const plat::Point now = tracking[kLastDrawnPoint];
    const plat::Point press{tracking[kPressPoint].x + origin.x, tracking[kPressPoint].y + origin.y};
    const plat::Point ptr{now.x + origin.x, now.y + origin.y};
    plat::Point a{}, b{};
    switch (hitKind) {
    case kTumbleHitEnd1: a = ptr; b = lineEnd2; break;
    case kTumbleHitEnd2: a = lineEnd1; b = ptr; break;
    case kTumbleHitLine: {
        const int32_t dx = ptr.x - press.x, dy = ptr.y - press.y;
        a = plat::Point{lineEnd1.x + dx, lineEnd1.y + dy};
        b = plat::Point{lineEnd2.x + dx, lineEnd2.y + dy};
        break;
    }
    default:
        return 0;
    }
    MovePenTo(a.x - origin.x, a.y - origin.y);
    DrawLineTo(b.x - origin.x, b.y - origin.y);
    return 1;
}

void V_TumbleEditPane::CommitDrag(int32_t mods)
{
    V_SlicePlane* current = CurrentSlice();
    if (tool != kTumbleToolSelect || current == nullptr || trackWorld == nullptr || trackWorld->Count() < 2)
        return;
    if (hitKind < kTumbleHitEnd1 || hitKind > kTumbleHitLine)
        return;
    V_Point2 press = trackWorld->Item(0);
    V_Point2 release = trackWorld->Item(1);
    // The movement is taken into the stored frame, so that it can be added to the extent read
    // below.
    MapSlicePoints(1, press, release);
    const Fixed dx = release.x - press.x, dy = release.y - press.y;
    V_Point2 e1{}, e2{};
    current->GetExtent(e1, e2);
    // The hit kind is read as bits: 2 moves the second end and 1 the first, so a kind with both
    // moves the whole line.
    if ((hitKind & 2) != 0)
        e2 = V_Point2{e2.x + dx, e2.y + dy};
    if ((hitKind & 1) != 0)
        e1 = V_Point2{e1.x + dx, e1.y + dy};
    // PlaneFromLine expects shown points and maps them back itself. With Ctrl it also swaps the
    // ends, and the swapped extent is stored, so later plain drags keep the reversed side.
    MapSlicePoints(0, e2, e1);
    Fixed plane[4] = {};
    if (PlaneFromLine((mods & kMouseCtrl) != 0 ? 1 : 0, e2, e1, plane) != 0) {
        Beep(1);
        return;
    }
    V_UndoGroup* group = BeginUndo(kUndoObjects, document);
    if (group == nullptr)
        return;
    auto* action = dynamic_cast<V_SliceAction*>(group->AddAction(kActionSliceChange));
    if (action == nullptr)
        return;
    action->SetSlicePlane(current);
    action->SetReferencePoint(current->orientation);
    action->SetPlane(plane[0], plane[1], plane[2], plane[3]);
    action->SetExtent(e1, e2);
    if (group->AddTarget(subject, nullptr) == nullptr) {
        (void)BeginUndo(kUndoObjects, document);
        return;
    }
    (void)group->Apply();
    if (projector != nullptr)
        projector->SetDirty(1);
    // Set before the notifications, so that a redraw they cause shows the line at its new place.
    lineShown = 1;
    SubjectChanged(kTumbleCodeSlices);
    Tell(6, kTumbleCodeRedraw);
}

void V_TumbleEditPane::CancelDrag()
{
    V_EditPane::CancelDrag();
    // Item 0 is the newest face, because SelectFaceFocused inserts at the front and PressHook
    // copies the list in order.
    if (tool != kTumbleToolSurface || faceDrag == nullptr || faceDrag->Count() == 0 || owner == nullptr)
        return;
    // The face just clicked: the Surface Editor opens on its surface, of the subject.
    V_Surface* surface = GetFaceSurface(faceDrag->Item(0));
    if (surface == nullptr)
        return;
    const int32_t zero[3] = {0, 0, 0};
    owner->FindOrOpenView(subject, surface, zero, kKindSurfaceEditor);
}

// ---- Colour and fill -----------------------------------------------------------------------------

void V_TumbleEditPane::SetColor(const RGB48& colour)
{
    if (subject == nullptr)
        return;
    const int32_t side = Side();
    const bool onFaces = faces != nullptr && faces->Count() > 0;
    V_UndoGroup* group = BeginUndo(onFaces ? kUndoSurfaces : kUndoObjects, document);
    if (group == nullptr)
        return;
    // One failed step clears `whole` and stops the loop, so the edit is applied to all selected
    // faces or to none.
    bool whole = true;
    if (onFaces) {
        auto* action = dynamic_cast<V_FeatureColorAction*>(group->AddAction(kActionColour));
        whole = action != nullptr;
        if (whole)
            action->SetColor(colour, side);
        for (int32_t i = 0; whole && i < faces->Count(); ++i) {
            V_Surface* surface = GetFaceSurface(faces->Item(i));
            whole = surface != nullptr && group->AddObjectTarget(surface, nullptr) != nullptr;
        }
    } else {
        auto* action = dynamic_cast<V_ColorAction*>(group->AddAction(kActionColour));
        whole = action != nullptr;
        // The action sets colour and fill word together, so the present word is passed along to
        // keep it.
        if (whole)
            action->SetColors(colour, subject->GetColorWord(), side);
        whole = whole && group->AddTarget(subject, nullptr) != nullptr;
    }
    // Starting a kUndoNone group puts the half-built one aside; UndoLast ignores that domain.
    if (!whole) {
        (void)BeginUndo(kUndoNone, document);
        return;
    }
    (void)group->Apply();
    if (projector != nullptr)
        projector->SetDirty(1);
    SubjectChanged(kTumbleCodeColour);
    Tell(6, kTumbleCodeRedraw);
}

void V_TumbleEditPane::SetOpacity(int32_t word)
{
    if (subject == nullptr)
        return;
    const int32_t side = Side();
    const bool onFaces = faces != nullptr && faces->Count() > 0;
    V_UndoGroup* group = BeginUndo(onFaces ? kUndoSurfaces : kUndoObjects, document);
    if (group == nullptr)
        return;
    bool whole = true;
    if (onFaces) {
        auto* action = dynamic_cast<V_FeatureColorWordAction*>(group->AddAction(kActionFillWord));
        whole = action != nullptr;
        if (whole)
            action->SetValue(static_cast<uint16_t>(word));
        for (int32_t i = 0; whole && i < faces->Count(); ++i) {
            V_Surface* surface = GetFaceSurface(faces->Item(i));
            whole = surface != nullptr && group->AddObjectTarget(surface, nullptr) != nullptr;
        }
    } else {
        auto* action = dynamic_cast<V_ColorAction*>(group->AddAction(kActionColour));
        whole = action != nullptr;
        if (whole) {
            // The reverse of SetColor: the present colour of this side is read and passed along,
            // so that only the word changes. The word is cut to its low 16 bits.
            RGB48 colour{};
            subject->GetColor(colour, side);
            action->SetColors(colour, static_cast<uint16_t>(word), side);
        }
        whole = whole && group->AddTarget(subject, nullptr) != nullptr;
    }
    if (!whole) {
        (void)BeginUndo(kUndoNone, document);
        return;
    }
    (void)group->Apply();
    if (projector != nullptr)
        projector->SetDirty(1);
    SubjectChanged(kTumbleCodeColour);
    Tell(6, kTumbleCodeRedraw);
}

// ---- Clipboard and undo ------------------------------------------------------------------------------

int32_t V_TumbleEditPane::SerializeSlice(V_Stream& stream)
{
    // The stream's mode decides the direction. Writing takes the current slice; reading adds every
    // slice found to the subject and shows the last one.
    if (stream.Mode() == kStreamWriting)
        return WriteSliceClip(stream, subject, CurrentSlice());
    if (subject == nullptr)
        return 0;
    const V_UnitScale* units = subject->FindUnits();
    std::vector<V_SlicePlane*> read;
    // Any nonzero result is returned as negative, so 5 becomes -5 and -5 stays. Without units the
    // scale is 1.0.
    if (const int32_t r = ReadSliceChunks(stream, units != nullptr ? units->Get() : 1.0, read); r != 0)
        return r < 0 ? r : -r;
    V_SlicePlane* last = nullptr;
    for (V_SlicePlane* s : read) {
        subject->AddSlicePlane(s);
        last = s;
    }
    if (last != nullptr) {
        if (projector != nullptr)
            projector->SetDirty(1);
        ShowSlice(last);
        SubjectChanged(kTumbleCodeSlices);
        lineShown = 1;
        Tell(6, kTumbleCodeSlices);
    }
    return 0;
}

int32_t V_TumbleEditPane::Paste()
{
    V_Stream* stream = gClipboardStream;
    if (stream == nullptr)
        return -1;
    if (const int32_t r = OpenClip(*stream); r != 0)
        return r < 0 ? r : -r;
    const int32_t r = SerializeSlice(*stream);
    SubjectChanged(kTumbleCodeSlices);
    // This also runs after a failed read, so the line is wanted only if a current slice exists.
    lineShown = CurrentSlice() != nullptr ? 1 : 0;
    Tell(6, kTumbleCodeRedraw);
    return r;
}

void V_TumbleEditPane::DeleteSlice()
{
    V_SlicePlane* current = CurrentSlice();
    if (current == nullptr)
        return;
    V_UndoGroup* group = BeginUndo(kUndoObjects, document);
    if (group == nullptr)
        return;
    auto* action = dynamic_cast<V_SliceAction*>(group->AddAction(kActionSliceRemove));
    if (action == nullptr)
        return;
    action->SetSlicePlane(current);
    if (group->AddTarget(subject, nullptr) == nullptr) {
        (void)BeginUndo(kUndoObjects, document);
        return;
    }
    // The line is erased while lineDrawn still holds for it; then the slice is removed and the
    // pointer dropped, so CurrentSlice gives null.
    if (lineDrawn != 0)
        DrawLine();
    (void)group->Apply();
    slice = nullptr;
    if (projector != nullptr)
        projector->SetDirty(1);
    lineShown = 0;
    Tell(6, kTumbleCodeSlices);
    SubjectChanged(kTumbleCodeSlices);
    Tell(6, kTumbleCodeRedraw);
}

int32_t V_TumbleEditPane::UndoLast()
{
    V_UndoGroup* group = CurrentUndo();
    if (group == nullptr || group->Count() == 0 || group->GetDomain() == kUndoNone)
        return 0;
    // The group is turned round and applied again. Nothing here replaces it, so a further undo
    // works on the same group.
    group->Reverse();
    (void)group->Apply();
    if (projector != nullptr)
        projector->SetDirty(1);
    if (group->GetDomain() == kUndoObjects) {
        if (lineDrawn != 0)
            DrawLine();
        lineShown = 0;
        // The search comes after Reverse, so it finds an add that this undo has just carried out,
        // and that slice becomes the current one.
        if (auto* added = dynamic_cast<V_SliceAction*>(group->FindAction(kActionSliceAdd)); added != nullptr)
            ShowSlice(added->GetSlicePlane());
        Tell(6, kTumbleCodeSlices);
        SubjectChanged(kTumbleCodeSlices);
    } else {
        SubjectChanged(kTumbleCodeColour);
        Tell(6, kTumbleCodeRedraw);
    }
    return 0;
}

int32_t V_TumbleEditPane::ClipCommand(int32_t code, int32_t)
{
    const auto copy = [&]() -> int32_t {
        if (gClipboardStream == nullptr)
            return -1;
        const int32_t r = WriteSliceClip(*gClipboardStream, subject, CurrentSlice());
        return r > 0 ? -r : r;
    };
    switch (static_cast<uint32_t>(code)) {
    case FourCC("COPY"):
        return copy();
    // The slice is deleted only once the copy has succeeded, so a failed cut loses nothing.
    // Duplicate likewise pastes only after a good copy, and replaces the clipboard's content.
    case FourCC("CUTT"): {
        const int32_t r = copy();
        if (r < 0)
            return r;
        DeleteSlice();
        return 0;
    }
    case FourCC("CLER"):
        DeleteSlice();
        return 0;
    case FourCC("DUPL"): {
        const int32_t r = copy();
        return r < 0 ? r : Paste();
    }
    case FourCC("PAST"):
        return Paste();
    case FourCC("UNDO"):
        return UndoLast();
    default:
        return 0;
    }
}
