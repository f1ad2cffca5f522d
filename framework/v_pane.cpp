// The pane object: life in a window, focusing, drawing onto the window, through the
// shared pane offscreen or into another port, and the panes' side of the window hooks.
#include "framework/v_pane.h"

#include "framework/app_init.h"
#include "framework/app_messages.h"
#include "framework/colour.h"
#include "framework/device.h"
#include "framework/drawing_layer.h"
#include "framework/item_list.h"
#include "framework/offscreen.h"
#include "framework/popup_run.h"
#include "framework/screens.h"
#include "framework/v_item.h"
#include "framework/v_menu.h"
#include "framework/v_window.h"
#include "plat/input.h"
#include "plat/window.h"

// Manages a pane's life inside a window and decides whose device context drawing goes to. Focus
// opens the pane's window context and Unfocus closes it; gCurrentPane names the pane between the
// two. When one drawing starts inside another, V_PaneFocusScope moves the outer pane's context
// aside and gives it back at the end. BeginDraw and EndDraw route drawing through one offscreen
// that panes share, while DrawInto lends the pane's geometry to another port and runs the same
// Update there. OpenInWindow must come before window drawing, and CloseInWindow undoes it.
V_Pane* gCurrentPane = nullptr;
// Set only around the CreateWindowEx call in OpenInWindow. Windows sends the first messages before
// that call returns, when hwnd is still null, so the pane cannot be found by its handle yet.
V_Pane* gCreatingPane = nullptr;
V_Pane* gHoverPane = nullptr;
int32_t gMouseTracking = 0;
int32_t gPopupTracking = 0;

V_Pane* SetCurrentPane(V_Pane* pane)
{
    gCurrentPane = pane;
    return pane;
}

V_Pane* GetCurrentPane() { return gCurrentPane; }

void ResetDrawingState()
{
    // The settings below go to the current context, so without one there is nothing to reset.
    if (GetCurrentDC() == nullptr)
        return;
    SelectPattern(kPatternSolid);
    SetPenMode(kPenModeNormal);
    SetBackgroundMode(4);  // opaque
    SelectFont(kFaceSystem, 12, 0);
    SetForeColor(kColorBlack);
    SetBackColor(kColorWhite);
}

void ShowStatusText(int32_t, int32_t, const plat::Rect*, const char* text)
{
    // The position and rectangle arguments are ignored. Without an active owner the text is
    // dropped.
    if (V_WindowOwner* owner = GetActiveOwner(); owner != nullptr)
        owner->SetStatusText(text != nullptr ? text : "");
}

void V_Pane::ReportAlert(const char* message) const
{
    // The pane's own window decides who shows the alert. The active owner is only the fallback,
    // for a pane without a window or a window without an owner; with neither, the message is
    // dropped.
    V_WindowOwner* owner = window != nullptr ? window->GetOwner() : nullptr;
    if (owner == nullptr)
        owner = GetActiveOwner();
    if (owner != nullptr)
        owner->ShowAlert(message);
}

// ---- Life ---------------------------------------------------------------------------------

void V_Pane::Init(int32_t flags)
{
    SetKind(kPortPane);
    active = 0;
    hRes = vRes = kPortResolution;
    options = 0;
    drawTarget = nullptr;

    // Init reports no failure. If the list cannot be made or set up, items stays null, which is
    // why its users test it first.
    items = NewObject<V_ItemList>();
    if (items != nullptr && items->InitList() != 0) {
        items->Destroy();
        items = nullptr;
    }

    // Kept because OpenInWindow reads the scroll bits again when it chooses the window style.
    initFlags = flags;
    placed = 0;
    hScrollBar = vScrollBar = nullptr;
    if ((flags & (kPaneVScroll | kPaneHScroll)) != 0)
        MakeScrollBars();

    hwnd = nullptr;
    ownedGdiObject = nullptr;
    // A new pane ends any mouse tracking in progress: the capture is released before the flag is
    // cleared.
    if (gMouseTracking != 0)
        plat::ReleaseCapture();
    gMouseTracking = 0;

    savedHScrollPos = savedVScrollPos = 0;
    dimWhenInactive = (flags & kPaneDimWhenInactive) != 0 ? 1 : 0;
    menuBars = MakeMenuBarList();
}

