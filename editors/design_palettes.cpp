// The Design palettes, the editors' tool bar and its hosts, the depth ruler, the header
// pane and the frame pane.
#include "editors/design_palettes.h"

#include <algorithm>
#include <initializer_list>

#include "document/controller.h"
#include "document/document_hooks.h"
#include "editors/defaults_range.h"
#include "editors/info_bar.h"
#include "framework/app_messages.h"
#include "framework/colour.h"
#include "framework/cursor_kinds.h"
#include "framework/drawing_layer.h"
#include "framework/fourcc.h"
#include "framework/list_item.h"
#include "framework/v_object.h"
#include "framework/v_window.h"
#include "plat/clock.h"

namespace {

// The result is the click kind that Choose hands to ControllerDoButton: 2 for a double click, 1
// for anything else.
int32_t ClickKindOf(int32_t flags) { return (flags & kMouseDoubleClick) != 0 ? 2 : 1; }

void Post(uint32_t code) { (void)PostAppNotification(static_cast<int32_t>(code)); }

// Fills a radio group: columns, icons, and the button pressed at start (-1: none).
void FillRadio(V_RadioGroup& g, int32_t columns, std::initializer_list<int32_t> icons, int32_t pressed)
{
    // The qualified name runs the base version itself. A virtual call would land in the derived
    // Populate that called this helper and recurse.
    g.V_RadioGroup::Populate();
    g.columns = columns;
    for (int32_t icon : icons)
        (void)g.AddButton(icon);
    // pressed is a position in the icon list, not an icon number: 2 in the tool palette presses
    // the third icon, 56.
    if (pressed >= 0)
        g.SetButtonState(pressed, kButtonDown);
}

template <class T>
T* MakeGroup(int32_t columns)
{
    return NewChildGroup<T>(columns);
}

// The bar holds two independent sets of buttons. The last button stands after the views but counts
// as a tool, so a plain range test would put it in neither set. An index of -1, a miss, belongs to
// neither.
bool IsToolIndex(int32_t index) { return (index >= 0 && index < kBarFirstView) || index == kBarLastButton; }
bool IsViewIndex(int32_t index) { return index >= kBarFirstView && index <= kBarLastView; }

}  // namespace

// Translates a bar icon to the number ControllerDoButton expects. Four icons differ from their
// tool; the rest, such as the zoom, lock and view icons, go through unchanged.
int32_t ToolForBarIcon(int32_t icon)
{
    switch (icon) {
    case kBarIconSelect:
        return kToolSelect;
    case kBarIconResize:
        return kToolScale;
    case kBarIconRotate:
        return kToolRotate;
    case kBarIconEditSurface:
        return 61;
    default:
        return icon;
    }
}

// ---- The Design palettes --------------------------------------------------------------------

void V_DesignToolPalette::Populate()
{
    FillRadio(*this, 3, {85, 65, 56, 35, 53, 50, 67, 63, 73, 74, 61, 106}, 2);
    // FillRadio sets the button state alone, so the group's own record of the default and previous
    // choice is brought into line with the pressed index here.
    defaultIndex = previousIndex = 2;
}

void V_DesignViewPalette::Populate() { FillRadio(*this, 3, {73, 140, 139}, 0); }
void V_ShapeGroupA::Populate() { FillRadio(*this, 3, {110, 105, 102}, 0); }
// Groups B and C start with nothing pressed; group A has its first shape down.
void V_ShapeGroupB::Populate() { FillRadio(*this, 2, {107, 103}, -1); }
void V_ShapeGroupC::Populate() { FillRadio(*this, 2, {111, 104}, -1); }

void V_ShapePalette::Populate()
{
    V_ModeGroup::Populate();
    // Each icon here is the first one of its group: 110 of A, 107 of B, 111 of C. The code below
    // addresses them as cells 3, 4 and 5, which relies on the base Populate having made exactly
    // three cells.
    for (int32_t icon : {110, 107, 111})
        (void)AddButton(icon);
    SetButtonState(0, kButtonDown);
    // Two buttons start down together: cell 0 from the base's set and cell 3, the first shape.
    SetButtonState(3, kButtonDown);
    groupA = MakeGroup<V_ShapeGroupA>(3);
    groupB = MakeGroup<V_ShapeGroupB>(2);
    groupC = MakeGroup<V_ShapeGroupC>(2);
    // Both halves matter: the group may not have been made, and a failed AddButton would leave no
    // cell 3 to attach it to.
    if (groupA != nullptr && Count() > 3)
        SetButtonAlternatives(3, groupA);
    if (groupB != nullptr && Count() > 4)
        SetButtonAlternatives(4, groupB);
    if (groupC != nullptr && Count() > 5)
        SetButtonAlternatives(5, groupC);
}

