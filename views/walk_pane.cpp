// The walk pane: zones and letterbox, the screen update with its overlays, clicks by
// navigation mode, the observer commands, and steering by the pointer.
#include "views/walk_pane.h"

#include <algorithm>
#include <cmath>

#include "framework/app_init.h"
#include "framework/colour.h"
#include "framework/cursor_kinds.h"
#include "framework/device.h"
#include "framework/drawing_layer.h"
#include "framework/fourcc.h"
#include "framework/list_item.h"
#include "framework/message_loop.h"
#include "framework/print_port.h"
#include "framework/v_window.h"
#include "plat/clock.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "raster/pick_state.h"
#include "raster/picking.h"
#include "scene/convex.h"
#include "scene/object3d.h"
#include "scene/scene.h"
#include "scene/texture.h"
#include "views/scene_observer.h"
#include "views/views_hooks.h"
#include "views/walk_collision.h"

namespace {

// Notification types.
constexpr int32_t kTypeRedraw = 5;
constexpr int32_t kTypeEdit = 6;
constexpr int32_t kTypeNavigation = 7;

// The Surface Editor's view kind, and its side kinds.
constexpr int32_t kSurfaceEditorKind = 63;
constexpr int32_t kSurfaceInsideKind = 7;
constexpr int32_t kSurfaceOutsideKind = 8;

// Half the side of the status line's hot rectangle.
constexpr int32_t kHotRectHalf = 8;

// The three columns of a zone's text: walk, look (flag 4), slide (flag 8); rows by zone
// code 11, 12, 13, 21, 22, 23, 31, 32, 33.
constexpr const char* kZoneTexts[9][3] = {
    {"Press the mouse button to move forward and turn to the left.",
     "Press the mouse button to roll to the left and look up.",
     "Press the mouse button to slide up and to the left."},
    {"Press the mouse button to move forward.", "Press the mouse button to look up.",
     "Press the mouse button to move up."},
    {"Press the mouse button to move forward and turn to the right.",
     "Press the mouse button to roll to the right and look up.",
     "Press the mouse button to slide up and to the right."},
    {"Press the mouse button to turn to the left.", "Press the mouse button to roll to the left.",
     "Press the mouse button to slide to the left."},
    {"The Cross Hair is used as a reference point for navigation.",
     "The Cross Hair is used as a reference point for navigation.",
     "The Cross Hair is used as a reference point for navigation."},
    {"Press the mouse button to turn to the right.", "Press the mouse button to roll to the right.",
     "Press the mouse button to slide to the right."},
    {"Press the mouse button to move backward and turn to the left.",
     "Press the mouse button to roll to the left and look down.",
     "Press the mouse button to slide down and to the left."},
    {"Press the mouse button to move backward.", "Press the mouse button to look down.",
     "Press the mouse button to move down."},
    {"Press the mouse button to move backward and turn to the right.",
     "Press the mouse button to roll to the right and look down.",
     "Press the mouse button to slide down and to the right."},
};
constexpr const char* kSelectSurfaceText = "Click on an object's surface to edit it.";
constexpr const char* kSelectObjectText = "Click on an object to edit it.";

void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    MovePenTo(x0, y0);
    DrawLineTo(x1, y1);
}

// How far above an object's top the eye rises when home lies inside the object.
constexpr double kRiseFeet = 1.0;
// Objects stacked on one another: at most this many rises.
constexpr int32_t kMostRises = 16;

// The eye's cell is an object's piece rather than the open world's: home lies inside
// something (a bed or a tree dropped on the home point). The eye rises above it, keeping
// its place in the plan, until it stands in the open.
void RiseOutOfObjects(V_SceneObserver& observer)
{
    const V_Object3D* root = observer.scene != nullptr ? observer.scene->root : nullptr;
    const auto rise = static_cast<int32_t>(std::lround(kRiseFeet * UnitsPerFootOf(&observer)));
    for (int32_t i = 0; i < kMostRises; ++i) {
        const V_Piece* cell = observer.cell;
        if (cell == nullptr || cell->object == nullptr || cell->object == root)
            return;
        const int32_t top = std::min<int32_t>(cell->worldBox.max[2] + std::max(rise, 1), 32767);
        if (top <= observer.z)
            return;
        observer.SetPosition(observer.x, observer.y, static_cast<int16_t>(top));
    }
}

}  // namespace

void V_WalkPane::SetObserverOptions(uint32_t word)
{
    if (observer == nullptr || observer->GetOptions(~0u) == (word & ((1u << kOptionCount) - 1)))
        return;
    observer->SetOptions(word);
    if (observer->scene != nullptr)
        NextStamp(observer->scene->frameStamp);
}