void V_Pane::Destroy()
{
    // Leaving the window comes first, because CloseInWindow still uses the scroll bars, the items
    // and the menu list that are destroyed below.
    if (window != nullptr && window->RemovePane(this) != 0)
        CloseInWindow();  // not in its window's list: take it out all the same
    if (items != nullptr)
        items->Destroy();
    items = nullptr;
    if (vScrollBar != nullptr)
        vScrollBar->Destroy();
    if (hScrollBar != nullptr)
        hScrollBar->Destroy();
    vScrollBar = hScrollBar = nullptr;
    if (ownedGdiObject != nullptr)
        DeleteGdiObject(ownedGdiObject);
    ownedGdiObject = nullptr;
    if (menuBars != nullptr)
        menuBars->Destroy();
    menuBars = nullptr;
    // Nothing program-wide may keep naming a dead pane.
    LeaveFocusScopes();
    if (gCurrentPane == this)
        Unfocus();
    if (gCurrentPane == this)
        gCurrentPane = nullptr;
    if (gHoverPane == this)
        gHoverPane = nullptr;
    if (gCreatingPane == this)
        gCreatingPane = nullptr;
    ForgetPopupCaller(this);
    // The shared offscreen outlives the pane, so only its owner mark is cleared.
    if (gPaneOffscreen != nullptr && gPaneOffscreen->GetOwner() == this)
        gPaneOffscreen->SetOwner(nullptr);
    // Frees the object, so it has to stay the last step.
    V_Port::Destroy();
}

void V_Pane::ComputeLocalBounds()
{
    // Local bounds start at 0,0 whatever the frame's place in the window. A frame of left 10, top
    // 20, right 210, bottom 121 gives a local size of 200 by 101 and the centre 100, 50, the odd
    // half being dropped by the shift.
    localBounds = plat::Rect{0, 0, frameRect.right - frameRect.left, frameRect.bottom - frameRect.top};
    centerX = (localBounds.left + localBounds.right) >> 1;
    centerY = (localBounds.top + localBounds.bottom) >> 1;
}

void V_Pane::OpenInWindow(V_Window* w)
{
    window = w;
    ResetDrawingState();
    plat::Rect r{};
    w->GetBounds(r);
    int32_t h = 0, v = 0;
    // An override may change the rectangle and ask for starting scroll positions through h and v.
    // The base version changes nothing, so a plain pane fills the window's bounds.
    AdjustFrame(r, h, v, kAdjustPlacing, 0);
    frameRect = frameRectCopy = r;
    ComputeLocalBounds();
    // The frame and local bounds are settled before this, and the content rectangle is known
    // before the scroll limits are computed.
    GetContentRect(contentRect);
    ComputeScrollLimits();

    uint32_t style = plat::WS_CHILD | plat::WS_VISIBLE;
    if (initFlags & kPaneVScroll)
        style |= plat::WS_VSCROLL;
    if (initFlags & kPaneHScroll)
        style |= plat::WS_HSCROLL;
    gCreatingPane = this;
    hwnd = plat::CreateWindowEx(0, kPaneClassName, "", style, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, w->GetHwnd(), nullptr, GetAppInstance(), nullptr);
    gCreatingPane = nullptr;

    // SizeChanged and the scroll bar set-up run with the pane focused, so its new window's context
    // is current for them.
    Focus();
    UpdateDepth();
    SizeChanged();
    if (vScrollBar != nullptr) {
        vScrollBar->SetOwner(this);
        // The range is set before the position. A start position of 0 is not sent.
        SetVScrollRange(scrollLimits.top, scrollLimits.bottom);
        if (v != 0)
            SetVScrollPos(v);
        vScrollBar->Activate(1);
        SetupVScroll();
    }
    if (hScrollBar != nullptr) {
        hScrollBar->SetOwner(this);
        SetHScrollRange(scrollLimits.left, scrollLimits.right);
        if (h != 0)
            SetHScrollPos(h);
        hScrollBar->Activate(1);
        SetupHScroll();
    }
    Unfocus();
    if (items != nullptr)
        items->SetOwner(this);
    placed = 1;
}