void V_ShapePalette::Destroy()
{
    // The cells point at the groups: they go after the palette has let go of them.
    for (int32_t i = 0; i < Count(); ++i)
        Cell(i)->alternatives = nullptr;
    // The casts give the list one element type; three different pointer types in braces would not
    // compile in a range-for.
    for (V_ButtonGroup* g : {static_cast<V_ButtonGroup*>(groupA), static_cast<V_ButtonGroup*>(groupB),
                             static_cast<V_ButtonGroup*>(groupC)})
        if (g != nullptr)
            g->Destroy();
    groupA = nullptr;
    groupB = nullptr;
    groupC = nullptr;
    V_ModeGroup::Destroy();
}

// ---- The tool bar -----------------------------------------------------------------------------

namespace {

struct BarButton {
    int32_t icon;
    const char* help;
};
// The order is the cell order, and IsToolIndex and IsViewIndex depend on it: six tools at 0 to 5,
// the three views at 6 to 8, Edit Surface at 9. Adding or moving a row means changing the kBar
// index constants too.
constexpr BarButton kBarButtons[] = {
    {kBarIconSelect, "Use the Select tool to select, move, and reshape objects."},
    {kBarIconZoomIn, "Use the Zoom In tool to magnify the Design View area."},
    {kBarIconZoomOut, "Use the Zoom Out tool to decrease magnification of the Design View area."},
    {kBarIconLock, "Use this button to Lock an object."},
    {kBarIconResize, "Use the Resize button to change the size of an object."},
    {kBarIconRotate, "Use the Rotate button to change the rotation of an object."},
    {kBarIconTop, "When this button is pressed, your view of objects is from the Top."},
    {kBarIconFront, "When this button is pressed, your view of objects is from the Front."},
    {kBarIconRight, "When this button is pressed, your view of objects is from the Right."},
    {kBarIconEditSurface, "Use the Edit Surface tool to select surfaces for editing."},
};
// These take over the four cells from kBarFirstView on, row by row, in a Surface Editor. The three
// sides replace the three views, and Back replaces Edit Surface.
constexpr BarButton kSurfaceButtons[] = {
    {kBarIconOutside, "When this button is pressed, changes you make affect the outside of the surface."},
    {kBarIconInside, "When this button is pressed, changes you make affect the inside of the surface."},
    {kBarIconBoth, "When this button is pressed, changes you make affect both sides of the surface."},
    {kBarIconBack, "Click here to return to the main Design View window."},
};

}  // namespace

void V_DesignToolBar::Populate()
{
    // Clears the links, so host and owner have to be set after this call, as CreateBar does.
    owner = nullptr;
    host = nullptr;
    for (const BarButton& b : kBarButtons) {
        const int32_t i = AddButton(b.icon);
        if (i >= 0)
            SetButtonHelp(i, b.help);
    }
    // One button of each set starts down: Select and the first view. The view matches the
    // viewIndex that the host's Init stores.
    SetButtonState(0, kButtonDown);
    SetButtonState(kBarFirstView, kButtonDown);
}

void V_DesignToolBar::SetOwner(V_Controller* window)
{
    owner = window;
    if (owner == nullptr)
        return;
    // Brings the new owner into step with the bar, whose Select button is down after Populate: no
    // flags, a single click.
    ControllerDoButton(owner, kBarIconSelect, 0, 1);
    // Icons and help change but button states do not, so the first view cell that Populate pressed
    // stays down and now reads Outside. The count test makes sure all four cells exist.
    if (owner->GetKind() == kSurfaceEditorKind && Count() > kBarLastButton) {
        for (int32_t i = 0; i < 4; ++i) {
            SetButtonIcon(kBarFirstView + i, kSurfaceButtons[i].icon);
            SetButtonHelp(kBarFirstView + i, kSurfaceButtons[i].help);
        }
    }
}