V_WalkPane* FindWalkPane(const V_Window* window)
{
    for (int32_t i = 0; window != nullptr && i < window->PaneCount(); ++i)
        if (auto* pane = dynamic_cast<V_WalkPane*>(window->PaneAt(i)); pane != nullptr)
            return pane;
    return nullptr;
}

int32_t WindowWalkOptions(const V_Window* window)
{
    const V_WalkPane* pane = FindWalkPane(window);
    return pane != nullptr ? pane->walkOptions : 0;
}

int32_t V_WalkPane::StepLength(int32_t d)
{
    if (d == 0)
        return 0;
    const int32_t size = 1 << (std::min(std::abs(d), 6) + 1);
    return d < 0 ? -size : size;
}

int32_t V_WalkPane::TurnStep(int32_t d)
{
    if (d == 0)
        return 0;
    const int32_t size = 1 << (std::min(std::abs(d), 6) - 1);
    return d < 0 ? -size : size;
}

void V_WalkPane::Init(int32_t flags)
{
    V_Pane::Init(flags);
    zoneWidth = 1;
    zoneHeight = -1;
    aspectWidth = aspectHeight = 0;
    lastUpdateCode = 0;
    exporting = 0;
}

void V_WalkPane::Destroy()
{
    V_Pane::Destroy();
}

void V_WalkPane::SetTargets(V_Controller* newController, V_SceneObserver* newObserver)
{
    controller = newController;
    observer = newObserver;
}

int32_t V_WalkPane::SetAspect(int16_t width, int16_t height)
{
    bool changed = false;
    if (width != aspectWidth) {
        aspectWidth = width;
        changed = true;
    }
    if (height != aspectHeight) {
        aspectHeight = height;
        changed = true;
    }
    if (!changed)
        return 0;
    SizeChanged();
    return 1;
}

int32_t V_WalkPane::NavigationMode() const
{
    return WindowNavigationMode(window);
}

void V_WalkPane::AdjustFrame(plat::Rect& rect, int32_t&, int32_t&, int32_t, int32_t flag)
{
    ControllerLayoutChild(controller, rect, flag, kWalkPaneId);
}

void V_WalkPane::SizeChanged()
{
    const int32_t cx = centerX;
    const int32_t cy = centerY;
    zoneWidth = cx / 6;
    if (zoneWidth == 0)
        zoneWidth = 1;
    zoneHeight = -(cy / 7);
    if (zoneHeight == 0)
        zoneHeight = -1;
    const int32_t right = localBounds.right;
    const int32_t bottom = localBounds.bottom;
    const int32_t a = aspectWidth;
    const int32_t b = aspectHeight;
    if (a != 0 && b != 0) {
        viewport = firstBar = secondBar = localBounds;
        if (bottom * a < right * b) {
            // Wider than the ratio: bars left and right.
            const int32_t w = (bottom * a + b / 2) / b;
            viewport.left = cx - w / 2;
            viewport.right = viewport.left + w;
            firstBar.right = viewport.left;
            secondBar.left = viewport.right;
        } else {
            const int32_t h = (right * b + a / 2) / a;
            viewport.top = cy - h / 2;
            viewport.bottom = viewport.top + h;
            firstBar.bottom = viewport.top;
            secondBar.top = viewport.bottom;
        }
    } else {
        viewport = localBounds;
        firstBar = secondBar = plat::Rect{0, 0, 0, 0};
    }
    if (observer != nullptr)
        observer->SetViewHalfSize(viewport.right - cx, viewport.bottom - cy);
}

void V_WalkPane::DrawOverlays()
{
    const int32_t cx = centerX;
    const int32_t cy = centerY;
    if (TestOption(kWalkCrossHair) != 0) {
        SetForeColor(kColorBlack);
        Line(cx - 10, cy, cx + 10, cy);
        Line(cx, cy - 10, cx, cy + 10);
        SetForeColor(kColorWhite);
        Line(cx - 10, cy, cx - 13, cy);
        Line(cx + 10, cy, cx + 13, cy);
        Line(cx, cy - 10, cx, cy - 13);
        Line(cx, cy + 10, cx, cy + 13);
        SetForeColor(kColorBlack);
    }
    if (TestOption(kWalkZoneTicks) != 0) {
        const int32_t zw = zoneWidth;
        const int32_t zh = zoneHeight;
        // Each mark is a speed step of the zone table (StepLength, TurnStep).
        for (int32_t k = 1; k <= 6; ++k) {
            SetForeColor(kColorWhite);
            Line(cx - 5, cy - k * zh, cx + 6, cy - k * zh);
            Line(cx - 5, cy + k * zh, cx + 6, cy + k * zh);
            if (k <= 5) {
                Line(cx - k * zw, cy - 5, cx - k * zw, cy + 6);
                Line(cx + k * zw, cy - 5, cx + k * zw, cy + 6);
            }
            SetForeColor(kColorBlack);
            Line(cx - 3, cy - k * zh, cx + 4, cy - k * zh);
            Line(cx - 3, cy + k * zh, cx + 4, cy + k * zh);
            if (k <= 5) {
                Line(cx - k * zw, cy - 3, cx - k * zw, cy + 4);
                Line(cx + k * zw, cy - 3, cx + k * zw, cy + 4);
            }
        }
    }
}

