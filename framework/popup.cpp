// The pane that shows a button group: placement, drawing and the mouse protocol.
#include "framework/popup.h"

#include "framework/app_palette.h"
#include "framework/bevel.h"
#include "framework/button_group.h"
#include "framework/cursor_kinds.h"
#include "framework/device.h"
#include "framework/drawing_layer.h"

// Sizes and draws a pane around a button group, and turns mouse events into the group's press,
// track and release calls. Placement comes first: AdjustFrame lays the group out and derives the
// pane's rectangle from the result, and the pane and group point at each other through
// SetButtonGroup. MouseDown, MouseTrack and MouseUp share pressIndex, lastIndex and pressedFlag,
// so they depend on arriving in that order. PopUpAlternatives lends a cell's group to a temporary
// pane, runs it as a pop-up and reads the choice back from the group's button states.
void V_PopupPane::Init(int32_t flags)
{
    V_Pane::Init(flags);
    extraHeight = 0;
    reserved = nullptr;
    anchorPane = nullptr;
    placement = kPlaceAtOffset;
    // No button is hit before the first press or move: a first move onto button 0 is a
    // move to another button like any other.
    pressIndex = lastIndex = -1;
    pressedFlag = 0;
}

void V_PopupPane::Destroy()
{
    if (buttonGroup != nullptr) {
        // The group's link back is cut first, so its Destroy no longer finds a pane that is itself
        // being torn down.
        buttonGroup->pane = nullptr;
        buttonGroup->Destroy();
    }
    buttonGroup = nullptr;
    V_Pane::Destroy();
}

void V_PopupPane::SetButtonGroup(V_ButtonGroup* group)
{
    buttonGroup = group;
    if (group != nullptr)
        group->pane = this;
}

void V_PopupPane::SetPlacement(V_Pane* anchor, int32_t kind)
{
    anchorPane = anchor;
    placement = kind;
}

namespace {

plat::Rect Moved(const plat::Rect& r, int32_t dx, int32_t dy)
{
    return plat::Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

}  // namespace

void V_PopupPane::AdjustFrame(plat::Rect& rect, int32_t&, int32_t&, int32_t reason, int32_t)
{
    if (buttonGroup == nullptr)
        return;
    // Update tests the same two options before drawing the bevel; keep both tests alike, since the
    // 3-pixel offset leaves room for that bevel.
    const bool framed = (options & (kPaneRunsAsPopup | kPaneEndsLoopOnRelease)) != 0;
    const plat::Point offset = framed ? plat::Point{3, 3} : plat::Point{0, 0};
    buttonGroup->SetActive(1);
    // With negative columns the layout starts from the pane's present bounds, otherwise from an
    // empty rectangle. Every placement below works from the resulting g.
    plat::Rect g = buttonGroup->columns < 0 ? localBounds : plat::Rect{};
    buttonGroup->Layout(g, &offset);

    if (anchorPane != nullptr) {
        const plat::Rect& a = anchorPane->frameRect;
        switch (placement) {
        case kPlaceRightOfAnchor: rect = Moved(g, a.right, a.top); break;
        case kPlaceBelowAnchor: rect = Moved(g, a.left, a.bottom); break;
        // g.bottom serves as the height: with g 0,0,60,40 and an anchor at left 10, top 100, the
        // pane spans 60 to 100 vertically and 10 to 70 across.
        case kPlaceAboveAnchor: rect = Moved(g, a.left, a.top - g.bottom); break;
        // An anchor with any other kind leaves rect as the caller passed it.
        default: return;
        }
        rect.bottom += extraHeight;
        return;
    }
    switch (placement) {
    case kPlaceAtOffset:
        rect = Moved(g, offsetX, offsetY);
        rect.bottom += extraHeight;
        break;
    case kPlaceAsLaidOut:
        rect = g;
        rect.bottom += extraHeight;
        break;
    case kPlaceBottomLeft:
        // The corner kinds keep the edges of the incoming rect that touch the corner and move only
        // the opposite ones.
        rect.right = g.right;
        rect.top = rect.bottom - g.bottom;
        break;
    case kPlaceBottomRight:
        rect.top = rect.bottom - g.bottom;
        rect.left = rect.right - g.right;
        break;
    case kPlaceTopRight:
        rect.left = rect.right - g.right;
        rect.bottom = g.bottom + extraHeight;
        break;
    default:
        if (reason == kAdjustPopup) {
            rect = g;
            rect.bottom += extraHeight;
            // RunAsPopup then widens by its inset of 3, plus 1 at right and bottom: a g of
            // 0,0,60,40 becomes 0,0,57,37 here and -3,-3,61,41 there.
            rect.right -= 3;
            rect.bottom -= 3;
        }
        break;
    }
}

void V_PopupPane::Update(int32_t code, int32_t, int32_t)
{
    if (buttonGroup == nullptr) {
        SelectPattern(kPatternHalf);
        PaintRectangle(localBounds);
        // Back to solid before the edge line, which would otherwise take the half pattern.
        SelectPattern(kPatternSolid);
        MovePenTo(localBounds.right - 1, localBounds.top);
        DrawLineTo(localBounds.right - 1, localBounds.bottom);
        return;
    }
    SetPenMode(kPenModeCopy);
    if ((options & (kPaneRunsAsPopup | kPaneEndsLoopOnRelease)) != 0)
        DrawRaisedBevel(localBounds, gButtonUpColors);
    if (code == kUpdateChangedCells)
        buttonGroup->DrawChanged(depth);
    else
        buttonGroup->DrawAll(localBounds, depth);
}

void V_PopupPane::MouseDown(int32_t x, int32_t y, int32_t flags)
{
    if (buttonGroup == nullptr)
        return;
    const int32_t hit = buttonGroup->HitTest(x, y);
    // Both indexes start at the pressed button, so a first move within it compares as no change.
    pressIndex = lastIndex = hit;
    buttonGroup->PressButton(hit, flags, depth);
    pressedFlag = 0;
}

void V_PopupPane::MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t)
{
    SetCursorKind(kCursorArrow);
    // Moves without the button held only set the cursor; lastIndex stays as it was.
    if (buttonGroup == nullptr || (flags & kMouseHeld) == 0)
        return;
    const int32_t hit = buttonGroup->HitTest(x, y);
    // lastIndex must still hold the previous hit here, so it is updated only after the call.
    buttonGroup->TrackPress(hit, lastIndex, pressedFlag, flags, depth);
    lastIndex = hit;
}