// The choice is kept in the host, where Press and DoCommand look for it to bring a view button
// back. A bar without a host remembers nothing, and Press then falls back to the first view.
void V_DesignToolBar::RememberView(int32_t index)
{
    if (host != nullptr)
        host->viewIndex = index;
}

// The common path for Click and SelectButton: it posts a notification for a view or side icon,
// sets the states of the clicked set, and, when tell is true, informs the owner. An index without
// a cell does nothing.
void V_DesignToolBar::Choose(int32_t index, int32_t flags, bool tell)
{
    if (Cell(index) == nullptr)
        return;
    const int32_t icon = ButtonIcon(index);
    // Back leaves before the state loop and the owner call: Press posts its notification, and the
    // tool that was down stays down.
    if (icon == kBarIconBack) {
        // The way back from a Surface Editor is a command, not a tool: the button springs up.
        SetButtonState(index, kButtonUp);
        Press(index);
        return;
    }
    // Each pair of labels shares one cell: the view icon in a main window, the side icon in a
    // Surface Editor. Tool icons post nothing and reach the owner through the call at the end.
    switch (icon) {
    case kBarIconTop:
    case kBarIconOutside:
        Post(icon == kBarIconTop ? FourCC("VTOP") : FourCC("VOUT"));
        break;
    case kBarIconFront:
    case kBarIconInside:
        Post(icon == kBarIconFront ? FourCC("VFRN") : FourCC("VINS"));
        break;
    case kBarIconRight:
    case kBarIconBoth:
        Post(icon == kBarIconRight ? FourCC("VRIT") : FourCC("BOTH"));
        break;
    default:
        break;
    }
    if (IsViewIndex(index))
        RememberView(index);
    // One button down in the clicked button's set; the other set keeps its state.
    for (int32_t i = 0; i < Count(); ++i) {
        // Skips cells of the other set. A click on cell 7 raises 6 and 8 and leaves 0 to 5 and 9
        // alone, so a tool survives a change of view.
        if (IsViewIndex(i) != IsViewIndex(index))
            continue;
        SetButtonState(i, i == index ? kButtonDown : kButtonUp);
    }
    if (tell)
        ControllerDoButton(owner, ToolForBarIcon(icon), flags, ClickKindOf(flags));
}

// Tells the owner even if the button was already down, unlike SelectButton.
void V_DesignToolBar::Click(int32_t index, int32_t flags) { Choose(index, flags, true); }

// The indices do not matter here: -1 asks Press to check that both sets still have a button down.
void V_DesignToolBar::ButtonReleased(int32_t, int32_t, int32_t) { Press(-1); }

void V_DesignToolBar::SelectButton(int32_t index, int32_t previous, int32_t flags)
{
    // Choosing the same button again refreshes the states and reposts a view's notification, but
    // the owner is not told a second time.
    Choose(index, flags, index != previous);
    if (pane != nullptr)
        pane->Draw(kUpdateChangedCells);
}

// Does two jobs. An index of 0 or more is a command, and Back in the last cell is the one that
// posts anything. A negative index repairs the bar after a release, so that neither set is left
// without a pressed button.
void V_DesignToolBar::Press(int32_t index)
{
    if (index >= 0) {
        if (index == kBarLastButton && ButtonIcon(index) == kBarIconBack)
            Post(FourCC("VRGB"));
        return;
    }
    bool toolDown = false;
    bool viewDown = false;
    for (int32_t i = 0; i < Count(); ++i) {
        // Any state other than up counts as down for this check.
        if (ButtonState(i) == kButtonUp)
            continue;
        toolDown = toolDown || IsToolIndex(i);
        viewDown = viewDown || IsViewIndex(i);
    }
    // With no tool down the bar falls back to Select, and the owner must hear of it or it would go
    // on using the old tool.
    if (!toolDown && Count() > 0) {
        SetButtonState(0, kButtonDown);
        ControllerDoButton(owner, kToolSelect, 0, 1);
    }
    if (!viewDown && Count() > kBarLastView) {
        // The remembered index is checked before use, and a bad one becomes the first view. Unlike
        // the tool fallback this just restores the button: nothing is posted and the owner is not
        // called.
        const int32_t remembered = host != nullptr ? host->viewIndex : kBarFirstView;
        SetButtonState(IsViewIndex(remembered) ? remembered : kBarFirstView, kButtonDown);
    }
}