void V_Pane::CloseInWindow()
{
    placed = 0;
    ResetDrawingState();
    Focus();
    if (vScrollBar != nullptr)
        vScrollBar->ClearOwner();
    if (hScrollBar != nullptr)
        hScrollBar->ClearOwner();
    // The context must be given back while its window still exists, so this precedes
    // DestroyWindow.
    Unfocus();
    if (items != nullptr)
        items->ClearOwner();
    if (hwnd != nullptr) {
        // Removes any pending update region, so no paint is left waiting for a window about to go.
        plat::ValidateRect(hwnd, nullptr);
        plat::DestroyWindow(hwnd);
    }
    hwnd = nullptr;
    window = nullptr;
    // The pane's menus may still be on the bar. The rebuild is posted only after window is
    // cleared.
    if (menuBars != nullptr && menuBars->IsShowing() != 0)
        PostAppNotification(kNotifyRebuildMenuBar);
}

void V_Pane::Refit(int32_t flag)
{
    if (window == nullptr)
        return;
    ResetDrawingState();
    plat::Rect r{};
    window->GetBounds(r);
    // The old positions are kept so that the scroll bars are set only where AdjustFrame really
    // changed a value.
    const int32_t h0 = GetHScrollPos(), v0 = GetVScrollPos();
    int32_t h = h0, v = v0;
    AdjustFrame(r, h, v, kAdjustResized, flag);
    if (h != h0)
        SetHScrollPos(h);
    if (v != v0)
        SetVScrollPos(v);
    frameRect = frameRectCopy = r;
    ComputeLocalBounds();
    ComputeScrollLimits();
    UpdateScrollBars(0);
    if (hwnd != nullptr) {
        plat::MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, true);
        // A move without a change of size need not repaint everything, so the whole client area is
        // marked for redrawing, without erasing the background first.
        plat::InvalidateRect(hwnd, nullptr, false);
    }
}

void V_Pane::FitToWindow()
{
    if (window == nullptr)
        return;
    GetContentRect(contentRect);
    Refit(0);
    if (hwnd != nullptr)
        plat::InvalidateRect(hwnd, nullptr, false);
}

// The hint's value is not used; the call only triggers a new fit.
void V_Pane::SetSizeHint(int32_t)
{
    if (window != nullptr)
        FitToWindow();
}

// ---- Port protocol -------------------------------------------------------------------------

void V_Pane::GetBounds(plat::Rect& out)
{
    // Without a window the last stored frame is the answer.
    if (window == nullptr) {
        out = frameRect;
        return;
    }
    plat::Rect r{};
    window->GetBounds(r);
    // AdjustFrame works on copies here: the rectangle is returned, changes to h and v are dropped,
    // and the stored frame stays as it is.
    int32_t h = GetHScrollPos(), v = GetVScrollPos();
    AdjustFrame(r, h, v, kAdjustBoundsQuery, 0);
    out = r;
}

// Opens nothing. The bounds are filled in either way, but the context is answered only while this
// pane is focused, so ReleaseDC has nothing to give back.
plat::HDC V_Pane::AcquireDC(plat::Rect& out)
{
    GetBounds(out);
    return gCurrentPane == this ? dc : nullptr;
}

void V_Pane::ReleaseDC(plat::HDC) {}

int32_t V_Pane::BeginDraw()
{
    const plat::Rect r = localBounds;
    // While DrawInto runs, the port is the target and the offscreen is left alone.
    if (drawTarget == nullptr) {
        plat::Rect b{};
        GetBounds(b);
        if (gPaneOffscreen == nullptr) {
            // Made at the first drawing that needs it, in that pane's size. If that fails the
            // pointer stays null, BeginDraw still answers 0, and the next call tries again.
            auto* o = NewObject<V_Offscreen>();
            if (o != nullptr && o->Create(b, -1, nullptr) == 0)
                gPaneOffscreen = o;
            else if (o != nullptr)
                o->Destroy();
        } else {
            plat::Rect ob{};
            gPaneOffscreen->GetBounds(ob);
            // Never shrunk between panes of one size; resized only for a pane of another.
            if (ob.right - ob.left != b.right - b.left || ob.bottom - ob.top != b.bottom - b.top) {
                // A pane drawing inside another pane's drawing takes the rows from under
                // it: the new rows are published, but the outer drawing is lost.
                if (gPaneOffscreen->DrawingLevel() != 0)
                    ReportAlert(kOffscreenLockedMessage);
                (void)gPaneOffscreen->Resize(b);
            }
        }
        if (gPaneOffscreen != nullptr) {
            // Marks whose image the offscreen holds; CopyOffscreenToScreen refuses to copy for
            // another pane.
            gPaneOffscreen->SetOwner(this);
            gPaneOffscreen->BeginDraw();
            gRasterTarget = gPaneOffscreen;
            gPaneOffscreen->SetScreenRect(r);
        }
    }
    if (items != nullptr)
        items->BroadcastDrawing(1);
    return 0;
}

