// The navigation bar and its host pane: the bar's press, hold and release tables.
#include "views/navigation_bar.h"

#include "framework/colour.h"
#include "framework/drawing_layer.h"
#include "framework/fourcc.h"
#include "framework/list_item.h"
#include "framework/message_loop.h"
#include "views/scene_observer.h"
#include "framework/v_window.h"
#include "plat/clock.h"
#include "views/walk_modes.h"
#include "views/walk_pane.h"
#include "views/walk_pacer.h"

namespace {

// Runs a row of buttons under the walk view and turns mouse presses on them into modes and
// movement. The host pane owns the layout and remembers the mode, while the bar receives Click on
// the press, Hold through ButtonTracked while the button is down, and Release through
// ButtonReleased. Mode buttons act like radio buttons; move buttons push the observer by steps
// that the pacer works out from elapsed time; the orbit is armed by the press and started by the
// release. The bar needs its buttons first and its targets second, as AttachBar arranges.
struct ButtonSpec {
    int32_t icon;
    const char* help;
};
// Icon 1 is the group's filler cell: a gap.
constexpr ButtonSpec kButtons[kNavButtonCount] = {
    {150, "Press the Walk Mode button, click on the Walk window to move through space."},
    {154, "Press the Select Surface button, click on an object's surface to edit it."},
    {152, "Press the Select Object button, click on an object above to select it to be edited."},
    {1, ""},
    {69, "Press this button to orbit the center of the scene."},
    {1, ""},
    {162, "Press this button to move forward."},
    {196, "Press this button to move backward."},
    {160, "Press this button to turn left."},
    {164, "Press this button to turn right."},
    {166, "Press this button to move up."},
    {168, "Press this button to move down."},
    {1, ""},
    {170, "Press the Home button to move back to the center of the world."},
};

// How the held moves push the walk (views/walk_pacer.h), buttons 6 to 11: forward and
// back at a person's pace, turns at 60 degrees a second, climbs at half the pace.
struct MoveSpec {
    double forward, up, turnYaw;
};
// Indexed by button number minus kNavButtonForward, so the rows must keep the order of the move
// buttons in kButtons.
constexpr MoveSpec kMoves[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 0.5, 0}, {0, -0.5, 0}};

constexpr int32_t kTypeRedraw = 5;
constexpr int32_t kTypeNavigation = 7;

// Lets go of the host's drawing for the time of an action (the walk pane draws meanwhile)
// and takes it up again afterwards.
class DrawingPause {
public:
    explicit DrawingPause(V_Pane* pane) : pane_(pane)
    {
        if (pane_ != nullptr)
            pane_->Unfocus();
    }
    ~DrawingPause()
    {
        // Being in the destructor, this also runs on an early return, such as the one after the
        // orbit in Release.
        if (pane_ != nullptr)
            pane_->Focus();
    }
    DrawingPause(const DrawingPause&) = delete;
    DrawingPause& operator=(const DrawingPause&) = delete;

private:
    V_Pane* pane_;
};

}  // namespace

// ---- V_BarHostPane ---------------------------------------------------------------------------

V_BarHostPane* FindBarHost(const V_Window* window)
{
    // The null test is part of the loop condition, so a null window gives null, just like a window
    // without a host pane.
    for (int32_t i = 0; window != nullptr && i < window->PaneCount(); ++i)
        if (auto* host = dynamic_cast<V_BarHostPane*>(window->PaneAt(i)); host != nullptr)
            return host;
    return nullptr;
}

int32_t WindowNavigationMode(const V_Window* window)
{
    const V_BarHostPane* host = FindBarHost(window);
    // A window without a bar counts as being in walk mode.
    return host != nullptr ? host->GetMode() : kNavWalk;
}

V_NavigationBar* V_BarHostPane::Bar() const
{
    return static_cast<V_NavigationBar*>(buttonGroup);
}

void V_BarHostPane::AttachBar(V_Controller* newController, V_SceneObserver* observer)
{
    controller = newController;
    auto* bar = NewObject<V_NavigationBar>();
    if (bar != nullptr) {
        // Populate sets the bar's controller to null, so it has to run before SetTargets.
        bar->Populate();
        bar->SetTargets(newController, observer);
        SetButtonGroup(bar);
    }
    // Agrees with the walk button, which Populate leaves pressed.
    navigationMode = kNavWalk;
}

