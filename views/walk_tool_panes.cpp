// The walk-mode buttons, the orientation pane and the placeholder of the walk window's
// tool column.
#include "views/walk_tool_panes.h"

#include "framework/cursor_kinds.h"
#include "framework/drawing_layer.h"
#include "framework/list_item.h"
#include "views/object_projector.h"

// ---- V_WalkModeGroup --------------------------------------------------------------------------

void V_WalkModeGroup::Populate()
{
    V_RadioGroup::Populate();
    columns = 3;
    // The order of this list fixes the button indices: record 0, normal 1, play 2. ShowMode and
    // the default index below count on it, so a new icon belongs at the end.
    for (int32_t icon : {kIconRecord, kIconNormal, kIconPlay})
        (void)AddButton(icon);
    defaultIndex = 1;
    SetButtonState(1, kButtonDown);
}

void V_WalkModeGroup::ShowMode(int32_t mode)
{
    for (int32_t i = 0; i < Count(); ++i)
        SetButtonState(i, kButtonUp);
    // A mode that is none of the three leaves every button up.
    if (mode == kWalkModeRecord)
        SetButtonState(0, kButtonDown);
    else if (mode == kWalkModePlay)
        SetButtonState(2, kButtonDown);
    else if (mode == kWalkModeNormal)
        SetButtonState(1, kButtonDown);
    // Without a pane the button states are still set; only the redraw is left out.
    if (pane != nullptr)
        pane->Draw(kUpdateFull);
}

// The result 0 is no walk mode, so a caller can tell a foreign icon apart.
int32_t V_WalkModeGroup::ModeOfIcon(int32_t icon)
{
    switch (icon) {
    case kIconRecord: return kWalkModeRecord;
    case kIconNormal: return kWalkModeNormal;
    case kIconPlay: return kWalkModePlay;
    default: return 0;
    }
}

// ---- V_OrientationPane ------------------------------------------------------------------------

void V_OrientationPane::Init(int32_t flags)
{
    // Init clears the controller, so SetController has to come after it.
    controller = nullptr;
    // A projector already set is kept, and a failed allocation leaves null, which the later uses
    // test for.
    if (projector == nullptr) {
        projector = NewObject<V_TrackballProjector>();
        if (projector != nullptr)
            projector->Init();
    }
    V_TumblePane::Init(flags);
    MakeDefaultObject(static_cast<Fixed>(100u << 16));
    if (projector != nullptr)
        projector->SetDrawFlags(kProjectOutline);
}

void V_OrientationPane::AdjustFrame(plat::Rect& rect, int32_t&, int32_t&, int32_t, int32_t flag)
{
    ControllerLayoutChild(controller, rect, flag, kOrientationPaneId);
}

void V_OrientationPane::Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos)
{
    BeginDraw();
    if (depth < 4) {
        EraseRectangle(localBounds);
    } else {
        SetForeColor(RGB48{kOrientationGrey, kOrientationGrey, kOrientationGrey});
        SelectPattern(kPatternSolid);
        PaintRectangle(localBounds);
    }
    SetForeColor(kColorBlack);
    FrameRectangle(localBounds);
    V_TumblePane::Update(code, hScrollPos, vScrollPos);
    CopyOffscreenToScreen(localBounds);
    EndDraw();
}

void V_OrientationPane::ShowAngles(int32_t rollAndPitch, int32_t yaw)
{
    // Both halves are signed: 0xFFFE0005 gives roll -2 and pitch 5. Without the 16-bit cast the
    // roll would read 65534.
    const int32_t roll = static_cast<int16_t>(static_cast<uint32_t>(rollAndPitch) >> 16);
    const int32_t pitch = static_cast<int16_t>(rollAndPitch & 0xFFFF);
    // An exact identity: SetIdentity alone keeps what lay off the diagonal.
    const uint8_t flags = matrix.axisFlags;
    matrix = V_RotationMatrix{};
    matrix.SetIdentity();
    matrix.SetFlags(7);
    // The factor 64 takes 256 steps to 16384 for a full turn, so a pitch of 64, a quarter turn,
    // becomes -4096. Turns about different axes don't commute; keep their order.
    matrix.RotateXY(-64 * yaw);
    matrix.RotateYZ(-64 * pitch);
    matrix.RotateXZ(-64 * roll);
    matrix.Orthonormalize();
    // The flags were saved before the matrix was replaced; a saved 0 comes back as 7.
    matrix.SetFlags(flags == 0 ? 7 : flags);
    Redraw();
}

void V_OrientationPane::TellWindow()
{
    ControllerNotify(controller, nullptr, 6, kNotifyOrientation, 0);
    Focus();
}

void V_OrientationPane::MouseDown(int32_t x, int32_t y, int32_t flags)
{
    pressX = x;
    pressY = y;
    if ((flags & kMouseDoubleClick) != 0 && projector != nullptr) {
        // Projected points are about the pane's centre: the frame's offset takes a pane
        // point there.
        const int32_t face =
            projector->PickFace(x - (localBounds.right >> 1) + GetHScrollPos(), y - (localBounds.bottom >> 1) + GetVScrollPos());
        // A negative face is a miss: nothing turns and the window isn't told. Hit or miss, a
        // double click starts no drag.
        if (face >= 0) {
            AnimateTo(face);
            TellWindow();
        }
        return;
    }
    V_TumblePane::MouseDown(x, y, flags);
}

void V_OrientationPane::MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside)
{
    SetCursorKind(kOrientationCursor);
    // Compared before the base call, since lastX and lastY take the new point only at the end.
    const bool moved = x != lastX || y != lastY;
    V_TumblePane::MouseTrack(x, y, flags, inside);
    // With Ctrl held the drag isn't reported here; MouseUp still reports it.
    if ((flags & kMouseCtrl) == 0 && (flags & kMouseHeld) != 0 && moved)
        TellWindow();
    lastX = x;
    lastY = y;
}

void V_OrientationPane::MouseUp(int32_t, int32_t, int32_t)
{
    // The last tracked point counts, not the release's own. Pressed at (10,10) and tracked to
    // (14,10), it tells the window once, then takes (14,10) as the press point so another release
    // there stays silent.
    if (lastX != pressX || lastY != pressY) {
        TellWindow();
        pressX = lastX;
        pressY = lastY;
    }
}

// ---- V_WalkPlaceholderPane --------------------------------------------------------------------

void V_WalkPlaceholderPane::Init(int32_t flags)
{
    setting = 36;
    V_Pane::Init(flags);
}

void V_WalkPlaceholderPane::AdjustFrame(plat::Rect& rect, int32_t&, int32_t&, int32_t, int32_t flag)
{
    ControllerLayoutChild(controller, rect, flag, kPlaceholderPaneId);
}