void V_Pane::EndDraw()
{
    if (drawTarget != nullptr)
        return;
    // The owner mark stays, so this pane can still copy the finished image to the screen until
    // another pane's BeginDraw takes the offscreen over.
    if (gPaneOffscreen != nullptr)
        gPaneOffscreen->EndDraw();
    if (items != nullptr)
        items->BroadcastDrawing(0);
    gRasterTarget = nullptr;
}

void V_Pane::CopyOffscreenToScreen(const plat::Rect& rect)
{
    if (drawTarget != nullptr || gPaneOffscreen == nullptr)
        return;
    plat::Rect b{};
    // Two conditions: the pane is focused with an open context, and the offscreen still holds this
    // pane's image. Source and destination are the same rectangle.
    if (AcquireDC(b) != nullptr && gPaneOffscreen->GetOwner() == this)
        gPaneOffscreen->CopyTo(this, rect, rect);
}

// ---- Base virtual operations ------------------------------------------------------------------

int32_t V_Pane::WantsTicks() { return 0; }
void V_Pane::Update(int32_t, int32_t, int32_t)
{
    if (items != nullptr)
        items->DrawAll();
}
void V_Pane::AdjustFrame(plat::Rect&, int32_t&, int32_t&, int32_t, int32_t) {}
void V_Pane::SizeChanged() {}
void V_Pane::MouseDown(int32_t, int32_t, int32_t) {}
void V_Pane::MouseUp(int32_t, int32_t, int32_t) {}
int32_t V_Pane::KeyDown(int32_t, int32_t) { return 0; }
int32_t V_Pane::DoCommand(int32_t, int32_t) { return 0; }
void V_Pane::MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside)
{
    // Items hear of the mouse only while it is inside; an override that must react to its leaving
    // has to handle inside == 0 itself.
    if (inside != 0 && items != nullptr)
        (void)items->TrackAll(x, y, flags);
}
void V_Pane::GetContentRect(plat::Rect& out) { out = contentRect; }
void V_Pane::SetupVScroll() {}
void V_Pane::SetupHScroll() {}
int32_t V_Pane::AcceptsDrop(V_Pane*) { return 0; }
void V_Pane::Drop(int32_t, int32_t, V_Pane*) {}
// Draws a 50 by 50 box with both diagonals, centred on the point: for 100, 60 it runs from 75, 35
// to 125, 85.
void V_Pane::DrawDragFeedback(int32_t x, int32_t y)
{
    FrameRectangle(plat::Rect{x - 25, y - 25, x + 25, y + 25});
    MovePenTo(x - 25, y - 25);
    DrawLineTo(x + 25, y + 25);
    MovePenTo(x + 25, y - 25);
    DrawLineTo(x - 25, y + 25);
}
void V_Pane::ShowHelp(int32_t, int32_t, int32_t) {}

void V_Pane::Activate()
{
    active = 1;
    UpdateDepth();
    // The items are activated with the pane focused, so they can draw their new state at once.
    Focus();
    if (items != nullptr)
        items->ActivateAll(1);
    Unfocus();
    if (vScrollBar != nullptr)
        vScrollBar->Activate(1);
    if (hScrollBar != nullptr)
        hScrollBar->Activate(1);
    if (hwnd != nullptr)
        plat::EnableWindow(hwnd, true);
}