void V_BarHostPane::AdjustFrame(plat::Rect& rect, int32_t&, int32_t&, int32_t, int32_t flag)
{
    // Runs before the cell sizes are worked out, because they are read from the same rectangle.
    ControllerLayoutChild(controller, rect, flag, kBarHostPaneId);
    if (buttonGroup == nullptr)
        return;
    const int32_t width = rect.right - rect.left;
    const int32_t height = rect.bottom - rect.top;
    const int32_t count = buttonGroup->Count();
    // Whole-number division: 14 cells in a width of 500 get 35 each, and the last 10 pixels stay
    // unused. An empty group gets a fixed width, which avoids dividing by zero.
    buttonGroup->cellWidth = count > 0 ? width / count : kNavEmptyCellWidth;
    buttonGroup->cellHeight = height;
    plat::Rect cells{0, 0, width, height};
    buttonGroup->Layout(cells, nullptr);
}

void V_BarHostPane::Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos)
{
    V_PopupPane::Update(code, hScrollPos, vScrollPos);
    // The separating line lies one row above the pane: the clip is widened to reach it.
    const plat::HDC context = GetCurrentDC();
    if (context != nullptr) {
        plat::HRGN wider = plat::CreateRectRgn(localBounds.left, localBounds.top - 1, localBounds.right,
                                               localBounds.bottom);
        (void)plat::SelectClipRgn(context, wider);
        SetForeColor(kColorBlack);
        MovePenTo(localBounds.left, localBounds.top - 1);
        DrawLineTo(localBounds.right, localBounds.top - 1);
        // Puts the clip back to the pane's own bounds, so that later drawing does not reach the
        // row above.
        plat::HRGN own = plat::CreateRectRgn(localBounds.left, localBounds.top, localBounds.right,
                                             localBounds.bottom);
        (void)plat::SelectClipRgn(context, own);
        // Selecting a clip region copies it into the context, so both handles can be deleted here.
        plat::DeleteObject(wider);
        plat::DeleteObject(own);
    }
}

// ---- V_NavigationBar ---------------------------------------------------------------------------

void V_NavigationBar::Populate()
{
    (void)V_ButtonGroup::Init(-kNavButtonCount);
    controller = nullptr;
    for (int32_t i = 0; i < kNavButtonCount; ++i) {
        // A failed button ends the setup: the ones added so far stay, and no mode button is
        // pressed.
        if (AddButton(kButtons[i].icon) < 0)
            return;
        SetButtonHelp(i, kButtons[i].help);
    }
    SetButtonState(kNavButtonWalk, kButtonDown);
}

void V_NavigationBar::SetTargets(V_Controller* newController, V_SceneObserver* newObserver)
{
    controller = newController;
    observer = newObserver;
}

V_BarHostPane* V_NavigationBar::Host() const
{
    return dynamic_cast<V_BarHostPane*>(pane);
}

void V_NavigationBar::ChooseMode(int32_t index)
{
    // The button numbers serve as mode values too, so these three must stay next to each other and
    // in step with the modes.
    for (int32_t i = kNavButtonWalk; i <= kNavButtonObject; ++i)
        SetButtonState(i, i == index ? kButtonDown : kButtonUp);
    if (V_BarHostPane* host = Host(); host != nullptr)
        host->SetMode(index);
}

void V_NavigationBar::MoveFor(int32_t index)
{
    if (observer == nullptr)
        return;
    // The index must be a move button; Click, Hold and Release check this before they call.
    const MoveSpec& m = kMoves[index - kNavButtonForward];
    V_WalkDrive drive;
    drive.forward = m.forward;
    drive.up = m.up;
    drive.yaw = m.turnYaw;
    // The step depends on the time that has passed, not on the number of calls, so the speed does
    // not follow the rate of hold events.
    const V_WalkStep step = pacer.Step(plat::GetTickCount(), drive, observer->yaw, UnitsPerFootOf(observer));
    // Without movement there is no shift and no redraw notice.
    if (step.Still())
        return;
    const bool collide = pane != nullptr && (WindowWalkOptions(pane->GetWindow()) & kWalkCollision) != 0;
    observer->Shift(step.dx, step.dy, step.dz, step.yaw, step.pitch, step.roll, collide);
    ControllerNotify(controller, nullptr, kTypeRedraw, kNotifyObserverMoved, 0);
}