// Shows a side chosen elsewhere: nonzero presses the first view cell, zero the second, and the
// third comes up either way. It sets states and the remembered index without posting, so the bar
// does not echo the change back.
void V_DesignToolBar::SetSideButtons(int32_t flag)
{
    if (Count() <= kBarLastView)
        return;
    const int32_t index = flag != 0 ? kBarFirstView : kBarFirstView + 1;
    SetButtonState(kBarFirstView, index == kBarFirstView ? kButtonDown : kButtonUp);
    SetButtonState(kBarFirstView + 1, index == kBarFirstView ? kButtonUp : kButtonDown);
    SetButtonState(kBarLastView, kButtonUp);
    RememberView(index);
}

// ---- The tool host ----------------------------------------------------------------------------

void V_ToolPaletteHost::Init(int32_t flags)
{
    V_EditPartPane::Init(flags);
    toolsShown = 1;
    viewIndex = kBarFirstView;
    pressIndex = lastIndex = -1;
}

void V_ToolPaletteHost::Destroy()
{
    // The bar holds pointers to this pane, as host and pane, so it goes before the pane's own base
    // is torn down.
    if (bar != nullptr)
        bar->Destroy();
    bar = nullptr;
    V_EditPartPane::Destroy();
}

void V_ToolPaletteHost::Bind(V_EditWindow* w, int32_t code)
{
    V_EditPartPane::Bind(w, code);
    // The bar is made at the first Bind that brings a window; later calls keep the existing bar.
    if (bar == nullptr && w != nullptr)
        CreateBar(w);
}

void V_ToolPaletteHost::CreateBar(V_EditWindow* w)
{
    if (bar != nullptr)
        return;
    bar = NewObject<V_DesignToolBar>();
    if (bar == nullptr)
        return;
    // A nonzero result from Init means failure; the half-made bar is dropped and the host goes on
    // without one, which the other methods allow for.
    if (bar->Init(-3) != 0) {
        bar->Destroy();
        bar = nullptr;
        return;
    }
    // The order is fixed: Populate clears host and owner, and SetOwner may swap icons in cells
    // that Populate has to have made.
    bar->Populate();
    bar->host = this;
    bar->pane = this;
    bar->SetOwner(w);
}

void V_ToolPaletteHost::SelectSide(int32_t flag)
{
    if (bar == nullptr)
        return;
    bar->SetSideButtons(flag);
    Draw(kUpdateChangedCells);
}

void V_ToolPaletteHost::AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag)
{
    V_EditPartPane::AdjustFrame(rect, hPos, vPos, reason, flag);
    if (bar == nullptr || toolsShown == 0) {
        // Zero width hides the tools. The pane itself stays, so a later layout can bring them
        // back.
        rect.right = rect.left;
        return;
    }
    rect.right = rect.left + kToolHostWidth;
    // The bar stops a pixel short of the host's right edge, where the host draws its line.
    plat::Rect laid{0, 0, kToolHostWidth - 1, rect.bottom - rect.top};
    // Layout may change the rectangle it is given, and the host then takes over the resulting
    // height: with rect.top at 40 and a laid height of 200, rect.bottom becomes 240.
    bar->Layout(laid, nullptr);
    rect.bottom = rect.top + (laid.bottom - laid.top);
}

void V_ToolPaletteHost::Update(int32_t code, int32_t, int32_t)
{
    if (bar == nullptr) {
        V_EditPartPane::Update(code, 0, 0);
        return;
    }
    SetPenMode(kPenModeCopy);
    if (code == kUpdateChangedCells) {
        bar->DrawChanged(depth);
    } else {
        // A full draw lays the bar out again from the current bounds; a changed-cells draw relies
        // on the positions already there.
        plat::Rect laid{0, 0, kToolHostWidth - 1, localBounds.bottom - localBounds.top};
        bar->Layout(laid, nullptr);
        bar->DrawAll(localBounds, depth);
    }
    // Drawn after the bar on both paths, in the one pixel column its layout leaves free.
    SetForeColor(kColorBlack);
    MovePenTo(localBounds.right - 1, localBounds.top);
    DrawLineTo(localBounds.right - 1, localBounds.bottom);
    SetPenMode(kPenModeNormal);
}