void V_Pane::Deactivate()
{
    active = 0;
    UpdateDepth();
    Focus();
    if (items != nullptr)
        items->ActivateAll(0);
    Unfocus();
    if (vScrollBar != nullptr)
        vScrollBar->Activate(0);
    if (hScrollBar != nullptr)
        hScrollBar->Activate(0);
    // A disabled window gets no mouse or keyboard input until Activate enables it again.
    if (hwnd != nullptr)
        plat::EnableWindow(hwnd, false);
}

// ---- Items ---------------------------------------------------------------------------------

void V_Pane::AddItem(V_Item* item)
{
    if (items != nullptr)
        (void)items->Add(item);
}

int32_t V_Pane::RemoveItem(V_Item* item)
{
    // A pane without an item list answers as if the item had not been found.
    return items != nullptr ? items->RemoveItem(item) : kArrayNotFound;
}

int32_t V_Pane::DispatchControlNotify(plat::HWND control, int32_t code)
{
    return items != nullptr ? items->OfferNotify(control, code) : 0;
}

V_Item* V_Pane::FindKeyItem(int32_t mask)
{
    return items != nullptr ? items->FindByStyle(mask) : nullptr;
}

// ---- Focus and drawing -------------------------------------------------------------------------

void V_Pane::Focus()
{
    // During DrawInto this does nothing, so code that focuses from within Update cannot switch the
    // output from the port back to the window.
    if (drawTarget != nullptr || gCurrentPane == this)
        return;
    // Set aside by a drawing in progress: that drawing's context ends now, or two would be
    // open on the window at once.
    LeaveFocusScopes();
    if (gCurrentPane != nullptr)
        gCurrentPane->Unfocus();
    gCurrentPane = this;
    if (hwnd != nullptr) {
        // Unfocus tests painting again to choose between EndPaint and ReleasePortDC, so the field
        // must not change while the context is open.
        dc = painting != 0 ? plat::BeginPaint(hwnd, &paintInfo) : GetPortDC(hwnd);
        SetCurrentDC(dc);
        SelectDrawingObjects();
    }
    drawOriginX = drawOriginY = 0;
}

void V_Pane::Unfocus()
{
    // Only the focused pane has a context to close here, so a repeated call does nothing.
    if (gCurrentPane != this)
        return;
    if (hwnd != nullptr && dc != nullptr) {
        // The context's former objects go back in before it is released; afterwards it may no
        // longer be touched.
        RestoreDrawingObjects();
        if (painting != 0)
            plat::EndPaint(hwnd, &paintInfo);
        else
            ReleasePortDC(hwnd, dc);
        dc = nullptr;
        SetCurrentDC(nullptr);
    }
    gCurrentPane = nullptr;
}

void V_Pane::Draw(int32_t code)
{
    // An unplaced pane, or one in a minimised or hidden window, draws nothing.
    if (window == nullptr || window->IsMinimised() != 0 || window->IsVisible() == 0)
        return;
    const int32_t v = GetVScrollPos();
    const int32_t h = GetHScrollPos();
    const V_PaneFocusScope focus(this);
    Update(code, h, v);
    // The dimming covers what Update has just drawn, so it must follow it. It goes by the update
    // code and not by the active field. Pattern and pen mode are then set back for later drawing.
    if (dimWhenInactive != 0 && (code == 4 || code == 6 || code == 8)) {
        SetPenMode(kPenModeCopy);
        SelectPattern(kPatternHalf);
        PaintRectangle(localBounds);
        SelectPattern(kPatternSolid);
        SetPenMode(kPenModeNormal);
    }
}

// ---- Drawings inside drawings ----------------------------------------------------------------

namespace {

// The innermost focus scope alive; each names the one it is inside.
V_PaneFocusScope* gInnermostFocusScope = nullptr;

}  // namespace