void V_NavigationBar::Click(int32_t index, int32_t)
{
    // Noted before anything else, so that a tracking event in the same tick does not act as a hold
    // right after this press.
    pressTicks = plat::GetAppTicks();
    if (index >= kNavButtonWalk && index <= kNavButtonObject) {
        ChooseMode(index);
        return;
    }
    // Shuts out the gap at 3 and numbers outside the bar. The gaps at 5 and 12 get past this test
    // but match no action below.
    if (index <= 3 || index >= kNavButtonCount)
        return;
    DrawingPause pause(pane);
    if (index >= kNavButtonOrbit && index <= kNavButtonDown)
        SetButtonState(index, kButtonDown);
    if (index == kNavButtonOrbit)
        orbitArmed = 1;
    else if (index >= kNavButtonForward && index <= kNavButtonDown) {
        // The pacer must be started before the first step is taken.
        pacer.Begin(plat::GetTickCount());
        MoveFor(index);
    } else if (index == kNavButtonHome)
        (void)PostAppNotification(FourCC("CTRO"));
}

void V_NavigationBar::Hold(int32_t index)
{
    if (index >= kNavButtonWalk && index <= kNavButtonObject) {
        ChooseMode(index);
        return;
    }
    if (index <= 3 || index >= kNavButtonCount)
        return;
    DrawingPause pause(pane);
    if (index == kNavButtonOrbit) {
        // The orbit starts when the button is let go (Release), so that letting go does
        // not end it at once.
        SetButtonState(kNavButtonOrbit, kButtonDown);
    } else if (index >= kNavButtonForward && index <= kNavButtonDown) {
        MoveFor(index);
    } else if (index == 5) {
        // Holding over the gap beside the orbit button raises the whole row and then presses the
        // button of the current mode again.
        for (int32_t i = 0; i < Count(); ++i)
            SetButtonState(i, kButtonUp);
        const V_BarHostPane* host = Host();
        SetButtonState(host != nullptr ? host->GetMode() : kNavButtonWalk, kButtonDown);
    }
}

void V_NavigationBar::Release(int32_t index)
{
    if (index >= kNavButtonWalk && index <= kNavButtonObject) {
        ChooseMode(index);
        return;
    }
    if (index <= 3 || index == 12 || index >= kNavButtonCount)
        return;
    DrawingPause pause(pane);
    if (index == kNavButtonOrbit) {
        if (orbitArmed != 0) {
            // Cleared before the orbit starts, so one press starts at most one orbit.
            orbitArmed = 0;
            OrbitLookedAt();
        }
        SetButtonState(kNavButtonOrbit, kButtonUp);
        return;
    }
    // The time since the last hold counts too: a press moves for as long as it lasted.
    if (index >= kNavButtonForward && index <= kNavButtonDown && pacer.Running())
        MoveFor(index);
    // Ended after the last step, which still needs the running time.
    pacer.End();
    // Raises the whole group of move buttons, whichever one was released, so none is left looking
    // pressed.
    for (int32_t i = kNavButtonForward; i <= kNavButtonDown; ++i)
        SetButtonState(i, kButtonUp);
    SetButtonState(kNavButtonHome, kButtonUp);
    ControllerNotify(controller, nullptr, kTypeNavigation, kNotifyNavigation, 0);
}

void V_NavigationBar::ButtonTracked(int32_t index, int32_t lastIndex, int32_t)
{
    const auto* host = dynamic_cast<const V_PopupPane*>(pane);
    // A hold counts if the pointer is on the same button as at the last event and, when the pane
    // is a popup pane, on the button that was pressed first.
    if (index >= 0 && index == lastIndex && (host == nullptr || host->pressIndex == index)) {
        // Skips the tick of the press itself, for which Click has already acted.
        if (plat::GetAppTicks() != pressTicks)
            Hold(index);
    } else {
        // Off the pressed button the move stops; back on it, it starts afresh.
        pacer.End();
    }
}

void V_NavigationBar::ButtonReleased(int32_t index, int32_t pressedIndex, int32_t)
{
    // Released off the orbit button, the press starts no orbit.
    if (index != kNavButtonOrbit)
        orbitArmed = 0;
    // Released off every button: the pressed one lets go, so no move button stays down.
    Release(index >= 0 ? index : pressedIndex);
}

void V_NavigationBar::OrbitLookedAt()
{
    if (observer == nullptr)
        return;
    V_WalkPane* walkPane = pane != nullptr ? FindWalkPane(pane->GetWindow()) : nullptr;
    // Without a walk pane there is no looked-at point to ask for, so the observer's plain Orbit is
    // used with the same step and elevation.
    if (walkPane == nullptr) {
        observer->Orbit(kOrbitStep, kOrbitElevation);
        return;
    }
    const std::array<double, 3> centre = walkPane->LookedAtPoint();
    observer->OrbitAbout(centre[0], centre[1], centre[2], kOrbitStep, kOrbitElevation);
}