void V_ToolPaletteHost::MouseDown(int32_t x, int32_t y, int32_t flags)
{
    if (bar == nullptr)
        return;
    const int32_t hit = bar->HitTest(x, y);
    // pressIndex keeps the cell where the press began until the release, while lastIndex follows
    // the mouse. Both may be -1 when the press misses the cells.
    pressIndex = lastIndex = hit;
    bar->PressButton(hit, flags, depth);
    pressedFlag = 0;
}

void V_ToolPaletteHost::MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t)
{
    SetCursorKind(kCursorArrow);
    // The cursor is set for any movement, but tracking needs the button held.
    if (bar == nullptr || (flags & kMouseHeld) == 0)
        return;
    const int32_t hit = bar->HitTest(x, y);
    bar->TrackPress(hit, lastIndex, pressedFlag, flags, depth);
    // Updated after TrackPress, which needs the cell the mouse was over before this move.
    lastIndex = hit;
}

void V_ToolPaletteHost::MouseUp(int32_t x, int32_t y, int32_t flags)
{
    if (bar == nullptr)
        return;
    const int32_t hit = bar->HitTest(x, y);
    lastIndex = hit;
    // Gets both the cell under the mouse and the one first pressed, so the bar can tell a release
    // on the same button from one elsewhere.
    bar->ReleasePress(hit, pressIndex, flags, depth);
    pressedFlag = 0;
}

void V_ToolPaletteHost::ShowHelp(int32_t x, int32_t y, int32_t)
{
    // Without a bar the hit is -1, which also keeps the next line from touching the null pointer.
    const int32_t hit = bar != nullptr ? bar->HitTest(x, y) : -1;
    const char* text = hit >= 0 ? bar->ButtonHelp(hit) : nullptr;
    ShowStatusText(x, y, nullptr, text != nullptr ? text : "");
}

int32_t V_ToolPaletteHost::DoCommand(int32_t code, int32_t)
{
    // Returns 1 for the one command handled here and 0 for the rest, or when there is no bar to
    // act on.
    if (static_cast<uint32_t>(code) != FourCC("ARRO") || bar == nullptr)
        return 0;
    // Back to Select: every other tool button comes up, the view stays as it is.
    for (int32_t i = 1; i < bar->Count(); ++i)
        if (IsToolIndex(i))
            bar->SetButtonState(i, kButtonUp);
    bar->SetButtonState(0, kButtonDown);
    if (IsViewIndex(viewIndex) && bar->Count() > kBarLastView)
        bar->SetButtonState(viewIndex, kButtonDown);
    Draw(kUpdateChangedCells);
    return 1;
}

// ---- Hiding the tools ---------------------------------------------------------------------

void V_HideToolsBar::Populate()
{
    // The single button is down while the tools are shown, so it starts pressed, in step with the
    // tool host's toolsShown of 1.
    FillRadio(*this, 1, {kIconHideTools}, 0);
    SetButtonHelp(0, kHideToolsText);
}

void V_HideToolsBar::Click(int32_t index, int32_t) { Toggle(index, 0); }

void V_HideToolsBar::Toggle(int32_t index, int32_t flag)
{
    // The window makes its tool host after the hide-tools host: the bar finds it here.
    if (toolHost == nullptr && window != nullptr)
        toolHost = dynamic_cast<V_ToolPaletteHost*>(window->toolPaletteHost);
    // A nonzero flag, a missing tool host or a bad index leaves everything as it was.
    if (flag != 0 || toolHost == nullptr || Cell(index) == nullptr)
        return;
    toolHost->SetToolsShown(toolHost->ToolsShown() == 0 ? 1 : 0);
    // Read back from the host, so the help text and button follow the state it actually has.
    const bool shown = toolHost->ToolsShown() != 0;
    SetButtonHelp(index, shown ? kHideToolsText : kShowToolsText);
    SetButtonState(index, shown ? kButtonDown : kButtonUp);
    if (window == nullptr)
        return;
    // SetToolsShown is followed by a new layout because the tool host picks its width, zero or
    // kToolHostWidth, in AdjustFrame.
    if (V_Window* w = window->GetWindow(window->GetKind()); w != nullptr)
        w->RelayoutPanes();
}

void V_HideToolsHost::Destroy()
{
    if (bar != nullptr)
        bar->Destroy();
    bar = nullptr;
    V_EditPartPane::Destroy();
}