void (*gWalkScreenFrameHook)(V_WalkPane* pane, int32_t done) = nullptr;

void V_WalkPane::Update(int32_t code, int32_t, int32_t)
{
    const bool screen = code != kUpdatePrinter && code != kUpdatePicture;
    if (screen && gWalkScreenFrameHook != nullptr)
        gWalkScreenFrameHook(this, 0);
    BeginDraw();
    if (gTextureLibrary != nullptr)
        gTextureLibrary->LockImages();
    plat::Rect copy = viewport;
    if (code == kUpdatePrinter) {
        Print();
    } else if (code == kUpdatePicture) {
        if (observer != nullptr)
            observer->DrawFrame(0);
    } else {
        if (observer != nullptr)
            observer->DrawFrame(exporting == 0 && IsAppRunning() != 0 ? 1 : 0);
        // Repeated full redraws during navigation copy only the viewport; the bars are
        // painted again (and the whole pane copied) otherwise.
        if (!(code == kUpdateFull && lastUpdateCode == kUpdateFull && TestOption(kWalkZoneTicks) == 0)) {
            SetForeColor(kColorBlack);
            PaintRectangle(firstBar);
            PaintRectangle(secondBar);
            copy = localBounds;
        }
        DrawOverlays();
        if (gPickMode == 0) {
            SetForeColor(kColorBlack);
            Line(copy.left, copy.bottom - 1, copy.right, copy.bottom - 1);
            CopyOffscreenToScreen(copy);
            copyRect = copy;
        }
    }
    if (gTextureLibrary != nullptr)
        gTextureLibrary->UnlockImages();
    EndDraw();
    lastUpdateCode = static_cast<int16_t>(code);
    if (screen && gPickMode == 0 && gWalkScreenFrameHook != nullptr)
        gWalkScreenFrameHook(this, 1);
}

void V_WalkPane::Notify(int32_t type, int32_t code, int32_t extra)
{
    ControllerNotify(controller, nullptr, type, code, extra);
}

void V_WalkPane::Activate()
{
    V_Pane::Activate();
    // Activated while the button is down: a press brought the window forward. Where that
    // press would steer the walker (walk mode, over this pane) it only activates: until the
    // button is seen up again, nothing walks. A press that selects, or one on the
    // navigation bar, is left to do its job.
    activatingPress = 0;
    if ((plat::GetAsyncKeyState(plat::VK_LBUTTON) & 0x8000) == 0 || NavigationMode() != kNavWalk || hwnd == nullptr)
        return;
    plat::Point p{};
    if (!plat::GetCursorPos(&p) || !plat::ScreenToClient(hwnd, &p) || !PointInRect(p.x, p.y, localBounds))
        return;
    activatingPress = 1;
    activationMs = plat::GetTickCount();
}

void V_WalkPane::MouseDown(int32_t x, int32_t y, int32_t flags)
{
    const int32_t mode = NavigationMode();
    if (activatingPress != 0) {
        if (mode == kNavWalk && plat::GetTickCount() - activationMs <= kActivationPressMs)
            return;
        // The release was never seen (it came over another window), or the mode changed
        // since: this is a new press.
        activatingPress = 0;
    }
    if (mode == kNavWalk) {
        if (TestOption(kWalkHoldToMove) == 0) {
            pacer.End();
            Notify(kTypeNavigation, kNotifyNavigation, 0);
        } else {
            pacer.Begin(plat::GetTickCount());
        }
        return;
    }
    ClickToSelect(x, y, flags, mode);
}