// Moves the open context out of the pane without closing it. With the fields cleared, a nested
// Focus opens a context of its own and cannot release the outer one; painting is 0 then, so it
// does not call BeginPaint a second time.
V_PaneFocusContext V_Pane::TakeFocusContext()
{
    V_PaneFocusContext c;
    c.dc = dc;
    c.savedBrush = savedBrush;
    c.savedPen = savedPen;
    c.savedCurrentDC = savedCurrentDC;
    c.savedFont = savedFont;
    c.savedPalette = savedPalette;
    c.paintInfo = paintInfo;
    c.painting = painting;
    dc = nullptr;
    savedBrush = savedPen = savedFont = nullptr;
    savedCurrentDC = nullptr;
    savedPalette = nullptr;
    paintInfo = plat::PAINTSTRUCT{};
    painting = 0;
    return c;
}

// Overwrites the fields without releasing anything, so the pane must hold no open context of its
// own when this is called.
void V_Pane::GiveFocusContext(const V_PaneFocusContext& c)
{
    dc = c.dc;
    savedBrush = c.savedBrush;
    savedPen = c.savedPen;
    savedCurrentDC = c.savedCurrentDC;
    savedFont = c.savedFont;
    savedPalette = c.savedPalette;
    paintInfo = c.paintInfo;
    painting = c.painting;
}

void V_Pane::ReleaseFocusContext(V_PaneFocusContext& c)
{
    // Nothing kept, or already released: the reset at the end makes a second call harmless.
    if (c.dc == nullptr)
        return;
    // Unfocus on the kept fields, the current context and focus left as they are.
    const plat::HDC current = GetCurrentDC();
    V_Pane* const focused = gCurrentPane;
    // Unfocus works on the pane's own fields and on gCurrentPane, so both are borrowed for the
    // call and put back after it.
    const V_PaneFocusContext now = TakeFocusContext();
    GiveFocusContext(c);
    gCurrentPane = this;
    Unfocus();
    GiveFocusContext(now);
    gCurrentPane = focused;
    // Unfocus has cleared the current context. If another one was current, it is put back; if the
    // one just closed was current, null stays, since its handle is dead.
    SetCurrentDC(current == c.dc ? nullptr : current);
    c = V_PaneFocusContext{};
}

void V_Pane::LeaveFocusScopes()
{
    for (V_PaneFocusScope* s = gInnermostFocusScope; s != nullptr; s = s->outer_) {
        if (s->setAside_ != this)
            continue;
        ReleaseFocusContext(s->kept_);
        // The scope's destructor then gives nothing back, which matters when the pane has been
        // focused anew or is being destroyed.
        s->setAside_ = nullptr;
    }
}

V_PaneFocusScope::V_PaneFocusScope(V_Pane* pane) : pane_(pane), outer_(gInnermostFocusScope)
{
    gInnermostFocusScope = this;
    if (pane != nullptr && gCurrentPane == pane) {
        // The pane is already focused, so the scope shares its open context, and the destructor
        // must not close what an outer drawing still uses.
        keptFocus_ = true;
        return;
    }
    if (gCurrentPane != nullptr) {
        setAside_ = gCurrentPane;
        kept_ = setAside_->TakeFocusContext();
        // Cleared before Focus below, which would otherwise call Unfocus on the pane set aside.
        gCurrentPane = nullptr;
    }
    if (pane != nullptr)
        pane->Focus();
}

V_PaneFocusScope::~V_PaneFocusScope()
{
    // Ends only a focus that this scope opened itself.
    if (pane_ != nullptr && !keptFocus_)
        pane_->Unfocus();
    if (setAside_ != nullptr) {
        // Focused by someone else meanwhile: that focus ends here.
        if (gCurrentPane != nullptr && gCurrentPane != setAside_)
            gCurrentPane->Unfocus();
        setAside_->GiveFocusContext(kept_);
        gCurrentPane = setAside_;
    }
    // Scopes must end in the reverse order of their making, as local variables do, or the chain
    // would name a dead scope.
    gInnermostFocusScope = outer_;
    // state_ puts the current context and the drawing state back as its last act.
}

void V_Pane::Invalidate()
{
    // Ends any context open on the pane first. The pane is unfocused on return even if it was
    // focused before, so a caller in the middle of drawing has to focus again.
    Unfocus();
    Focus();
    if (hwnd != nullptr)
        plat::InvalidateRect(hwnd, nullptr, false);
    Unfocus();
}

void V_Pane::UpdateDepth() { depth = GetScreenDepth(); }