void V_HideToolsHost::Bind(V_EditWindow* w, int32_t code)
{
    V_EditPartPane::Bind(w, code);
    if (bar == nullptr && w != nullptr)
        CreateBar(w);
}

void V_HideToolsHost::CreateBar(V_EditWindow* w)
{
    if (bar != nullptr)
        return;
    bar = NewChildGroup<V_HideToolsBar>(1);
    if (bar == nullptr)
        return;
    // toolHost is not set here; Toggle looks it up at the first click.
    bar->pane = this;
    bar->window = w;
}

int32_t V_HideToolsHost::ToolsShown() const
{
    const auto* host = window != nullptr ? dynamic_cast<V_ToolPaletteHost*>(window->toolPaletteHost) : nullptr;
    // Without a tool host the tools count as shown, the same state a new host starts in.
    return host != nullptr ? host->ToolsShown() : 1;
}

void V_HideToolsHost::AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag)
{
    V_EditPartPane::AdjustFrame(rect, hPos, vPos, reason, flag);
    if (bar == nullptr)
        return;
    // The single cell fills the whole pane, and a rectangle turned inside out gives 0 instead of a
    // negative size. The layout rectangle below can stay empty because the size comes from the
    // cell.
    bar->cellWidth = std::max(rect.right - rect.left, 0);
    bar->cellHeight = std::max(rect.bottom - rect.top, 0);
    plat::Rect laid{};
    bar->Layout(laid, nullptr);
}

void V_HideToolsHost::Update(int32_t code, int32_t, int32_t)
{
    if (bar == nullptr) {
        V_EditPartPane::Update(code, 0, 0);
        return;
    }
    SetPenMode(kPenModeCopy);
    if (code == kUpdateChangedCells)
        bar->DrawChanged(depth);
    else
        bar->DrawAll(localBounds, depth);
    SetForeColor(kColorBlack);
    // The frame comes last, since the button fills the pane and would paint over it.
    FrameRectangle(localBounds);
    SetPenMode(kPenModeNormal);
}

void V_HideToolsHost::MouseDown(int32_t x, int32_t y, int32_t flags)
{
    if (bar == nullptr)
        return;
    const int32_t hit = bar->HitTest(x, y);
    if (hit < 0)
        return;
    // A toggle: the press flips the button and the tools together.
    bar->PressButton(hit, flags, depth);
}

void V_HideToolsHost::ShowHelp(int32_t x, int32_t y, int32_t)
{
    // The pane has one button, so its help is shown wherever the mouse is, without a hit test.
    const char* text = bar != nullptr && bar->Count() > 0 ? bar->ButtonHelp(0) : nullptr;
    ShowStatusText(x, y, &localBounds, text != nullptr ? text : "");
}

// ---- The frame pane -----------------------------------------------------------------------

void V_FramePane::AdjustFrame(plat::Rect& rect, int32_t&, int32_t&, int32_t reason, int32_t)
{
    if (window == nullptr) {
        // Without a window there is nothing to measure against, so the pane shrinks to an empty
        // rectangle at its top left corner.
        rect.right = rect.left;
        rect.bottom = rect.top;
        return;
    }
    // From under the texture bar's strip down to the window's bottom.
    plat::Rect above = rect;
    // Works on a copy, because the pane's own bottom is still needed below.
    window->LayoutChild(above, reason, kEditLayoutUnderGallery);
    rect.left = above.left;
    rect.right = above.right;
    // The minimum keeps the height from going negative: if the strip ends at 340 and the pane at
    // 300, top becomes 300 and the pane is empty.
    rect.top = std::min(above.bottom, rect.bottom);
}

void V_FramePane::Update(int32_t, int32_t, int32_t)
{
    SetPenMode(kPenModeCopy);
    // Deeper screens get a black and white pattern fill; the others get plain white with a black
    // line down the right edge.
    if (depth > 3) {
        SetForeColor(kColorBlack);
        SetBackColor(kColorWhite);
        SelectPattern(kPatternLight);
        PaintRectangle(localBounds);
        // Back to solid, or later fills would come out patterned.
        SelectPattern(kPatternSolid);
    } else {
        SetForeColor(kColorWhite);
        PaintRectangle(localBounds);
        SetForeColor(kColorBlack);
        MovePenTo(localBounds.right - 1, localBounds.top);
        DrawLineTo(localBounds.right - 1, localBounds.bottom);
    }
    SetPenMode(kPenModeNormal);
}