void V_WalkPane::ClickToSelect(int32_t x, int32_t y, int32_t flags, int32_t mode)
{
    V_PickRecord picked{};
    PickAtPoint(controller, x, y, picked);
    V_Object3D* object = picked.object;
    if (mode == kNavSelectSurface) {
        // Billboards and their members (class codes 10, 20) have no surface to edit.
        if (picked.faceIndex == -1 || object == nullptr || object->classCode != 0)
            return;
        const int32_t sideKind = picked.side == 2 ? kSurfaceOutsideKind : kSurfaceInsideKind;
        const Fixed scale = gSurfaceEditScaleHook != nullptr ? gSurfaceEditScaleHook(controller) : gFixedOne;
        if (gFindOrOpenViewHook != nullptr)
            gFindOrOpenViewHook(controller, object, scale, object->GetSurface(picked.faceIndex), V_Vector3{},
                                kSurfaceEditorKind, sideKind);
        return;
    }
    if (object == nullptr)
        return;
    V_Object3D* top = object->FindTopGroup();
    V_Object3D* target = top != nullptr && top->IsGroup() ? top : object;
    // The target travels as the notification's sender.
    ControllerNotify(controller, target, kTypeEdit, kNotifySelectObject, (flags & kMouseShift) == 0 ? 1 : 0);
    if (gShowLibraryPaneHook != nullptr)
        gShowLibraryPaneHook();
    if ((flags & kMouseRight) != 0)
        (void)PostAppNotification(FourCC("OBJP"));
}

std::array<double, 3> V_WalkPane::LookedAtPoint()
{
    if (observer == nullptr)
        return {0, 0, 0};
    // The line of sight: heading 0 looks along +y and a quarter turn along -x; a pitch
    // above half a turn looks down.
    constexpr double kRadiansPerStep = 2.0 * M_PI / 256.0;
    const double heading = observer->yaw * kRadiansPerStep;
    const double tilt = static_cast<int8_t>(observer->pitch) * kRadiansPerStep;
    V_WalkRay sight;
    sight.origin[0] = observer->x;
    sight.origin[1] = observer->y;
    sight.origin[2] = observer->z;
    sight.direction[0] = -std::sin(heading) * std::cos(tilt);
    sight.direction[1] = std::cos(heading) * std::cos(tilt);
    sight.direction[2] = std::sin(tilt);
    // Beyond any world: coordinates are 16-bit.
    sight.length = 1e6;
    const auto along = [&sight](double t) -> std::array<double, 3> {
        return {sight.origin[0] + sight.direction[0] * t, sight.origin[1] + sight.direction[1] * t,
                sight.origin[2] + sight.direction[2] * t};
    };
    V_PickRecord picked{};
    PickAtPoint(controller, (localBounds.left + localBounds.right) / 2, (localBounds.top + localBounds.bottom) / 2,
                picked);
    if (picked.piece != nullptr && picked.faceIndex >= 0) {
        const V_PiecePolygon* face = picked.piece->FindPolygon(picked.faceIndex);
        double t = 0;
        if (face != nullptr && RayHitsPlane(*face, sight, t) != 0)
            return along(t);
    }
    if (sight.direction[2] < 0 && sight.origin[2] > 0)
        return along(-sight.origin[2] / sight.direction[2]);
    const double ahead = kLookAheadFeet * UnitsPerFootOf(observer);
    return {sight.origin[0] - std::sin(heading) * ahead, sight.origin[1] + std::cos(heading) * ahead, 0};
}

void V_WalkPane::MouseUp(int32_t x, int32_t y, int32_t flags)
{
    if (activatingPress != 0) {
        activatingPress = 0;
        return;
    }
    if (NavigationMode() == kNavWalk && TestOption(kWalkHoldToMove) != 0) {
        // The time since the last tracking tick counts too: a press walks for as long as
        // it lasted.
        if (pacer.Running() && x >= localBounds.left && x < localBounds.right && y >= localBounds.top &&
            y < localBounds.bottom)
            StepAt(x, y, flags, 0);
        pacer.End();
        Notify(kTypeNavigation, kNotifyNavigation, 0);
    }
}

int32_t V_WalkPane::KeyDown(int32_t, int32_t)
{
    return 0;
}