// Draws the pane into another port, such as a picture or a printer, by lending it the port's size
// and depth for one Update. Answers 0 or the code of the step that failed.
int32_t V_Pane::DrawInto(V_Port* port)
{
    // The pane focused now (this one or another, perhaps in the middle of its paint) is set
    // aside with its context open, out of reach of this drawing, and focused again at the
    // end with the current context and drawing state it had.
    const V_PaneFocusScope focus(nullptr);
    const bool focusedBefore = focus.SetAside() != nullptr;
    // Nothing of this drawing may reach the context that was current; the port makes its own so.
    SetCurrentDC(nullptr);
    // Set directly and not through Focus, so that no context is opened on the window.
    gCurrentPane = this;
    int32_t result = port->MakeCurrent();
    if (result == 0) {
        // From here on Focus does nothing and BeginDraw leaves the offscreen alone.
        drawTarget = port;
        // Update and SizeChanged may be overridden and may alter these fields, so all are saved
        // first.
        const plat::Rect keptFrame = frameRect, keptFrameCopy = frameRectCopy, keptLocal = localBounds,
                         keptContent = contentRect, keptLimits = scrollLimits;
        const int32_t keptH = GetHScrollPos(), keptV = GetVScrollPos();
        const int32_t keptOriginX = drawOriginX, keptOriginY = drawOriginY, keptDepth = depth;
        const int32_t keptCenterX = centerX, keptCenterY = centerY;

        port->GetBounds(localBounds);
        depth = port->GetDepth();
        // The port's bounds need not start at 0, so the centre is the mean of the edges: 50 and
        // 250 give 150.
        centerX = (localBounds.left + localBounds.right) >> 1;
        centerY = (localBounds.top + localBounds.bottom) >> 1;
        // Lets the pane lay itself out for the port's size before it draws.
        SizeChanged();
        const int32_t kind = port->GetKind();
        // Pictures and printers have update codes of their own; for another port its kind serves
        // as the code.
        const int32_t code = kind == kPortPicture ? kUpdatePicture : kind == kPortPrinter ? kUpdatePrinter : kind;
        Update(code, keptH, keptV);
        result = port->ReleaseCurrent();

        frameRect = keptFrame;
        frameRectCopy = keptFrameCopy;
        localBounds = keptLocal;
        contentRect = keptContent;
        scrollLimits = keptLimits;
        if (GetHScrollPos() != keptH)
            SetHScrollPos(keptH);
        if (GetVScrollPos() != keptV)
            SetVScrollPos(keptV);
        drawOriginX = keptOriginX;
        drawOriginY = keptOriginY;
        depth = keptDepth;
        centerX = keptCenterX;
        centerY = keptCenterY;
        // Lays the pane out for its window again with the restored fields. drawTarget is still
        // set, so a Focus inside it opens nothing.
        SizeChanged();
        drawTarget = nullptr;
        // Leaves the window's context as a focus leaves it; a pane set aside is given
        // back its own instead.
        if (!focusedBefore) {
            Focus();
            Unfocus();
        }
        // A printer port has told the user why its job failed; a second box would only
        // say that something did.
        if (result != 0 && kind != kPortPrinter)
            ShowApplicationError();
    }
    // Must be null before the scope ends: its destructor would otherwise call Unfocus on this pane
    // if another one had been set aside.
    gCurrentPane = nullptr;
    return result;
}

// ---- Coordinates of the current pane --------------------------------------------------------------------

namespace {

// Without a current pane the desktop converts (points stay as they are).
plat::HWND CurrentPaneWindow()
{
    // A current pane that has no window yet is treated like no pane at all.
    plat::HWND pane = gCurrentPane != nullptr ? gCurrentPane->GetHwnd() : nullptr;
    return pane != nullptr ? pane : plat::GetDesktopWindow();
}

}  // namespace

// Both conversions depend on gCurrentPane, so the pane whose coordinates are meant must be focused
// when they are called.
void PaneToScreen(plat::Point& point) { plat::ClientToScreen(CurrentPaneWindow(), &point); }
void ScreenToPane(plat::Point& point) { plat::ScreenToClient(CurrentPaneWindow(), &point); }