// ---- The depth ruler ------------------------------------------------------------------------

namespace {
// Ticks (16 ms) an automatic scroll step of the depth ruler lasts at least.
constexpr uint32_t kDepthScrollTicks = 12;
// The depth ruler's flag byte once placed: ticks, markers and the range marker.
constexpr int32_t kDepthRulerFlags = kRulerTicks | kRulerMarkers | kRulerExtentMark;
}  // namespace

void V_DesignRuler::AdjustFrame(plat::Rect& rect, int32_t&, int32_t&, int32_t reason, int32_t)
{
    Layout(rect, reason);
}

// Flags and origin are set when placing; thickness is worked out on every call. In a ruler 200
// pixels high the origin becomes minus the value of 100 pixels, which puts 0 in the middle.
void V_DesignRuler::Layout(plat::Rect& rect, int32_t arg)
{
    if (arg == kAdjustPlacing) {
        // The ruler fills its palette window; 0 stands at the middle of its height. The
        // origin marker stays when the settings show it: a refit must not take it away.
        SetFlags(kDepthRulerFlags | (flags & kRulerOriginMark), 1);
        (void)AlignOrigin(FixedNeg(PixelToValue((rect.bottom - rect.top) / 2, 2)));
    }
    // Room for what is shown: 7 for markers and 12 for ticks, so 19 with both.
    thickness = ((flags & kRulerMarkers) != 0 ? 7 : 0) + ((flags & kRulerTicks) != 0 ? 12 : 0);
}

// Gives the scrollable range in whole units with the sign turned: a depth range from 5 at the top
// to -3 at the bottom comes out as -5 to 3. An owner that supplies no range leaves it empty, apart
// from what scrolling has added.
void V_DesignRuler::GetContentRect(plat::Rect& out)
{
    out = plat::Rect{};
    auto* source = dynamic_cast<V_DefaultsRangeSource*>(owner);
    if (source != nullptr)
        source->GetDepthRangeRect(out);
    // Values grow upwards: the larger depth is the upper edge.
    out.top = -out.top;
    out.bottom = -out.bottom;
    // Scrolling can extend the range but not shrink it: the result covers both the owner's range
    // and every position scrolled to.
    if (widened != 0) {
        out.top = std::min(out.top, widenedTop);
        out.bottom = std::max(out.bottom, widenedBottom);
    }
}

void V_DesignRuler::MouseDown(int32_t x, int32_t y, int32_t flags)
{
    // The ruler's own press applies the range marker on a double click in a Design window.
    V_RulerPane::MouseDown(x, y, flags);
}

// Moves the origin one step along the ruler, widens the range to include it, redraws, then waits
// so that repeated steps run at an even pace. It returns 1 even when there is nothing to scroll.
int32_t V_DesignRuler::Scroll(int32_t dx, int32_t dy)
{
    const bool vertical = orientation == kRulerVertical;
    const int32_t request = vertical ? dy : dx;
    if (request == 0)
        return 1;
    // Just the sign of the request counts: a dy of -40 with a lineStep of 8 moves -8 pixels. The
    // maximum guards against a step of zero or less.
    const int32_t step = std::max<int32_t>(lineStep, 1) * (request < 0 ? -1 : 1);
    // A whole number of units, so the ticks stay where they were drawn.
    const Fixed moved = IntToFixed(FixedRound(PixelToValue(step, 2)));
    const uint32_t started = plat::GetTickCount() / plat::kTickMs;
    const Fixed newOrigin = FixedAdd(origin, moved);
    // Negated to match GetContentRect, where larger depths have smaller numbers.
    const int32_t top = -FixedRound(newOrigin);
    // The first scroll starts both edges at the new position. With origins of 3 and then 5, they
    // go from -3 and -3 to -5 and -3.
    if (widened == 0) {
        widenedTop = widenedBottom = top;
        widened = 1;
    }
    widenedTop = std::min(widenedTop, top);
    widenedBottom = std::max(widenedBottom, top);
    (void)AlignOrigin(newOrigin);
    // The origin has moved under a drag in progress, so its starting pixel is worked out again
    // from the value it stands for.
    if (dragging != 0)
        dragStartPixel = static_cast<int16_t>(ValueToPixel(dragStartValue, 1));
    ++scrollSteps;
    // The stored range must take in the widened edges before the redraw.
    GetContentRect(contentRect);
    Draw(kUpdateFull);
    // Pacing, not spinning: sleep out what is left of the step's twelve ticks.
    const uint32_t due = (started + kDepthScrollTicks) * plat::kTickMs;
    // The signed difference still works when the millisecond counter wraps round, and the loop
    // sleeps again if a sleep ends early.
    for (uint32_t now = plat::GetTickCount(); static_cast<int32_t>(due - now) > 0; now = plat::GetTickCount())
        plat::Sleep(due - now);
    return 1;
}