void V_PopupPane::MouseUp(int32_t x, int32_t y, int32_t flags)
{
    if (buttonGroup == nullptr)
        return;
    const int32_t hit = buttonGroup->HitTest(x, y);
    lastIndex = hit;
    // The group gets both the release and the press index, so it can tell whether they are the
    // same button.
    buttonGroup->ReleasePress(hit, pressIndex, flags, depth);
    pressedFlag = 0;
}

void V_PopupPane::ShowHelp(int32_t x, int32_t y, int32_t)
{
    // A missing group is handled like a point that hits no button.
    const int32_t hit = buttonGroup != nullptr ? buttonGroup->HitTest(x, y) : -1;
    if (hit < 0) {
        ShowStatusText(x, y, nullptr, "");
        return;
    }
    plat::Rect r{};
    buttonGroup->ButtonBounds(hit, r);
    r.top -= 3;
    r.bottom += 3;
    const char* text = buttonGroup->ButtonHelp(hit);
    ShowStatusText(x, y, &r, text != nullptr ? text : "");
}

// ---- A button's alternatives, run as a pop-up ---------------------------------------------

int32_t V_ButtonCell::PopUpAlternatives(int32_t activeFlag)
{
    V_ButtonGroup* group = alternatives;
    if (group == nullptr || group->Count() == 0)
        return 0;
    group->SetActive(activeFlag);
    plat::Rect laid{};
    // The rectangle is not used here; AdjustFrame lays the group out again when the run asks for
    // its frame.
    group->Layout(laid, nullptr);

    auto* popup = NewObject<V_PopupPane>();
    if (popup == nullptr)
        return 0;
    popup->Init(0);
    popup->SetButtonGroup(group);
    // No anchor and this kind lead to AdjustFrame's default branch, which acts on the pop-up
    // reason.
    popup->SetPlacement(nullptr, kPlacePopup);

    int32_t before = group->FirstDown();
    // With nothing down, button 0 becomes the starting choice, so picking it then counts as no
    // change.
    if (before < 0) {
        group->SetButtonState(0, kButtonDown);
        before = 0;
    }

    // The pop-up may go anywhere beside a rectangle of one cell at the cell's place.
    plat::Point corner{bounds.left, bounds.top};
    PaneToScreen(corner);
    const plat::Rect beside{corner.x, corner.y, corner.x + group->cellWidth, corner.y + group->cellHeight};
    // Returns only once the nested loop has ended; by then the choice is in the group's button
    // states.
    popup->RunAsPopup(bounds.left, bounds.top + 1, 3, &beside);

    if (group->FirstDown() < 0)
        group->SetButtonState(before, kButtonDown);
    // Both halves of the link go: the pane's Destroy would otherwise take the creator's group.
    group->pane = nullptr;
    popup->buttonGroup = nullptr;
    popup->Destroy();

    const int32_t chosen = group->FirstDown();
    SetIcon(group->ButtonIcon(chosen));
    helpText = group->ButtonHelp(chosen);
    currentAlternative = chosen;
    // Starting at 2, a choice of 4 answers 1 and a choice of 2 answers 0, though the icon and help
    // text are set either way.
    return chosen != before ? 1 : 0;
}