int32_t V_WalkPane::DoCommand(int32_t code, int32_t)
{
    if (code == FourCC("CTRV")) {
        if (observer != nullptr && gSetHomePositionHook != nullptr) {
            V_Vector3 position;
            V_Vector3 angles;
            observer->GetPose(position, angles);
            gSetHomePositionHook(controller, position);
        }
        return 1;
    }
    if (code == FourCC("CTRO")) {
        V_Vector3 home{};
        if (gGetHomePositionHook != nullptr && gGetHomePositionHook(controller, home) == 0)
            home = V_Vector3{};
        if (observer != nullptr) {
            observer->SetPose(home.x, home.y, home.z, 0, 0, 0);
            RiseOutOfObjects(*observer);
        }
        Notify(kTypeRedraw, kNotifyObserverMoved, 0);
        return 1;
    }
    if (code == FourCC("ELIT")) {
        Notify(kTypeEdit, kNotifyEditLighting, 0);
        return 1;
    }
    if (code == FourCC("PRNT")) {
        if (window != nullptr && window->GetPrintPort() != nullptr)
            (void)DrawInto(window->GetPrintPort());
        return 1;
    }
    if (code == FourCC("TILT")) {
        if (observer != nullptr)
            observer->Level();
        Notify(kTypeNavigation, kNotifyObserverMoved, 0);
        return 1;
    }
    return 0;
}

double V_WalkPane::ZoneWalk(int32_t d) { return StepLength(d) / static_cast<double>(StepLength(3)); }

double V_WalkPane::ZoneTurn(int32_t d) { return TurnStep(d) / static_cast<double>(TurnStep(3)); }

void V_WalkPane::StepAt(int32_t x, int32_t y, int32_t flags, uint32_t maxGapMs)
{
    if (observer == nullptr)
        return;
    const int32_t col = (x - centerX) / zoneWidth;
    const int32_t row = (y - centerY) / zoneHeight;
    V_WalkDrive drive;
    if ((flags & kMouseCtrl) != 0) {
        drive.side = ZoneWalk(col);
        drive.up = ZoneWalk(row);
    } else if ((flags & kMouseShift) != 0) {
        drive.roll = ZoneTurn(col);
        drive.pitch = ZoneTurn(row);
    } else {
        drive.yaw = -ZoneTurn(col);
        drive.forward = ZoneWalk(row);
    }
    const V_WalkStep step = pacer.Step(plat::GetTickCount(), drive, observer->yaw, UnitsPerFootOf(observer), maxGapMs);
    // A step that changes nothing (the centre zone, or less than a unit so far) marks
    // nothing modified and redraws nothing.
    if (step.Still())
        return;
    const int16_t before[6] = {observer->x, observer->y, observer->z, observer->roll, observer->pitch, observer->yaw};
    observer->Shift(step.dx, step.dy, step.dz, step.yaw, step.pitch, step.roll, TestOption(kWalkCollision) != 0);
    const int16_t after[6] = {observer->x, observer->y, observer->z, observer->roll, observer->pitch, observer->yaw};
    if (!std::equal(std::begin(before), std::end(before), std::begin(after)))
        Notify(kTypeRedraw, kNotifyObserverMoved, 0);
}

void V_WalkPane::MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside)
{
    if (NavigationMode() != kNavWalk) {
        SetCursorKind(kCursorArrow);
        return;
    }
    if (inside == 0)
        return;
    SetCursorKind(kWalkCursor);
    const bool held = (flags & kMouseHeld) != 0;
    if (activatingPress != 0) {
        // The activating press went to the window (this pane was disabled until the
        // activation), so the pane sees it as hovering: the button tells when it is over.
        if (!held && (plat::GetAsyncKeyState(plat::VK_LBUTTON) & 0x8000) == 0)
            activatingPress = 0;
        else
            return;
    }
    const bool holdToMove = TestOption(kWalkHoldToMove) != 0;
    if (holdToMove != held)
        return;
    // Held steering runs from the press to the release; hovering has no press, so a pause
    // begins a new stretch.
    StepAt(x, y, flags, holdToMove ? 0 : kHoverPauseMs);
}

const char* V_WalkPane::GetHelpText(int32_t x, int32_t y, int32_t flags) const
{
    const int32_t mode = NavigationMode();
    if (mode == kNavSelectSurface)
        return kSelectSurfaceText;
    if (mode == kNavSelectObject)
        return kSelectObjectText;
    const int32_t col = (x - centerX) / zoneWidth;
    const int32_t rowValue = (centerY - y) / zoneHeight;
    const int32_t column = col < 0 ? 0 : (col == 0 ? 1 : 2);
    const int32_t row = rowValue < 0 ? 0 : (rowValue == 0 ? 1 : 2);
    const int32_t kind = (flags & kMouseCtrl) != 0 ? 2 : ((flags & kMouseShift) != 0 ? 1 : 0);
    return kZoneTexts[row * 3 + column][kind];
}

void V_WalkPane::ShowHelp(int32_t x, int32_t y, int32_t flags)
{
    const plat::Rect hot{x - kHotRectHalf, y - kHotRectHalf, x + kHotRectHalf, y + kHotRectHalf};
    ShowStatusText(x, y, &hot, GetHelpText(x, y, flags));
}