V_DesignRuler* NewDepthRuler()
{
    auto* ruler = NewObject<V_DesignRuler>();
    if (ruler == nullptr)
        return nullptr;
    ruler->Init(kPaneVScroll);
    ruler->SetAxis(3);
    ruler->SetOrientation(kRulerVertical);
    // Starting flags; a placing Layout sets its own and carries over just the origin marker's bit.
    ruler->SetFlags(0x13, 1);
    ruler->EnsureSecondHandle();
    return ruler;
}

// ---- The header pane ----------------------------------------------------------------------

namespace {
constexpr int32_t kHeaderHeight = 16;
constexpr int32_t kHeaderBox = 15;  // the right-hand box that carries the symbol
constexpr char kHeaderSymbol = ':';
}  // namespace

void V_DesignHeaderPane::AdjustFrame(plat::Rect& rect, int32_t&, int32_t&, int32_t, int32_t)
{
    // Keeps at most the bottom 16 pixels: 0 to 100 becomes 84 to 100, while 90 to 100 is already
    // lower and stays.
    rect.top = std::max(rect.top, rect.bottom - kHeaderHeight);
}

void V_DesignHeaderPane::Update(int32_t, int32_t, int32_t)
{
    const plat::Rect& b = localBounds;
    SetPenMode(kPenModeCopy);
    SetForeColor(kColorWhite);
    PaintRectangle(b);
    SetForeColor(kColorBlack);
    MovePenTo(b.left, b.top);
    // The top line stops at the box, which gets a left edge but no top one.
    DrawLineTo(b.right - kHeaderBox, b.top);
    MovePenTo(b.right - kHeaderBox, b.top);
    DrawLineTo(b.right - kHeaderBox, b.bottom);
    (void)SelectFontBy(kFaceButtons, 16, 0);
    // Lets the symbol go over the white fill and the box's edge without a background of its own.
    SetBackgroundMode(kBackgroundTransparent);
    DrawCharAt(kHeaderSymbol, plat::Point{b.right - kHeaderBox, b.top});
    (void)SelectFontBy(kFaceSystem, 12, 0);
    SetBackgroundMode(0);
    SetPenMode(kPenModeNormal);
}

void V_DesignHeaderPane::MouseDown(int32_t, int32_t, int32_t)
{
    // A click anywhere in the header lays the window's panes out again; a pane without a window
    // ignores it.
    if (V_Window* w = GetWindow(); w != nullptr)
        w->RelayoutPanes();
}

void V_DesignHeaderPane::MouseTrack(int32_t, int32_t, int32_t, int32_t) { SetCursorKind(kCursorArrow); }

V_DesignHeaderPane* NewHeaderPane()
{
    auto* pane = NewObject<V_DesignHeaderPane>();
    if (pane != nullptr)
        pane->Init(0);
    return pane;
}

// ---- Installation -----------------------------------------------------------------------

void InstallEditPartMakers()
{
    gEditPartMakers.infoBar = &MakeInfoBar;
    // The makers ignore the window they are given: both tool hosts receive it later through Bind,
    // which is also where their bars are made.
    gEditPartMakers.toolPaletteHost = [](V_EditWindow*) -> V_EditPartPane* { return NewObject<V_ToolPaletteHost>(); };
    gEditPartMakers.hideToolsHost = [](V_EditWindow*) -> V_EditPartPane* { return NewObject<V_HideToolsHost>(); };
    gEditPartMakers.framePane = [](V_EditWindow*) -> V_EditPartPane* { return NewObject<V_FramePane>(); };
}
